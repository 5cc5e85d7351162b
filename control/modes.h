// The values of the control's mode properties (Action, Stretch, Mirrored, BackStyle,
// DelayAnimation) and the internal flags the control keeps in the same members.
//
// The properties themselves stay plain Longs, as published: these constants only name the
// numbers they take, so a stored design, a host or a tool may pass either.
#pragma once

#include <cstdint>

// Action as a command: what assigning the property does.
namespace ucAction {
inline constexpr std::int32_t Stop = 0;     // kill the timer, count the loops afresh, show frame 1
inline constexpr std::int32_t Start = 1;    // from a stop at frame 1; from a pause at the frame on display
inline constexpr std::int32_t Pause = 2;    // only a playing or paused animation
inline constexpr std::int32_t Step = 3;     // one frame on, then paused; loops are not counted
inline constexpr std::int32_t Restart = 4;  // Stop, then Start
}  // namespace ucAction

// Action as a state: what reading the property gives (m_Action). Each state has the number
// of the command that leads to it, so a state remembered before a pause and assigned back
// afterwards resumes a playing animation and keeps a paused one paused.
namespace ucAnimation {
inline constexpr std::int32_t Stopped = ucAction::Stop;
inline constexpr std::int32_t Playing = ucAction::Start;
inline constexpr std::int32_t Paused = ucAction::Pause;
}  // namespace ucAnimation

// Stretch: how the logical screen is scaled onto the control's client area.
namespace ucStretch {
inline constexpr std::int32_t Unscaled = 0;     // factor 1; the control keeps its size
inline constexpr std::int32_t Fit = 1;          // one factor for both axes, enlarging or reducing
inline constexpr std::int32_t Fill = 2;         // each axis its own factor, the aspect ratio lost
inline constexpr std::int32_t ShrinkToFit = 3;  // as Fit, but never enlarging
inline constexpr std::int32_t GifSize = 4;      // factor 1; the control takes the GIF's logical size
inline constexpr std::int32_t Last = GifSize;
// m_StretchMode holds the AutoSize property in this bit, beside the mode; it is persisted
// with the mode under one key, so its value is part of every stored design.
inline constexpr std::int32_t AutoSizeFlag = 8;
}  // namespace ucStretch

// Mirrored: the orientation the frames are shown in, one bit per axis.
namespace ucMirror {
inline constexpr std::int32_t Unmirrored = 0;
inline constexpr std::int32_t Horizontal = 1;
inline constexpr std::int32_t Vertical = 2;
inline constexpr std::int32_t Both = Horizontal | Vertical;
// m_Mirror, beside the style: frame 1 is already in the stored orientation while frames 2
// onward are still to be built (the delayed build), which mirrors them from unmirrored.
inline constexpr std::int32_t FirstFrameMirroredFlag = 32;
}  // namespace ucMirror

// BackStyle: whether the control fills its background with BackColor before drawing.
namespace ucBackStyle {
inline constexpr std::int32_t Transparent = 0;
inline constexpr std::int32_t Opaque = 1;
}  // namespace ucBackStyle

// DelayAnimation: when the frames after the first are built and whether the animation
// then starts by itself. Any value but BuildAtOnce builds them from a timer a moment after
// frame 1 is shown; the hold bit (values 2 and 3) leaves the animation stopped at frame 1.
namespace ucDelayAnimation {
inline constexpr std::int32_t BuildAtOnce = 0;
inline constexpr std::int32_t BuildLater = 1;
inline constexpr std::int32_t BuildLaterHeld = 2;
inline constexpr std::int32_t HoldFlag = 2;
inline constexpr std::int32_t Last = 3;
}  // namespace ucDelayAnimation

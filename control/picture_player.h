// PicturePlayer: plays a full-colour picture (control/full_colour.h), animated or still, beside
// the GIF control and by the same rules (control/picture_rules.h): web timing, the speed, the
// loop count, the Stretch modes placed as the GIF control places its logical screen,
// transparent pixels blended over the back colour, and the events the saver's form handles,
// with the GIF control's indices.
//
// Threads: everything here runs on the UI thread but the decoding of frames after the first,
// which a worker does into plain memory a frame or two ahead (a small ring of composed
// canvases), so each frame is ready when due. Handles are made and used on the UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "control/modes.h"
#include "control/picture_rules.h"
#include "control/full_colour.h"
#include "host_services/forms/user_control.h"
#include "platform/gdi.h"
#include "platform/timers.h"

class PicturePlayer : public hs::UserControl {
public:
    PicturePlayer();
    ~PicturePlayer() override;

    // Shows frame 1 at once (decoded here, on the caller's thread) and plays from there with
    // the file's loop count. False when the picture does not decode: the control then shows only
    // its back colour. Whatever played before stops.
    bool Play(PreparedFullColour picture);

    // ---- settings: each takes effect at once, or for timing with the next frame ----
    // A Stretch mode of control/modes.h (ucStretch): Unscaled, Fit (as the GIF control, the
    // default), Fill, ShrinkToFit; GifSize counts as Unscaled (the player never resizes itself).
    // Other values are ignored.
    void SetStretch(std::int32_t mode);
    std::int32_t Stretch() const { return stretchMode_; }
    // 0x00BBGGRR: under transparent pixels, and around the picture.
    void SetBackColor(std::int32_t bgr);
    std::int32_t BackColor() const { return static_cast<std::int32_t>(hs::UserControl::BackColor()); }
    // Clamped to picture_rules' range (25 to 400).
    void SetSpeedPercent(std::int32_t percent);
    std::int32_t SpeedPercent() const { return speedPercent_; }
    // Passes to play, counted afresh from the pass on show: 0 for ever. Play sets the file's
    // own count. Negative counts are ignored.
    void SetLoops(std::int32_t count);
    std::int32_t Loops() const { return loops_; }
    // The frame on show stays. Resume shows it for its whole duration again; after the loops
    // have ended, Resume starts another round of them from frame 1.
    void Pause();
    void Resume();
    // Whether the frame clock runs: false for a still picture, while paused, and once the
    // loops have ended.
    bool Playing() const { return playing_; }

    // 1-based, as the GIF control counts; 0 while nothing is on show.
    std::int32_t CurrentFrame() const { return currentFrame_; }
    // The frames that play: those the file holds whole, fewer when one of them does not decode.
    std::int32_t FrameCount() const { return frameCount_; }
    std::int32_t CanvasWidth() const { return canvasWidthPx_; }
    std::int32_t CanvasHeight() const { return canvasHeightPx_; }

    // The memory the composed canvases may take, counted for the next Play: the animation
    // decoder's own two, the ring's slots and, for a picture with alpha, the blended picture on
    // show. The ring holds between kFewestSlots and kMostSlots within it; a budget too small for
    // the fewest still gets them.
    static constexpr std::int64_t kDefaultFrameMemoryBytes = picture_rules::kDefaultFrameMemoryBytes;
    // The frame on show, and the next when there is room: the decoder's own canvas holds one
    // frame more while it waits for a slot, so even a single slot has the next frame decoded
    // when it is due (the tick then waits for its copy into the slot alone).
    static constexpr std::int32_t kFewestSlots = 1;
    static constexpr std::int32_t kMostSlots = 2;
    // At most four canvases a play, the decoder's two included: 33 MB at 1920x1080, while
    // libwebp takes a fifth for as long as it decodes a lossless frame. A picture with alpha
    // gives a slot to its blended picture on show.
    static constexpr std::int32_t kMostCanvases = 4;
    void SetFrameMemoryBudget(std::int64_t bytes) { frameMemoryBytes_ = bytes < 0 ? 0 : bytes; }
    std::int64_t FrameMemoryBudget() const { return frameMemoryBytes_; }

    // ---- for the saver's mirror panes ----
    // Called at the end of each repaint that drew a frame.
    std::function<void()> FrameShown;
    // Draws the frame on show into `hdc` as this control would at a client of widthPx x
    // heightPx: its Stretch mode, its back colour around the picture and under its transparent
    // pixels. Only the back colour while nothing is on show.
    void DrawShownFrame(plat::HDC hdc, std::int32_t widthPx, std::int32_t heightPx);

    // ---- for tools and tests ----
    // The composed canvas on show as its decoder gave it: rows top-down, each pixel B, G, R, A, not
    // premultiplied. Empty while nothing is on show; valid until the next frame or Play.
    struct Canvas {
        std::int32_t widthPx = 0;
        std::int32_t heightPx = 0;
        std::span<const std::uint8_t> bgra;
    };
    Canvas ShownCanvas() const;
    // The ring as it stands. Since Play, frame 1 included: the frames decoded, and those put on
    // show. The first runs ahead of the second by the ring's slots at most.
    struct RingState {
        std::int32_t slots = 0;
        std::int64_t framesComposed = 0;
        std::int64_t framesTaken = 0;
    };
    RingState Ring() const;
    // Blocks until the worker can go no further ahead (the ring is full, or it has stopped).
    void AwaitDecodeAhead();

    // ---- host lifecycle and events ----
    void UserControl_Initialize() override;
    void UserControl_Terminate() override;
    void UserControl_Resize() override;
    void UserControl_Paint() override;
    plat::RECT OpaquePaintRect() override;
    // Click, MouseDown, MouseMove and MouseUp go to the site as the GIF control raises them (its
    // event indices, evClick... in control/ucAniGIF.h, and arguments); so does evLoopsEnded,
    // when a finite loop count has played.
    void UserControl_Click() override;
    void UserControl_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) override;
    void UserControl_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) override;
    void UserControl_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y) override;

private:
    class Surface;
    class FrameRing;

    void Clear();
    bool StartPlaying(PreparedFullColour picture);
    std::int32_t SlotsFor(const FullColourInfo& info, bool firstTranslucent) const;
    void ShowSlot(std::int32_t slot, std::int32_t frameIndex, bool translucent);
    void UpdateBlended();
    const Surface* ShownSurface() const;
    void DrawOn(plat::HDC hdc, std::int32_t clientWidthPx, std::int32_t clientHeightPx);
    void FillAround(plat::HDC hdc, const picture_rules::Block& picture, std::int32_t clientWidthPx,
                    std::int32_t clientHeightPx) const;
    std::int32_t ClientWidthPx() const;
    std::int32_t ClientHeightPx() const;

    // The frame clock.
    plat::HWND TimerWindow();
    void ArmFrameTimer(std::int64_t elapseMs);
    void KillFrameTimer();
    void ReleaseTimer();
    void FrameTimerTick();
    bool ShowNextFrame(bool countLoops);
    bool EndsLastLoop();
    void StopAfterLoops();
    std::int64_t ShowMs(std::int32_t frameIndex) const;

    void RaiseMouseEvent(int index, std::int16_t Button, std::int16_t Shift, float X, float Y);

    std::int32_t stretchMode_ = ucStretch::Fit;
    std::int32_t speedPercent_ = 100;
    std::int32_t loops_ = 0;
    std::int32_t loopsLeft_ = 0;  // passes still to play, the one on show included; 0 for ever
    bool loopsEnded_ = false;
    std::int64_t frameMemoryBytes_ = kDefaultFrameMemoryBytes;

    std::int32_t canvasWidthPx_ = 0;
    std::int32_t canvasHeightPx_ = 0;
    std::int32_t frameCount_ = 0;
    std::int32_t currentFrame_ = 0;
    std::vector<std::int32_t> durationsMs_;

    // The ring's canvases (32-bit, top-down: the decoder's rows as they come) and, for a
    // translucent frame, the frame blended over the back colour, which is what goes on screen.
    std::vector<std::unique_ptr<Surface>> slots_;
    std::unique_ptr<Surface> blended_;
    std::int32_t shownSlot_ = -1;
    bool shownTranslucent_ = false;
    // A picture of one frame is drawn as the GIF control draws one: alone, not as a canvas.
    bool drawnAlone_ = false;
    std::int64_t framesTaken_ = 0;

    // The frame clock: one platform timer, re-armed with each frame's time.
    plat::TIMERPROC timerEntry_ = 0;
    plat::HWND ownTimerWnd_ = 0;
    plat::HWND timerWnd_ = 0;
    bool playing_ = false;

    // Last: its worker is joined before the surfaces it fills go.
    std::unique_ptr<FrameRing> ring_;
};

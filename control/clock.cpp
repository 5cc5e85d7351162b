// The animation clock: one platform timer per control, used once and re-armed after every
// frame so each frame can carry its own delay; loop counting; the Action commands.
//
// Timer ids: m_InstanceTimerId stands in for the instance's address as the frame timer's
// id, and m_InstanceTimerId + 1 is the delayed-build timer's. The constructor hands out
// ids in steps of 2, so no two controls share either id.
#include <algorithm>
#include <cstdlib>

#include "control/control_internal.h"
#include "control/picture_rules.h"
#include "control/ucAniGIF.h"
#include "host_services/values/runtime_error.h"

namespace {

constexpr plat::UINT kDelayedBuildMs = 20;
constexpr std::int32_t kMinFrameDelayFloor = 10;
constexpr std::int32_t kMinFrameDelayCeiling = 32700;
constexpr std::int16_t kLoopsLeftMax = INT16_MAX;

}  // namespace

// ---------------- settings ----------------

void ucAniGIF::Enabled(bool Enable) {
    hs::UserControl::SetEnabled(Enable);
    PropertyChanged("Enabled");
}

void ucAniGIF::SetSpeedPercent(std::int32_t percent) {
    m_SpeedPercent = picture_rules::ClampSpeedPercent(percent);
}

void ucAniGIF::MinFrameDelay(std::int32_t Delay) {
    const auto clamped = static_cast<std::int16_t>(std::clamp(Delay, kMinFrameDelayFloor, kMinFrameDelayCeiling));
    if (clamped == m_MinFrameDelay) return;
    m_MinFrameDelay = clamped;
    PropertyChanged("Delay");
}

// A count above 32767 does not fit the remaining-passes counter: the overflow error
// reaches the caller, with m_Loops already holding the new count.
void ucAniGIF::Loops(std::int32_t Count) {
    if (Count == m_Loops) return;
    if (Count == INT32_MIN) hs::RaiseOverflow();
    m_Loops = std::abs(Count);
    m_LoopsLeft = hs::CInt(static_cast<std::int64_t>(m_Loops));
    PropertyChanged("Loops");
}

void ucAniGIF::SteppedDelay(std::int32_t newDelay) {
    m_SteppedDelay = newDelay < 1 ? 0 : newDelay;
    PropertyChanged("SteppedDelay");
}

void ucAniGIF::DelayAnimation(std::int32_t Mode) {
    if (Mode < ucDelayAnimation::BuildAtOnce || Mode > ucDelayAnimation::Last || Mode == m_DelayFlags) return;
    m_DelayFlags = Mode;
    PropertyChanged("DelayAnimation");
}

// ---------------- commands ----------------

// A frame still decoding is waited for by the paint that shows it (RenderFrame).
void ucAniGIF::Action(std::int32_t Act) {
    if (m_CurrentFrame == 0 || !IsUserMode()) return;
    switch (Act) {
        case ucAction::Stop:
            StopAndShowFirstFrame();
            break;
        case ucAction::Start:  // from pause it resumes at the frame on display
            if (m_Action == ucAnimation::Stopped) m_CurrentFrame = 1;
            SetFrameTimer(true, false);
            break;
        case ucAction::Pause:
            if (m_Action != ucAnimation::Stopped) {
                SetFrameTimer(false);
                m_Action = ucAnimation::Paused;
            }
            break;
        case ucAction::Step: {  // loops are not counted
            SetFrameTimer(false);
            m_CurrentFrame = m_CurrentFrame + 1 > FrameCountOf(m_Frames) ? 1 : m_CurrentFrame + 1;
            m_Action = ucAnimation::Paused;
            hs::UserControl::Refresh();
            bool viaTimer = false;
            RaiseFrameChanged(m_CurrentFrame, viaTimer);
            break;
        }
        case ucAction::Restart:
            StopAndShowFirstFrame();
            SetFrameTimer(true, false);
            break;
        default:
            break;
    }
}

// Passes left at the start of a play. A GIF may ask for up to 65535; the counter holds
// 32767 at most, which still plays for hours, so a larger count fills it rather than
// keeping a valid file from animating.
std::int16_t ucAniGIF::LoopsLeftFor(std::int32_t nLoops) {
    return nLoops > kLoopsLeftMax ? kLoopsLeftMax : hs::CInt(static_cast<std::int64_t>(nLoops));
}

// Stop: the timer goes, the passes are counted afresh and frame 1 is shown.
void ucAniGIF::StopAndShowFirstFrame() {
    SetFrameTimer(false);
    m_LoopsLeft = LoopsLeftFor(m_Loops);
    m_CurrentFrame = 1;
    hs::UserControl::Refresh();
    bool viaTimer = false;
    RaiseFrameChanged(1, viaTimer);
}

// ---------------- the timer ----------------

// The delay a frame asks for under the timing in force, before the speed.
std::int64_t ucAniGIF::TimedDelay(std::int32_t nFrame) const {
    const std::int64_t delay = m_Frames(nFrame).Delay;
    if (m_FrameTiming == FrameTiming::Web) return picture_rules::WebGifDelayMs(delay);
    return std::max<std::int64_t>(delay, m_MinFrameDelay);
}

// SteppedDelay overrides every frame's delay; otherwise the timing's delay at the speed,
// rounded to the nearest millisecond.
plat::UINT ucAniGIF::FrameElapse(std::int32_t nFrame) const {
    if (m_SteppedDelay != 0) return static_cast<plat::UINT>(m_SteppedDelay);
    return static_cast<plat::UINT>(picture_rules::AtSpeedMs(TimedDelay(nFrame), m_SpeedPercent));
}

// Arms the frame timer (or the 20 ms delayed-build timer), or stops the clock. True when
// a timer was armed or the clock stopped; False when nothing was done.
bool ucAniGIF::SetFrameTimer(bool bStart, bool bDelayedBuild) {
    if (!IsUserMode()) return false;
    if (!bStart) {
        if (m_TimerEventId != 0) plat::KillTimer(m_TimerWnd, m_TimerEventId);
        m_TimerEventId = 0;
        m_Action = ucAnimation::Stopped;
        return true;
    }
    if (m_Action == ucAnimation::Playing) return false;
    m_Action = ucAnimation::Stopped;
    if (m_CurrentFrame == 0 || FrameCountOf(m_Frames) <= 1) return false;

    if (m_CallbackEntry == 0) m_CallbackEntry = CreateCallbackThunk(1, 4, 0, nullptr, true);
    if (m_CallbackEntry == 0) {
        // Without a callback the control can only show a still picture of frame 1.
        FrameInfo first = m_Frames(1);
        first.Disposal = 0;
        m_Frames.ReDim(1, 1);
        m_Frames(1) = first;
        return false;
    }
    m_TimerWnd = TimerWindow();
    if (bDelayedBuild) {
        m_TimerEventId = m_InstanceTimerId + 1;
        plat::SetTimer(m_TimerWnd, m_TimerEventId, kDelayedBuildMs, m_CallbackEntry);
        return true;
    }
    const plat::UINT delay = FrameElapse(m_CurrentFrame);
    m_TimerEventId = m_InstanceTimerId;
    plat::SetTimer(m_TimerWnd, m_TimerEventId, delay, m_CallbackEntry);
    m_Action = ucAnimation::Playing;
    return true;
}

// Every expiry of a timer that SetFrameTimer armed arrives here. Nothing is thrown back
// to the timer queue by the control's own steps.
std::int32_t ucAniGIF::FrameTimerTick(plat::HWND hWnd, plat::UINT /*uMsg*/, plat::UINT_PTR idEvent,
                                      plat::DWORD /*dwTime*/) {
    plat::KillTimer(m_TimerWnd, idEvent);
    // The frame this tick shows may still be decoding: the paint waits for that one alone
    // (AwaitFrame), so a tick soon after a load does not hold up the events behind it.
    if (idEvent != m_InstanceTimerId) {
        AwaitFrames();
        // The delayed build. A frame timer that a Start armed meanwhile keeps its id.
        if (m_TimerEventId == idEvent) m_TimerEventId = 0;
        bool secondPass = false;
        BuildFrames(secondPass);
        return 0;
    }
    const std::int32_t frameCount = FrameCountOf(m_Frames);
    if (m_CurrentFrame == 0 || frameCount == 0) return 0;

    const std::int32_t shown = m_CurrentFrame;
    bool passEnded = false;
    m_CurrentFrame = shown + 1;
    if (m_CurrentFrame > frameCount) {
        m_CurrentFrame = 1;
        passEnded = true;
    }
    if (!PlaceFrame(m_CurrentFrame, shown)) {
        // The store's file changed or went away: what it would read now may be another
        // picture, so the animation stops on the last frame it could show.
        m_CurrentFrame = shown;
        SetFrameTimer(false);
        return 0;
    }

    // Whether the clock goes on is settled here, before any event handler runs.
    bool continues = true;
    if (frameCount == 1) {
        m_LoopsLeft = 0;
        m_Action = ucAnimation::Stopped;
        continues = false;
    } else if (passEnded && m_Loops != 0) {
        // Below 0 the counter no longer ends the animation; it rests at its lower limit.
        if (m_LoopsLeft > INT16_MIN) --m_LoopsLeft;
        if (m_LoopsLeft == 0) {
            continues = false;
            m_Action = ucAnimation::Stopped;
            // Ready for a later start.
            m_LoopsLeft = LoopsLeftFor(m_Loops);
            m_CurrentFrame = frameCount;  // halt on the last frame
        }
    }

    RefreshFrameChange();
    bool viaTimer = true;
    RaiseFrameChanged(shown, viaTimer);

    if (!continues) {
        RaiseLoopsEnded();
        return 0;
    }
    // A handler may have stopped, paused or stepped the clock, or loaded another GIF:
    // re-arm only while this tick's timer is still the clock's timer and a frame is on.
    const bool stillOurs = m_TimerEventId == idEvent && m_CallbackEntry != 0 && m_CurrentFrame >= 1 &&
                           m_CurrentFrame <= FrameCountOf(m_Frames);
    if (stillOurs) plat::SetTimer(hWnd, idEvent, FrameElapse(m_CurrentFrame), m_CallbackEntry);
    return 0;
}

// Timer callback routing: a platform timer callback reaches FrameTimerTick of the very
// instance that armed it. The route is an entry in the platform's callback table bound to
// the instance and the method, so no code is ever generated or written at run time.
#include "control/ucAniGIF.h"
#include "host_services/forms/msgbox.h"

namespace {

const std::string kCallbackErrorTitle = std::string("Error in ") + ucAniGIF::kClassName + ".cb_Callback";

// The platform's timer callback carries four arguments: window, message, id, time.
constexpr std::int32_t kTimerCallbackParams = 4;

}  // namespace

// The methods a callback can be bound to, in declaration order; an ordinal counts back
// from the end, so ordinal 1 is the last one, FrameTimerTick.
ucAniGIF::CallbackMethod ucAniGIF::FindMethodAddress(const ucAniGIF* oTarget, std::int32_t nOrdinal) {
    static constexpr CallbackMethod kBindable[] = {&ucAniGIF::FrameTimerTick};
    constexpr std::int32_t count = sizeof(kBindable) / sizeof(kBindable[0]);
    if (oTarget == nullptr || nOrdinal < 1 || nOrdinal > count) return nullptr;
    return kBindable[count - nOrdinal];
}

// Binds a callback entry to method nOrdinal of oTarget (none: this control). Returns the
// entry to hand to SetTimer, 0 on failure. Only one route per control (number 0) exists;
// a second request while one is held changes nothing and returns 0. bDesignCheck asked the
// design environment whether it runs; no design environment hosts this process, so every
// callback is forwarded.
plat::TIMERPROC ucAniGIF::CreateCallbackThunk(std::int32_t nOrdinal, std::int32_t nParamCount,
                                              std::int32_t nThunkNo, ucAniGIF* oTarget, bool /*bDesignCheck*/) {
    if (nThunkNo != 0) {
        hs::MsgBox("nThunkNo doesn't exist.", hs::vbCritical, kCallbackErrorTitle);
        return 0;
    }
    if (m_CallbackThunk != 0) return 0;
    ucAniGIF* target = oTarget != nullptr ? oTarget : this;
    // Every bindable method takes the timer callback's four arguments.
    const CallbackMethod method =
        nParamCount == kTimerCallbackParams ? FindMethodAddress(target, nOrdinal) : nullptr;
    if (method == nullptr) {
        hs::MsgBox("Callback address not found.", hs::vbCritical, kCallbackErrorTitle);
        return 0;
    }
    m_CallbackThunk = plat::RegisterCallbackEntry(
        [target, method](plat::HWND hWnd, plat::UINT uMsg, plat::UINT_PTR idEvent, plat::DWORD dwTime) {
            (target->*method)(hWnd, uMsg, idEvent, dwTime);
        });
    return m_CallbackThunk;
}

// Drops the route, and the window of the control's own if one was made for its timers.
// Callers stop the clock first; a timer still armed (a clock stop refused because the
// control could no longer tell it runs live, as when its site has gone) is killed here,
// so no timer is left behind on a released entry.
void ucAniGIF::ReleaseCallbackThunk() {
    if (m_TimerEventId != 0) {
        plat::KillTimer(m_TimerWnd, m_TimerEventId);
        m_TimerEventId = 0;
    }
    if (m_CallbackThunk != 0) {
        // An entry the table no longer knows is released already; either way none is held.
        plat::UnregisterCallbackEntry(m_CallbackThunk);
        m_CallbackThunk = 0;
    }
    if (m_OwnTimerWnd != 0) {
        plat::DestroyWindowHandle(m_OwnTimerWnd);
        if (m_TimerWnd == m_OwnTimerWnd) m_TimerWnd = 0;
        m_OwnTimerWnd = 0;
    }
}

// The window the timers are set on: the control's own window; a control whose site gives
// it none gets a window handle of its own, kept until the route is released.
plat::HWND ucAniGIF::TimerWindow() {
    if (const plat::HWND hwnd = hWnd(); hwnd != 0) return hwnd;
    if (m_OwnTimerWnd == 0) m_OwnTimerWnd = plat::CreateWindowHandle();
    return m_OwnTimerWnd;
}

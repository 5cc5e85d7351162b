// Timers and the clock they run on: the core of the message loop. One timer table per
// process (one application), like the system's. Ticks never run on their own: the
// message loop (host_services) or a test calls RunDueTimers / AdvanceVirtualClock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/gdi.h"

namespace plat {

constexpr UINT WM_TIMER = 0x0113;

// A timer callback is an entry in a callback table (a plain integer), not a code address:
// nothing is ever written into executable memory.
using TIMERPROC = std::uintptr_t;
using TimerCallback = std::function<void(HWND hwnd, UINT msg, UINT_PTR id, DWORD time)>;

TIMERPROC RegisterCallbackEntry(TimerCallback callback);  // never 0
BOOL UnregisterCallbackEntry(TIMERPROC entry);            // FALSE for an unknown entry
bool IsCallbackEntry(TIMERPROC entry);
std::size_t CallbackEntryCount();  // for leak checks

// Replaces a timer with the same (hwnd, id). Returns id (non-zero) or 0 on failure
// (unknown callback entry). An expired timer delivers one tick however late; it then
// re-arms itself for elapse ms after the tick, like the system's.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC callback);
BOOL KillTimer(HWND hwnd, UINT_PTR id);  // FALSE for an unknown timer
std::size_t ActiveTimerCount();

// ---- the clock ----
void UseVirtualClock(std::int64_t startMs = 0);  // also clears all timers
void UseRealClock();                             // also clears all timers
bool IsVirtualClock();
std::int64_t NowMs();  // monotonic milliseconds of the current clock
// Tick time passed to callbacks (DWORD, wraps).
DWORD TickCount();

// When the earliest timer is due, if any.
std::optional<std::int64_t> NextTimerDueMs();
// Runs every timer that is due now, earliest first (ties in arming order), each at most
// once per call. Returns how many ticks ran.
int RunDueTimers();
// Virtual clock only: moves time forward by ms, stopping at each due time in order and
// running the ticks due then (a timer re-armed inside a tick fires again if still within
// the window). Returns how many ticks ran.
int AdvanceVirtualClock(std::int64_t ms);
// Virtual clock only: moves time forward by ms without running any tick, as when the UI
// thread is busy; the next RunDueTimers then delivers the late ticks. False on the real clock.
bool MoveVirtualClock(std::int64_t ms);

// ---- work handed to the UI thread from other threads (async read results) ----
void PostToUiThread(std::function<void()> task);  // thread-safe
int RunPostedTasks();                             // UI thread: runs what was posted, in order
// Blocks the UI thread until something is posted or timeoutMs of real time pass.
bool WaitForPostedTask(std::int64_t timeoutMs);

}  // namespace plat

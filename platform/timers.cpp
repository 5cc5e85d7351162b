// The process-wide timer table and the clock it runs on. Ticks run only when the message
// loop (RunDueTimers) or a test (AdvanceVirtualClock) asks; a tick's callback may set and
// kill timers, its own included, so the table is never iterated across a callback.
#include "platform/timers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/gdi_internal.h"

namespace plat {
namespace {

// The system never fires a timer more often than this; it also keeps a timer that
// re-arms itself with 0 from spinning a virtual-clock advance forever.
constexpr std::int64_t kMinimumElapseMs = 10;

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::int64_t elapseMs;
    TIMERPROC callback;
    std::int64_t dueMs;
    std::uint64_t armOrder;  // breaks ties between timers due at the same moment
};

// The timer whose tick is running, and when that tick was due: a timer that re-arms itself
// from its own tick counts the new elapse from there.
struct TickInProgress {
    HWND hwnd;
    UINT_PTR id;
    std::int64_t dueMs;
};

struct TimerState {
    std::vector<Timer> timers;
    std::optional<TickInProgress> ticking;
    std::map<TIMERPROC, std::shared_ptr<TimerCallback>> callbacks;
    TIMERPROC nextCallback = 1;
    std::uint64_t nextArmOrder = 0;
    UINT_PTR nextWindowlessId = 1;
    bool virtualClock = false;
    std::int64_t virtualNowMs = 0;
};

TimerState& State() {
    static TimerState state;
    return state;
}

std::vector<Timer>::iterator FindTimer(HWND hwnd, UINT_PTR id) {
    auto& timers = State().timers;
    return std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
}

std::int64_t RealNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A timer's next tick counts from when its last one was due, not from when that tick got
// to run, so the time a busy UI thread holds a tick back (or the tick's own work) never
// adds up over the ticks. A tick so late that the next is due already ran in its place:
// the next comes at the first of the timer's own times still ahead, never in a burst.
std::int64_t NextDueMs(std::int64_t lastDueMs, std::int64_t elapseMs, std::int64_t nowMs) {
    const std::int64_t next = lastDueMs + elapseMs;
    if (next > nowMs) return next;
    return lastDueMs + elapseMs * ((nowMs - lastDueMs) / elapseMs + 1);
}

bool EarlierTimer(const Timer& a, const Timer& b) {
    return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.armOrder < b.armOrder;
}

// Runs one tick of the timer that was armed as `snapshot`, if it is still armed that way.
bool RunTick(const Timer& snapshot, std::int64_t nowMs) {
    TimerState& s = State();
    auto it = FindTimer(snapshot.hwnd, snapshot.id);
    if (it == s.timers.end() || it->armOrder != snapshot.armOrder) return false;  // killed or replaced
    it->dueMs = NextDueMs(snapshot.dueMs, it->elapseMs, nowMs);
    it->armOrder = s.nextArmOrder++;
    auto cb = s.callbacks.find(it->callback);
    if (cb == s.callbacks.end()) return false;
    const std::shared_ptr<TimerCallback> callback = cb->second;  // survives unregistering inside the call
    const std::optional<TickInProgress> outer = s.ticking;
    s.ticking = TickInProgress{snapshot.hwnd, snapshot.id, snapshot.dueMs};
    struct RestoreOuterTick {
        std::optional<TickInProgress> outer;
        ~RestoreOuterTick() { State().ticking = outer; }
    } restore{outer};
    (*callback)(snapshot.hwnd, WM_TIMER, snapshot.id, static_cast<DWORD>(nowMs));
    return true;
}

void ResetClock(bool isVirtual, std::int64_t startMs) {
    TimerState& s = State();
    s.timers.clear();
    s.virtualClock = isVirtual;
    s.virtualNowMs = startMs;
}

struct PostedQueue {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> tasks;
};

PostedQueue& Posted() {
    static PostedQueue queue;
    return queue;
}

}  // namespace

namespace detail {

void KillWindowTimers(HWND hwnd) {
    auto& timers = State().timers;
    std::erase_if(timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace detail

TIMERPROC RegisterCallbackEntry(TimerCallback callback) {
    TimerState& s = State();
    const TIMERPROC entry = s.nextCallback++;
    s.callbacks.emplace(entry, std::make_shared<TimerCallback>(std::move(callback)));
    return entry;
}

BOOL UnregisterCallbackEntry(TIMERPROC entry) {
    return State().callbacks.erase(entry) ? TRUE : FALSE;
}

bool IsCallbackEntry(TIMERPROC entry) {
    return State().callbacks.contains(entry);
}

std::size_t CallbackEntryCount() {
    return State().callbacks.size();
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC callback) {
    TimerState& s = State();
    if (!IsCallbackEntry(callback)) return 0;
    if (hwnd != 0 && !IsWindowHandle(hwnd)) return 0;
    if (hwnd == 0 && (id == 0 || FindTimer(0, id) == s.timers.end())) id = s.nextWindowlessId++;
    if (id == 0) return 0;
    const std::int64_t elapse = std::clamp<std::int64_t>(elapseMs, kMinimumElapseMs, 0x7FFFFFFF);
    const bool fromOwnTick = s.ticking && s.ticking->hwnd == hwnd && s.ticking->id == id;
    const std::int64_t now = NowMs();
    const std::int64_t due = fromOwnTick ? NextDueMs(s.ticking->dueMs, elapse, now) : now + elapse;
    const Timer armed{hwnd, id, elapse, callback, due, s.nextArmOrder++};
    auto it = FindTimer(hwnd, id);
    if (it != s.timers.end())
        *it = armed;
    else
        s.timers.push_back(armed);
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    TimerState& s = State();
    auto it = FindTimer(hwnd, id);
    if (it == s.timers.end()) return FALSE;
    s.timers.erase(it);
    return TRUE;
}

std::size_t ActiveTimerCount() {
    return State().timers.size();
}

void UseVirtualClock(std::int64_t startMs) {
    ResetClock(true, startMs);
}

void UseRealClock() {
    ResetClock(false, 0);
}

bool IsVirtualClock() {
    return State().virtualClock;
}

std::int64_t NowMs() {
    const TimerState& s = State();
    return s.virtualClock ? s.virtualNowMs : RealNowMs();
}

DWORD TickCount() {
    return static_cast<DWORD>(NowMs());
}

std::optional<std::int64_t> NextTimerDueMs() {
    const auto& timers = State().timers;
    if (timers.empty()) return std::nullopt;
    return std::min_element(timers.begin(), timers.end(), EarlierTimer)->dueMs;
}

int RunDueTimers() {
    const std::int64_t now = NowMs();
    std::vector<Timer> due;
    for (const Timer& t : State().timers)
        if (t.dueMs <= now) due.push_back(t);
    std::sort(due.begin(), due.end(), EarlierTimer);
    int ran = 0;
    for (const Timer& t : due) ran += RunTick(t, now) ? 1 : 0;
    return ran;
}

int AdvanceVirtualClock(std::int64_t ms) {
    TimerState& s = State();
    if (!s.virtualClock || ms < 0) return 0;
    const std::int64_t target = s.virtualNowMs + ms;
    int ran = 0;
    for (auto next = NextTimerDueMs(); next && *next <= target; next = NextTimerDueMs()) {
        s.virtualNowMs = std::max(s.virtualNowMs, *next);
        ran += RunDueTimers();
    }
    s.virtualNowMs = target;
    return ran;
}

bool MoveVirtualClock(std::int64_t ms) {
    TimerState& s = State();
    if (!s.virtualClock || ms < 0) return false;
    s.virtualNowMs += ms;
    return true;
}

void PostToUiThread(std::function<void()> task) {
    PostedQueue& q = Posted();
    {
        std::lock_guard lock(q.mutex);
        q.tasks.push_back(std::move(task));
    }
    q.posted.notify_all();
}

int RunPostedTasks() {
    PostedQueue& q = Posted();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(q.mutex);
        batch.swap(q.tasks);
    }
    // Tasks posted while these run wait for the next call, so a task that posts again
    // cannot keep the loop here forever.
    int ran = 0;
    for (auto& task : batch) {
        if (task) task();
        ++ran;
    }
    return ran;
}

bool WaitForPostedTask(std::int64_t timeoutMs) {
    PostedQueue& q = Posted();
    std::unique_lock lock(q.mutex);
    return q.posted.wait_for(lock, std::chrono::milliseconds(std::max<std::int64_t>(timeoutMs, 0)),
                             [&] { return !q.tasks.empty(); });
}

}  // namespace plat

// Timers on the virtual clock, the posted-task queue and the cursor counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/cursor.h"
#include "platform/timers.h"

namespace {

using namespace plat;

// Each test starts on a fresh virtual clock with its own window and a callback that
// records "id@time" for every tick and then runs an optional per-id action.
class VirtualTimers : public ::testing::Test {
protected:
    void SetUp() override {
        UseVirtualClock(1000);
        hwnd_ = CreateWindowHandle();
        proc_ = RegisterCallbackEntry([this](HWND, UINT msg, UINT_PTR id, DWORD time) {
            EXPECT_EQ(msg, WM_TIMER);
            ticks_.push_back(std::to_string(id) + "@" + std::to_string(time - 1000));
            if (auto it = actions_.find(id); it != actions_.end()) it->second();
        });
    }
    void TearDown() override {
        UnregisterCallbackEntry(proc_);
        DestroyWindowHandle(hwnd_);
        UseRealClock();
    }
    UINT_PTR Set(UINT_PTR id, UINT elapse) { return SetTimer(hwnd_, id, elapse, proc_); }

    HWND hwnd_ = 0;
    TIMERPROC proc_ = 0;
    std::vector<std::string> ticks_;
    std::map<UINT_PTR, std::function<void()>> actions_;
};

TEST_F(VirtualTimers, PeriodicTicksInDueOrderTiesInArmingOrder) {
    Set(1, 100);
    Set(2, 150);
    Set(3, 100);
    EXPECT_EQ(NextTimerDueMs(), 1100);
    EXPECT_EQ(AdvanceVirtualClock(300), 8);
    // At 300 timer 2 goes first: it was re-armed (at 150) before 1 and 3 (at 200).
    EXPECT_EQ(ticks_, (std::vector<std::string>{"1@100", "3@100", "2@150", "1@200", "3@200", "2@300", "1@300", "3@300"}));
    EXPECT_EQ(NowMs(), 1300);
}

TEST_F(VirtualTimers, SettingAgainReplacesAndKillStops) {
    Set(1, 100);
    AdvanceVirtualClock(50);
    EXPECT_EQ(Set(1, 200), 1u) << "same window and id: the timer is replaced, not added";
    EXPECT_EQ(ActiveTimerCount(), 1u);
    AdvanceVirtualClock(200);
    EXPECT_EQ(ticks_, (std::vector<std::string>{"1@250"}));
    EXPECT_EQ(KillTimer(hwnd_, 1), TRUE);
    EXPECT_EQ(KillTimer(hwnd_, 1), FALSE);
    EXPECT_EQ(KillTimer(hwnd_, 99), FALSE);
    AdvanceVirtualClock(1000);
    EXPECT_EQ(ticks_.size(), 1u);
}

// A busy UI thread holds ticks back; the timer keeps its own times all the same.
TEST_F(VirtualTimers, ALateTickRunsOnceAndTheNextComesAtItsOwnTime) {
    Set(1, 100);
    ASSERT_TRUE(MoveVirtualClock(350));  // busy past the ticks due at 100, 200 and 300
    EXPECT_EQ(RunDueTimers(), 1);
    EXPECT_EQ(RunDueTimers(), 0);
    EXPECT_EQ(NextTimerDueMs(), 1400);
    ASSERT_TRUE(MoveVirtualClock(70));  // 20 late: the one after still comes at 500
    EXPECT_EQ(RunDueTimers(), 1);
    EXPECT_EQ(NextTimerDueMs(), 1500);
    AdvanceVirtualClock(80);
    EXPECT_EQ(ticks_, (std::vector<std::string>{"1@350", "1@420", "1@500"}));
}

// A timer that re-arms itself from its own tick (a frame timer with a delay per frame)
// counts the new delay from when the tick was due: the tick's own work, or its lateness,
// does not stretch the next delay.
TEST_F(VirtualTimers, ReArmingFromItsOwnTickCountsFromWhenTheTickWasDue) {
    const std::vector<UINT> delays{100, 40, 250};
    std::size_t next = 0;
    actions_[1] = [&] {
        MoveVirtualClock(30);  // the tick's work
        if (next < delays.size()) Set(1, delays[next++]);
    };
    Set(1, 100);
    AdvanceVirtualClock(100);
    EXPECT_EQ(NextTimerDueMs(), 1200) << "due at 100, re-armed for 100 after 30 of work";
    AdvanceVirtualClock(100);  // at 200 (to 230), re-armed for 40: due at 240
    EXPECT_EQ(NextTimerDueMs(), 1240);
    ASSERT_TRUE(MoveVirtualClock(400));  // the tick due at 240 runs at 600 and re-arms for 250
    EXPECT_EQ(RunDueTimers(), 1);
    EXPECT_EQ(NextTimerDueMs(), 1740) << "past 490: the first of 240 + k x 250 still ahead";
    // Set from elsewhere, the same timer counts from now.
    Set(1, 100);
    EXPECT_EQ(NextTimerDueMs(), NowMs() + 100);
    EXPECT_EQ(ticks_, (std::vector<std::string>{"1@100", "1@200", "1@600"}));
}

TEST_F(VirtualTimers, CallbacksMayKillAndSetTimersReentrantly) {
    Set(1, 100);
    Set(2, 100);
    Set(3, 100);
    actions_[1] = [&] {
        KillTimer(hwnd_, 2);  // due in the same batch: it must not tick
        KillTimer(hwnd_, 1);  // itself
    };
    actions_[3] = [&] {
        Set(3, 40);  // re-arms itself with a new period
        Set(4, 10);  // and adds another timer
        actions_.erase(3);
    };
    AdvanceVirtualClock(150);
    EXPECT_EQ(ticks_, (std::vector<std::string>{"1@100", "3@100", "4@110", "4@120", "4@130", "3@140", "4@140", "4@150"}));
    EXPECT_EQ(ActiveTimerCount(), 2u);
}

TEST_F(VirtualTimers, RefusedAndCleanedUp) {
    EXPECT_EQ(SetTimer(hwnd_, 1, 100, 0), 0u) << "no such callback entry";
    EXPECT_EQ(SetTimer(hwnd_, 1, 100, proc_ + 1000), 0u);
    const HWND other = CreateWindowHandle();
    ASSERT_NE(SetTimer(other, 1, 100, proc_), 0u);
    Set(1, 100);
    DestroyWindowHandle(other);
    EXPECT_EQ(ActiveTimerCount(), 1u) << "a window's timers die with it";
    EXPECT_FALSE(AdvanceVirtualClock(-1));
    Set(5, 0);  // a zero period would spin: the system's minimum applies
    AdvanceVirtualClock(30);
    EXPECT_EQ(std::count(ticks_.begin(), ticks_.end(), "5@10"), 1);
    UseVirtualClock(0);
    EXPECT_EQ(ActiveTimerCount(), 0u) << "a new clock starts without timers";
}

TEST(RealClock, MovesForwardAndRefusesVirtualSteps) {
    UseRealClock();
    EXPECT_FALSE(IsVirtualClock());
    const auto before = NowMs();
    EXPECT_GE(NowMs(), before);
    EXPECT_EQ(AdvanceVirtualClock(10), 0);
    EXPECT_FALSE(MoveVirtualClock(10));
}

TEST(PostedTasks, RunInPostingOrderFromAnyThread) {
    RunPostedTasks();
    EXPECT_FALSE(WaitForPostedTask(0));
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) PostToUiThread([&seen, i] { seen.push_back(i); });
    });
    worker.join();
    EXPECT_TRUE(WaitForPostedTask(0));
    EXPECT_EQ(RunPostedTasks(), 3);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    PostToUiThread([&] { PostToUiThread([&] { seen.push_back(9); }); });
    EXPECT_EQ(RunPostedTasks(), 1) << "a task posted by a task waits for the next round";
    EXPECT_EQ(RunPostedTasks(), 1);
    EXPECT_EQ(seen.back(), 9);
}

TEST(Cursor, DisplayCounter) {
    ResetCursorDisplayCount();
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(CursorDisplayCount(), -1);
    ResetCursorDisplayCount();
    EXPECT_EQ(CursorDisplayCount(), 0);
}

}  // namespace

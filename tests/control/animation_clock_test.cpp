// The animation clock on the virtual clock: event sequences, loop counting, delays, the
// settings' clamping and notifications, and every Action command from every state.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>

#include "host_services/values/runtime_error.h"
#include "platform/timers.h"
#include "tests/control/frame_clock_support.h"

namespace {

// Drives a hosted ucAniGIF on virtual time and checks the events it raises, the frame on show, the
// state and loop count it reports, and the timers left armed. A test usually loads a generated
// GIF, moves the clock by whole frame delays and compares the events the host recorded. Timer
// events carry true and name the frame being left, while events raised by a command carry false
// and name the frame moved to. The fixture's control and host are shared by the helpers and tests,
// so a test clears the recorded events before checking a later phase. Tables of settings or
// timings build a fresh control for each row instead, so no row inherits a value from the one
// before.
class ClockTest : public ::testing::Test {
protected:
    // The virtual clock comes first so that timers armed later run on it. DelayAnimation is 1 on a
    // new control; 0 makes a load start playing at once, which the tests' time sums rely on.
    void SetUp() override {
        plat::UseVirtualClock();
        host.Create();
        ctl.DelayAnimation(0);
    }
    // Milliseconds of virtual time at which each timer-driven FrameChanged arrived.
    std::vector<std::int64_t> TickTimes(int ticks) {
        // Returns fewer entries than asked when the clock stops, so the comparison in the test
        // fails instead of the loop hanging.
        std::vector<std::int64_t> times;
        host.onEvent = [&](int index, std::span<hs::Variant> args) {
            // The second argument is true for a timer tick and false for a change made by a
            // command, so stops and steps are not counted.
            if (index == evFrameChanged && args[1].ToBool()) times.push_back(plat::NowMs());
        };
        // Steps of 1 ms give each tick its exact time and leave the clock at the last tick
        // counted. A second call therefore goes on from there, with the next frame already armed.
        for (int guard = 0; guard < 100000 && static_cast<int>(times.size()) < ticks; ++guard)
            plat::AdvanceVirtualClock(1);
        // The handler refers to the local vector, so it must be gone before the function returns.
        host.onEvent = nullptr;
        return times;
    }
    // Declared before the host, which holds a reference to it: the control is built first and
    // destroyed last.
    ucAniGIF ctl;
    hs::ControlHost host{ctl, 64, 64};
};

TEST_F(ClockTest, TwoLoopsOfThreeFramesThenHaltOnTheLast) {
    ASSERT_TRUE(Load(ctl, SimpleAnimation(3, 10, 2)));
    EXPECT_EQ(ctl.Loops(), 2);
    EXPECT_EQ(ctl.LoopsRemaining(), 2);
    // Two passes of three 100 ms frames take 600 ms; the rest of the 5000 shows that nothing
    // follows the end.
    plat::AdvanceVirtualClock(5000);
    // The sixth tick still reports frame 3 although the animation stays on it, and the end event
    // comes after that tick's own event.
    EXPECT_EQ(ClockEvents(host), (std::vector<ClockEvent>{Changed(1, true), Changed(2, true), Changed(3, true),
                                                          Changed(1, true), Changed(2, true), Changed(3, true),
                                                          Ended()}));
    EXPECT_EQ(ctl.CurrentFrame(), 3);
    EXPECT_EQ(ctl.Action(), 0);
    // The counter is refilled when the animation ends, ready for another start, so it reads 2 and
    // not 0.
    EXPECT_EQ(ctl.LoopsRemaining(), 2);
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
}

TEST_F(ClockTest, EndlessLoopsReportTheLargestCountWhileLoaded) {
    // Zero here means that nothing is loaded. Once a GIF with loop count 0 is loaded, endless play
    // reads as the largest signed 32-bit value.
    EXPECT_EQ(ctl.LoopsRemaining(), 0);
    ASSERT_TRUE(Load(ctl, SimpleAnimation(2, 10, 0)));
    EXPECT_EQ(ctl.LoopsRemaining(), 2147483647);
    // Fifty ticks of 100 ms, plus half a delay so that the count does not hang on a tick at the
    // very edge.
    plat::AdvanceVirtualClock(5050);
    EXPECT_EQ(ctl.Action(), 1);
    EXPECT_EQ(ClockEvents(host).size(), 50u);
}

TEST_F(ClockTest, TickReportsTheFrameItLeaves) {
    ASSERT_TRUE(Load(ctl, SimpleAnimation(5)));
    // Four ticks, at 100, 200, 300 and 400 ms: the last one leaves frame 4 and shows frame 5.
    plat::AdvanceVirtualClock(400);
    EXPECT_EQ(ctl.CurrentFrame(), 5);
    EXPECT_EQ(ClockEvents(host).back(), Changed(4, true));
    plat::AdvanceVirtualClock(100);
    EXPECT_EQ(ctl.CurrentFrame(), 1);
    EXPECT_EQ(ClockEvents(host).back(), Changed(5, true));
}

TEST_F(ClockTest, DelaysFollowTheFramesWithTheFloorUnlessStepped) {
    std::vector<FrameSpec> frames(3);
    frames[0].delayCs = 0;
    frames[1].delayCs = 3;
    frames[2].delayCs = 12;
    ASSERT_TRUE(Load(ctl, MakeGif(frames)));
    // Frame 1 was armed at load (time 0): 0 -> floor 50, 30 -> 50, 120 stays.
    EXPECT_EQ(TickTimes(3), (std::vector<std::int64_t>{50, 100, 220}));

    // A new setting applies from the next arming on; a stepped delay ignores the floor.
    ctl.SteppedDelay(15);
    // Frame 1 was armed at 220 with the 50 ms floor before the setting changed, so it still ends
    // at 270. Only the next two frames take 15 ms each.
    EXPECT_EQ(TickTimes(3), (std::vector<std::int64_t>{270, 285, 300}));
    // A negative value becomes 0, which turns stepping off and gives the frames their own delays
    // back.
    ctl.SteppedDelay(-3);
    EXPECT_EQ(ctl.SteppedDelay(), 0);
    ctl.MinFrameDelay(10);
    // Stepped 15 armed frame 1 at 300; then frames 2 (30), 3 (120), 1 (0 -> 10).
    EXPECT_EQ(TickTimes(4), (std::vector<std::int64_t>{315, 345, 465, 475}));
}

// How long each frame of one GIF shows, its delays mixed: the delay rule of the timing,
// then the speed, then the timers' 10 ms minimum. Frame 1 shows from the load.
TEST_F(ClockTest, EachFrameShowsForItsDelayUnderTheTimingAtTheSpeed) {
    using Timing = ucAniGIF::FrameTiming;
    // In hundredths of a second. The values cover no delay, the shortest ones around the web
    // rule's limit, an ordinary one and the largest that a GIF's 16-bit field holds.
    const std::vector<int> delaysCs{0, 1, 2, 3, 10, 65535};
    struct Case {
        const char* name;
        Timing timing;
        std::int32_t speed;
        std::vector<std::int64_t> shownMs;
    };
    // Worked through for the web rule at 400 percent: 0 and 1 become 100 ms and then 25; 2 gives
    // 20, then 5, raised to 10; 65535 gives 655350, then 163837.5, rounded up to 163838. Under the
    // floor, 50 ms becomes 12.5 and rounds to 13.
    const Case cases[] = {
        {"web", Timing::Web, 100, {100, 100, 20, 30, 100, 655350}},
        {"web, a quarter as fast", Timing::Web, 25, {400, 400, 80, 120, 400, 2621400}},
        {"web, four times as fast", Timing::Web, 400, {25, 25, 10, 10, 25, 163838}},
        {"the control's floor", Timing::MinFrameDelayFloor, 100, {50, 50, 50, 50, 100, 655350}},
        {"the floor, four times as fast", Timing::MinFrameDelayFloor, 400, {13, 13, 13, 13, 25, 163838}},
        {"web, speeds beyond the range clamped", Timing::Web, 1000, {25, 25, 10, 10, 25, 163838}},
    };
    std::vector<FrameSpec> frames;
    for (int delay : delaysCs) frames.push_back({.index = 1, .delayCs = delay});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ucAniGIF fresh;
        hs::ControlHost freshHost(fresh, 16, 16);
        freshHost.Create();
        fresh.DelayAnimation(0);
        // Timing and speed are set before the load because frame 1 is armed during it, and a later
        // change would miss that frame.
        fresh.SetFrameTiming(c.timing);
        fresh.SetSpeedPercent(c.speed);
        // Taken before the load so that the first interval measured is the whole showing of frame
        // 1.
        std::int64_t shownSince = plat::NowMs();
        ASSERT_TRUE(Load(fresh, MakeGif(frames)));
        std::vector<std::int64_t> shown;
        freshHost.onEvent = [&](int index, std::span<hs::Variant> args) {
            if (index != evFrameChanged || !args[1].ToBool()) return;
            shown.push_back(plat::NowMs() - shownSince);
            shownSince = plat::NowMs();
        };
        while (shown.size() < delaysCs.size()) {
            // Jumps straight to the next due time, since a single frame can last 2621400 ms and 1
            // ms steps would be far too slow. With no timer armed the assertion ends the test,
            // where the loop would otherwise never finish.
            const std::optional<std::int64_t> due = plat::NextTimerDueMs();
            ASSERT_TRUE(due);
            plat::AdvanceVirtualClock(*due - plat::NowMs());
        }
        EXPECT_EQ(shown, c.shownMs);
    }
    EXPECT_EQ(ucAniGIF().GetFrameTiming(), Timing::MinFrameDelayFloor) << "the control's own timing by default";
    EXPECT_EQ(ucAniGIF().SpeedPercent(), 100);
}

// The UI thread busy past two frames' due times: the late tick moves the animation one frame,
// not three, and the frame after it comes when it was due, not a whole delay later.
TEST_F(ClockTest, ALateTickMovesOneFrameAndTheNextComesOnTime) {
    ASSERT_TRUE(Load(ctl, SimpleAnimation(5)));  // 100 ms a frame, armed at 0
    // Moves the time without running any timer, as if the thread were busy. The tick due at 100 is
    // then run once, at 250.
    ASSERT_TRUE(plat::MoveVirtualClock(250));
    EXPECT_EQ(plat::RunDueTimers(), 1);
    EXPECT_EQ(ctl.CurrentFrame(), 2);
    // The next tick falls on the original 100 ms grid, at 300. Counting a full delay from the late
    // tick would give 350.
    EXPECT_EQ(TickTimes(2), (std::vector<std::int64_t>{300, 400}));
    EXPECT_EQ(ctl.CurrentFrame(), 4);
}

TEST_F(ClockTest, SettingsClampAndNotify) {
    struct Case {
        const char* name;
        void (*set)(ucAniGIF&);
        std::int32_t (*get)(const ucAniGIF&);
        std::int32_t expected;
        std::vector<std::string> notified;
    };
    // The rows lean on a new control's defaults: MinFrameDelay 50, SteppedDelay 0, DelayAnimation
    // 1, Loops 0. Setting the current value is silent except for SteppedDelay. An out-of-range
    // DelayAnimation is ignored, while MinFrameDelay is clamped to 10 to 32700 and Loops drops its
    // sign.
    const Case cases[] = {
        {"MinFrameDelay below the floor", [](ucAniGIF& c) { c.MinFrameDelay(5); },
         [](const ucAniGIF& c) { return c.MinFrameDelay(); }, 10, {"Delay"}},
        {"MinFrameDelay above the ceiling", [](ucAniGIF& c) { c.MinFrameDelay(40000); },
         [](const ucAniGIF& c) { return c.MinFrameDelay(); }, 32700, {"Delay"}},
        {"MinFrameDelay same clamped value", [](ucAniGIF& c) { c.MinFrameDelay(50); },
         [](const ucAniGIF& c) { return c.MinFrameDelay(); }, 50, {}},
        {"SteppedDelay negative", [](ucAniGIF& c) { c.SteppedDelay(-3); },
         [](const ucAniGIF& c) { return c.SteppedDelay(); }, 0, {"SteppedDelay"}},
        {"SteppedDelay same value still notifies", [](ucAniGIF& c) { c.SteppedDelay(0); },
         [](const ucAniGIF& c) { return c.SteppedDelay(); }, 0, {"SteppedDelay"}},
        {"SteppedDelay", [](ucAniGIF& c) { c.SteppedDelay(7); },
         [](const ucAniGIF& c) { return c.SteppedDelay(); }, 7, {"SteppedDelay"}},
        {"DelayAnimation out of range", [](ucAniGIF& c) { c.DelayAnimation(4); },
         [](const ucAniGIF& c) { return c.DelayAnimation(); }, 1, {}},
        {"DelayAnimation same value", [](ucAniGIF& c) { c.DelayAnimation(1); },
         [](const ucAniGIF& c) { return c.DelayAnimation(); }, 1, {}},
        {"DelayAnimation", [](ucAniGIF& c) { c.DelayAnimation(3); },
         [](const ucAniGIF& c) { return c.DelayAnimation(); }, 3, {"DelayAnimation"}},
        {"Loops negative", [](ucAniGIF& c) { c.Loops(-4); }, [](const ucAniGIF& c) { return c.Loops(); }, 4,
         {"Loops"}},
        {"Loops same value", [](ucAniGIF& c) { c.Loops(0); }, [](const ucAniGIF& c) { return c.Loops(); }, 0,
         {}},
        {"Enabled", [](ucAniGIF& c) { c.Enabled(false); },
         [](const ucAniGIF& c) { return static_cast<std::int32_t>(c.Enabled()); }, 0, {"Enabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ucAniGIF fresh;
        hs::ControlHost freshHost(fresh, 16, 16);
        freshHost.Create();
        // Drops whatever the creation reported, so that only the setter's own notifications are
        // compared.
        freshHost.propertyChanges.clear();
        c.set(fresh);
        EXPECT_EQ(c.get(fresh), c.expected);
        EXPECT_EQ(freshHost.propertyChanges, c.notified);
    }
}

TEST_F(ClockTest, LoopsResetsTheRemainingPasses) {
    ASSERT_TRUE(Load(ctl, SimpleAnimation(3)));
    ctl.Loops(-4);
    EXPECT_EQ(ctl.LoopsRemaining(), 4);
    // Beyond the counter: the error reaches the caller, the setting is kept, the counter is not.
    try {
        // Caught by hand rather than with EXPECT_THROW because the error number is checked too.
        ctl.Loops(40000);
        ADD_FAILURE() << "no overflow error";
    } catch (const hs::RuntimeError& e) {
        EXPECT_EQ(e.Number(), hs::kErrOverflow);
    }
    EXPECT_EQ(ctl.Loops(), 40000);
    EXPECT_EQ(ctl.LoopsRemaining(), 4);
}

TEST_F(ClockTest, LoopCountBeyondTheCounterEndsLoopsWithoutFailingTheCallback) {
    ASSERT_TRUE(Load(ctl, SimpleAnimation(3)));
    ctl.Loops(1);
    // The failed set leaves the counter at 1 from the line before, so the animation plays one pass
    // and ends. The refill at that end meets 40000 again, this time inside the timer callback, and
    // settles on 32767 instead of raising the error.
    EXPECT_THROW(ctl.Loops(40000), hs::RuntimeError);  // one pass left, 40000 set
    plat::AdvanceVirtualClock(1000);
    EXPECT_EQ(ClockEvents(host), (std::vector<ClockEvent>{Changed(1, true), Changed(2, true), Changed(3, true),
                                                          Ended()}));
    EXPECT_EQ(ctl.CurrentFrame(), 3);
    EXPECT_EQ(ctl.Action(), 0);
    EXPECT_EQ(ctl.LoopsRemaining(), 32767);

    // Stop and Restart refill the counter as for 32767 passes, with no error.
    ctl.Action(1);
    // Starting after the end begins again at frame 1, so the 100 ms that follow bring frame 2 and
    // the stop has a frame to go back from.
    EXPECT_EQ(ctl.Action(), 1);
    plat::AdvanceVirtualClock(100);
    ctl.Action(0);
    EXPECT_EQ(ctl.Action(), 0);
    EXPECT_EQ(ctl.CurrentFrame(), 1);
    EXPECT_EQ(ctl.LoopsRemaining(), 32767);
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
    ctl.Action(4);
    EXPECT_EQ(ctl.Action(), 1);
    EXPECT_EQ(ctl.LoopsRemaining(), 32767);
    EXPECT_EQ(ctl.Loops(), 40000);
}

// A held load (DelayAnimation 2 or 3) started later plays the GIF's own loop count, as an
// unheld one does, rather than whatever the counter held before the load.
TEST_F(ClockTest, HeldLoadStartedLaterPlaysItsLoops) {
    for (const int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        ctl.DelayAnimation(mode);
        ASSERT_TRUE(Load(ctl, SimpleAnimation(3, 10, 2)));
        // Gives the held load time to finish its work; the events are then cleared so that only
        // those after the start are compared.
        plat::AdvanceVirtualClock(20);
        host.events.clear();
        ctl.Action(1);
        EXPECT_EQ(ctl.LoopsRemaining(), 2);
        plat::AdvanceVirtualClock(5000);
        EXPECT_EQ(ClockEvents(host), (std::vector<ClockEvent>{Changed(1, true), Changed(2, true), Changed(3, true),
                                                              Changed(1, true), Changed(2, true), Changed(3, true),
                                                              Ended()}));
        EXPECT_EQ(ctl.Action(), 0);
    }
}

TEST_F(ClockTest, OneFrameNeverArmsATimer) {
    ASSERT_TRUE(Load(ctl, SimpleAnimation(1)));
    // Even an explicit start leaves a single frame stopped, as there is no other frame to move to.
    ctl.Action(1);
    EXPECT_EQ(ctl.Action(), 0);
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
}

// Every command from every state, on a 4-frame animation of 100 ms frames.
enum class State { PlayingOnTwo, PausedOnTwo, StoppedOnOne, EndedOnFour };
// One row of the command table: the state to begin in, the command number, and the state and frame
// expected right after it. Reported states are 0 stopped, 1 playing and 2 paused.
struct CommandCase {
    State state;
    int command;
    int action, frame;
    std::vector<ClockEvent> events;  // raised by the command itself
};

class ActionCommandTest : public ClockTest, public ::testing::WithParamInterface<CommandCase> {
protected:
    void Enter(State s) {
        // One loop lets the 4-frame GIF finish within the 1000 ms, after 400. The other states use
        // endless play, so that 100 ms lands on frame 2 just as it is armed, with its full delay
        // still to run.
        ASSERT_TRUE(Load(ctl, SimpleAnimation(4, 10, s == State::EndedOnFour ? 1 : 0)));
        plat::AdvanceVirtualClock(s == State::EndedOnFour ? 1000 : 100);
        if (s == State::PausedOnTwo) ctl.Action(2);
        if (s == State::StoppedOnOne) ctl.Action(0);
        host.events.clear();
    }
};

TEST_P(ActionCommandTest, CommandMovesTheClock) {
    const CommandCase& c = GetParam();
    Enter(c.state);
    ctl.Action(c.command);
    EXPECT_EQ(ctl.Action(), c.action);
    EXPECT_EQ(ctl.CurrentFrame(), c.frame);
    EXPECT_EQ(ClockEvents(host), c.events);
    // Only a playing clock moves on by itself.
    host.events.clear();
    // Exactly one frame delay. A playing clock ticks once and reports leaving the frame the
    // command left on show; a stopped or paused one stays silent.
    plat::AdvanceVirtualClock(100);
    const std::vector<ClockEvent> next{Changed(c.frame, true)};
    EXPECT_EQ(ClockEvents(host), c.action == 1 ? next : std::vector<ClockEvent>{});
}

// Named outside the macro: its braces would split the macro's arguments.
std::string CommandCaseName(const ::testing::TestParamInfo<CommandCase>& info) {
    // Indexed by the numeric value of State, so the names must keep the order of the enum.
    static const char* names[] = {"Playing", "Paused", "Stopped", "Ended"};
    // Test names may hold only letters, digits and underscores, so -1 is spelled out, as in
    // Paused_minus1.
    const int cmd = info.param.command;
    return std::string(names[static_cast<int>(info.param.state)]) + "_" +
           (cmd < 0 ? "minus" + std::to_string(-cmd) : std::to_string(cmd));
}

// Step always ends paused, and from the ended state it wraps from frame 4 to 1. Stop raises its
// event even when frame 1 is already showing. Pause does nothing unless the clock is playing, and
// the unknown commands 5 and -1 change nothing.
INSTANTIATE_TEST_SUITE_P(
    AllStates, ActionCommandTest,
    ::testing::Values(
        CommandCase{State::PlayingOnTwo, 0, 0, 1, {Changed(1, false)}},
        CommandCase{State::PlayingOnTwo, 1, 1, 2, {}},
        CommandCase{State::PlayingOnTwo, 2, 2, 2, {}},
        CommandCase{State::PlayingOnTwo, 3, 2, 3, {Changed(3, false)}},
        CommandCase{State::PlayingOnTwo, 4, 1, 1, {Changed(1, false)}},
        CommandCase{State::PlayingOnTwo, 5, 1, 2, {}},
        CommandCase{State::PausedOnTwo, 0, 0, 1, {Changed(1, false)}},
        CommandCase{State::PausedOnTwo, 1, 1, 2, {}},
        CommandCase{State::PausedOnTwo, 2, 2, 2, {}},
        CommandCase{State::PausedOnTwo, 3, 2, 3, {Changed(3, false)}},
        CommandCase{State::PausedOnTwo, 4, 1, 1, {Changed(1, false)}},
        CommandCase{State::PausedOnTwo, -1, 2, 2, {}},
        CommandCase{State::StoppedOnOne, 0, 0, 1, {Changed(1, false)}},
        CommandCase{State::StoppedOnOne, 1, 1, 1, {}},
        CommandCase{State::StoppedOnOne, 2, 0, 1, {}},
        CommandCase{State::StoppedOnOne, 3, 2, 2, {Changed(2, false)}},
        CommandCase{State::StoppedOnOne, 4, 1, 1, {Changed(1, false)}},
        CommandCase{State::EndedOnFour, 1, 1, 1, {}},
        CommandCase{State::EndedOnFour, 2, 0, 4, {}},
        CommandCase{State::EndedOnFour, 3, 2, 1, {Changed(1, false)}}),
    CommandCaseName);

TEST_F(ClockTest, CommandsDoNothingWithoutAGifOrOnADesignSurface) {
    for (int cmd = 0; cmd <= 4; ++cmd) ctl.Action(cmd);
    EXPECT_EQ(ctl.Action(), 0);
    EXPECT_EQ(ctl.CurrentFrame(), 0);

    ucAniGIF design;
    // The last argument takes the host out of user mode, which makes it a design surface. The load
    // still shows frame 1, but no command moves it, and Stop does not raise the event it would
    // raise live.
    hs::ControlHost designHost(design, 16, 16, false);
    designHost.Create();
    ASSERT_TRUE(Load(design, SimpleAnimation(3)));
    for (int cmd : {1, 3, 4, 0}) design.Action(cmd);
    EXPECT_EQ(design.Action(), 0);
    EXPECT_EQ(design.CurrentFrame(), 1);
    EXPECT_TRUE(ClockEvents(designHost).empty());
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
}

TEST_F(ClockTest, HidePausesAPlayingAnimationAndShowResumesIt) {
    ASSERT_TRUE(Load(ctl, SimpleAnimation(4)));
    plat::AdvanceVirtualClock(100);
    ctl.UserControl_Hide();
    EXPECT_EQ(ctl.Action(), 2);
    host.events.clear();
    plat::AdvanceVirtualClock(1000);
    EXPECT_TRUE(ClockEvents(host).empty());
    ctl.UserControl_Show();
    EXPECT_EQ(ctl.Action(), 1);
    // The resumed frame gets a full 100 ms from the moment it is shown again, and frame 2 is still
    // the one being left.
    plat::AdvanceVirtualClock(100);
    EXPECT_EQ(ClockEvents(host), std::vector<ClockEvent>{Changed(2, true)});

    // Show resumes only what Hide paused: a clock already stopped stays stopped through both
    // calls.
    ctl.Action(0);
    ctl.UserControl_Hide();
    EXPECT_EQ(ctl.Action(), 0);
    ctl.UserControl_Show();
    EXPECT_EQ(ctl.Action(), 0);
}

// A handler that stops, pauses or steps the clock from FrameChanged has the last word:
// the tick that raised the event does not re-arm behind its back.
TEST_F(ClockTest, CommandFromAFrameChangedHandlerHolds) {
    struct Case {
        int command;
        int action;
    };
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, 2}}) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(Load(ctl, SimpleAnimation(4)));
        host.onEvent = [&](int index, std::span<hs::Variant> args) {
            // Acts on the second tick, at 200 ms. Requiring true for the second argument keeps the
            // handler from answering the event that its own command raises.
            if (index == evFrameChanged && args[0].ToLong() == 2 && args[1].ToBool()) ctl.Action(c.command);
        };
        plat::AdvanceVirtualClock(200);
        host.onEvent = nullptr;
        host.events.clear();
        EXPECT_EQ(ctl.Action(), c.action);
        plat::AdvanceVirtualClock(1000);
        EXPECT_TRUE(ClockEvents(host).empty());
        EXPECT_EQ(plat::ActiveTimerCount(), 0u);
        // The clock must still be usable afterwards: one start and one delay give one tick, not
        // two from a doubled timer.
        ctl.Action(1);
        plat::AdvanceVirtualClock(100);
        EXPECT_EQ(ClockEvents(host).size(), 1u);
    }
}

// A handler that loads another GIF from inside the tick leaves the new one running alone.
TEST_F(ClockTest, LoadFromAFrameChangedHandler) {
    ASSERT_TRUE(Load(ctl, SimpleAnimation(3)));
    bool reloaded = false;
    host.onEvent = [&](int index, std::span<hs::Variant>) {
        if (index == evFrameChanged && !reloaded) {
            // Set before the load so that an event raised during or after it cannot start another
            // one.
            reloaded = true;
            EXPECT_TRUE(Load(ctl, SimpleAnimation(5, 20)));
        }
    };
    plat::AdvanceVirtualClock(100);
    host.onEvent = nullptr;
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(ctl.FrameCount(), 5);
    host.events.clear();
    plat::AdvanceVirtualClock(1000);
    // The new GIF has 200 ms frames, so 1000 ms gives 5 ticks. A surviving timer of the old 100 ms
    // GIF would add more.
    EXPECT_EQ(ClockEvents(host).size(), 5u);
    EXPECT_EQ(plat::ActiveTimerCount(), 1u);
}

TEST_F(ClockTest, ControlsSideBySideEachGetOnlyTheirOwnTicks) {
    ucAniGIF other;
    hs::ControlHost otherHost(other, 32, 32);
    otherHost.Create();
    other.DelayAnimation(0);
    ASSERT_TRUE(Load(ctl, SimpleAnimation(3, 10)));
    ASSERT_TRUE(Load(other, SimpleAnimation(2, 7)));
    plat::AdvanceVirtualClock(1000);
    const auto mine = ClockEvents(host);
    const auto theirs = ClockEvents(otherHost);
    // At 100 ms a frame, 1000 ms holds 10 ticks; at 70 ms it holds 14, the last at 980. The
    // different delays would expose ticks delivered to the wrong control.
    ASSERT_EQ(mine.size(), 10u);
    ASSERT_EQ(theirs.size(), 14u);
    for (std::size_t i = 0; i < mine.size(); ++i) EXPECT_EQ(mine[i], Changed(static_cast<int>(i % 3) + 1, true));
    for (std::size_t i = 0; i < theirs.size(); ++i)
        EXPECT_EQ(theirs[i], Changed(static_cast<int>(i % 2) + 1, true));

    // Stopping one leaves the other running.
    ctl.Action(0);
    host.events.clear();
    otherHost.events.clear();
    plat::AdvanceVirtualClock(700);
    EXPECT_TRUE(ClockEvents(host).empty());
    // The ticks run from 1050 to 1680 in steps of 70, which makes 10, undisturbed by the other
    // control's stop at 1000.
    EXPECT_EQ(ClockEvents(otherHost).size(), 10u);
}

}  // namespace

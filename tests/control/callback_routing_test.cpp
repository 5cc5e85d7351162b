// The per-instance timer callback route: its failures, its single binding, its release,
// and the still-picture fallback when no route can be made.
#include <gtest/gtest.h>

#include "host_services/forms/msgbox.h"
#include "platform/timers.h"
#include "tests/control/frame_clock_support.h"

namespace {

struct ShownBox {
    std::string prompt;
    int buttons;
    std::string title;
    bool operator==(const ShownBox&) const = default;
};

class CallbackRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::UseVirtualClock();
        hs::SetMsgBoxHook([this](const std::string& prompt, int buttons, const std::string& title) {
            boxes.push_back({prompt, buttons, title});
        });
        host.Create();
    }
    void TearDown() override { hs::SetMsgBoxHook(nullptr); }

    std::vector<ShownBox> boxes;
    ucAniGIF ctl;
    hs::ControlHost host{ctl, 32, 32};
};

constexpr const char* kTitle = "Error in ucAniGIF.cb_Callback";

TEST_F(CallbackRoutingTest, RefusedRequestsSayWhyAndHoldNothing) {
    struct Case {
        std::int32_t thunkNo, ordinal, params;
        const char* prompt;
    };
    const Case cases[] = {
        {1, 1, 4, "nThunkNo doesn't exist."},
        {-1, 1, 4, "nThunkNo doesn't exist."},
        {0, 2, 4, "Callback address not found."},
        {0, 0, 4, "Callback address not found."},
        {0, 1, 3, "Callback address not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.thunkNo << "/" << c.ordinal << "/" << c.params);
        boxes.clear();
        EXPECT_EQ(FrameClockTestAccess::CreateCallbackThunk(ctl, c.ordinal, c.params, c.thunkNo), 0u);
        EXPECT_EQ(boxes, (std::vector<ShownBox>{{c.prompt, hs::vbCritical, kTitle}}));
        EXPECT_FALSE(ctl.HasCallbackThunk());
    }
}

TEST_F(CallbackRoutingTest, OneRoutePerControlUntilReleased) {
    const plat::TIMERPROC entry = FrameClockTestAccess::CreateCallbackThunk(ctl, 1, 4, 0);
    ASSERT_NE(entry, 0u);
    EXPECT_TRUE(plat::IsCallbackEntry(entry));
    EXPECT_EQ(FrameClockTestAccess::CreateCallbackThunk(ctl, 1, 4, 0), 0u);
    EXPECT_EQ(FrameClockTestAccess::CallbackThunk(ctl), entry);
    EXPECT_TRUE(boxes.empty());

    FrameClockTestAccess::ReleaseCallbackThunk(ctl);
    EXPECT_FALSE(plat::IsCallbackEntry(entry));
    EXPECT_FALSE(ctl.HasCallbackThunk());
    FrameClockTestAccess::ReleaseCallbackThunk(ctl);  // nothing held: nothing happens
    EXPECT_FALSE(ctl.HasCallbackThunk());
    EXPECT_NE(FrameClockTestAccess::CreateCallbackThunk(ctl, 1, 4, 0), 0u);
}

TEST_F(CallbackRoutingTest, RouteLivesWithTheGifAndGoesWithIt) {
    EXPECT_FALSE(ctl.HasCallbackThunk());  // made on the first start, not before
    ctl.DelayAnimation(0);
    ASSERT_TRUE(Load(ctl, SimpleAnimation(3)));
    const plat::TIMERPROC entry = FrameClockTestAccess::CallbackEntry(ctl);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(entry, FrameClockTestAccess::CallbackThunk(ctl));
    ctl.Action(4);  // a restart reuses the route
    EXPECT_EQ(FrameClockTestAccess::CallbackEntry(ctl), entry);

    EXPECT_FALSE(Load(ctl, {'n', 'o', 't', ' ', 'a', ' ', 'g', 'i', 'f'}));
    EXPECT_FALSE(plat::IsCallbackEntry(entry));
    EXPECT_FALSE(ctl.HasCallbackThunk());
    EXPECT_EQ(FrameClockTestAccess::CallbackEntry(ctl), 0u);

    ASSERT_TRUE(Load(ctl, SimpleAnimation(3)));
    const plat::TIMERPROC second = FrameClockTestAccess::CallbackEntry(ctl);
    EXPECT_TRUE(plat::IsCallbackEntry(second));
    host.Destroy();
    EXPECT_FALSE(plat::IsCallbackEntry(second));
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
}

// The clock refuses to stop once the control cannot tell that it runs live; releasing the
// route must still take the armed timer with it.
TEST_F(CallbackRoutingTest, ReleasingTheRouteLeavesNoTimerBehind) {
    ctl.DelayAnimation(0);
    ASSERT_TRUE(Load(ctl, SimpleAnimation(3)));
    ASSERT_EQ(plat::ActiveTimerCount(), 1u);
    host.SetUserMode(false);
    host.Destroy();
    EXPECT_FALSE(ctl.HasCallbackThunk());
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
}

TEST_F(CallbackRoutingTest, WithoutARouteTheFirstFrameStaysAsAStillPicture) {
    ctl.DelayAnimation(2);
    ASSERT_TRUE(Load(ctl, MakeGif({{.index = 1, .disposal = 2}, {.index = 2}, {.index = 3}})));
    plat::AdvanceVirtualClock(20);  // the remaining frames are built; the clock is held
    ASSERT_TRUE(ctl.HasCallbackThunk());
    // The route is still held but its entry is lost: no second route can be made.
    FrameClockTestAccess::ForgetCallbackEntry(ctl);
    ctl.Action(1);
    EXPECT_EQ(ctl.Action(), 0);
    EXPECT_EQ(ctl.FrameCount(), 1);
    EXPECT_EQ(ctl.Frames()(1).Disposal, 0);
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace

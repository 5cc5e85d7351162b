// The saver form on a headless screen with a virtual clock and a fake calendar: its
// stored design, the start-up layout against the screen, the notice rule and the cursor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/Form2.h"
#include "tests/host/saver_fixture.h"
#include "host_services/forms/application.h"
#include "host_services/display/headless/headless_display.h"
#include "host_services/values/values.h"
#include "platform/cursor.h"

namespace {

TEST_F(SaverForm, ControlsInStoredOrderWithTheirStoredLook) {
    Form2* form = Start(640, 480);
    ASSERT_NE(form, nullptr);
    std::vector<std::string> names;
    for (const auto& c : form->Controls()) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Timer2", "Timer1", "Text1", "Image1", "Label1", "Label2", "Shape1",
                                               "ucAniGIF1"}));
    EXPECT_EQ(form->Caption(), "Form2");

    EXPECT_EQ(form->Timer2().Interval(), 1000);
    EXPECT_TRUE(form->Timer2().Enabled());
    EXPECT_EQ(form->Timer1().Interval(), 100);
    EXPECT_FALSE(form->Timer1().Enabled()) << "stopped by Form_Load";
    EXPECT_EQ(form->ActiveControl(), &form->Text1()) << "the text box holds the focus";
    EXPECT_EQ(form->Text1().Text(), "");
    // The notice picture's own size.
    EXPECT_FLOAT_EQ(form->Image1().Width(), 10275);
    EXPECT_FLOAT_EQ(form->Image1().Height(), 5415);
    for (hs::Label* label : {&form->Label1(), &form->Label2()}) {
        EXPECT_EQ(label->Caption(), "");
        EXPECT_EQ(label->Font().name, "Arial");
        EXPECT_FLOAT_EQ(label->Font().size, 20.25f);
        EXPECT_TRUE(label->Font().bold);
        EXPECT_EQ(label->ForeColor(), 0x0000C0C0u);
        EXPECT_EQ(label->BackStyle(), 0) << "transparent over the animation";
        EXPECT_FLOAT_EQ(label->Width(), 2300);
        EXPECT_FLOAT_EQ(label->Height(), 500);
    }
    EXPECT_EQ(form->Label1().TabIndex(), 1);
    EXPECT_EQ(form->Label2().TabIndex(), 2);
    EXPECT_EQ(form->Shape1().BorderColor(), 0x0000C0C0u);
    EXPECT_EQ(form->Shape1().BorderWidth(), 15);
    EXPECT_EQ(form->Shape1().BackStyle(), 0) << "hollow";

    // The control restored its stored state before Form_Load: the whole animation is built.
    ucAniGIF& gif = form->ucAniGIF1Object();
    EXPECT_EQ(gif.FrameCount(), 21);
    EXPECT_EQ(gif.ActualWidth(), 7200);
    EXPECT_EQ(gif.ActualHeight(), 4050);
    EXPECT_EQ(gif.DelayAnimation(), 0);
    EXPECT_EQ(gif.MinFrameDelay(), 50);
    EXPECT_EQ(gif.Stretch(), 1);
    EXPECT_EQ(gif.Loops(), 0);
    EXPECT_EQ(gif.Action(), 1) << "playing";
}

struct LayoutCase {
    const char* name;
    int widthPx, heightPx;
    float label1Left, label2Left, labelTop, text1Top, controlWidth, controlHeight, imageLeft, imageTop;
};

class Layout : public SaverForm, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, FollowsTheScreen) {
    const LayoutCase& c = GetParam();
    Form2* form = Start(c.widthPx, c.heightPx, 10);
    ASSERT_NE(form, nullptr);
    EXPECT_FLOAT_EQ(form->Label1().Left(), c.label1Left);
    EXPECT_FLOAT_EQ(form->Label2().Left(), c.label2Left);
    EXPECT_FLOAT_EQ(form->Label1().Top(), c.labelTop);
    EXPECT_FLOAT_EQ(form->Label2().Top(), c.labelTop);
    EXPECT_FLOAT_EQ(form->Text1().Top(), c.text1Top);
    EXPECT_FLOAT_EQ(form->ucAniGIF1().Width(), c.controlWidth);
    EXPECT_FLOAT_EQ(form->ucAniGIF1().Height(), c.controlHeight);
    EXPECT_FLOAT_EQ(form->Shape1().Width(), c.controlWidth - 15);
    EXPECT_FLOAT_EQ(form->Shape1().Height(), c.controlHeight - 15);
    EXPECT_TRUE(form->Image1().Visible());
    EXPECT_FLOAT_EQ(form->Image1().Left(), c.imageLeft);
    EXPECT_FLOAT_EQ(form->Image1().Top(), c.imageTop);
    // The control draws at the screen's size.
    EXPECT_EQ(form->ucAniGIF1Object().ScaleWidth(), static_cast<float>(c.widthPx));
    EXPECT_EQ(form->ucAniGIF1Object().ScaleHeight(), static_cast<float>(c.heightPx));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Layout,
    ::testing::Values(LayoutCase{"FullHd", 1920, 1080, 11600, 14900, 15600, 17200, 28800, 16200, 9262.5f, 5392.5f},
                      LayoutCase{"Sxga", 1280, 1024, 6800, 10100, 14760, 16360, 19200, 15360, 4462.5f, 4972.5f},
                      // Smaller than the notice: it hangs over every edge, centred all the same.
                      LayoutCase{"Tiny", 320, 240, -400, 2900, 3000, 4600, 4800, 3600, -2737.5f, -907.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// The notice shows on the 5th, 10th, ... 30th; never on the 31st. Form_Load decides it
// afresh each time it runs, so one form serves every day.
TEST_F(SaverForm, NoticeOnlyOnMultiplesOfFive) {
    Form2* form = Start(800, 600, 1);
    ASSERT_NE(form, nullptr);
    for (int day = 1; day <= 31; ++day) {
        SetDay(day);
        form->Form_Load();
        const bool notice = day == 5 || day == 10 || day == 15 || day == 20 || day == 25 || day == 30;
        EXPECT_EQ(form->Image1().Visible(), notice) << "day " << day;
        if (notice) {
            EXPECT_FLOAT_EQ(form->Image1().Left(), 862.5f) << "day " << day;
            EXPECT_FLOAT_EQ(form->Image1().Top(), 1792.5f) << "day " << day;
        }
    }
}

TEST_F(SaverForm, NoticeStaysAtItsStoredPlaceWhenHidden) {
    Form2* form = Start(800, 600, 31);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->Image1().Visible());
    EXPECT_FLOAT_EQ(form->Image1().Left(), -120);
    EXPECT_FLOAT_EQ(form->Image1().Top(), 6240);
    // Running past midnight into a notice day changes nothing.
    SetDay(5);
    app->Advance(2000);
    EXPECT_FALSE(form->Image1().Visible());
}

TEST_F(SaverForm, PointerHiddenWhileRunningAndCounterRestoredByUnload) {
    const int start = plat::CursorDisplayCount();
    Form2* form = Start(640, 480);
    ASSERT_NE(form, nullptr);
    app->Advance(100);
    EXPECT_EQ(plat::CursorDisplayCount(), start - 1);
    EXPECT_FALSE(screen->PointerVisible());

    hs::Unload(*form);
    EXPECT_EQ(plat::CursorDisplayCount(), start);
    app->Advance(0);
    EXPECT_TRUE(app->Ended()) << "unloading the only form ends the program";
    EXPECT_EQ(app->ExitCode(), 0);
}

}  // namespace

// The size of the preview monitor in the screen-saver settings dialog: the whole design,
// scaled down, still draws (the animation over the full area inside the shape's border).
TEST_F(SaverForm, DrawsAtThePreviewMonitorsSize) {
    constexpr int kWidthPx = 152, kHeightPx = 112;
    Form2* form = Start(kWidthPx, kHeightPx, 10);
    ASSERT_NE(form, nullptr);
    app->Advance(1100);
    int lit = 0;
    for (int y = 0; y < kHeightPx; ++y)
        for (int x = 0; x < kWidthPx; ++x) lit += screen->PixelAt(x, y) != 0 ? 1 : 0;
    EXPECT_GT(lit, kWidthPx * kHeightPx * 9 / 10);
    // The shape's border runs round the edge in the labels' colour.
    EXPECT_EQ(screen->PixelAt(0, kHeightPx / 2), 0xC0C000u);
    EXPECT_EQ(screen->PixelAt(kWidthPx / 2, 0), 0xC0C000u);
}

// Monitors powered off: the animation waits on the frame it showed while the clock keeps
// time; powered on, it plays on. One already paused by someone else stays paused.
TEST_F(SaverForm, MonitorsPoweredOffPauseTheAnimationAndNotTheClock) {
    Form2* form = Start(320, 240);
    ASSERT_NE(form, nullptr);
    app->Advance(500);
    ucAniGIF& gif = form->ucAniGIF1Object();
    ASSERT_EQ(gif.Action(), ucAnimation::Playing);

    PowerMonitors(false);
    EXPECT_EQ(gif.Action(), ucAnimation::Paused);
    const std::int32_t frame = gif.CurrentFrame();
    const std::string time = form->Label1().Caption();
    SetTime(hs::DateTime{2024, 3, 1, 12, 31, 5});
    app->Advance(3000);
    EXPECT_EQ(gif.CurrentFrame(), frame);
    EXPECT_NE(form->Label1().Caption(), time) << "the clock keeps time";

    PowerMonitors(true);
    EXPECT_EQ(gif.Action(), ucAnimation::Playing);
    app->Advance(1000);
    EXPECT_NE(gif.CurrentFrame(), frame);

    gif.Action(ucAction::Pause);
    PowerMonitors(false);
    PowerMonitors(true);
    EXPECT_EQ(gif.Action(), ucAnimation::Paused);
}

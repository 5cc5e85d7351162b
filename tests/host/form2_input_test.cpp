// The saver's input rules and its clock labels, driven through the display as a user's
// input arrives, on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/Form2.h"
#include "host_services/application.h"
#include "host_services/display_headless.h"
#include "host_services/values.h"
#include "platform/cursor.h"

namespace {

// Sends keys, clicks and pointer movement through a headless display, then checks whether the
// application has ended and what the form's text and labels hold. Start builds a new display,
// application and form for a chosen date, and input sent to the display takes effect at the next
// Advance. The time source and the pointer count are shared by the whole process, so the fixture
// resets them around each test.
constexpr int kWidthPx = 320, kHeightPx = 240;
// Over the animation, clear of the labels, the shape's border and the centred notice.
constexpr int kOverAnimationX = 40, kOverAnimationY = 40;

class SaverInput : public ::testing::Test {
protected:
    void SetUp() override { plat::ResetCursorDisplayCount(); }
    // The application goes first, while the time source its form reads is still in place.
    void TearDown() override {
        app.reset();
        hs::SetNowSource(nullptr);
        plat::ResetCursorDisplayCount();
    }
    // The default day, the 7th, is no multiple of five, so the notice stays hidden unless a test
    // passes another date.
    Form2* Start(hs::DateTime now = {2024, 3, 7, 9, 5, 3}) {
        app.reset();
        plat::ResetCursorDisplayCount();
        // Set before the load, because Form_Load decides from the day whether the notice shows.
        SetNow(now);
        auto display = std::make_unique<hs::HeadlessDisplay>(kWidthPx, kHeightPx);
        // Taken before the move below hands the display over to the application.
        screen = display.get();
        app = std::make_unique<hs::Application>(std::move(display), hs::ClockMode::Virtual);
        return app->Load<Form2>();
    }
    static void SetNow(hs::DateTime now) {
        // The time stands still while the virtual clock advances, so a label shows exactly the
        // time that was set, even a second later.
        hs::SetNowSource([now] { return now; });
    }
    void Move(int x = kOverAnimationX, int y = kOverAnimationY) {
        screen->MouseMove(x, y);
        app->Advance(0);
    }
    // Not owned: it points into the display held by app and is valid only until app is reset.
    hs::HeadlessDisplay* screen = nullptr;
    std::unique_ptr<hs::Application> app;
};

TEST_F(SaverInput, AnyKeyEndsTheSaver) {
    for (int key : {hs::vbKeyShift, hs::vbKeyControl, hs::vbKeyA}) {
        // An ended application cannot serve the next key, so each round starts a new one.
        ASSERT_NE(Start(), nullptr);
        screen->KeyDown(key);
        app->Advance(0);
        EXPECT_TRUE(app->Ended()) << "key " << key;
        EXPECT_EQ(plat::CursorDisplayCount(), 0) << "the pointer is shown again";
    }
    ASSERT_NE(Start(), nullptr);
    // No key-down comes before it, so the character has to end the saver by itself.
    screen->KeyPress('x');
    app->Advance(0);
    EXPECT_TRUE(app->Ended()) << "a character alone";
}

TEST_F(SaverInput, ClickOnTheAnimationEndsTheSaverAtOnce) {
    ASSERT_NE(Start(), nullptr);
    screen->MouseDown(hs::vbLeftButton, kOverAnimationX, kOverAnimationY);
    screen->MouseUp(hs::vbLeftButton, kOverAnimationX, kOverAnimationY);
    app->Advance(0);
    EXPECT_TRUE(app->Ended());
}

TEST_F(SaverInput, ClickOnTheNoticeDoesNothing) {
    Form2* form = Start({2024, 3, 10, 12, 0, 0});
    ASSERT_NE(form, nullptr);
    // Without the notice the click would land on the animation and end the saver.
    ASSERT_TRUE(form->Image1().Visible());
    screen->MouseDown(hs::vbLeftButton, kWidthPx / 2, kHeightPx / 2);
    screen->MouseUp(hs::vbLeftButton, kWidthPx / 2, kHeightPx / 2);
    app->Advance(0);
    EXPECT_FALSE(app->Ended());
}

// The first movement starts a counter that rises every 100 ms; movement ends the saver
// only once it has passed 10, and for good: it is never reset.
TEST_F(SaverInput, MovementEndsTheSaverOnlyAfterTheGracePeriod) {
    Form2* form = Start();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->Timer1().Enabled());
    Move();
    EXPECT_FALSE(app->Ended()) << "the first movement only starts the counter";
    EXPECT_TRUE(form->Timer1().Enabled());

    // Ten ticks of 100 ms give 10, which is not yet above the limit.
    app->Advance(1000);
    EXPECT_EQ(form->Text1().Text(), "10");
    Move();
    EXPECT_FALSE(app->Ended()) << "counter 10";

    // A hundred more ticks: 10 + 100 = 110.
    app->Advance(10'000);
    EXPECT_EQ(form->Text1().Text(), "110");
    Move(kOverAnimationX + 5, kOverAnimationY);
    EXPECT_TRUE(app->Ended()) << "long after, still at once";
}

TEST_F(SaverInput, MovementOverTheNoticeCountsToo) {
    Form2* form = Start({2024, 3, 15, 12, 0, 0});
    ASSERT_NE(form, nullptr);
    Move(kWidthPx / 2, kHeightPx / 2);
    EXPECT_TRUE(form->Timer1().Enabled());
    // Eleven ticks, the lowest count at which movement closes the saver.
    app->Advance(1100);
    EXPECT_EQ(form->Text1().Text(), "11");
    Move(kWidthPx / 2 + 3, kHeightPx / 2);
    EXPECT_TRUE(app->Ended());
}

struct ClockCase {
    hs::DateTime now;
    const char* time;
    const char* date;
};

class ClockLabels : public SaverInput, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockLabels, WrittenByTheOneSecondTick) {
    Form2* form = Start(GetParam().now);
    ASSERT_NE(form, nullptr);
    // One millisecond short of Timer2's first tick, so neither label has been written yet.
    app->Advance(999);
    EXPECT_EQ(form->Label1().Caption(), "") << "empty until the first tick";
    EXPECT_EQ(form->Label2().Caption(), "");
    app->Advance(1);
    EXPECT_EQ(form->Label1().Caption(), GetParam().time);
    EXPECT_EQ(form->Label2().Caption(), GetParam().date);
}

// The cases cover padding with zeros (9:5:3 becomes 09:05:03), midnight as 00, the day before the
// month (5 June is 05/06) and a year of five digits written in full.
INSTANTIATE_TEST_SUITE_P(Times, ClockLabels,
                         ::testing::Values(ClockCase{{2024, 3, 7, 9, 5, 3}, "09:05:03", "07/03/2024"},
                                           ClockCase{{2024, 12, 31, 0, 0, 0}, "00:00:00", "31/12/2024"},
                                           ClockCase{{2024, 1, 1, 23, 59, 59}, "23:59:59", "01/01/2024"},
                                           ClockCase{{12345, 6, 5, 14, 7, 9}, "14:07:09", "05/06/12345"}));

}  // namespace

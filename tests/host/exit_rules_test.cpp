// How the saver gets out of the way: keys, a click on the animation, movement after the
// grace period; and the clock and date labels it writes every second.
#include <gtest/gtest.h>

#include <string>

#include "host/Form2.h"
#include "tests/host/saver_fixture.h"

namespace {

constexpr int kShiftKey = 16;
constexpr int kCtrlKey = 17;

class ExitRules : public SaverForm {
protected:
    void SetUp() override {
        form = Start(640, 480, 10);  // a notice day: the notice picture is on screen
        ASSERT_NE(form, nullptr);
    }
    bool Ended() const { return app->Ended(); }
    // A movement over the animation, away from the notice picture and the labels.
    void MoveOverAnimation() {
        screen->MouseMove(20, 20);
        app->Advance(0);
    }
    Form2* form = nullptr;
};

TEST_F(ExitRules, FirstMovementOnlyStartsTheCounter) {
    MoveOverAnimation();
    EXPECT_FALSE(Ended());
    EXPECT_TRUE(form->Timer1().Enabled());
    app->Advance(300);
    EXPECT_EQ(form->Text1().Text(), "3");
    MoveOverAnimation();
    EXPECT_FALSE(Ended());
}

TEST_F(ExitRules, MovementClosesOnceTheCounterPassesTen) {
    MoveOverAnimation();
    app->Advance(1000);
    EXPECT_EQ(form->Text1().Text(), "10");
    MoveOverAnimation();
    EXPECT_FALSE(Ended()) << "10 is not above 10";
    app->Advance(100);
    EXPECT_EQ(form->Text1().Text(), "11");
    MoveOverAnimation();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(app->ExitCode(), 0);
}

TEST_F(ExitRules, TheCounterIsNeverResetSoAnHourLaterStillCloses) {
    MoveOverAnimation();
    app->Advance(1200);
    // The animation has nothing to do with the rule; pausing it keeps an hour of ticks cheap.
    form->ucAniGIF1Object().Action(ucAction::Pause);
    app->Advance(3600 * 1000);
    EXPECT_FALSE(Ended());
    MoveOverAnimation();
    EXPECT_TRUE(Ended());
}

TEST_F(ExitRules, MovementOverTheNoticeCountsAsMovement) {
    ASSERT_TRUE(form->Image1().Visible());
    screen->MouseMove(320, 240);
    app->Advance(1100);
    screen->MouseMove(321, 240);
    app->Advance(0);
    EXPECT_TRUE(Ended());
}

TEST_F(ExitRules, AnyKeyClosesModifiersIncluded) {
    for (int key : {kShiftKey, kCtrlKey, static_cast<int>('A')}) {
        app.reset();
        form = Start(640, 480);
        ASSERT_NE(form, nullptr);
        screen->KeyDown(key);
        app->Advance(0);
        EXPECT_TRUE(Ended()) << "key " << key;
    }
}

TEST_F(ExitRules, KeyPressAloneCloses) {
    form->Text1().OnKeyDown = nullptr;  // only the character reaches the form
    screen->KeyPress('x');
    app->Advance(0);
    EXPECT_TRUE(Ended());
}

TEST_F(ExitRules, ClickOnTheAnimationClosesAtOnce) {
    screen->MouseDown(1, 30, 30);
    screen->MouseUp(1, 30, 30);
    app->Advance(0);
    EXPECT_TRUE(Ended());
}

TEST_F(ExitRules, ClickOnTheNoticeDoesNothing) {
    screen->MouseDown(1, 320, 240);
    screen->MouseUp(1, 320, 240);
    app->Advance(0);
    EXPECT_FALSE(Ended());
}

TEST_F(ExitRules, PointerOverALabelOrTheShapeBorderDoesNothing) {
    const int labelX = static_cast<int>(form->Label1().Left() / 15) + 5;
    const int labelY = static_cast<int>(form->Label1().Top() / 15) + 5;
    for (auto [x, y] : {std::pair{labelX, labelY}, std::pair{3, 200}}) {
        screen->MouseMove(x, y);
        screen->MouseDown(1, x, y);
        screen->MouseUp(1, x, y);
        app->Advance(0);
        EXPECT_FALSE(Ended()) << x << "," << y;
        EXPECT_FALSE(form->Timer1().Enabled()) << x << "," << y;
    }
}

// A form whose load takes long enough for a Timer1 tick to fall due before Form_Load
// stops the timer: the counter starts at 1 instead of empty.
class SlowStartForm : public Form2 {
public:
    void Form_Load() override {
        app().Advance(100);
        Form2::Form_Load();
    }
    static hs::Application& app() { return *current; }
    static inline hs::Application* current = nullptr;
};

TEST_F(SaverForm, ATimer1TickDueDuringLoadStartsTheCounterAtOne) {
    plat::ResetCursorDisplayCount();
    SetDay(1);
    auto display = std::make_unique<hs::HeadlessDisplay>(640, 480);
    screen = display.get();
    app = std::make_unique<hs::Application>(std::move(display), hs::ClockMode::Virtual);
    SlowStartForm::current = app.get();
    SlowStartForm* form = app->Load<SlowStartForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Text1().Text(), "1");
    EXPECT_FALSE(form->Timer1().Enabled());
    // One second after the first movement is now enough.
    screen->MouseMove(20, 20);
    app->Advance(1000);
    screen->MouseMove(21, 20);
    app->Advance(0);
    EXPECT_TRUE(app->Ended());
}

struct LabelCase {
    const char* name;
    hs::DateTime now;
    const char* time;
    const char* date;
};

class ClockLabels : public SaverForm, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(ClockLabels, WrittenEverySecond) {
    const LabelCase& c = GetParam();
    Form2* form = Start(640, 480);
    ASSERT_NE(form, nullptr);
    SetTime(c.now);
    app->Advance(999);
    EXPECT_EQ(form->Label1().Caption(), "") << "empty during the first second";
    EXPECT_EQ(form->Label2().Caption(), "");
    app->Advance(1);
    EXPECT_EQ(form->Label1().Caption(), c.time);
    EXPECT_EQ(form->Label2().Caption(), c.date);
}

INSTANTIATE_TEST_SUITE_P(
    Times, ClockLabels,
    ::testing::Values(LabelCase{"Morning", {2024, 3, 7, 9, 5, 3}, "09:05:03", "07/03/2024"},
                      LabelCase{"Midnight", {2024, 12, 31, 0, 0, 0}, "00:00:00", "31/12/2024"},
                      LabelCase{"FiveDigitYear", {12345, 1, 2, 23, 59, 59}, "23:59:59", "02/01/12345"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

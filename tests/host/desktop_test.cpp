// The saver in what a desktop gives it: other monitors beside its own, a window that
// changes size under it, and the signals that end it.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "host/Form2.h"
#include "tests/host/saver_fixture.h"

namespace {

// Each test loads the form at a given pixel size through the SaverForm fixture, then acts from
// outside it: input on a second monitor, a new window size or a signal. Advancing the virtual
// clock, or calling Run after a signal, lets the application react. The checks then read the
// layout, the ended state and the pointer count. Sizes are passed in pixels and compared in twips,
// 15 to the pixel.
constexpr float kTwips = 15.0f;

// Every size-dependent placement follows the screen the form is shown on.
void ExpectLaidOutFor(const Form2& form, int widthPx, int heightPx) {
    EXPECT_EQ(hs::Screen().Width(), widthPx * kTwips);
    EXPECT_EQ(form.ucAniGIF1().Width(), widthPx * kTwips);
    EXPECT_EQ(form.ucAniGIF1().Height(), heightPx * kTwips);
    // On 800 x 600 the screen measures 12000 by 9000 twips, so the shape is 11985 wide, one pixel
    // less than the animation.
    EXPECT_EQ(form.Shape1().Width(), widthPx * kTwips - 15);
    EXPECT_EQ(form.Label1().Top(), heightPx * kTwips - form.Label1().Height() - 100);
    EXPECT_EQ(form.Label2().Top(), heightPx * kTwips - form.Label2().Height() - 100);
    // 1000 twips past the bottom edge, which keeps the text box out of sight.
    EXPECT_EQ(form.Text1().Top(), heightPx * kTwips + 1000);
    float labelsWidth = form.Label1().Width() + form.Label2().Width();
    // With two labels of 2300 twips on 800 pixels: 6000 - 2300 - 500 = 3200.
    EXPECT_EQ(form.Label1().Left(), widthPx * kTwips / 2 - labelsWidth / 2 - 500);
}

// Input on the black monitor, in that monitor's own coordinates, beyond anything the
// 800 x 600 display of the form covers.
struct OtherMonitorInput {
    const char* name;
    // Receives the application as well, because a case may need clock time to pass between its
    // events.
    std::function<void(hs::HeadlessDisplay&, hs::Application&, int monitor)> send;
};

class OtherMonitor : public SaverForm, public ::testing::WithParamInterface<OtherMonitorInput> {};

TEST_P(OtherMonitor, InputThereEndsTheSaverByTheSameRules) {
    Form2* form = Start(800, 600);
    ASSERT_NE(form, nullptr);
    // Added after the form has loaded; the layout check that follows shows that the larger monitor
    // leaves the form at 800 x 600.
    int monitor = screen->AddOtherMonitor(1280, 1024);
    ExpectLaidOutFor(*form, 800, 600);
    app->Advance(500);
    GetParam().send(*screen, *app, monitor);
    app->Advance(0);
    EXPECT_TRUE(app->Ended());
    EXPECT_EQ(plat::CursorDisplayCount(), 0) << "Form_Unload shows the pointer again";
}

hs::InputEvent Mouse(hs::InputEvent::Kind kind, int button, int x, int y) {
    hs::InputEvent e;
    e.kind = kind;
    e.button = button;
    e.x = x;
    e.y = y;
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, OtherMonitor,
    ::testing::Values(
        OtherMonitorInput{"Click",
                          [](hs::HeadlessDisplay& s, hs::Application&, int m) {
                              s.InjectOn(m, Mouse(hs::InputEvent::Kind::MouseDown, hs::vbLeftButton, 1200, 1000));
                              s.InjectOn(m, Mouse(hs::InputEvent::Kind::MouseUp, hs::vbLeftButton, 1200, 1000));
                          }},
        OtherMonitorInput{"MovementAfterTheGracePeriod",
                          [](hs::HeadlessDisplay& s, hs::Application& app, int m) {
                              // Starts the counter; 1200 ms at 100 ms a tick bring it to 12, past
                              // the limit of 10, so moving one pixel is then enough.
                              s.InjectOn(m, Mouse(hs::InputEvent::Kind::MouseMove, 0, 1100, 900));
                              app.Advance(1200);
                              s.InjectOn(m, Mouse(hs::InputEvent::Kind::MouseMove, 0, 1101, 900));
                          }},
        OtherMonitorInput{"Key", [](hs::HeadlessDisplay& s, hs::Application&, int m) {
                              hs::InputEvent key;
                              key.kind = hs::InputEvent::Kind::KeyDown;
                              key.keyCode = hs::vbKeySpace;
                              s.InjectOn(m, key);
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaverForm, FollowsItsWindowWhenItIsResized) {
    Form2* form = Start(640, 480, 10);  // a notice day: the picture is centred too
    ASSERT_NE(form, nullptr);
    // Shrinks first, then grows past the starting size. At 320 x 200 the picture is wider than the
    // window, so its expected Left is negative: 2400 - 5137.5 = -2737.5.
    for (auto [w, h] : {std::pair{320, 200}, std::pair{1024, 768}}) {
        screen->Resize(w, h);
        app->Advance(1000);
        ExpectLaidOutFor(*form, w, h);
        EXPECT_EQ(form->Image1().Left(), w * kTwips / 2 - form->Image1().Width() / 2);
        EXPECT_EQ(form->Image1().Top(), h * kTwips / 2 - form->Image1().Height() / 2);
        // Painted over the new buffer: the animation's bottom edge and a label's text.
        EXPECT_NE(screen->PixelAt(w / 2, h - 40), 0u) << w << "x" << h;
        // A change of size must not be taken for input that closes the saver.
        EXPECT_FALSE(app->Ended());
    }
}

class EndSignal : public SaverForm, public ::testing::WithParamInterface<int> {};

TEST_P(EndSignal, UnloadsTheFormAndEndsWithCodeZero) {
    Form2* form = Start(640, 480);
    ASSERT_NE(form, nullptr);
    // Has to come before the raise: by default these signals would kill the test process itself.
    app->EndOnTerminationSignals();
    app->Advance(300);
    // Confirms that the pointer is hidden, so the 0 checked at the end can only come from showing
    // it again.
    ASSERT_EQ(plat::CursorDisplayCount(), -1);
    std::raise(GetParam());
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->LoadedFormCount(), 0u);
    EXPECT_EQ(plat::CursorDisplayCount(), 0) << "Form_Unload shows the pointer again";
}

// sigabbrev_np, a glibc extension, gives names such as TERM, which suit a test name.
INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace

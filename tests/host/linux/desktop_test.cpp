// The saver in what a desktop gives it: other monitors beside its own, a window that
// changes size under it, and the signals that end it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "host/Form2.h"
#include "host/linux/saver_run.h"
#include "tests/host/saver_fixture.h"
#include "tests/support/x_connection.h"
#include "tests/support/linux/xvfb_server.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr float kTwips = 15.0f;

// Every size-dependent placement follows the screen the form is shown on.
void ExpectLaidOutFor(const Form2& form, int widthPx, int heightPx) {
    EXPECT_EQ(hs::Screen().Width(), widthPx * kTwips);
    EXPECT_EQ(form.ucAniGIF1().Width(), widthPx * kTwips);
    EXPECT_EQ(form.ucAniGIF1().Height(), heightPx * kTwips);
    EXPECT_EQ(form.Shape1().Width(), widthPx * kTwips - 15);
    EXPECT_EQ(form.Label1().Top(), heightPx * kTwips - form.Label1().Height() - 100);
    EXPECT_EQ(form.Label2().Top(), heightPx * kTwips - form.Label2().Height() - 100);
    EXPECT_EQ(form.Text1().Top(), heightPx * kTwips + 1000);
    float labelsWidth = form.Label1().Width() + form.Label2().Width();
    EXPECT_EQ(form.Label1().Left(), widthPx * kTwips / 2 - labelsWidth / 2 - 500);
}

// Input on the black monitor, in that monitor's own coordinates, beyond anything the
// 800 x 600 display of the form covers.
struct OtherMonitorInput {
    const char* name;
    std::function<void(hs::HeadlessDisplay&, hs::Application&, int monitor)> send;
};

class OtherMonitor : public SaverForm, public ::testing::WithParamInterface<OtherMonitorInput> {};

TEST_P(OtherMonitor, InputThereEndsTheSaverByTheSameRules) {
    Form2* form = Start(800, 600);
    ASSERT_NE(form, nullptr);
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
    for (auto [w, h] : {std::pair{320, 200}, std::pair{1024, 768}}) {
        screen->Resize(w, h);
        app->Advance(1000);
        ExpectLaidOutFor(*form, w, h);
        EXPECT_EQ(form->Image1().Left(), w * kTwips / 2 - form->Image1().Width() / 2);
        EXPECT_EQ(form->Image1().Top(), h * kTwips / 2 - form->Image1().Height() / 2);
        // Painted over the new buffer: the animation's bottom edge and a label's text.
        EXPECT_NE(screen->PixelAt(w / 2, h - 40), 0u) << w << "x" << h;
        EXPECT_FALSE(app->Ended());
    }
}

class EndSignal : public SaverForm, public ::testing::WithParamInterface<int> {};

TEST_P(EndSignal, UnloadsTheFormAndEndsWithCodeZero) {
    Form2* form = Start(640, 480);
    ASSERT_NE(form, nullptr);
    app->EndOnTerminationSignals();
    app->Advance(300);
    ASSERT_EQ(plat::CursorDisplayCount(), -1);
    std::raise(GetParam());
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->LoadedFormCount(), 0u);
    EXPECT_EQ(plat::CursorDisplayCount(), 0) << "Form_Unload shows the pointer again";
}

// A signal while the saver starts (its GIF still being read, no loop yet) neither kills it
// nor is lost: the read is told to stop and left before it finishes, and the loop that comes
// after ends at once with 0.
TEST_F(SaverForm, ASignalWhileStartingStopsTheReadAndEndsTheLoopAtOnce) {
    hs::RecordTerminationSignals();
    EXPECT_EQ(saver::UnlessTerminated<int>([](std::stop_token) { return 7; }), 7);
    EXPECT_THROW(saver::UnlessTerminated<int>([](std::stop_token) -> int { throw std::runtime_error("unreadable"); }),
                 std::runtime_error);
    std::raise(SIGTERM);
    ASSERT_TRUE(hs::TerminationSignalled());
    bool sawStop = false;
    const std::optional<int> read = saver::UnlessTerminated<int>([&sawStop](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait(lock, stop, [] { return false; });
        sawStop = stop.stop_requested();
        return 1;
    });
    EXPECT_FALSE(read);
    EXPECT_TRUE(sawStop);

    ASSERT_NE(Start(640, 480), nullptr);
    app->EndOnTerminationSignals();
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->LoadedFormCount(), 0u);
}

// Past the deadline after a signal, a saver stuck in a step that never looks for it ends
// with 0 all the same; one whose orderly end comes first ends as that end says, and one that
// is never signalled is never ended by the deadline.
TEST(TerminationDeadline, EndsAStuckSaverWithZeroAndLeavesAnOrderlyEndAlone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            hs::RecordTerminationSignals();
            const hs::TerminationDeadline deadline(std::chrono::milliseconds(50));
            std::raise(SIGTERM);
            std::mutex mutex;
            std::condition_variable never;
            std::unique_lock lock(mutex);
            never.wait(lock, [] { return false; });
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            hs::RecordTerminationSignals();
            std::raise(SIGTERM);  // before the deadline is set: it counts from there
            { const hs::TerminationDeadline deadline(std::chrono::seconds(30)); }
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            hs::RecordTerminationSignals();
            { const hs::TerminationDeadline deadline(std::chrono::milliseconds(1)); }
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(4), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A screen taller than the X display's band is painted in two bands (1024 rows of 1024
// pixels, then the rest). What reaches the X server is, pixel for pixel and frame after
// frame, what a buffer holding the whole screen shows.
TEST_F(SaverForm, OnXTheScreenPaintedInBandsIsTheScreenPaintedWhole) {
    if (!testsupport::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    constexpr int kWidth = 1024, kHeight = 1100;
    const int steps[] = {0, 150, 150, 150};
    std::vector<std::vector<std::uint32_t>> whole;
    ASSERT_NE(Start(kWidth, kHeight), nullptr);
    for (int ms : steps) {
        app->Advance(ms);
        whole.push_back(ScreenPixels());
    }
    app.reset();
    ASSERT_NE(whole.front(), whole.back()) << "the animation should move";

    testsupport::XvfbServer server;
    ASSERT_TRUE(server.Start(kWidth, kHeight));
    plat::ResetCursorDisplayCount();
    app = std::make_unique<hs::Application>(hs::CreateSdlDisplay(), hs::ClockMode::Virtual);
    ASSERT_NE(app->Load<Form2>(), nullptr);
    ASSERT_LT(app->GetDisplay().BufferRows(), kHeight) << "painted whole, not in bands";
    const testsupport::XConnection x = testsupport::ConnectToX(server.Display());
    ASSERT_TRUE(x);
    auto destroyImage = [](XImage* image) { XDestroyImage(image); };
    for (std::size_t i = 0; i < whole.size(); ++i) {
        app->Advance(steps[i]);
        std::unique_ptr<XImage, decltype(destroyImage)> shot(
            XGetImage(x.get(), DefaultRootWindow(x.get()), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap), destroyImage);
        ASSERT_TRUE(shot);
        int differing = 0, firstX = -1, firstY = -1;
        for (int py = 0; py < kHeight; ++py)
            for (int px = 0; px < kWidth; ++px) {
                const auto shown = static_cast<std::uint32_t>(XGetPixel(shot.get(), px, py)) & 0xFFFFFFu;
                if (shown == whole[i][static_cast<std::size_t>(py) * kWidth + static_cast<std::size_t>(px)]) continue;
                if (differing++ == 0) firstX = px, firstY = py;
            }
        EXPECT_EQ(differing, 0) << "screen " << i << ", first at " << firstX << "," << firstY;
    }
    app.reset();  // while its X server is still there
}

}  // namespace

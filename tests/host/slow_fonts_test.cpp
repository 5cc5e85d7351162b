// Fonts that take their time (fontconfig building a cold cache) never hold the saver up: the
// labels' faces are asked for before the form loads, the labels wait, drawing nothing, while
// the animation, the exit rules and the movement counter run on, and draw once the faces come.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/Form2.h"
#include "platform/timers.h"
#include "tests/host/saver_fixture.h"
#include "tests/support/held_fonts.h"

namespace {

constexpr std::uint32_t kLabelRgb = 0xC0C000;

class SlowFonts : public SaverForm {
protected:
    void SetUp() override {
        fonts = held;
        form = Start(640, 480);
        ASSERT_NE(form, nullptr);
        form->ucAniGIF1().On(evFrameChanged, [this](std::span<hs::Variant>) { ++frames; });
    }
    void TearDown() override {
        SaverForm::TearDown();
        // The renderer went without waiting for the worker; let it finish.
        held->Release();
        held->AwaitAllClosed();
    }

    // Whether the held source's ink for the label's caption (a solid block from its top left)
    // is on the screen whole, in the labels' colour. The animation below has a little of that
    // colour of its own, never a whole block.
    bool TextShown(const hs::Label& label) const {
        const plat::RECT r = label.PixelRect();
        const int widthPx = static_cast<int>(label.Caption().size()) * testfonts::HeldFonts::kBlockWidthPx;
        for (int y = r.top; y < r.top + hs::FontPixelSize(label.Font()); ++y)
            for (int x = r.left; x < r.left + widthPx; ++x)
                if (screen->PixelAt(x, y) != kLabelRgb) return false;
        return true;
    }

    void MoveOverAnimation(int x) {
        screen->MouseMove(x, 20);
        app->Advance(0);
    }

    std::shared_ptr<testfonts::HeldFonts> held = std::make_shared<testfonts::HeldFonts>();
    Form2* form = nullptr;
    int frames = 0;
};

TEST_F(SlowFonts, FramesAndTheMovementCounterGoOnAndTheLabelsComeWithTheirFaces) {
    held->AwaitOpening(1);
    ASSERT_EQ(held->Asked().size(), 1u) << "one face for both labels";
    EXPECT_EQ(held->Asked().front(), form->Label1().Font());

    app->Advance(1000);
    ASSERT_EQ(form->Label1().Caption(), "12:30:00");
    ASSERT_EQ(form->Label2().Caption(), "01/03/2024");
    EXPECT_FALSE(TextShown(form->Label1())) << "no face yet: no text";
    EXPECT_FALSE(TextShown(form->Label2()));
    EXPECT_GE(frames, 9) << "the animation plays on";

    // The movement rule: the first movement starts the counter, which counts on.
    MoveOverAnimation(20);
    EXPECT_TRUE(form->Timer1().Enabled());
    const int framesBefore = frames;
    app->Advance(1100);
    EXPECT_EQ(form->Text1().Text(), "11");
    EXPECT_GE(frames - framesBefore, 10);
    EXPECT_FALSE(app->Ended());

    // The faces come in real time; the saver's clock need not move for the labels to draw.
    const std::int64_t nowMs = plat::NowMs();
    held->Release();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!TextShown(form->Label1())) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the labels never drew";
        plat::WaitForPostedTask(100);
        app->Advance(0);
    }
    EXPECT_EQ(plat::NowMs(), nowMs);
    EXPECT_TRUE(TextShown(form->Label2())) << "both labels drawn";
    EXPECT_EQ(held->Asked().size(), 1u) << "the labels waited for the face asked for, asking no more";

    MoveOverAnimation(21);
    EXPECT_TRUE(app->Ended()) << "past 10, movement ends the saver";
}

// A key ends the saver while the faces are still coming, and the application goes (as the
// process would exit) without waiting for the worker stuck in the source.
TEST_F(SlowFonts, AKeyEndsTheSaverWhileTheFacesAreStillComing) {
    app->Advance(1500);
    held->AwaitOpening(1);
    screen->KeyDown('A');
    app->Advance(0);
    EXPECT_TRUE(app->Ended());
    EXPECT_EQ(app->ExitCode(), 0);
    app.reset();  // a renderer that waited for its worker would never return here
}

}  // namespace

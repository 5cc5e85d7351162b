// The label text renderer with a font source that keeps its faces back: the UI thread never
// waits for one, each face is asked for once, and a renderer that goes while its source is
// still busy neither waits for it nor hears from it again.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "host_services/display/text.h"
#include "platform/timers.h"
#include "tests/support/held_fonts.h"

namespace {

const hs::FontSpec kClockFont{"Arial", 20.25f, true, false, false, 178};

TEST(TextRendererWorker, TextWaitsForItsFaceWhichIsAskedForOnce) {
    plat::RunPostedTasks();  // what earlier tests left
    auto held = std::make_shared<testfonts::HeldFonts>();
    {
        hs::TextRenderer text(held);
        int arrivals = 0;
        text.SetFacesArrived([&] { ++arrivals; });
        EXPECT_EQ(text.Render("", kClockFont)->width, 0) << "empty text needs no face";
        EXPECT_FALSE(text.Waiting());

        const hs::FontSpec fonts[] = {kClockFont, kClockFont};
        text.Prepare(fonts);
        held->AwaitOpening(1);
        for (int paint = 0; paint < 3; ++paint) EXPECT_FALSE(text.Render("12:30:00", kClockFont).has_value());
        EXPECT_TRUE(text.Waiting());
        EXPECT_EQ(held->Asked().size(), 1u);

        held->Release();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (text.Waiting()) {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the face never came";
            plat::WaitForPostedTask(100);
            plat::RunPostedTasks();
        }
        EXPECT_EQ(arrivals, 1) << "told on the UI thread, through the posted work";
        const std::optional<hs::TextBitmap> ink = text.Render("12:30:00", kClockFont);
        ASSERT_TRUE(ink.has_value());
        EXPECT_EQ(ink->width, 8 * testfonts::HeldFonts::kBlockWidthPx);
        EXPECT_EQ(ink->height, hs::FontPixelSize(kClockFont));
        EXPECT_EQ(held->Asked().size(), 1u);
    }
    held->AwaitAllClosed();
}

TEST(TextRendererWorker, ARendererGoingWhileItsSourceIsBusyDoesNotWaitAndHearsNoMore) {
    plat::RunPostedTasks();  // what earlier tests left
    auto held = std::make_shared<testfonts::HeldFonts>();
    {
        hs::TextRenderer text(held);
        const hs::FontSpec fonts[] = {kClockFont};
        text.Prepare(fonts);
        held->AwaitOpening(1);
    }  // would never return if it waited for the worker, held inside Open
    held->Release();
    held->AwaitAllClosed();  // the face opened after it went closes unused
    EXPECT_EQ(plat::RunPostedTasks(), 0) << "nothing posted to a message loop the renderer has left";
}

}  // namespace

// Label text through GDI: the stored font reaches CreateFontW and the ink comes back as
// coverage, blended by the caller.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_services/display/text.h"

namespace {

using hs::FontSpec;
using hs::TextBitmap;
using hs::TextRenderer;

// Measures how heavy text looks: a column counts once if some pixel in it is more than half
// covered. Thicker strokes fill more columns, while faint antialiased edges are ignored.
int InkedColumns(const TextBitmap& b) {
    int columns = 0;
    for (int x = 0; x < b.width; ++x) {
        bool inked = false;
        for (int y = 0; y < b.height && !inked; ++y) inked = b.At(x, y) > 128;
        columns += inked ? 1 : 0;
    }
    return columns;
}

TEST(GdiText, RendersTheStoredFontAsCoverage) {
    TextRenderer text;
    const FontSpec label{"Arial", 12.0f, true, false, false, 178};
    // GDI's faces open at once: nothing waits for a worker.
    const TextBitmap ink = text.Render("Screen saver 12", label).value();
    ASSERT_GT(ink.width, 0);
    EXPECT_GE(ink.height, hs::FontPixelSize(label));
    EXPECT_EQ(ink.coverage.size(), static_cast<std::size_t>(ink.width) * static_cast<std::size_t>(ink.height));
    // Solid strokes, antialiased edges and untouched background all occur.
    EXPECT_EQ(*std::max_element(ink.coverage.begin(), ink.coverage.end()), 255);
    EXPECT_EQ(*std::min_element(ink.coverage.begin(), ink.coverage.end()), 0);
    EXPECT_TRUE(std::any_of(ink.coverage.begin(), ink.coverage.end(), [](auto c) { return c > 0 && c < 255; }));
    // Rendering again (the cached font) gives the same pixels.
    EXPECT_EQ(text.Render("Screen saver 12", label)->coverage, ink.coverage);
}

TEST(GdiText, SizeAndWeightReachTheFont) {
    TextRenderer text;
    const FontSpec regular{"Arial", 12.0f, false, false, false, 0};
    FontSpec bold = regular;
    bold.bold = true;
    FontSpec larger = regular;
    larger.size = 24.0f;
    const TextBitmap r = text.Render("MMMM", regular).value();
    EXPECT_GT(InkedColumns(text.Render("MMMM", bold).value()), InkedColumns(r));
    const TextBitmap l = text.Render("MMMM", larger).value();
    EXPECT_GT(l.height, r.height * 3 / 2);
    EXPECT_GT(l.width, r.width * 3 / 2);
    EXPECT_TRUE(TextRenderer::MatchFont(bold).bold);
    EXPECT_FALSE(TextRenderer::MatchFont(regular).file.empty());
}

TEST(GdiText, EmptyTextIsAnEmptyBitmap) {
    TextRenderer text;
    const TextBitmap none = text.Render("", FontSpec{}).value();
    EXPECT_EQ(none.width, 0);
    EXPECT_TRUE(none.coverage.empty());
}

}  // namespace

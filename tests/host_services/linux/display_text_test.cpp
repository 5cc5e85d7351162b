// Label text: the font fontconfig picks for a stored font, and the ink SDL2_ttf renders.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <numeric>

#include "host_services/display/text.h"

namespace {

// Only the style flags and the file's existence are checked, not the family name, so a substitute
// for Arial passes if its bold and italic flags match.
TEST(TextRenderer, StoredFontsMatchAnInstalledFaceOfTheirStyle) {
    struct Row {
        hs::FontSpec font;
        bool bold, italic;
    };
    const Row rows[] = {
        {{"Arial", 20.25f, true, false, false, 178}, true, false},
        {{"Arial", 20.25f, false, false, false, 0}, false, false},
        {{"Arial", 8.25f, false, true, false, 0}, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.font.bold) + std::to_string(row.font.italic));
        hs::TextRenderer::Match face = hs::TextRenderer::MatchFont(row.font);
        // An empty path ends the whole test here, so the remaining rows do not run.
        ASSERT_FALSE(face.file.empty());
        EXPECT_TRUE(std::filesystem::exists(face.file)) << face.file;
        EXPECT_EQ(face.bold, row.bold) << face.file;
        EXPECT_EQ(face.italic, row.italic) << face.file;
    }
}

TEST(TextRenderer, RendersAtThePointSizeAndBoldCarriesMoreInk) {
    hs::TextRenderer text;
    hs::FontSpec font{"Arial", 20.25f, false, false, false, 0};
    hs::FontSpec boldFont = font;
    boldFont.bold = true;
    // At 96 dpi, 20.25 points is 20.25 * 96 / 72 = 27 pixels.
    EXPECT_EQ(hs::FontPixelSize(font), 27);
    auto ink = [](const hs::TextBitmap& b) {
        return std::accumulate(b.coverage.begin(), b.coverage.end(), 0L);
    };
    const hs::FontSpec fonts[] = {font, boldFont};
    text.Prepare(fonts);
    // Both faces must be ready before the Render calls below, whose results are unwrapped
    // unchecked.
    ASSERT_TRUE(text.AwaitFaces(std::chrono::seconds(30)));
    hs::TextBitmap regular = text.Render("00:00:00", font).value();
    hs::TextBitmap bold = text.Render("00:00:00", boldFont).value();
    // Without this, a blank regular bitmap would let any bold ink pass the comparison below.
    ASSERT_GT(regular.width, 0);
    EXPECT_GE(bold.height, 27);
    EXPECT_LE(bold.height, 40);
    // Multiplying first matters, as 6 / 5 alone truncates to 1: regular ink of 1000 requires bold
    // ink above 1200.
    EXPECT_GT(ink(bold), ink(regular) * 6 / 5);
    EXPECT_EQ(text.Render("", font).value().width, 0);
}

}  // namespace

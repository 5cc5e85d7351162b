// A 5x7 pixel font of capitals with the punctuation our notice needs.
#pragma once

#include <string_view>

namespace gen {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;  // one blank column between letters

// True when the glyph for ch has its pixel (col, row) set. Lower-case letters use the
// capitals; characters without a glyph are blank.
bool GlyphPixel(char ch, int col, int row);

// Width in font pixels of a line of text.
int TextWidth(std::string_view text);

}  // namespace gen

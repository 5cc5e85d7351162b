// Blits between every pair of formats, mirroring, stretching and the colour conversions
// that the animated control relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <tuple>
#include <vector>

#include "platform/gdi.h"
#include "tests/platform/test_dib.h"

namespace {

using namespace plat;
using testdib::IndexRamp;
using testdib::TestDib;

// Black is index 0 and white index 1, so AND and OR on the single bits agree with AND and OR on
// the colours.
const std::vector<std::uint32_t> kBlackWhite = {0x000000, 0xFFFFFF};
const std::vector<std::uint32_t> kFourColours = {0x000000, 0xFFFFFF, 0x123456, 0xA0B0C0};

// A full 8-bit table whose entries are all distinct, with the four test colours at
// scattered indices so that index arithmetic differs from colour arithmetic.
std::vector<std::uint32_t> EightBitTable() {
    std::vector<std::uint32_t> t(256);
    // The green byte is the index itself, which alone makes the entries distinct: index 3 would be
    // 0x800359. The red byte of 0x80 keeps them from matching the four colours put in below.
    for (std::uint32_t i = 0; i < 256; ++i) t[i] = 0x800000 | (i << 8) | (i ^ 0x5A);
    t[3] = 0x000000;
    t[250] = 0xFFFFFF;
    t[77] = 0x123456;
    t[140] = 0xA0B0C0;
    return t;
}

// An empty table stands for 24 and 32 bits, where pixels hold the colour directly.
std::vector<std::uint32_t> TableFor(int bpp) {
    if (bpp == 1) return kBlackWhite;
    if (bpp == 8) return EightBitTable();
    return {};
}

// The raw value a colour has in a format: its index in the table, or itself.
std::uint32_t ValueIn(int bpp, std::uint32_t colour) {
    // The colour has to be in the table, since a missing one would give the table's size as its
    // index. 0x123456 is 77 in 8 bits and stays 0x123456 in 24.
    const auto table = TableFor(bpp);
    if (table.empty()) return colour;
    return static_cast<std::uint32_t>(std::find(table.begin(), table.end(), colour) - table.begin());
}

// Works on raw destination values, which are indices in an 8-bit surface: 77 AND 140 is 12,
// whatever colour entry 12 happens to have. Operations other than AND and OR are treated as a
// plain copy.
std::uint32_t ApplyRop(DWORD rop, std::uint32_t dst, std::uint32_t src) {
    switch (rop) {
        case SRCAND: return dst & src;
        case SRCPAINT: return dst | src;
        default: return src;
    }
}

using PairParam = std::tuple<int, int, DWORD, int>;  // source bpp, destination bpp, rop, scale

class FormatPairs : public ::testing::TestWithParam<PairParam> {};

TEST_P(FormatPairs, ConvertsThenAppliesTheOperationBitwise) {
    const auto [srcBpp, dstBpp, rop, scale] = GetParam();
    TestDib src(9, 3, srcBpp, TableFor(srcBpp));
    TestDib dst(30, 12, dstBpp, TableFor(dstBpp));
    ASSERT_TRUE(src.ok() && dst.ok());
    const auto& colours = (srcBpp == 1 || dstBpp == 1) ? kBlackWhite : kFourColours;
    auto srcColour = [&](int x, int y) { return colours[static_cast<std::size_t>(x * 7 + y * 3) % colours.size()]; };
    auto dstColour = [&](int x, int y) { return colours[static_cast<std::size_t>(x + 2 * y) % colours.size()]; };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) src.Set(x, y, ValueIn(srcBpp, srcColour(x, y)));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x) dst.Set(x, y, ValueIn(dstBpp, dstColour(x, y)));

    // Destination box, and the source pixel each destination pixel inside it reads.
    int left, top, width, height;
    std::function<std::pair<int, int>(int, int)> sourceOf;
    if (scale == 1) {
        ASSERT_TRUE(BitBlt(dst.dc(), 3, 2, 8, 2, src.dc(), 1, 1, rop));
        left = 3, top = 2, width = 8, height = 2;
        sourceOf = [](int x, int y) { return std::pair{x - 3 + 1, y - 2 + 1}; };
    } else {
        SetStretchBltMode(dst.dc(), COLORONCOLOR);
        ASSERT_TRUE(StretchBlt(dst.dc(), 2, 1, 9 * scale, 3 * scale, src.dc(), 0, 0, 9, 3, rop));
        left = 2, top = 1, width = 9 * scale, height = 3 * scale;
        // Captured by an initialiser: clang 14 cannot capture a structured binding itself.
        sourceOf = [scale = scale](int x, int y) { return std::pair{(x - 2) / scale, (y - 1) / scale}; };
    }
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x) {
            const std::uint32_t before = ValueIn(dstBpp, dstColour(x, y));
            std::uint32_t expected = before;
            if (x >= left && x < left + width && y >= top && y < top + height) {
                const auto [sx, sy] = sourceOf(x, y);
                expected = ApplyRop(rop, before, ValueIn(dstBpp, srcColour(sx, sy)));
            }
            ASSERT_EQ(dst.Get(x, y), expected) << "at " << x << "," << y;
        }
}

// Four source formats, four destination formats, three operations and two scales make 96
// combinations.
INSTANTIATE_TEST_SUITE_P(AllFormats, FormatPairs,
                         ::testing::Combine(::testing::Values(1, 8, 24, 32), ::testing::Values(1, 8, 24, 32),
                                            ::testing::Values(SRCCOPY, SRCAND, SRCPAINT), ::testing::Values(1, 3)));

TEST(IndexRamp, EightBitFramesKeepTheirIndicesInARampStrip) {
    TestDib frame(16, 16, 8, IndexRamp());
    TestDib strip(40, 16, 8, IndexRamp());
    // The 16 by 16 frame holds each of the 256 indices once. Index 200 sits at (8,12) and must
    // arrive at (28,12) in the strip.
    for (int i = 0; i < 256; ++i) frame.Set(i % 16, i / 16, static_cast<std::uint32_t>(i));
    ASSERT_TRUE(BitBlt(strip.dc(), 20, 0, 16, 16, frame.dc(), 0, 0, SRCCOPY));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(strip.Get(20 + i % 16, i / 16), static_cast<std::uint32_t>(i));
    // The column just left of the copied frame must stay untouched.
    EXPECT_EQ(strip.Get(19, 0), 0u);
}

// A frame drawn through the mask palette (black, except white at the transparent index)
// into the 1-bit mask: white lands as 1.
TEST(MaskPalette, WhiteBecomesOneInTheMask) {
    constexpr int kTransparent = 5;
    std::vector<std::uint32_t> maskPalette(16, 0x000000);
    maskPalette[kTransparent] = 0xFFFFFF;
    TestDib frame(16, 2, 8, maskPalette);
    // The second row runs backwards, so the transparent index 5 appears at column 5 in the first
    // row and column 10 in the second. A mask built from the wrong row would not match.
    for (int x = 0; x < 16; ++x) frame.Set(x, 0, static_cast<std::uint32_t>(x)), frame.Set(x, 1, 15 - static_cast<std::uint32_t>(x));
    struct Case {
        DWORD rop;
        std::uint32_t maskBefore;
    };
    // Copying writes the mask outright. AND can only clear bits: over ones it leaves them at the
    // transparent pixels alone, and over zeros it leaves nothing set.
    for (const Case c : {Case{SRCCOPY, 0}, Case{SRCAND, 1}, Case{SRCAND, 0}}) {
        // The copy starts at bit 3 and ends at the last of 19 columns, so the 16 pixels do not
        // line up with whole bytes of the 1-bit surface.
        TestDib mask(19, 2, 1, kBlackWhite);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 19; ++x) mask.Set(x, y, c.maskBefore);
        ASSERT_TRUE(BitBlt(mask.dc(), 3, 0, 16, 2, frame.dc(), 0, 0, c.rop));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool transparent = frame.Get(x, y) == kTransparent;
                const std::uint32_t expected = c.rop == SRCCOPY ? (transparent ? 1u : 0u) : (transparent ? c.maskBefore : 0u);
                EXPECT_EQ(mask.Get(3 + x, y), expected) << "rop " << c.rop << " x " << x << " y " << y;
            }
        // Column 2 shares a byte with the first copied pixel and must survive the partial write.
        EXPECT_EQ(mask.Get(2, 0), c.maskBefore);
    }
}

struct MirrorCase {
    int bpp;
    bool horizontal, vertical;
};

class InPlaceMirror : public ::testing::TestWithParam<MirrorCase> {};

// As the control mirrors a frame inside the strip: the same DC is source and
// destination, and the source rectangle starts at the far pixel with a negative extent.
TEST_P(InPlaceMirror, NegativeSourceExtentsMirrorWithinOneSurface) {
    const MirrorCase c = GetParam();
    // The mirrored box covers columns 7 to 19 and rows 0 to 3, leaving columns on both sides and
    // the bottom row to prove that nothing else moves.
    const int width = 23, height = 5, left = 7, w = 13, h = 4;
    TestDib dib(width, height, c.bpp, TableFor(c.bpp));
    const auto table = TableFor(c.bpp);
    // Gives the original content as a function of position, so expectations can be computed after
    // the surface has been changed in place.
    auto value = [&](int x, int y) -> std::uint32_t {
        const std::uint32_t n = static_cast<std::uint32_t>(x * 31 + y * 17 + (x * y) % 5);
        if (c.bpp == 1) return (x * 3 + y) % 4 == 0 ? 1u : 0u;
        if (c.bpp == 8) return n & 255;
        return (n * 0x010305) & 0xFFFFFF;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) dib.Set(x, y, value(x, y));
    // A negative extent starts at the far pixel and runs back. Horizontally the source starts at 7
    // + 13 - 1 = 19 with width -13, and vertically at row 3 with height -4.
    const int sx = c.horizontal ? left + w - 1 : left, sw = c.horizontal ? -w : w;
    const int sy = c.vertical ? h - 1 : 0, sh = c.vertical ? -h : h;
    // Source and destination are the same pixels, so the result must be as if the source had been
    // read in full before the first write. Otherwise the second half would mirror pixels already
    // replaced.
    ASSERT_TRUE(StretchBlt(dib.dc(), left, 0, w, h, dib.dc(), sx, sy, sw, sh, SRCCOPY));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= left && x < left + w && y < h;
            // Column 7 must hold what was in 19, column 19 what was in 7, and the middle column 13
            // keeps its own. Pixels outside the box map to themselves.
            const int fromX = inside && c.horizontal ? left + (left + w - 1 - x) : x;
            const int fromY = inside && c.vertical ? h - 1 - y : y;
            ASSERT_EQ(dib.Get(x, y), value(fromX, fromY)) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, InPlaceMirror,
                         ::testing::Values(MirrorCase{8, true, false}, MirrorCase{8, false, true}, MirrorCase{8, true, true},
                                           MirrorCase{24, true, false}, MirrorCase{24, false, true}, MirrorCase{24, true, true},
                                           MirrorCase{1, true, false}, MirrorCase{1, false, true}, MirrorCase{1, true, true},
                                           MirrorCase{32, true, true}));

// GIF tables often repeat a colour (unused entries left black); mirroring the strip
// while such a table is loaded must still move indices, not colours.
TEST(Mirror, RepeatedColoursInTheTableKeepTheirIndices) {
    // Indices 0, 200 and 255 are all black here. Matching by colour could turn 200 or 255 into
    // another black entry, which looks right until a different table is loaded.
    std::vector<std::uint32_t> table(256, 0x000000);
    table[1] = 0xFFFFFF;
    TestDib strip(4, 1, 8, table);
    const std::uint32_t row[4] = {0, 200, 1, 255};
    for (int x = 0; x < 4; ++x) strip.Set(x, 0, row[x]);
    ASSERT_TRUE(StretchBlt(strip.dc(), 0, 0, 4, 1, strip.dc(), 3, 0, -4, 1, SRCCOPY));
    EXPECT_EQ(strip.Pixels(), (std::vector<std::uint32_t>{255, 1, 200, 0}));
}

TEST(Mirror, NegativeDestinationExtentMirrorsToo) {
    TestDib src(4, 1, 24), dst(6, 1, 24);
    for (int x = 0; x < 4; ++x) src.Set(x, 0, 0x10u * static_cast<std::uint32_t>(x + 1));
    // The destination runs from pixel 4 leftwards: pixels 4, 3, 2, 1 get source 0..3.
    ASSERT_TRUE(StretchBlt(dst.dc(), 4, 0, -4, 1, src.dc(), 0, 0, 4, 1, SRCCOPY));
    // Pixels 0 and 5 lie outside the box and stay 0, so an error of one in where the leftward run
    // starts or ends would show.
    EXPECT_EQ(dst.Pixels(), (std::vector<std::uint32_t>{0, 0x40, 0x30, 0x20, 0x10, 0}));
}

// Every integer factor, including those without a loop of their own, and destinations too
// narrow for the last run, where the copy stops part way through it.
TEST(Halftone, IntegerEnlargementReplicatesPixels) {
    for (const int k : {2, 3, 4, 5, 8})
        for (const int bpp : {24, 32})
            for (const int dstWidth : {3 * k, 3 * k - 1}) {
                // The box drawn is 3 * k wide in both cases. With a destination one pixel
                // narrower, the last source pixel gets only k - 1 columns, and the copy must not
                // write past the row.
                TestDib src(3, 2, 24), dst(dstWidth, 2 * k, bpp);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 3; ++x) src.Set(x, y, 0x102030u * static_cast<std::uint32_t>(1 + x + 3 * y));
                SetStretchBltMode(dst.dc(), HALFTONE);
                ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 3 * k, 2 * k, src.dc(), 0, 0, 3, 2, SRCCOPY));
                for (int y = 0; y < 2 * k; ++y)
                    for (int x = 0; x < dstWidth; ++x)
                        ASSERT_EQ(dst.Get(x, y), src.Get(x / k, y / k)) << "factor " << k << ", " << bpp << " bits at " << x << "," << y;
            }
}

// When reducing, each source pixel counts by the share of it that is covered. From three pixels to
// two, the first result takes all of 0 and half of 90: 45 / 1.5 = 30. When enlarging by 7/3,
// destination pixel 2 has its centre at 2.5 * 3 / 7, about 1.07, and so takes source pixel 1,
// which is 90.
TEST(Halftone, AveragesWhenReducingTakesThePixelUnderEachCentreWhenEnlarging) {
    struct Case {
        std::vector<std::uint32_t> source;  // one row of blue values
        int dstWidth;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {{0, 90, 180}, 2, {30, 150}},              // 1.5 source pixels per destination pixel
        {{0, 10, 20, 30}, 2, {5, 25}},             // exactly two
        {{0, 0, 90, 90, 180, 180}, 4, {0, 60, 120, 180}},
        {{0, 255}, 1, {128}},  // a half rounds up
        {{0, 90, 180}, 7, {0, 0, 90, 90, 90, 180, 180}},  // enlarging by 7/3: no mixing
        {{10, 20, 30, 40, 50}, 1, {30}},
    };
    for (const Case& c : cases) {
        const int w = static_cast<int>(c.source.size());
        TestDib src(w, 2, 24), dst(c.dstWidth, 1, 24);
        // Both rows are equal, so reducing the height from 2 to 1 leaves the values alone and the
        // results depend on the horizontal scaling only. Height shrinks even in the row where the
        // width grows.
        for (int x = 0; x < w; ++x) src.Set(x, 0, c.source[static_cast<std::size_t>(x)]), src.Set(x, 1, c.source[static_cast<std::size_t>(x)]);
        SetStretchBltMode(dst.dc(), HALFTONE);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, c.dstWidth, 1, src.dc(), 0, 0, w, 2, SRCCOPY));
        EXPECT_EQ(dst.Pixels(), c.expected) << "from " << w << " to " << c.dstWidth;
    }
}

TEST(Halftone, TwoByTwoBlocksAverageAllChannels) {
    TestDib src(4, 2, 32), dst(2, 1, 24);
    // The channels are averaged separately: red (0 + 4 + 8 + 12) / 4 = 6, green 48 / 4 = 12 and
    // blue 96 / 4 = 24, which gives 0x060C18.
    const std::uint32_t block[4] = {0x000000, 0x040810, 0x081020, 0x0C1830};
    // The white block next to it would brighten the first result if the averaging reached across
    // the block boundary, and would itself come out darker than white.
    for (int i = 0; i < 4; ++i) src.Set(i % 2, i / 2, block[i]), src.Set(2 + i % 2, i / 2, 0xFFFFFF);
    SetStretchBltMode(dst.dc(), HALFTONE);
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(dst.Pixels(), (std::vector<std::uint32_t>{0x060C18, 0xFFFFFF}));
}

// The average is taken over colours and only then matched to the destination table. In the last
// row 0x102030 and 0x304050 average to 0x203040, entry 1 of the other table. In the third, 127 per
// channel is one step from the grey 0x808080 and far from black and white.
TEST(Halftone, AveragesLandOnTheNearestEntryOfAnIndexedDestination) {
    struct Case {
        int srcBpp;
        std::vector<std::uint32_t> srcTable;
        std::uint32_t left, right;  // raw source values of the two pixels averaged
        int dstBpp;
        std::vector<std::uint32_t> dstTable;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {24, {}, 0x000000, 0xFEFEFE, 1, kBlackWhite, 0},                          // 127 is nearer black
        {1, kBlackWhite, 0, 1, 1, kBlackWhite, 1},                                // 128 is nearer white
        {24, {}, 0x000000, 0xFEFEFE, 8, {0x000000, 0x808080, 0xFFFFFF}, 1},
        {8, {0x102030, 0x304050}, 0, 1, 8, {0x000000, 0x203040, 0x304050}, 1},
    };
    for (const Case& c : cases) {
        TestDib src(2, 1, c.srcBpp, c.srcTable), dst(1, 1, c.dstBpp, c.dstTable);
        src.Set(0, 0, c.left), src.Set(1, 0, c.right);
        SetStretchBltMode(dst.dc(), HALFTONE);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
        EXPECT_EQ(dst.Get(0, 0), c.expected) << c.srcBpp << " to " << c.dstBpp << " bits";
    }
}

TEST(ColorOnColor, ReductionPicksSourcePixelsWithoutMixing) {
    TestDib src(4, 1, 24), dst(2, 1, 24);
    const std::uint32_t row[4] = {0, 90, 180, 250};
    for (int x = 0; x < 4; ++x) src.Set(x, 0, row[x]);
    SetStretchBltMode(dst.dc(), COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 1, SRCCOPY));
    // Which pixel of each pair is picked is left open; only mixing is ruled out, as an average of
    // 45 or 215 would fail.
    EXPECT_TRUE(dst.Get(0, 0) == 0 || dst.Get(0, 0) == 90);
    EXPECT_TRUE(dst.Get(1, 0) == 180 || dst.Get(1, 0) == 250);
}

TEST(Clipping, BlitsReachingPastEitherSurfaceTouchOnlyWhatOverlaps) {
    TestDib src(4, 4, 24), dst(6, 6, 24);
    // The sixteen source pixels all differ, so a clipped copy that reads from the wrong offset
    // cannot pass.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.Set(x, y, 0x010000u * static_cast<std::uint32_t>(1 + x + 4 * y));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) dst.Set(x, y, 0xABCDEF);
    // Destination starts off the top-left; source reads past its right and bottom edges.
    ASSERT_TRUE(BitBlt(dst.dc(), -1, -1, 8, 8, src.dc(), 0, 0, SRCCOPY));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // The destination starts at -1, so its pixel (0,0) shows source pixel (1,1). The
            // source ends at 3, so only destination columns and rows 0 to 2 are drawn and the rest
            // keeps the background.
            const int sx = x + 1, sy = y + 1;
            const std::uint32_t expected = sx < 4 && sy < 4 ? src.Get(sx, sy) : 0xABCDEF;
            ASSERT_EQ(dst.Get(x, y), expected) << x << "," << y;
        }
    // A blit that overlaps nothing is a success that draws nothing, not an error.
    EXPECT_TRUE(BitBlt(dst.dc(), 100, 100, 5, 5, src.dc(), 0, 0, SRCCOPY));
    // These extents break plain int arithmetic: INT32_MIN cannot be negated in an int, and adding
    // to INT32_MAX overflows. The destination box ends left of and above the surface, so the call
    // has nothing to draw.
    EXPECT_TRUE(StretchBlt(dst.dc(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, src.dc(), INT32_MAX, 0, INT32_MIN, 4, SRCCOPY));
    // Here the destination is fully visible, but the source box lies wholly outside its surface,
    // so there are no pixels to copy. The corner checked next must still be background after all
    // three calls.
    EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, 6, 6, src.dc(), -50, -50, 10, 10, SRCCOPY));
    EXPECT_EQ(dst.Get(5, 5), 0xABCDEFu);
}

// Each destination pixel shows the source pixel under its centre: pixel k of an extent of n
// takes pixel floor((2k + 1) m / 2n) of an extent of m, counted from each extent's start in
// its own direction, for ratios that are and are not whole, either way up, mirrored or not.
TEST(Nearest, EachDestinationPixelShowsTheSourcePixelUnderItsCentre) {
    struct Case {
        int dstWidth, srcWidth;
        bool mirrorSource, mirrorDestination;
    };
    const Case cases[] = {{1366, 480, false, false}, {7, 3, false, false},    {3, 7, false, false},
                          {1920, 480, false, false}, {1000, 333, true, false}, {333, 1000, false, true},
                          {17, 5, true, true},       {5, 17, true, false},     {256, 255, false, false}};
    for (const Case& c : cases) {
        TestDib src(c.srcWidth, 1, 24), dst(c.dstWidth, 1, 32);
        for (int x = 0; x < c.srcWidth; ++x) src.Set(x, 0, static_cast<std::uint32_t>(x + 1));
        SetStretchBltMode(dst.dc(), COLORONCOLOR);
        const int xs = c.mirrorSource ? c.srcWidth - 1 : 0, cxs = c.mirrorSource ? -c.srcWidth : c.srcWidth;
        const int x = c.mirrorDestination ? c.dstWidth - 1 : 0, cx = c.mirrorDestination ? -c.dstWidth : c.dstWidth;
        ASSERT_TRUE(StretchBlt(dst.dc(), x, 0, cx, 1, src.dc(), xs, 0, cxs, 1, SRCCOPY));
        for (int k = 0; k < c.dstWidth; ++k) {
            const std::int64_t t = (2 * std::int64_t{k} + 1) * c.srcWidth / (2 * std::int64_t{c.dstWidth});
            const int source = static_cast<int>(c.mirrorSource ? xs - t : xs + t);
            const int shownAt = c.mirrorDestination ? x - k : x + k;
            ASSERT_EQ(dst.Get(shownAt, 0), src.Get(source, 0))
                << c.srcWidth << " to " << c.dstWidth << ", destination pixel " << k;
        }
    }
}

// A stretch drawn through a clip leaves exactly the whole stretch's pixels inside the clip and
// nothing outside it, whatever the formats, the operation and the ratio: repainting only the
// part of a screen that changed draws what a whole repaint would there.
TEST(Clipping, AStretchThroughAClipIsTheWholeStretchCutToIt) {
    struct Case {
        int srcBpp, dstBpp;
        DWORD rop;
        int srcWidth, srcHeight, dstWidth, dstHeight;
        int mode;
    };
    const Case cases[] = {
        {24, 32, SRCCOPY, 48, 27, 192, 108, HALFTONE},   // the canvas on the screen, x4
        {24, 32, SRCPAINT, 48, 27, 137, 77, HALFTONE},   // not a whole factor
        {1, 32, SRCAND, 48, 27, 137, 77, HALFTONE},      // the mask pass
        {24, 32, SRCCOPY, 96, 54, 41, 23, HALFTONE},     // a reduction averages
        {8, 24, SRCAND, 30, 20, 30, 20, COLORONCOLOR},   // a frame onto the canvas
        {8, 24, SRCPAINT, 30, 20, 30, 20, COLORONCOLOR},
        {24, 32, SRCCOPY, 48, 27, -137, 77, HALFTONE},   // drawn mirrored
    };
    const RECT clips[] = {{0, 0, 1, 1}, {5, 3, 40, 19}, {13, 0, 14, 200}, {0, 10, 400, 11}, {20, 7, 300, 300}};
    for (const Case& c : cases)
        for (const RECT& clip : clips) {
            const int width = std::abs(c.dstWidth);
            TestDib src(c.srcWidth, c.srcHeight, c.srcBpp, TableFor(c.srcBpp));
            TestDib whole(width, c.dstHeight, c.dstBpp), part(width, c.dstHeight, c.dstBpp);
            for (int y = 0; y < c.srcHeight; ++y)
                for (int x = 0; x < c.srcWidth; ++x)
                    src.Set(x, y, c.srcBpp == 1 ? (x * 7 + y * 3) % 5 == 0 : (c.srcBpp == 8 ? (x * 31 + y * 17) & 255 : 0x10204u * static_cast<std::uint32_t>(x + 1) + 0x30000u * static_cast<std::uint32_t>(y)));
            for (int y = 0; y < c.dstHeight; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t under = 0x5A3C96u ^ static_cast<std::uint32_t>(x * 131 + y * 7);
                    whole.Set(x, y, under), part.Set(x, y, under);
                }
            const std::vector<std::uint32_t> before = part.Pixels();
            const int x = c.dstWidth < 0 ? width - 1 : 0;
            for (TestDib* target : {&whole, &part}) {
                SetStretchBltMode(target->dc(), c.mode);
                SetDCOriginAndClip(target->dc(), 0, 0, target == &part ? &clip : nullptr);
                ASSERT_TRUE(StretchBlt(target->dc(), x, 0, c.dstWidth, c.dstHeight, src.dc(), 0, 0, c.srcWidth,
                                       c.srcHeight, c.rop));
            }
            for (int y = 0; y < c.dstHeight; ++y)
                for (int x2 = 0; x2 < width; ++x2) {
                    const bool inside = x2 >= clip.left && x2 < clip.right && y >= clip.top && y < clip.bottom;
                    const std::uint32_t expected =
                        inside ? whole.Get(x2, y) : before[static_cast<std::size_t>(y) * width + x2];
                    ASSERT_EQ(part.Get(x2, y), expected)
                        << c.srcBpp << " to " << c.dstBpp << " bits, " << c.srcWidth << " to " << c.dstWidth
                        << ", clip " << clip.left << "," << clip.top << " at " << x2 << "," << y;
                }
        }
}

// TransparentBlt copies every pixel but those of the key colour, whatever the formats: an
// indexed source's pixels go by their table's colour, so each index of that colour stays
// undrawn, and a direct source's by their own.
TEST(TransparentBlt, CopiesAllButTheKeyColour) {
    struct Case {
        int srcBpp, dstBpp;
        int cxs, cx;  // source and destination widths: equal, or stretched
    };
    const Case cases[] = {{8, 24, 6, 6}, {8, 32, 6, 6}, {24, 24, 6, 6}, {32, 32, 6, 6}, {8, 24, 6, 12}, {24, 32, 6, 3}};
    const std::vector<std::uint32_t> table = {0x102030, 0xFF00FF, 0x405060, 0xFF00FF, 0x708090, 0xA0B0C0};
    const std::uint32_t key = 0xFF00FF;
    for (const Case& c : cases) {
        TestDib src(c.cxs, 1, c.srcBpp, c.srcBpp == 8 ? table : std::vector<std::uint32_t>{});
        TestDib dst(c.cx, 1, c.dstBpp);
        for (int x = 0; x < c.cxs; ++x) src.Set(x, 0, c.srcBpp == 8 ? static_cast<std::uint32_t>(x) : table[static_cast<std::size_t>(x)]);
        for (int x = 0; x < c.cx; ++x) dst.Set(x, 0, 0x0A0B0C);
        const COLORREF keyRef = ((key & 0xFF) << 16) | (key & 0xFF00) | (key >> 16);
        ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, c.cx, 1, src.dc(), 0, 0, c.cxs, 1, keyRef));
        for (int x = 0; x < c.cx; ++x) {
            const std::uint32_t colour = table[static_cast<std::size_t>((2 * x + 1) * c.cxs / (2 * c.cx))];  // under its centre
            EXPECT_EQ(dst.Get(x, 0), colour == key ? 0x0A0B0Cu : colour) << c.srcBpp << " to " << c.dstBpp << " at " << x;
        }
    }
    TestDib src(2, 2, 24), dst(2, 2, 24);
    EXPECT_FALSE(TransparentBlt(dst.dc(), 1, 0, -2, 2, src.dc(), 0, 0, 2, 2, 0));
}

// Each channel of a blend is the nearest integer to the mix of the two pixels at the
// constant alpha, in every pair of direct-colour formats: 0 keeps the destination, 255 gives
// the source, and 128 lies within one step of their mean.
TEST(AlphaBlend, MixesEachChannelAtTheConstantAlpha) {
    const std::uint32_t srcColours[] = {0xC00000, 0x0000C0, 0xFFFFFF, 0x123456};
    const std::uint32_t dstColours[] = {0x0000C0, 0x00FF00, 0x000000, 0xFEDCBA};
    for (const auto& [srcBpp, dstBpp] : {std::pair{32, 32}, std::pair{24, 32}, std::pair{32, 24}, std::pair{24, 24}})
        for (const int alpha : {0, 1, 128, 200, 255}) {
            SCOPED_TRACE(std::to_string(srcBpp) + " over " + std::to_string(dstBpp) + " at " + std::to_string(alpha));
            TestDib src(4, 1, srcBpp), dst(4, 1, dstBpp);
            for (int x = 0; x < 4; ++x) {
                src.Set(x, 0, srcColours[x]);
                dst.Set(x, 0, dstColours[x]);
            }
            ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 4, 1,
                                   BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0}));
            for (int x = 0; x < 4; ++x) {
                std::uint32_t want = 0;
                for (int shift : {0, 8, 16}) {
                    const double s = (srcColours[x] >> shift) & 0xFF, d = (dstColours[x] >> shift) & 0xFF;
                    want |= static_cast<std::uint32_t>(std::lround((s * alpha + d * (255 - alpha)) / 255.0)) << shift;
                }
                EXPECT_EQ(dst.Get(x, 0), want) << "pixel " << x;
                if (alpha == 128)
                    for (int shift : {0, 8, 16}) {
                        const int mean = static_cast<int>((((srcColours[x] >> shift) & 0xFF) + ((dstColours[x] >> shift) & 0xFF)) / 2);
                        EXPECT_LE(std::abs(static_cast<int>((dst.Get(x, 0) >> shift) & 0xFF) - mean), 1);
                    }
            }
        }
}

// A blend draws through the DC's origin and inside its clip, and only where the source has
// pixels, as every blit does; what it cannot do it refuses.
TEST(AlphaBlend, KeepsToTheClipAndTheSourceAndRefusesWhatItDoesNotDo) {
    TestDib src(4, 4, 32), dst(8, 8, 32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.Set(x, y, 0xFFFFFF);
    const RECT clip{2, 2, 5, 5};  // device pixels
    ASSERT_TRUE(SetDCOriginAndClip(dst.dc(), 1, 1, &clip));
    // Logical (0, 0) is device (1, 1); the source's 4 x 4 pixels cover device 1..4 of a 6 x 6 blend.
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 6, 6, src.dc(), 0, 0, 6, 6, BLENDFUNCTION{AC_SRC_OVER, 0, 255, 0}));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool drawn = x >= 2 && x < 5 && y >= 2 && y < 5;
            EXPECT_EQ(dst.Get(x, y), drawn ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    const BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    TestDib indexed(4, 4, 8, std::vector<std::uint32_t>(256, 0x808080));
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 4, 4, indexed.dc(), 0, 0, 4, 4, half)) << "an indexed source";
    EXPECT_FALSE(AlphaBlend(indexed.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 4, 4, half)) << "an indexed destination";
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 8, 8, src.dc(), 0, 0, 4, 4, half)) << "stretched";
    EXPECT_FALSE(AlphaBlend(dst.dc(), 3, 0, -4, 4, src.dc(), 0, 0, -4, 4, half)) << "mirrored";
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 4, 4, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 1}))
        << "per-pixel alpha";
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 4, 4, 0, 0, 0, 4, 4, half)) << "no source";
}

}  // namespace

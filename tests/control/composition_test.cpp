// Composition of frames on the canvas and its mask, checked against a plain per-pixel model
// of the same rules after every painted frame: what the surface shows (the frame composed
// over the control's background) and what the canvas keeps for the next frame (after the
// frame's disposal).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/control/hosted_control.h"
#include "tests/support/gif_builder.h"

namespace {

using testctl::CanvasPixel;
using testctl::HostedControl;
using testctl::MaskTransparent;

// No entry is black, so "black" in a result always means "nothing composed here".
const std::vector<std::uint32_t> kGlobal = {0x112233, 0x445566, 0x778899, 0xAABBCC,
                                            0xDD1144, 0x22EE55, 0x6633FF, 0x99CC00};
const std::vector<std::uint32_t> kLocal = {0x0A0B0C, 0xF0E0D0, 0x123456, 0x654321};
// The lowest colours there are, the transparent index's among them.
const std::vector<std::uint32_t> kLowColours = {0x000000, 0x000001, 0x000002, 0x000003};
// OLE colour 0x00BBGGRR; on the 0x00RRGGBB surface it reads 0x996633.
constexpr std::int32_t kBackOle = 0x00336699;
constexpr std::uint32_t kBackRgb = 0x996633;

struct FrameSpec {
    int left, top, width, height;
    int disposal;
    bool transparent = false;
    std::uint8_t transIndex = 0;
    std::vector<std::uint32_t> local = {};  // empty: the global table
    // Index of pixel (x, y) within the frame.
    std::uint8_t (*pattern)(int x, int y) = nullptr;
};

struct CompositionCase {
    std::string name;
    int screenWidth, screenHeight;
    std::vector<FrameSpec> frames;
    bool expectMask;
};

std::uint8_t Checker(int x, int y) { return static_cast<std::uint8_t>((x + 2 * y) % 8); }
std::uint8_t Stripes(int x, int) { return static_cast<std::uint8_t>(x % 3 == 0 ? 7 : (x + 5) % 7); }
std::uint8_t Diagonal(int x, int y) { return static_cast<std::uint8_t>((x + y) % 4 == 0 ? 3 : (x * 3 + y) % 8); }
std::uint8_t MostlyThree(int x, int y) { return static_cast<std::uint8_t>((x == 1 && y == 1) ? 5 : 3); }
std::uint8_t AllThree(int, int) { return 3; }
std::uint8_t LocalPattern(int x, int y) { return static_cast<std::uint8_t>((x ^ y) & 3); }

std::vector<std::uint8_t> Indices(const FrameSpec& f) {
    std::vector<std::uint8_t> v;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) v.push_back(f.pattern(x, y));
    return v;
}

std::vector<std::uint8_t> BuildGif(const CompositionCase& c) {
    testgif::GifBuilder b;
    b.Header(c.screenWidth, c.screenHeight, kGlobal);
    for (const FrameSpec& f : c.frames) {
        b.Gce(f.disposal, 10, f.transparent, f.transIndex);
        b.Image(f.left, f.top, f.width, f.height, Indices(f), f.local);
    }
    b.Trailer();
    return b.bytes();
}

// The picture as a plain array: colour and whether anything opaque was composed there.
struct Picture {
    int width, height;
    std::vector<std::uint32_t> rgb;
    std::vector<bool> opaque;
    Picture(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h, 0), opaque(rgb.size(), false) {}
    std::size_t At(int x, int y) const { return static_cast<std::size_t>(y) * width + x; }
};

// Paints frame n (1-based) on the model; returns the picture as shown, leaves `kept` as
// the next frame will find it.
Picture ModelPaint(const CompositionCase& c, int n, Picture& kept) {
    const FrameSpec& f = c.frames[n - 1];
    if (n == 1) kept = Picture(c.screenWidth, c.screenHeight);
    const Picture before = kept;
    const std::vector<std::uint32_t>& table = f.local.empty() ? kGlobal : f.local;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const std::uint8_t idx = f.pattern(x, y);
            if (f.transparent && idx == f.transIndex) continue;
            const std::size_t at = kept.At(f.left + x, f.top + y);
            kept.rgb[at] = table[idx];
            kept.opaque[at] = true;
        }
    const Picture shown = kept;
    if (f.disposal == 2) {
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const std::size_t at = kept.At(f.left + x, f.top + y);
                kept.rgb[at] = 0;
                kept.opaque[at] = false;
            }
    } else if (f.disposal == 3) {
        kept = before;
    }
    return shown;
}

using Composition = testctl::OnVirtualClock<CompositionCase>;

TEST_P(Composition, CanvasMaskAndSurfaceFollowEveryPaintedFrame) {
    const CompositionCase& c = GetParam();
    HostedControl h(c.screenWidth, c.screenHeight);
    h.control.Stretch(ucStretch::Unscaled);
    h.control.BackStyle(ucBackStyle::Opaque);
    h.control.BackColor(kBackOle);
    ASSERT_TRUE(h.Load(BuildGif(c)));
    ASSERT_NE(h.control.CanvasDib(), 0u);
    ASSERT_EQ(h.control.MaskDib() != 0, c.expectMask);
    ASSERT_EQ(h.control.GifWidth(), c.screenWidth);
    ASSERT_EQ(h.control.GifHeight(), c.screenHeight);

    Picture kept(c.screenWidth, c.screenHeight);
    const int frameCount = static_cast<int>(c.frames.size());
    // The load paints frame 1; each step paints the next one, and the last wraps to frame 1.
    for (int paint = 1; paint <= frameCount + 1; ++paint) {
        const int n = (paint - 1) % frameCount + 1;
        if (paint > 1) h.control.Action(ucAction::Step);
        ASSERT_EQ(h.control.CurrentFrame(), n);
        const Picture shown = ModelPaint(c, n, kept);

        for (int y = 0; y < c.screenHeight; ++y)
            for (int x = 0; x < c.screenWidth; ++x) {
                SCOPED_TRACE(::testing::Message() << "frame " << n << " (paint " << paint << ") at " << x << "," << y);
                const std::size_t at = kept.At(x, y);
                const std::uint32_t canvas = CanvasPixel(h.control, x, y);
                if (c.expectMask) {
                    const bool transparent = MaskTransparent(h.control, x, y);
                    ASSERT_EQ(transparent, !kept.opaque[at]);
                    if (transparent) {
                        ASSERT_EQ(canvas, 0u) << "a transparent mask bit over a coloured canvas pixel";
                    }
                }
                ASSERT_EQ(canvas, kept.rgb[at]);
                const std::uint32_t expectedOnSurface =
                    (!c.expectMask || shown.opaque[at]) ? shown.rgb[at] : kBackRgb;
                ASSERT_EQ(h.host.PixelAt(x, y), expectedOnSurface);
            }
    }
}

const FrameSpec kFullOpaque{0, 0, 21, 9, 1, false, 0, {}, Checker};

INSTANTIATE_TEST_SUITE_P(
    Cases, Composition,
    ::testing::Values(
        // Frame 2 updates only its rectangle; the wrap clears the canvas to frame 1 alone.
        CompositionCase{"SmallRectangleThenWrap", 21, 9,
                        {kFullOpaque, {5, 3, 4, 3, 1, false, 0, {}, Diagonal}}, false},
        // After the disposal-2 frame its rectangle is transparent: the transparent pixels of
        // the next frame show the control's background there, frame 1 elsewhere.
        CompositionCase{"RestoreToBackgroundThenTransparentFrame", 21, 9,
                        {kFullOpaque, {4, 2, 6, 4, 2, false, 0, {}, Diagonal}, {2, 1, 12, 6, 1, true, 7, {}, Stripes}},
                        true},
        // Restore to previous at a Left that is not a multiple of 8, reaching the top row and
        // the right edge; frame 1 leaves transparent pixels, so mask bits come back too.
        CompositionCase{"RestoreToPreviousUnaligned", 21, 9,
                        {{0, 0, 21, 9, 1, true, 7, {}, Stripes},
                         {13, 0, 8, 5, 3, false, 0, {}, Checker},
                         {5, 2, 11, 6, 3, true, 3, {}, Diagonal},
                         {3, 4, 15, 5, 1, true, 7, {}, Stripes}},
                        true},
        // Transparent pixels keep what was there; the others take the frame's colours.
        CompositionCase{"TransparentFrameOverEarlierContent", 21, 9,
                        {{0, 0, 21, 9, 0, true, 3, {}, Diagonal}, {6, 1, 9, 7, 0, true, 7, {}, Stripes}}, true},
        // Frame 3 uses index 3, frame 2's transparent index, as a plain colour of the same
        // table: it must show that colour, not the black frame 2 loaded it as. Frame 4 has a
        // table of its own and the wrap goes back to the global one.
        CompositionCase{"SharedTableAfterTransparentFrame", 21, 9,
                        {kFullOpaque,
                         {2, 2, 8, 5, 1, true, 3, {}, MostlyThree},
                         {2, 2, 8, 5, 1, false, 0, {}, AllThree},
                         {10, 3, 7, 4, 1, false, 0, kLocal, LocalPattern}},
                        false},
        // A transparent frame whose table holds black and the colours next to it, its
        // transparent index's included: only that index keeps what was under it.
        CompositionCase{"TransparentFrameOfTheLowestColours", 21, 9,
                        {kFullOpaque, {3, 2, 10, 6, 1, true, 2, kLowColours, LocalPattern}}, false},
        // No transparency anywhere and frame 1 smaller than the screen: no mask, and what no
        // frame has covered yet is black, not the background.
        CompositionCase{"FirstFrameSmallerWithoutMask", 21, 9,
                        {{0, 0, 9, 4, 1, false, 0, {}, Checker}, {9, 4, 12, 5, 1, false, 0, {}, Diagonal}}, false}),
    [](const ::testing::TestParamInfo<CompositionCase>& info) { return info.param.name; });

}  // namespace

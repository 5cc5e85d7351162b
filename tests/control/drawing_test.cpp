// Drawing: scale factors and self-resizing, placement with offsets, mirroring of the
// decoded frames, the setters' range checks, the design-surface outline and the mouse
// events' coordinates.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/control/hosted_control.h"
#include "tests/support/gif_builder.h"

namespace {

using testctl::HostedControl;

// Builds small GIFs in memory, loads them into a control sitting in a test host, changes
// properties, and checks either the figures the control reports or the pixels and events the host
// received. The table-driven tests share one shape: a row struct, a fixture alias on the virtual
// clock, a TEST_P body and a list of rows whose names become test names. Properties are
// overloaded, so a call with an argument sets and one without reads. Tests that examine pixels
// fill the surface or pause playback first where an earlier paint or a later frame could blur the
// result. The mirroring sequences compare against a second control loaded directly in the final
// style.
const std::vector<std::uint32_t> kPalette = {0x112233, 0x445566, 0x778899, 0xAABBCC};
constexpr std::int32_t kBackOle = 0x00336699;  // 0x00BBGGRR
// kBackOle with its outer bytes exchanged: the low byte 0x99 is red, 0x66 green and 0x33 blue. The
// two constants must change together.
constexpr std::uint32_t kBackRgb = 0x996633;

// Swaps the lowest and third bytes, keeps the middle one and drops the top byte: 0x00336699
// becomes 0x996633. Needed wherever a platform colour is compared with a surface pixel.
std::uint32_t RgbOf(plat::COLORREF bgr) {
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// frameCount solid frames (colour index 1) of the whole logical screen. One frame gives a
// control without a canvas; more give a canvas without a mask.
std::vector<std::uint8_t> SolidGif(int width, int height, int frameCount) {
    testgif::GifBuilder b;
    b.Header(width, height, kPalette);
    // Disposal 1 leaves each frame in place and none has a transparent index. All frames look the
    // same, so a pixel check does not depend on which one is current; the colour to look for is
    // kPalette[1].
    for (int i = 0; i < frameCount; ++i) b.Gce(1, 10).SolidImage(0, 0, width, height, 1);
    return b.Trailer().bytes();
}

// ---------------------------------------------------------------- scale and size

struct ScaleCase {
    std::string name;
    int clientWidth, clientHeight;
    // As the rows use it: 0 leaves the picture unscaled, 1 fits it keeping its proportions, 2
    // stretches each axis on its own, 3 fits but only downwards, 4 gives the control the GIF's
    // size.
    std::int32_t stretch;
    bool autoSize;
    float scaleX, scaleY;
    // Client size in pixels expected after the setters ran; equal to clientWidth x clientHeight
    // where the control must not resize itself.
    int outWidth, outHeight;
    // Unit of the container's coordinates. The factors and pixel sizes must not depend on it,
    // which the row in a pixel container checks against its twin in twips.
    int containerScale = hs::vbTwips;
};

using Scale = testctl::OnVirtualClock<ScaleCase>;

// 500 / 270 in double precision, stored as a 32-bit float: 1.8518518.
const float kFit1000x500 = static_cast<float>(500.0 / 270.0);

TEST_P(Scale, FactorsAndSizeFollowStretchAndAutoSize) {
    const ScaleCase& c = GetParam();
    HostedControl h(c.clientWidth, c.clientHeight);
    h.host.SetContainerScaleMode(c.containerScale);
    ASSERT_TRUE(h.Load(SolidGif(480, 270, 1)));
    h.control.Stretch(c.stretch);
    h.control.AutoSize(c.autoSize);

    // Compared exactly, with no tolerance, so an expected factor must be rounded the way the
    // control does it: divided in double precision, then stored once as float.
    EXPECT_EQ(h.control.ScaleFactorX(), c.scaleX);
    EXPECT_EQ(h.control.ScaleFactorY(), c.scaleY);
    EXPECT_EQ(h.host.ClientWidthPx(), c.outWidth);
    EXPECT_EQ(h.host.ClientHeightPx(), c.outHeight);
    EXPECT_EQ(h.control.Stretch(), c.stretch);
    EXPECT_EQ(h.control.AutoSize(), c.autoSize);
    EXPECT_EQ(h.control.GifHeight(), 270) << "the resize-in-progress mark must be gone";
}

// Every row loads a 480 x 270 GIF. On 1000 x 500 the axis factors are 2.083 and 1.852; the smaller
// wins, and with AutoSize the width becomes 480 * 1.852 = 889 while the height stays 500. On 960 x
// 135 they are 2 and 0.5, giving 240 x 135. Mode 3 on 960 x 540 would give 2 but is held at 1.
// Mode 4 resizes the control even without AutoSize, and mode 0 does not resize it even with
// AutoSize.
INSTANTIATE_TEST_SUITE_P(
    Table, Scale,
    ::testing::Values(
        ScaleCase{"FillStretchesWidthOnly", 960, 270, 2, false, 2.0f, 1.0f, 960, 270},
        ScaleCase{"FitAutoSizeShrinksControl", 1000, 500, 1, true, kFit1000x500, kFit1000x500, 889, 500},
        ScaleCase{"FitAutoSizeInAPixelContainer", 1000, 500, 1, true, kFit1000x500, kFit1000x500, 889, 500,
                  hs::vbPixels},
        ScaleCase{"FitKeepsControlSize", 1000, 500, 1, false, kFit1000x500, kFit1000x500, 1000, 500},
        ScaleCase{"FitExactFactor", 1920, 1080, 1, false, 4.0f, 4.0f, 1920, 1080},
        ScaleCase{"ReduceNeverEnlarges", 960, 540, 3, true, 1.0f, 1.0f, 480, 270},
        ScaleCase{"ReduceTakesSmallerFactor", 960, 135, 3, true, 0.5f, 0.5f, 240, 135},
        ScaleCase{"ReduceWithoutAutoSize", 960, 135, 3, false, 0.5f, 0.5f, 960, 135},
        ScaleCase{"GifSizeWithoutAutoSize", 1000, 500, 4, false, 1.0f, 1.0f, 480, 270},
        ScaleCase{"GifSizeWithAutoSize", 1000, 500, 4, true, 1.0f, 1.0f, 480, 270},
        ScaleCase{"NoneKeepsSizeWithAutoSize", 1000, 500, 0, true, 1.0f, 1.0f, 1000, 500}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

struct ZeroScreenCase {
    std::string name;
    int width, height, frameCount;
};

using ZeroScreen = testctl::OnVirtualClock<ZeroScreenCase>;

// A screen with one side zero has no pixels to show, so the load must report failure and leave the
// frame count at zero rather than keep a partly loaded animation.
TEST_P(ZeroScreen, LoadFailsCleanly) {
    const ZeroScreenCase& c = GetParam();
    HostedControl h(100, 50);
    testgif::GifBuilder b;
    b.Header(c.width, c.height, kPalette);
    // Each frame repeats the screen's size, so width times height is zero and the index list is
    // rightly empty.
    for (int i = 0; i < c.frameCount; ++i) b.Gce(1, 10).Image(0, 0, c.width, c.height, {});
    EXPECT_FALSE(h.Load(b.Trailer().bytes()));
    EXPECT_EQ(h.control.FrameCount(), 0);
    h.control.Refresh();  // painting an empty control draws nothing and must not fail
}

// Each zero side is tried with one frame and with two, because only several frames call for a
// canvas and the two loads therefore need different surfaces.
INSTANTIATE_TEST_SUITE_P(Table, ZeroScreen,
                         ::testing::Values(ZeroScreenCase{"WidthZeroOneFrame", 0, 5, 1},
                                           ZeroScreenCase{"HeightZeroOneFrame", 5, 0, 1},
                                           ZeroScreenCase{"WidthZeroFrames", 0, 5, 2},
                                           ZeroScreenCase{"HeightZeroFrames", 5, 0, 2}),
                         [](const ::testing::TestParamInfo<ZeroScreenCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- setters

struct SetterCase {
    std::string name;
    // A plain function pointer; the rows' lambdas convert to it because they capture nothing.
    void (*set)(ucAniGIF&);
};

using IgnoredSetter = testctl::OnVirtualClock<SetterCase>;

// A value out of range, or equal to the current one, must leave the state as it was and send the
// host no property notification.
TEST_P(IgnoredSetter, ChangesNothingAndNotifiesNothing) {
    HostedControl h(40, 10);
    ASSERT_TRUE(h.Load(SolidGif(40, 10, 2)));
    // Sets the values that the MirroredUnchanged row assigns again and that the BackStyle rows
    // must leave at 1.
    h.control.Mirrored(1);
    h.control.BackStyle(1);
    // Comes after the setup, whose own setters may have notified, so that whatever is in the list
    // afterwards stems from the setter under test.
    h.host.propertyChanges.clear();
    const std::int32_t stretchMode = h.control.RawStretchMode();
    const std::int32_t mirror = h.control.RawMirror();
    const int left = h.control.Frames()(1).Left;

    GetParam().set(h.control);

    EXPECT_TRUE(h.host.propertyChanges.empty());
    EXPECT_EQ(h.control.RawStretchMode(), stretchMode);
    EXPECT_EQ(h.control.RawMirror(), mirror);
    EXPECT_EQ(h.control.Frames()(1).Left, left);
    EXPECT_EQ(h.control.BackStyle(), 1);
}

// The out-of-range rows sit one step outside each end: 0 to 4 for Stretch, 0 to 3 for Mirrored, 0
// to 1 for BackStyle. The setup never touches Stretch or AutoSize, so their Unchanged rows also
// rely on a new control starting at 1 and false.
INSTANTIATE_TEST_SUITE_P(
    Table, IgnoredSetter,
    ::testing::Values(SetterCase{"StretchAboveRange", [](ucAniGIF& c) { c.Stretch(5); }},
                      SetterCase{"StretchBelowRange", [](ucAniGIF& c) { c.Stretch(-1); }},
                      SetterCase{"StretchUnchanged", [](ucAniGIF& c) { c.Stretch(1); }},
                      SetterCase{"AutoSizeUnchanged", [](ucAniGIF& c) { c.AutoSize(false); }},
                      SetterCase{"MirroredAboveRange", [](ucAniGIF& c) { c.Mirrored(4); }},
                      SetterCase{"MirroredBelowRange", [](ucAniGIF& c) { c.Mirrored(-1); }},
                      SetterCase{"MirroredUnchanged", [](ucAniGIF& c) { c.Mirrored(1); }},
                      SetterCase{"BackStyleAboveRange", [](ucAniGIF& c) { c.BackStyle(2); }},
                      SetterCase{"BackStyleBelowRange", [](ucAniGIF& c) { c.BackStyle(-1); }}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- placement

struct PlacementCase {
    std::string name;
    int frameCount;  // 1: no canvas, the frame is drawn alone; 2: drawn through the canvas
    std::int32_t stretch;
    // May be negative or close to the ends of the 32-bit range; the unit depends on whether the
    // picture goes through a canvas.
    std::int32_t offsetX, offsetY;
    plat::RECT picture;  // where the GIF's colour lands: left, top, right, bottom (exclusive)
    plat::RECT fill;     // where the background is filled
};

using Placement = testctl::OnVirtualClock<PlacementCase>;

constexpr std::int32_t kMaxOffset = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinOffset = std::numeric_limits<std::int32_t>::min();

// A 40 x 10 GIF on an 80 x 20 control over a black surface.
TEST_P(Placement, OffsetsAndScaleMoveThePicture) {
    const PlacementCase& c = GetParam();
    HostedControl h(80, 20);
    ASSERT_TRUE(h.Load(SolidGif(40, 10, c.frameCount)));
    // Makes sure the row really exercises the drawing path it is meant for, since the two paths
    // treat offsets differently.
    ASSERT_EQ(h.control.CanvasDib() != 0, c.frameCount > 1);
    h.control.Action(ucAction::Pause);  // a playing control would show new offsets only with its next frame
    h.control.BackStyle(ucBackStyle::Opaque);
    h.control.BackColor(kBackOle);
    h.control.Stretch(c.stretch);
    h.control.OffsetX(c.offsetX);
    h.control.OffsetY(c.offsetY);
    // Wipes what earlier paints left. Black is neither a palette colour nor the background, so a
    // pixel still black after the refresh was not touched by the control.
    h.host.FillSurface(0x000000);
    h.control.Refresh();

    auto inside = [](const plat::RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x) {
            // The picture wins over the fill, and outside both the surface must still be black.
            // Right and bottom edges are exclusive, so an empty rectangle contains no pixel.
            const std::uint32_t expected = inside(c.picture, x, y) ? kPalette[1] : inside(c.fill, x, y) ? kBackRgb : 0u;
            ASSERT_EQ(h.host.PixelAt(x, y), expected) << "at " << x << "," << y;
        }
}

// At mode 1 the factor is 2, so offsets 10, 2 start a lone frame at 20, 4 but a canvas picture at
// 10, 2; both run past the control and are cut at 80 x 20. Unscaled, only the GIF's 40 x 10 area
// is filled even when the picture sticks out of it. In the last two rows doubling leaves the
// 32-bit range: 2 * (kMaxOffset - 10) would wrap to -22 and 2 * (kMinOffset + 10) to 20, either of
// which would put the picture back in view.
INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(
        // Without a canvas the offsets count in GIF pixels and scale with the picture.
        PlacementCase{"FrameScaledOffsets", 1, 1, 10, 2, {20, 4, 80, 20}, {0, 0, 80, 20}},
        // Through the canvas they count in control pixels; the canvas fills the client area.
        PlacementCase{"CanvasScaledOffsets", 2, 1, 10, 2, {10, 2, 80, 20}, {0, 0, 80, 20}},
        PlacementCase{"FrameUnscaledOffsets", 1, 0, 5, 3, {5, 3, 45, 13}, {0, 0, 40, 10}},
        PlacementCase{"CanvasUnscaledOffsets", 2, 0, 5, 3, {5, 3, 45, 13}, {0, 0, 40, 10}},
        // An unscaled canvas smaller than the control is copied as itself, nothing more.
        PlacementCase{"CanvasUnscaledNoOffsets", 2, 0, 0, 0, {0, 0, 40, 10}, {0, 0, 40, 10}},
        PlacementCase{"CanvasNegativeOffsets", 2, 0, -6, -4, {0, 0, 34, 6}, {0, 0, 40, 10}},
        // Scaled offsets beyond the int range put the frame far off the control, not back on it.
        PlacementCase{"FrameOffsetsScaledPastTheIntRange", 1, 1, kMaxOffset - 10, 0, {}, {0, 0, 80, 20}},
        PlacementCase{"FrameOffsetsScaledBelowTheIntRange", 1, 1, kMinOffset + 10, 0, {}, {0, 0, 80, 20}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

struct BackgroundCase {
    std::string name;
    std::int32_t backColor;
    std::uint32_t expectedRgb;
};

using Background = testctl::OnVirtualClock<BackgroundCase>;

// A transparent frame over the control's background, plain or system colour.
TEST_P(Background, TransparentPixelsShowTheBackColor) {
    const BackgroundCase& c = GetParam();
    HostedControl h(8, 4);
    testgif::GifBuilder b;
    b.Header(8, 4, kPalette);
    std::vector<std::uint8_t> indices(32, 1);
    indices[0] = 3;  // the transparent index at the top-left pixel
    // Both frames are transparent at the same pixel and use disposal 1, so nothing opaque is ever
    // composed there, whichever frame is current when playback pauses.
    b.Gce(1, 10, true, 3).Image(0, 0, 8, 4, indices).Gce(1, 10, true, 3).Image(0, 0, 8, 4, indices);
    ASSERT_TRUE(h.Load(b.Trailer().bytes()));
    h.control.Action(ucAction::Pause);
    h.control.BackStyle(ucBackStyle::Opaque);
    h.control.BackColor(c.backColor);
    h.control.Refresh();
    EXPECT_EQ(h.host.PixelAt(0, 0), c.expectedRgb);
    // The opaque neighbour must keep the GIF's colour, which rules out a background painted over
    // the whole picture.
    EXPECT_EQ(h.host.PixelAt(1, 0), kPalette[1]);
}

// A set high bit marks an OLE colour as a system colour index: 0x8000000F is index 15,
// COLOR_BTNFACE. The expected value is asked of the platform, since it is a setting and not a
// constant.
INSTANTIATE_TEST_SUITE_P(
    Table, Background,
    ::testing::Values(BackgroundCase{"PlainColour", kBackOle, kBackRgb},
                      BackgroundCase{"SystemColour", static_cast<std::int32_t>(0x8000000F),
                                     RgbOf(plat::GetSysColor(plat::COLOR_BTNFACE))}),
    [](const ::testing::TestParamInfo<BackgroundCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- empty control

using EmptyPaint = testctl::OnVirtualClock<bool>;

// No GIF: a live control draws nothing; on a design surface only its dotted outline.
TEST_P(EmptyPaint, DrawsOnlyTheDesignOutline) {
    const bool userMode = GetParam();
    HostedControl h(20, 10, userMode);
    // Must differ from the system's window frame colour, otherwise untouched border pixels would
    // be counted as outline.
    const std::uint32_t paper = 0x5A5A5A;
    h.host.FillSurface(paper);
    h.control.Refresh();
    const std::uint32_t frameRgb = RgbOf(plat::GetSysColor(plat::COLOR_WINDOWFRAME));
    int outlinePixels = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool border = x == 0 || y == 0 || x == 19 || y == 9;
            const std::uint32_t px = h.host.PixelAt(x, y);
            // Inside the border nothing may be drawn in either mode; in a live control that holds
            // for the border as well.
            if (!border || userMode) {
                ASSERT_EQ(px, paper) << "at " << x << "," << y;
            } else {
                ASSERT_TRUE(px == paper || px == frameRgb) << "at " << x << "," << y;
                outlinePixels += px == frameRgb;
            }
        }
    if (!userMode) {
        // The border of a 20 x 10 area has 2 * (20 + 10) - 4 = 56 pixels, each corner counted
        // once. The bounds accept any dot pattern with more than 10 and fewer than 56 pixels set,
        // so the exact spacing is left open.
        EXPECT_GT(outlinePixels, 10);
        EXPECT_LT(outlinePixels, 2 * (20 + 10) - 4) << "the outline is dotted, not solid";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EmptyPaint, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Live") : std::string("Design");
                         });

// ---------------------------------------------------------------- mirroring

// Frame 2 of a 480 x 20 GIF sits at Left 10, Top 3, 100 x 8, and its pixels tell left
// from right and top from bottom.
std::uint8_t MirrorPattern(int x, int y) { return static_cast<std::uint8_t>((x / 7 + y) % 4); }

// Three frames of different sizes, each in its own part of the decoded strip. The first and third
// are plain, so a flip that spills out of frame 2 into a neighbour shows up as a difference in the
// strip.
std::vector<std::uint8_t> MirrorGif() {
    testgif::GifBuilder b;
    b.Header(480, 20, kPalette);
    b.Gce(1, 10).SolidImage(0, 0, 480, 20, 0);
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 100; ++x) indices.push_back(MirrorPattern(x, y));
    b.Gce(1, 10).Image(10, 3, 100, 8, indices);
    b.Gce(1, 10).Image(300, 0, 30, 20, std::vector<std::uint8_t>(600, 2));
    return b.Trailer().bytes();
}

// The decoded frames lie side by side, so the strip is as wide as the three frames together, 610
// pixels, and as high as the tallest. Both constants must follow any change to MirrorGif.
constexpr int kStripWidth = 480 + 100 + 30;
constexpr int kStripHeight = 20;

struct Orientation {
    std::vector<FrameInfo> frames;
    std::vector<std::uint8_t> strip;
};

// Takes a copy of the frame table and the whole strip, so the result no longer depends on what the
// control does afterwards.
Orientation Capture(ucAniGIF& c) {
    // Has to come before the reads below, which are meant to capture the finished frames.
    c.WaitForFrames();
    Orientation o;
    // The frame table counts from 1 and UBound is itself a valid index, hence the inclusive end.
    for (long i = 1; i <= c.Frames().UBound(); ++i) o.frames.push_back(c.Frames()(i));
    // The length of a row comes from RowBytes and not from kStripWidth, because a bitmap row can
    // be longer than its pixels.
    o.strip.assign(c.FrameBits(), c.FrameBits() + static_cast<std::size_t>(testctl::RowBytes(8, kStripWidth)) * kStripHeight);
    return o;
}

void ExpectSameOrientation(const Orientation& actual, const Orientation& expected) {
    // Stops this helper when the counts differ, because the loop indexes both lists with the same
    // i.
    ASSERT_EQ(actual.frames.size(), expected.frames.size());
    for (std::size_t i = 0; i < actual.frames.size(); ++i) {
        EXPECT_EQ(actual.frames[i].Left, expected.frames[i].Left) << "frame " << i + 1;
        EXPECT_EQ(actual.frames[i].Top, expected.frames[i].Top) << "frame " << i + 1;
    }
    // Compared inside EXPECT_TRUE so that a mismatch prints one short message instead of both
    // strips.
    EXPECT_TRUE(actual.strip == expected.strip) << "decoded pixels differ";
}

TEST(Mirroring, HorizontalMovesAndReversesTheFrame) {
    // This test has no fixture on the virtual clock, so it switches the clock itself, before the
    // control exists.
    plat::UseVirtualClock();
    HostedControl h(480, 20);
    ASSERT_TRUE(h.Load(MirrorGif()));
    h.control.Mirrored(1);
    const FrameInfo& f = h.control.Frames()(2);
    // The distance to the right edge becomes the distance to the left one: 480 - (10 + 100) = 370.
    // Top is unaffected by a horizontal flip.
    EXPECT_EQ(f.Left, 370);
    EXPECT_EQ(f.Top, 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(testctl::StripIndex(h.control, kStripWidth, kStripHeight, f.StripX + x, y), MirrorPattern(99 - x, y))
                << "at " << x << "," << y;
    // Going from 1 to 3 must add only the vertical flip. Left stays at 370, since flipping
    // horizontally a second time would return it to 10, and Top becomes 20 - 11 = 9.
    h.control.Mirrored(3);
    EXPECT_EQ(h.control.Frames()(2).Left, 370);
    EXPECT_EQ(h.control.Frames()(2).Top, 20 - (3 + 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(testctl::StripIndex(h.control, kStripWidth, kStripHeight, f.StripX + x, y),
                      MirrorPattern(99 - x, 7 - y))
                << "at " << x << "," << y;
}

struct MirrorCase {
    std::string name;
    // Mirror styles combine as bits: 1 is horizontal, 2 vertical, 3 both.
    std::int32_t styleAtLoad;
    std::int32_t delayAnimation;  // 1: the changes come while frames 2 onward are pending
    std::vector<std::int32_t> changes;
    // Equals the last entry of changes; kept separately because the reference control is loaded
    // with it.
    std::int32_t finalStyle;
};

using MirrorSequence = testctl::OnVirtualClock<MirrorCase>;

// Whatever the route, the frames end up as if loaded in the final style from the start.
TEST_P(MirrorSequence, EndsAsLoadedInTheFinalStyle) {
    const MirrorCase& c = GetParam();
    HostedControl reference(480, 20);
    // Set before the load, so the reference never goes through a change of style on loaded frames.
    reference.control.Mirrored(c.finalStyle);
    ASSERT_TRUE(reference.Load(MirrorGif()));
    const Orientation expected = Capture(reference.control);

    HostedControl h(480, 20);
    h.control.Mirrored(c.styleAtLoad);
    ASSERT_TRUE(h.Load(MirrorGif(), c.delayAnimation));
    for (std::int32_t style : c.changes) {
        h.control.Mirrored(style);
        // The getter must report the requested style at once, even while later frames are still
        // pending.
        EXPECT_EQ(h.control.Mirrored(), style);
    }
    if (c.delayAnimation != 0) {
        EXPECT_EQ(h.control.CurrentFrame(), 1);
        plat::AdvanceVirtualClock(25);  // the delayed build of frames 2 onward
    }
    EXPECT_EQ(h.control.Mirrored(), c.finalStyle);
    EXPECT_EQ(h.control.RawMirror(), c.finalStyle);
    ExpectSameOrientation(Capture(h.control), expected);
}

// Going from 1 to 2 must undo one flip and apply the other, and 3 to 0 must undo both. The pending
// rows change the style between the load and the delayed build, so frame 1 is already there while
// the rest are not; all must still end in the same style.
INSTANTIATE_TEST_SUITE_P(
    Table, MirrorSequence,
    ::testing::Values(MirrorCase{"Horizontal", 0, 0, {1}, 1},
                      MirrorCase{"BothThenBack", 0, 0, {3, 0}, 0},
                      MirrorCase{"HorizontalThenVertical", 0, 0, {1, 2}, 2},
                      MirrorCase{"FromLoadedStyleToBoth", 2, 0, {3}, 3},
                      MirrorCase{"LoadedMirroredAndBack", 1, 0, {0}, 0},
                      MirrorCase{"PendingChange", 1, 1, {2}, 2},
                      MirrorCase{"PendingChangeToNone", 3, 1, {0}, 0},
                      MirrorCase{"PendingChangeTwice", 0, 1, {1, 3}, 3},
                      MirrorCase{"PendingChangeFromNone", 0, 1, {2}, 2}),
    [](const ::testing::TestParamInfo<MirrorCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- mouse

struct MouseCase {
    std::string name;
    int containerScale;
    int xPx, yPx;
    float x, y;
};

using Mouse = testctl::OnVirtualClock<MouseCase>;

// Positions reach the container in its own units, in whole numbers.
TEST_P(Mouse, EventsCarryContainerCoordinates) {
    const MouseCase& c = GetParam();
    HostedControl h(200, 40);
    h.host.SetContainerScaleMode(c.containerScale);
    h.host.MouseDown(1, c.xPx, c.yPx);
    h.host.MouseMove(1, c.xPx, c.yPx);
    h.host.MouseUp(1, c.xPx, c.yPx);

    std::vector<int> order;
    for (const hs::RaisedEvent& e : h.host.events) {
        order.push_back(e.index);
        // A click is counted in the order but its arguments are left unchecked; the other three
        // events carry button and position.
        if (e.index == evClick) continue;
        ASSERT_EQ(e.args.size(), 4u);
        EXPECT_EQ(e.args[0].ToInteger(), 1);
        EXPECT_EQ(e.args[2].ToSingle(), c.x);
        EXPECT_EQ(e.args[3].ToSingle(), c.y);
    }
    // One press and release yields exactly these events, with the click after the button is up.
    EXPECT_EQ(order, (std::vector<int>{evMouseDown, evMouseMove, evMouseUp, evClick}));
}

// The twips row uses 15 twips to a pixel, that is 1440 to the inch at 96 pixels: 15 px gives 225
// and 4 px gives 60. Whole results cannot show rounding, so the inch and point rows use positions
// that fall between units.
INSTANTIATE_TEST_SUITE_P(Table, Mouse,
                         ::testing::Values(MouseCase{"Twips", hs::vbTwips, 15, 4, 225.0f, 60.0f},
                                           MouseCase{"TwipsOrigin", hs::vbTwips, 0, 0, 0.0f, 0.0f},
                                           MouseCase{"Pixels", hs::vbPixels, 15, 4, 15.0f, 4.0f},
                                           // 100 px = 1.04 in, 29 px = 0.30 in: whole units only
                                           MouseCase{"InchesRoundDown", hs::vbInches, 100, 29, 1.0f, 0.0f},
                                           // 7 px = 5.25 pt, 3 px = 2.25 pt
                                           MouseCase{"PointsRoundDown", hs::vbPoints, 7, 3, 5.0f, 2.0f}),
                         [](const ::testing::TestParamInfo<MouseCase>& info) { return info.param.name; });

}  // namespace

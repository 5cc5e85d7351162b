// The picture player on the headless surface and the virtual clock: frames shown pixel for
// pixel, alpha over the back colour, every Stretch mode against the GIF control showing the
// same frames, web timing at the speed without drift, loops, pause and resume, still pictures,
// the ring's bound, truncated files, the mirror panes' drawing and the events.
#include "control/picture_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "platform/timers.h"
#include "tests/support/apng_builder.h"
#include "tests/support/gif_builder.h"
#include "tests/support/webp_builder.h"

namespace {

using testwebp::Rgba;

constexpr std::int32_t kBackBgr = 0x00336699;  // as the controls take it: 0x00BBGGRR
constexpr std::uint32_t kBackRgb = 0x996633;   // as the surface reads: 0x00RRGGBB

PreparedFullColour Prepared(const testwebp::Bytes& bytes) { return PreparedFullColour::Read(FullColourFormat::WebP, bytes); }

struct HostedPlayer {
    PicturePlayer player;
    hs::ControlHost host;
    HostedPlayer(int widthPx, int heightPx) : host(player, widthPx, heightPx) {
        host.Create();
        player.SetBackColor(kBackBgr);
    }
    bool Play(const testwebp::Bytes& bytes) { return player.Play(Prepared(bytes)); }
};

// What a pixel of `picture` shows over the back colour, to the nearest level, as 0x00RRGGBB.
std::uint32_t OverBack(const std::uint8_t* rgba) {
    const std::uint32_t a = rgba[3];
    auto channel = [&](std::uint32_t c, std::uint32_t back) { return (c * a + back * (255 - a) + 127) / 255; };
    return (channel(rgba[0], kBackRgb >> 16) << 16) | (channel(rgba[1], (kBackRgb >> 8) & 255) << 8) |
           channel(rgba[2], kBackRgb & 255);
}

// 0x00RRGGBB: the fourth byte of a 32-bit pixel is no colour.
std::vector<std::uint32_t> Colours(std::span<const std::uint32_t> pixels) {
    std::vector<std::uint32_t> out(pixels.begin(), pixels.end());
    for (std::uint32_t& v : out) v &= 0xFFFFFF;
    return out;
}

// The surface shows `picture` from its top-left corner, unscaled, over the back colour.
void ExpectShows(const hs::ControlHost& host, const Rgba& picture, const std::string& what) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            ASSERT_EQ(host.PixelAt(x, y), OverBack(picture.At(x, y))) << what << " at " << x << "," << y;
}

// The canvas on show is `picture` exactly, alpha included, as B, G, R, A.
void ExpectCanvas(const PicturePlayer& player, const Rgba& picture, const std::string& what) {
    const PicturePlayer::Canvas canvas = player.ShownCanvas();
    ASSERT_EQ(canvas.widthPx, picture.width) << what;
    ASSERT_EQ(canvas.heightPx, picture.height) << what;
    ASSERT_EQ(canvas.bgra.size(), picture.pixels.size()) << what;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        const std::uint8_t* p = picture.pixels.data() + i;
        ASSERT_EQ(
            (std::vector<std::uint8_t>{canvas.bgra[i], canvas.bgra[i + 1], canvas.bgra[i + 2], canvas.bgra[i + 3]}),
            (std::vector<std::uint8_t>{p[2], p[1], p[0], p[3]}))
            << what << " at pixel " << i / 4;
    }
}

// Alpha that runs through 0, the levels between and 255 across the picture.
Rgba GradedAlpha(int width, int height, int seed) {
    Rgba picture = testwebp::PatternRgba(width, height, seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.At(x, y)[3] = static_cast<std::uint8_t>((x * 255 / (width - 1) + y * 40 + seed) % 256);
    picture.At(0, 0)[3] = 0;
    picture.At(width - 1, height - 1)[3] = 255;
    return picture;
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { plat::UseVirtualClock(); }
};

template <class Param>
class PlayerTable : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override { plat::UseVirtualClock(); }
};

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ---------------------------------------------------------------- frames as they are

enum class Kind { Animation, Assembled, Still };

struct FramesCase {
    std::string name;
    Kind kind;
    std::vector<Rgba> frames;
};

testwebp::Bytes Encode(const FramesCase& c) {
    if (c.kind == Kind::Still) return testwebp::EncodeStill(c.frames.front());
    if (c.kind == Kind::Assembled) {
        std::vector<testwebp::PlacedFrame> placed;
        for (const Rgba& f : c.frames) placed.push_back({.picture = f, .durationMs = 100, .blend = false});
        return testwebp::AssembleAnimation(c.frames.front().width, c.frames.front().height, placed);
    }
    std::vector<testwebp::TimedCanvas> timed;
    for (const Rgba& f : c.frames) timed.push_back({f, 100});
    return testwebp::EncodeAnimation(timed);
}

using FramesAsTheyAre = PlayerTable<FramesCase>;

// Lossless frames on a control of their own size: each frame, when due, is the picture given,
// blended over the back colour on screen and exact (alpha and all) as the canvas on show.
TEST_P(FramesAsTheyAre, EachFrameShowsPixelForPixelOverTheBackColour) {
    const FramesCase& c = GetParam();
    const int width = c.frames.front().width, height = c.frames.front().height;
    HostedPlayer h(width, height);
    h.player.SetStretch(ucStretch::Unscaled);
    ASSERT_TRUE(h.Play(Encode(c)));
    const int count = static_cast<int>(c.frames.size());
    EXPECT_EQ(h.player.FrameCount(), count);
    EXPECT_EQ(h.player.CanvasWidth(), width);
    EXPECT_EQ(h.player.CanvasHeight(), height);
    EXPECT_EQ(h.player.Playing(), count > 1);
    // One pass and the first frame again.
    for (int shown = 0; shown <= count; ++shown) {
        const int k = shown % count;
        const std::string what = "frame " + std::to_string(k + 1);
        EXPECT_EQ(h.player.CurrentFrame(), k + 1) << what;
        ExpectShows(h.host, c.frames[static_cast<std::size_t>(k)], what);
        ExpectCanvas(h.player, c.frames[static_cast<std::size_t>(k)], what);
        plat::AdvanceVirtualClock(100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FramesAsTheyAre,
    ::testing::Values(
        FramesCase{"OpaqueOddSize",
                   Kind::Animation,
                   {testwebp::PatternRgba(7, 5, 1), testwebp::PatternRgba(7, 5, 2), testwebp::PatternRgba(7, 5, 3)}},
        FramesCase{"GradedAlpha", Kind::Animation, {GradedAlpha(9, 4, 1), GradedAlpha(9, 4, 2), GradedAlpha(9, 4, 3)}},
        // Frames written as given: each replaces the canvas whole, no encoder choices between.
        FramesCase{"AssembledTranslucentThenOpaque",
                   Kind::Assembled,
                   {GradedAlpha(6, 6, 5), testwebp::PatternRgba(6, 6, 6), testwebp::PatternRgba(6, 6, 7, 0)}},
        FramesCase{"SingleFrameAnimation", Kind::Assembled, {GradedAlpha(5, 3, 4)}},
        FramesCase{"StillOpaque", Kind::Still, {testwebp::PatternRgba(11, 3, 8)}},
        FramesCase{"StillGradedAlpha", Kind::Still, {GradedAlpha(4, 7, 9)}}),
    CaseName<FramesCase>);

TEST_F(PlayerTest, ANewBackColourShowsAtOnceUnderTranslucentPixels) {
    const Rgba picture = GradedAlpha(8, 4, 2);
    HostedPlayer h(8, 4);
    h.player.SetStretch(ucStretch::Unscaled);
    ASSERT_TRUE(h.Play(testwebp::EncodeStill(picture)));
    h.player.SetBackColor(0x00FFFFFF);
    const std::uint8_t* p = picture.At(3, 1);
    const std::uint32_t a = p[3];
    auto channel = [&](std::uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    EXPECT_EQ(h.host.PixelAt(3, 1), (channel(p[0]) << 16) | (channel(p[1]) << 8) | channel(p[2]));
    EXPECT_EQ(h.player.BackColor(), 0x00FFFFFF);
}

TEST_F(PlayerTest, ABadPictureShowsOnlyTheBackColour) {
    HostedPlayer h(6, 4);
    ASSERT_TRUE(h.Play(testwebp::EncodeStill(testwebp::PatternRgba(6, 4, 1))));
    testwebp::Bytes broken = testwebp::EncodeStill(testwebp::PatternRgba(6, 4, 1));
    PreparedFullColour prepared = Prepared(broken);
    prepared.bytes.resize(20);  // the header and no image
    EXPECT_FALSE(h.player.Play(std::move(prepared)));
    EXPECT_EQ(h.player.FrameCount(), 0);
    EXPECT_EQ(h.player.CurrentFrame(), 0);
    EXPECT_TRUE(h.player.ShownCanvas().bgra.empty());
    for (std::uint32_t pixel : h.host.Pixels()) ASSERT_EQ(pixel, kBackRgb);
}

// ---------------------------------------------------------------- the GIF control's placement

// A GIF and the lossless WebP of what it shows: indexed frames over a palette, index 0
// transparent. The WebP's frames are the GIF's canvases as composed (nothing disposed).
struct SameFrames {
    testgif::Bytes gif;
    testwebp::Bytes webp;
};

const std::vector<std::uint32_t> kPalette = {0x000000, 0xD02010, 0x10C040, 0x2040E0,
                                             0xF0E020, 0x20D0D0, 0xC040C0, 0xFFFFFF};

struct IndexedFrame {
    int left, top, width, height;
    int seed;
};

std::vector<std::uint8_t> FrameIndices(const IndexedFrame& f) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            indices.push_back(static_cast<std::uint8_t>((x * (3 + f.seed) + y * 5 + f.seed) % 8));
    return indices;
}

SameFrames MakeSameFrames(int width, int height, const std::vector<IndexedFrame>& frames, bool transparent) {
    testgif::GifBuilder gif;
    gif.Header(width, height, kPalette);
    Rgba canvas{width, height, testwebp::Bytes(static_cast<std::size_t>(width) * height * 4, 0)};
    std::vector<testwebp::TimedCanvas> canvases;
    for (const IndexedFrame& f : frames) {
        const std::vector<std::uint8_t> indices = FrameIndices(f);
        gif.Gce(1, 10, transparent, 0).Image(f.left, f.top, f.width, f.height, indices);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const std::uint8_t index = indices[static_cast<std::size_t>(y * f.width + x)];
                if (transparent && index == 0) continue;  // the canvas beneath stays
                const std::uint32_t rgb = kPalette[index];
                std::uint8_t* p = canvas.At(f.left + x, f.top + y);
                p[0] = static_cast<std::uint8_t>(rgb >> 16);
                p[1] = static_cast<std::uint8_t>(rgb >> 8);
                p[2] = static_cast<std::uint8_t>(rgb);
                p[3] = 255;
            }
        canvases.push_back({canvas, 100});
    }
    gif.Trailer();
    if (frames.size() == 1) return {gif.bytes(), testwebp::EncodeStill(canvas)};
    return {gif.bytes(), testwebp::EncodeAnimation(canvases)};
}

struct PlacementCase {
    std::string name;
    bool animated;
    bool transparent;
    std::int32_t stretch;
    int clientWidth, clientHeight;
    std::int32_t backBgr = kBackBgr;
};

using SameAsTheGifControl = PlayerTable<PlacementCase>;

// A form erases the GIF control's area in its back colour before each paint (its masked canvas
// covers nothing opaque for sure), and the control fills only the scaled picture's area itself.
// Painting the frame on show again composes it again, to the same canvas.
void EraseAndRepaint(hs::ControlHost& host, ucAniGIF& control, std::int32_t backBgr) {
    host.FillSurface(((backBgr & 0xFF) << 16) | (backBgr & 0xFF00) | ((backBgr >> 16) & 0xFF));
    control.Refresh();
}

// Each frame as the GIF control shows the GIF on a form, on a surface of the client's size.
TEST_P(SameAsTheGifControl, EveryPixelOfEveryFrame) {
    const PlacementCase& c = GetParam();
    const std::vector<IndexedFrame> frames =
        c.animated ? std::vector<IndexedFrame>{{0, 0, 12, 8, 0}, {2, 1, 6, 4, 1}, {5, 3, 7, 5, 5}}
                   : std::vector<IndexedFrame>{{0, 0, 12, 8, 2}};
    const SameFrames same = MakeSameFrames(12, 8, frames, c.transparent);

    ucAniGIF gifControl;
    hs::ControlHost gifHost(gifControl, c.clientWidth, c.clientHeight);
    gifHost.Create();
    gifControl.DelayAnimation(ucDelayAnimation::BuildAtOnce);
    gifControl.BackColor(c.backBgr);
    ASSERT_TRUE(gifControl.LoadAnimatedGIF_Array(hs::ByteArray::FromVector(same.gif, 0)));
    gifControl.Stretch(c.stretch);
    EraseAndRepaint(gifHost, gifControl, c.backBgr);

    HostedPlayer h(c.clientWidth, c.clientHeight);
    h.player.SetStretch(c.stretch);
    h.player.SetBackColor(c.backBgr);
    ASSERT_TRUE(h.Play(same.webp));
    ASSERT_EQ(h.player.FrameCount(), gifControl.FrameCount());

    for (int shown = 0; shown <= gifControl.FrameCount(); ++shown) {
        ASSERT_EQ(h.player.CurrentFrame(), gifControl.CurrentFrame());
        for (int y = 0; y < c.clientHeight; ++y)
            for (int x = 0; x < c.clientWidth; ++x)
                ASSERT_EQ(h.host.PixelAt(x, y), gifHost.PixelAt(x, y))
                    << "frame " << h.player.CurrentFrame() << " at " << x << "," << y;
        plat::AdvanceVirtualClock(100);
        EraseAndRepaint(gifHost, gifControl, c.backBgr);
    }
}

// Reducing, the platform averages the source pixels under each screen pixel. The GIF control
// averages its mask too and puts it down bitwise (the back colour AND the averaged mask, OR the
// averaged canvas, which is black where transparent), where the player averages the picture
// blended over the back colour: with transparent pixels the two agree over black only (see
// ReducedTranslucencyIsTheBlendedPictureReduced).
INSTANTIATE_TEST_SUITE_P(
    Table, SameAsTheGifControl,
    ::testing::Values(PlacementCase{"UnscaledOwnSize", true, true, ucStretch::Unscaled, 12, 8},
                      PlacementCase{"UnscaledLargerClient", true, true, ucStretch::Unscaled, 19, 13},
                      PlacementCase{"UnscaledSmallerClient", true, true, ucStretch::Unscaled, 9, 5},
                      PlacementCase{"FitEnlarging", true, true, ucStretch::Fit, 30, 20},
                      PlacementCase{"FitOtherAspect", true, true, ucStretch::Fit, 31, 13},
                      PlacementCase{"FillEnlarging", true, true, ucStretch::Fill, 29, 11},
                      PlacementCase{"ShrinkToFitLargerClient", true, true, ucStretch::ShrinkToFit, 30, 20},
                      PlacementCase{"FitReducingOpaque", true, false, ucStretch::Fit, 8, 5},
                      PlacementCase{"FillReducingOpaque", true, false, ucStretch::Fill, 7, 6},
                      PlacementCase{"ShrinkToFitReducingOpaque", true, false, ucStretch::ShrinkToFit, 9, 7},
                      PlacementCase{"FitReducingOverBlack", true, true, ucStretch::Fit, 8, 5, 0},
                      PlacementCase{"FillReducingOverBlack", true, true, ucStretch::Fill, 7, 6, 0},
                      PlacementCase{"StillUnscaled", false, true, ucStretch::Unscaled, 17, 9},
                      PlacementCase{"StillFitOtherAspect", false, true, ucStretch::Fit, 31, 13},
                      PlacementCase{"StillFillEnlarging", false, true, ucStretch::Fill, 29, 11},
                      PlacementCase{"StillShrinkToFitReducingOpaque", false, false, ucStretch::ShrinkToFit, 9, 7},
                      PlacementCase{"StillShrinkToFitReducingOverBlack", false, true, ucStretch::ShrinkToFit, 9, 7, 0}),
    CaseName<PlacementCase>);

// Reduced, a translucent picture shows as the same picture blended over the back colour first.
TEST_F(PlayerTest, ReducedTranslucencyIsTheBlendedPictureReduced) {
    const Rgba picture = GradedAlpha(12, 8, 3);
    Rgba blended = picture;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t rgb = OverBack(picture.At(x, y));
            std::uint8_t* p = blended.At(x, y);
            p[0] = static_cast<std::uint8_t>(rgb >> 16);
            p[1] = static_cast<std::uint8_t>(rgb >> 8);
            p[2] = static_cast<std::uint8_t>(rgb);
            p[3] = 255;
        }
    HostedPlayer translucent(7, 6), opaque(7, 6);
    for (HostedPlayer* h : {&translucent, &opaque}) h->player.SetStretch(ucStretch::Fill);
    ASSERT_TRUE(translucent.Play(testwebp::EncodeStill(picture)));
    ASSERT_TRUE(opaque.Play(testwebp::EncodeStill(blended)));
    EXPECT_EQ(Colours(translucent.host.Pixels()), Colours(opaque.host.Pixels()));
}

// ---------------------------------------------------------------- timing

testwebp::Bytes TimedAnimation(const std::vector<int>& durationsMs, int loopCount = 0, int size = 4) {
    std::vector<testwebp::PlacedFrame> frames;
    for (std::size_t i = 0; i < durationsMs.size(); ++i)
        frames.push_back({.picture = testwebp::PatternRgba(size, size, static_cast<int>(i)),
                          .durationMs = durationsMs[i],
                          .blend = false});
    return testwebp::AssembleAnimation(size, size, frames, {.loopCount = loopCount});
}

struct Shown {
    std::int64_t atMs;
    std::int32_t frame;
    bool operator==(const Shown&) const = default;
};

// Each repaint that drew a frame, with its time.
std::vector<Shown>& RecordShown(PicturePlayer& player, std::vector<Shown>& record) {
    player.FrameShown = [&player, &record] { record.push_back({plat::NowMs(), player.CurrentFrame()}); };
    return record;
}

struct TimingCase {
    std::string name;
    std::vector<int> durationsMs;
    std::int32_t speedPercent;
    std::vector<std::int64_t> showMs;  // how long each frame shows
};

using Timing = PlayerTable<TimingCase>;

// Frame k of pass p shows at the sum of every show time before it, to the millisecond, over
// many passes: nothing is lost or gained from one frame to the next.
TEST_P(Timing, EachFrameShowsAtTheSumOfTheTimesBeforeIt) {
    const TimingCase& c = GetParam();
    HostedPlayer h(4, 4);
    h.player.SetSpeedPercent(c.speedPercent);
    std::vector<Shown> shown;
    RecordShown(h.player, shown);
    ASSERT_TRUE(h.Play(TimedAnimation(c.durationsMs)));
    constexpr int kPasses = 40;
    std::int64_t passMs = 0;
    for (std::int64_t ms : c.showMs) passMs += ms;
    plat::AdvanceVirtualClock(kPasses * passMs);

    std::vector<Shown> expected;
    std::int64_t atMs = 0;
    for (int pass = 0; pass < kPasses; ++pass)
        for (std::size_t k = 0; k < c.showMs.size(); ++k) {
            expected.push_back({atMs, static_cast<std::int32_t>(k + 1)});
            atMs += c.showMs[k];
        }
    expected.push_back({atMs, 1});
    EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Timing,
                         ::testing::Values(TimingCase{"ShortFramesShowForATenth", {0, 10, 11}, 100, {100, 100, 11}},
                                           TimingCase{"LongestDuration", {65535, 20}, 100, {65535, 20}},
                                           TimingCase{"HalfSpeed", {11, 15, 0, 65535}, 50, {22, 30, 200, 131070}},
                                           // 11 and 15 ms at twice the speed would be 6 and 8 ms: the timers' 10 ms.
                                           TimingCase{
                                               "DoubleSpeed", {11, 15, 10, 101, 65535}, 200, {10, 10, 50, 51, 32768}},
                                           TimingCase{"SpeedClamped", {0, 400}, 1000, {25, 100}}),
                         CaseName<TimingCase>);

// An APNG takes the same road: its room composes each frame (a part of the canvas blended over
// what was there, then put back), and its delays, num / den seconds, keep the same web rules.
TEST_F(PlayerTest, AnApngPlaysItsComposedFramesAtTheirWebTimes) {
    const testapng::Rgba base = testapng::PatternRgba(4, 4, 1);
    const testapng::Rgba patch = testapng::PatternRgba(2, 2, 2, 128);
    testapng::Animation animation{.width = 4, .height = 4, .frames = {}};
    animation.frames.push_back({.picture = base, .delayNum = 1, .delayDen = 100});  // 10 ms: shows 100
    animation.frames.push_back({.x = 1, .y = 1, .picture = patch, .delayNum = 3, .delayDen = 0,
                                .dispose = testapng::kDisposePrevious, .blend = testapng::kBlendOver});
    animation.frames.push_back({.picture = testapng::SolidRgba(1, 1, 0x11223344), .delayNum = 1, .delayDen = 4});
    const testapng::Bytes bytes = testapng::EncodeAnimation(animation);

    // Frame 2 is frame 1 with the patch blended over it; frame 3 draws on frame 1 again.
    Rgba second = base, third = base;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            std::uint8_t* to = second.At(x + 1, y + 1);
            const std::uint8_t* from = patch.At(x, y);
            for (int c = 0; c < 3; ++c)
                to[c] = static_cast<std::uint8_t>((from[c] * 128 + to[c] * 127 + 127) / 255);
        }
    for (int c = 0; c < 4; ++c) third.At(0, 0)[c] = static_cast<std::uint8_t>(0x11223344 >> (24 - 8 * c));

    HostedPlayer h(4, 4);
    std::vector<Shown> shown;
    RecordShown(h.player, shown);
    ASSERT_TRUE(h.player.Play(PreparedFullColour::Read(FullColourFormat::Png, bytes)));
    ExpectCanvas(h.player, base, "frame 1");
    plat::AdvanceVirtualClock(100);
    h.player.AwaitDecodeAhead();
    ExpectCanvas(h.player, second, "frame 2");
    plat::AdvanceVirtualClock(30);
    ExpectCanvas(h.player, third, "frame 3");
    plat::AdvanceVirtualClock(250);
    EXPECT_EQ(shown, (std::vector<Shown>{{0, 1}, {100, 2}, {130, 3}, {380, 1}}));
}

// A tick the UI runs late shows its frame late, and the frames after it keep their times; after
// a tick later than a whole frame the next frame comes at the first of its times still ahead.
TEST_F(PlayerTest, LateTicksDoNotDelayTheFramesAfterThem) {
    HostedPlayer h(4, 4);
    std::vector<Shown> shown;
    RecordShown(h.player, shown);
    ASSERT_TRUE(h.Play(TimedAnimation({30, 30, 30})));
    plat::AdvanceVirtualClock(25);
    plat::MoveVirtualClock(12);  // busy until 37; frame 2 was due at 30
    plat::RunDueTimers();
    plat::AdvanceVirtualClock(90 - 37);
    plat::MoveVirtualClock(100);  // busy until 190; frames were due at 120 and 150
    plat::RunDueTimers();
    plat::AdvanceVirtualClock(50);
    EXPECT_EQ(shown, (std::vector<Shown>{{0, 1}, {37, 2}, {60, 3}, {90, 1}, {190, 2}, {210, 3}, {240, 1}}));
}

TEST_F(PlayerTest, ANewSpeedCountsFromTheNextFrame) {
    HostedPlayer h(4, 4);
    std::vector<Shown> shown;
    RecordShown(h.player, shown);
    ASSERT_TRUE(h.Play(TimedAnimation({100, 100, 100})));
    plat::AdvanceVirtualClock(50);
    h.player.SetSpeedPercent(200);
    EXPECT_EQ(h.player.SpeedPercent(), 200);
    plat::AdvanceVirtualClock(150);
    EXPECT_EQ(shown, (std::vector<Shown>{{0, 1}, {100, 2}, {150, 3}, {200, 1}}));
}

// ---------------------------------------------------------------- loops, pause and resume

struct LoopsCase {
    std::string name;
    int fileLoops;
    std::optional<std::int32_t> setLoops;  // after Play
    int passes;                            // 0: for ever
    std::int64_t budgetBytes = PicturePlayer::kDefaultFrameMemoryBytes;
};

using Loops = PlayerTable<LoopsCase>;

TEST_P(Loops, PlayTheirPassesThenStayOnTheLastFrame) {
    const LoopsCase& c = GetParam();
    HostedPlayer h(4, 4);
    h.player.SetFrameMemoryBudget(c.budgetBytes);
    std::vector<Shown> shown;
    RecordShown(h.player, shown);
    std::vector<std::int64_t> endedAtMs;
    h.host.onEvent = [&](int index, std::span<hs::Variant>) {
        if (index == evLoopsEnded) endedAtMs.push_back(plat::NowMs());
    };
    ASSERT_TRUE(h.Play(TimedAnimation({100, 100, 100}, c.fileLoops)));
    EXPECT_EQ(h.player.Loops(), c.fileLoops);
    if (c.setLoops) h.player.SetLoops(*c.setLoops);
    constexpr int kLongestPasses = 30;
    plat::AdvanceVirtualClock(kLongestPasses * 300);

    std::vector<std::int32_t> frames;
    for (const Shown& s : shown) frames.push_back(s.frame);
    if (c.passes == 0) {
        EXPECT_EQ(frames.size(), std::size_t{kLongestPasses * 3 + 1});
        EXPECT_TRUE(endedAtMs.empty());
        EXPECT_TRUE(h.player.Playing());
        return;
    }
    std::vector<std::int32_t> expected;
    for (int pass = 0; pass < c.passes; ++pass) expected.insert(expected.end(), {1, 2, 3});
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(endedAtMs, (std::vector<std::int64_t>{c.passes * 300}));
    EXPECT_FALSE(h.player.Playing());
    EXPECT_EQ(h.player.CurrentFrame(), 3);
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
    ExpectShows(h.host, testwebp::PatternRgba(4, 4, 2), "the last frame");
    ExpectCanvas(h.player, testwebp::PatternRgba(4, 4, 2), "the last frame");
}

INSTANTIATE_TEST_SUITE_P(Table, Loops,
                         ::testing::Values(LoopsCase{"ForEver", 0, std::nullopt, 0},
                                           LoopsCase{"Once", 1, std::nullopt, 1},
                                           LoopsCase{"ThreeTimes", 3, std::nullopt, 3},
                                           LoopsCase{"SetOverTheFile", 0, 2, 2}, LoopsCase{"SetForEver", 2, 0, 0},
                                           // The frame after the last waits in the decoder.
                                           LoopsCase{"TwiceInASingleSlot", 2, std::nullopt, 2, 0}),
                         CaseName<LoopsCase>);

TEST_F(PlayerTest, PauseHoldsTheFrameAndResumeShowsItWholeThenGoesOn) {
    HostedPlayer h(4, 4);
    std::vector<Shown> shown;
    RecordShown(h.player, shown);
    ASSERT_TRUE(h.Play(TimedAnimation({100, 100, 100}, 1)));
    plat::AdvanceVirtualClock(150);
    h.player.Pause();
    EXPECT_FALSE(h.player.Playing());
    plat::AdvanceVirtualClock(1000);  // to 1150
    EXPECT_EQ(h.player.CurrentFrame(), 2);
    h.player.Resume();
    EXPECT_TRUE(h.player.Playing());
    plat::AdvanceVirtualClock(250);  // frame 3 at 1250, the loop ends at 1350
    EXPECT_FALSE(h.player.Playing());
    // After the loops, another round from frame 1, now.
    h.player.Resume();
    plat::AdvanceVirtualClock(100);
    EXPECT_EQ(shown, (std::vector<Shown>{{0, 1}, {100, 2}, {1250, 3}, {1400, 1}, {1500, 2}}));
}

struct StillCase {
    std::string name;
    testwebp::Bytes bytes;
};

using StillPicture = PlayerTable<StillCase>;

// One frame: shown at Play, no timer, nothing to resume.
TEST_P(StillPicture, ShowsItsFrameWithoutAClock) {
    HostedPlayer h(6, 4);
    std::vector<Shown> shown;
    RecordShown(h.player, shown);
    ASSERT_TRUE(h.Play(GetParam().bytes));
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
    EXPECT_FALSE(h.player.Playing());
    h.player.Resume();
    EXPECT_FALSE(h.player.Playing());
    plat::AdvanceVirtualClock(10000);
    EXPECT_EQ(h.player.FrameCount(), 1);
    EXPECT_EQ(h.player.Ring().slots, 1);
    EXPECT_EQ(shown, (std::vector<Shown>{{0, 1}}));
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StillPicture,
    ::testing::Values(StillCase{"Still", testwebp::EncodeStill(testwebp::PatternRgba(6, 4, 1))},
                      StillCase{"SingleFrameAnimation",
                                testwebp::AssembleAnimation(6, 4, {{.picture = testwebp::PatternRgba(6, 4, 2)}})}),
    CaseName<StillCase>);

// ---------------------------------------------------------------- the ring

struct RingCase {
    std::string name;
    std::int64_t budgetBytes;
    bool translucent;
    std::int32_t slots;
};

using RingBound = PlayerTable<RingCase>;

constexpr std::int64_t kCanvas8x8Bytes = 8 * 8 * 4;

// The budget sizes the ring; the worker never composes further ahead than the ring holds,
// however many frames the picture has.
TEST_P(RingBound, TheWorkerRunsAheadByTheRingAtMost) {
    const RingCase& c = GetParam();
    std::vector<testwebp::PlacedFrame> frames;
    for (int i = 0; i < 24; ++i)
        frames.push_back({.picture = testwebp::PatternRgba(8, 8, i, c.translucent ? 128 : 255), .blend = false});
    HostedPlayer h(8, 8);
    h.player.SetFrameMemoryBudget(c.budgetBytes);
    ASSERT_TRUE(h.Play(testwebp::AssembleAnimation(8, 8, frames)));
    ASSERT_EQ(h.player.Ring().slots, c.slots);
    for (int tick = 0; tick < 30; ++tick) {
        h.player.AwaitDecodeAhead();
        const PicturePlayer::RingState ring = h.player.Ring();
        // The frames in the ring's slots but the one on show, and one in the decoder's canvas.
        ASSERT_EQ(ring.framesComposed - ring.framesTaken, c.slots) << "tick " << tick;
        ASSERT_EQ(ring.framesTaken, tick + 1);
        plat::AdvanceVirtualClock(100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RingBound,
    ::testing::Values(RingCase{"NoBudgetStillPlays", 0, false, PicturePlayer::kFewestSlots},
                      RingCase{"ThreeCanvases", 3 * kCanvas8x8Bytes, false, 1},
                      RingCase{"FourCanvases", 4 * kCanvas8x8Bytes, false, 2},
                      RingCase{"Plenty", PicturePlayer::kDefaultFrameMemoryBytes, false, PicturePlayer::kMostSlots},
                      RingCase{"TranslucentFourCanvases", 4 * kCanvas8x8Bytes, true, 1},
                      RingCase{"TranslucentPlenty", PicturePlayer::kDefaultFrameMemoryBytes, true, 1}),
    CaseName<RingCase>);

// ---------------------------------------------------------------- damaged files

// Where the third ANMF chunk starts.
testwebp::Bytes::iterator ThirdFrameChunk(testwebp::Bytes& bytes) {
    const std::string_view anmf = "ANMF";
    auto at = bytes.begin();
    for (int i = 0; i < 3; ++i) at = std::search(i == 0 ? at : at + 4, bytes.end(), anmf.begin(), anmf.end());
    return at;
}

TEST_F(PlayerTest, ATruncatedAnimationPlaysItsWholeFrames) {
    std::vector<testwebp::PlacedFrame> frames;
    std::vector<Rgba> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(testwebp::PatternRgba(6, 4, i + 1));
        frames.push_back({.picture = pictures.back(), .blend = false});
    }
    testwebp::Bytes bytes = testwebp::AssembleAnimation(6, 4, frames);
    // Cut inside the third frame.
    bytes.resize(static_cast<std::size_t>(ThirdFrameChunk(bytes) - bytes.begin()) + 30);

    HostedPlayer h(6, 4);
    h.player.SetStretch(ucStretch::Unscaled);
    ASSERT_TRUE(h.Play(bytes));
    EXPECT_EQ(h.player.FrameCount(), 2);
    for (int k : {0, 1, 0, 1}) {
        ExpectShows(h.host, pictures[static_cast<std::size_t>(k)], "frame " + std::to_string(k + 1));
        plat::AdvanceVirtualClock(100);
    }
}

// The decoder gives no frame where one does not decode: the pass ends there, and from then on
// the frames before it play.
TEST_F(PlayerTest, AFrameThatDoesNotDecodeEndsThePass) {
    std::vector<testwebp::PlacedFrame> frames;
    std::vector<Rgba> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(testwebp::PatternRgba(6, 4, i + 1));
        frames.push_back({.picture = pictures.back(), .blend = false});
    }
    testwebp::Bytes bytes = testwebp::AssembleAnimation(6, 4, frames);
    // The third frame's VP8L data, past its header, made nonsense; its chunk stays whole.
    const auto vp8l = ThirdFrameChunk(bytes) + 8 + 16;
    ASSERT_TRUE(std::equal(vp8l, vp8l + 4, "VP8L"));
    const std::size_t payload = vp8l[4] | (std::size_t{vp8l[5]} << 8);
    std::fill(vp8l + 8 + 5, vp8l + 8 + static_cast<std::ptrdiff_t>(payload), 0xFF);

    HostedPlayer h(6, 4);
    std::vector<Shown> shown;
    RecordShown(h.player, shown);
    ASSERT_TRUE(h.Play(bytes));
    plat::AdvanceVirtualClock(500);
    EXPECT_EQ(h.player.FrameCount(), 2);
    EXPECT_EQ(shown, (std::vector<Shown>{{0, 1}, {100, 2}, {200, 1}, {300, 2}, {400, 1}, {500, 2}}));
    ExpectShows(h.host, pictures[1], "frame 2");
}

// ---------------------------------------------------------------- the mirror panes

// A 32-bit surface of its own, as a mirror pane keeps.
struct MirrorSurface {
    plat::HDC dc = plat::CreateCompatibleDC(0);
    plat::HBITMAP dib = 0;
    void* bits = nullptr;
    int width, height;
    MirrorSurface(int w, int h) : width(w), height(h) {
        plat::BITMAPINFO info{};
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dib = plat::CreateDIBSection(dc, &info, plat::DIB_RGB_COLORS, &bits, 0, 0);
        plat::SelectObject(dc, dib);
    }
    ~MirrorSurface() {
        plat::DeleteDC(dc);
        plat::DeleteObject(dib);
    }
    std::vector<std::uint32_t> Pixels() const {
        const auto* p = static_cast<const std::uint32_t*>(bits);
        return Colours({p, static_cast<std::size_t>(width) * height});
    }
};

struct MirrorCase {
    std::string name;
    std::int32_t stretch;
    int width, height;
};

using DrawShownFrame = PlayerTable<MirrorCase>;

// Each frame drawn into a pane of another size is what a player of that size shows.
TEST_P(DrawShownFrame, IsWhatAPlayerOfThatSizeShows) {
    const MirrorCase& c = GetParam();
    std::vector<testwebp::TimedCanvas> frames;
    for (int i = 0; i < 3; ++i) frames.push_back({GradedAlpha(12, 8, i), 100});
    const testwebp::Bytes bytes = testwebp::EncodeAnimation(frames);
    HostedPlayer source(12, 8), other(c.width, c.height);
    for (HostedPlayer* h : {&source, &other}) h->player.SetStretch(c.stretch);
    MirrorSurface mirror(c.width, c.height);
    std::vector<std::vector<std::uint32_t>> drawn;
    source.player.FrameShown = [&] {
        source.player.DrawShownFrame(mirror.dc, c.width, c.height);
        drawn.push_back(mirror.Pixels());
    };
    ASSERT_TRUE(source.Play(bytes));
    ASSERT_TRUE(other.Play(bytes));
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(drawn.size(), static_cast<std::size_t>(k + 1));
        ASSERT_EQ(drawn.back(), Colours(other.host.Pixels())) << "frame " << other.player.CurrentFrame();
        plat::AdvanceVirtualClock(100);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DrawShownFrame,
                         ::testing::Values(MirrorCase{"FitLarger", ucStretch::Fit, 31, 13},
                                           MirrorCase{"FillSmaller", ucStretch::Fill, 7, 5},
                                           MirrorCase{"UnscaledLarger", ucStretch::Unscaled, 20, 10}),
                         CaseName<MirrorCase>);

// ---------------------------------------------------------------- events and lifetime

// The saver's form handles the player's events as the GIF control's: same indices, same
// arguments for the same input.
TEST_F(PlayerTest, MouseEventsAreTheGifControlsEvents) {
    ucAniGIF gifControl;
    hs::ControlHost gifHost(gifControl, 20, 10);
    gifHost.Create();
    HostedPlayer h(20, 10);
    ASSERT_TRUE(h.Play(TimedAnimation({100, 100})));
    for (hs::ControlHost* host : {&gifHost, &h.host}) {
        host->MouseDown(1, 3, 4);
        host->MouseMove(1, 7, 2);
        host->MouseUp(1, 3, 4);
        host->MouseMove(0, 11, 9);
    }
    auto mouseEvents = [](const hs::ControlHost& host) {
        std::vector<std::pair<int, std::vector<hs::Variant>>> out;
        for (const hs::RaisedEvent& e : host.events)
            if (e.index == evClick || e.index == evMouseDown || e.index == evMouseUp || e.index == evMouseMove)
                out.emplace_back(e.index, e.args);
        return out;
    };
    const auto expected = mouseEvents(gifHost);
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(mouseEvents(h.host), expected);
}

// Played and gone at once, the worker still decoding: nothing is left behind.
TEST_F(PlayerTest, DestroyedWhileDecodingLeavesNothingBehind) {
    std::vector<testwebp::TimedCanvas> frames;
    for (int i = 0; i < 12; ++i) frames.push_back({testwebp::PatternRgba(160, 120, i), 100});
    const testwebp::Bytes bytes = testwebp::EncodeAnimation(frames);
    const std::size_t handles = plat::LiveHandleCount();
    const std::size_t entries = plat::CallbackEntryCount();
    for (int i = 0; i < 5; ++i) {
        HostedPlayer h(64, 64);
        ASSERT_TRUE(h.Play(bytes));
        if (i % 2 == 1) h.player.Play(Prepared(bytes));  // replaced while decoding
    }
    EXPECT_EQ(plat::LiveHandleCount(), handles);
    EXPECT_EQ(plat::CallbackEntryCount(), entries);
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
}

}  // namespace

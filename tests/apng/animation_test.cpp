// The APNG room against chunk streams written by the test: the facts each file says, every
// composed canvas against the frames the file was made from (every dispose and blend op,
// every pixel format a PNG stores), and what broken, lying, cut and hostile files give.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "apng/animation.h"
#include "tests/apng/test_canvas.h"
#include "tests/support/apng_builder.h"

namespace {

using apngtest::DecodePass;
using apngtest::ExpectCanvas;
using apngtest::ExpectCanvases;
using apngtest::ExpectedCanvases;
using testapng::Animation;
using testapng::Bytes;
using testapng::Chunk;
using testapng::Frame;
using testapng::PatternRgba;
using testapng::Rgba;
using testapng::SolidRgba;

// Three frames on a 6x5 canvas: the first the whole canvas, then two smaller ones.
Animation ThreeFrames() {
    // The third picture touches the right and bottom edges of the canvas (2 + 4 = 6 across, 0 + 5
    // = 5 down). FrameOutsideTheCanvas relies on that: raising its x offset by one is enough to
    // push it out.
    return {6, 5,
            {{0, 0, PatternRgba(6, 5, 0)},
             {1, 1, PatternRgba(3, 2, 1), 1, 20},
             {2, 0, PatternRgba(4, 5, 2), 3, 100}},
            0};
}

// ---- The facts a file says ----

struct FactsCase {
    std::string name;
    // A function, not ready bytes, so the file is built inside the test that uses it and a failure
    // while building is reported there.
    std::function<Bytes()> make;
    // Filled in by position: canvas width and height, number of plays (0 for ever), whether there
    // is alpha, whether it is animated, then one delay in milliseconds per frame. A still picture
    // is expected as one frame with a delay of 0.
    apng::Info expected;
};

// Each (numerator, denominator) pair becomes one 4x4 frame covering the canvas. An fcTL stores
// both parts in 16 bits, so 65535 is the largest value a pair can carry without being cut by the
// casts below.
Bytes WithDelays(const std::vector<std::pair<int, int>>& delays, std::uint32_t plays = 0) {
    Animation animation{4, 4, {}, plays};
    for (std::size_t i = 0; i < delays.size(); ++i) {
        // The index seeds the pattern, so each frame is made from its own seed and not from one
        // shared picture.
        Frame frame{0, 0, PatternRgba(4, 4, static_cast<int>(i))};
        frame.delayNum = static_cast<std::uint16_t>(delays[i].first);
        frame.delayDen = static_cast<std::uint16_t>(delays[i].second);
        animation.frames.push_back(frame);
    }
    return testapng::EncodeAnimation(animation);
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failure would show the raw bytes of the struct instead of the case's name.
void PrintTo(const FactsCase& c, std::ostream* os) { *os << c.name; }

class ApngFacts : public testing::TestWithParam<FactsCase> {};

TEST_P(ApngFacts, ReadInfoAndTheDecoderSayWhatTheFileSays) {
    const Bytes file = GetParam().make();
    EXPECT_TRUE(apng::HasSignature(file));
    // ReadInfo and the decoder's constructor are separate ways into the same facts, so both are
    // held to the same expected value.
    EXPECT_EQ(apng::ReadInfo(file), GetParam().expected);
    EXPECT_EQ(apng::AnimationDecoder(file).info(), GetParam().expected);
}

// An Animation takes this picture by address, so it has to outlive the test parameters that point
// at it. It is 4x4 because it is stored as the file's main image, whose size is the canvas size in
// the header.
const Rgba kDefaultImage = PatternRgba(4, 4, 9);

// In Delays, 1/3 s is 333.3 ms and gives 333, 2/3 s is 666.7 ms and gives 667, and 7/0 is read as
// 7/100 s, so 70. The loop count 0xFFFFFFFF does not fit a signed 32-bit number and is expected as
// 0x7FFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Files, ApngFacts,
    testing::Values(
        FactsCase{"StillOpaque", [] { return testapng::EncodeStill(PatternRgba(7, 3, 0)); }, {7, 3, 0, true, false, {0}}},
        FactsCase{"StillRgbHasNoAlpha",
                  [] {
                      // Twelve samples: 2 x 2 pixels with three channels each. Colour type 2 has
                      // no alpha channel and no tRNS chunk is written, so the file has no source
                      // of transparency.
                      testapng::Samples rgb{2, 2, {2, 8}, std::vector<std::uint16_t>(12, 40)};
                      return testapng::Serialize({testapng::Ihdr(2, 2, {2, 8}), testapng::Idat(testapng::Compressed(rgb)), testapng::Iend()});
                  },
                  {2, 2, 0, false, false, {0}}},
        // num/den seconds, a denominator of 0 meaning hundredths, rounded to the millisecond.
        FactsCase{"Delays", [] { return WithDelays({{1, 10}, {0, 0}, {7, 0}, {1, 3}, {2, 3}, {65535, 1}}, 3); },
                  {4, 4, 3, true, true, {100, 0, 70, 333, 667, 65535000}}},
        FactsCase{"DefaultImageIsNoFrame",
                  [] {
                      // The default image has no frame control of its own, so two frames are
                      // expected, not three. Neither frame sets a delay, and the frame default
                      // comes out as 100 ms.
                      Animation animation{4, 4, {{0, 0, PatternRgba(4, 4, 1)}, {1, 1, PatternRgba(2, 2, 2)}}, 0, &kDefaultImage};
                      return testapng::EncodeAnimation(animation);
                  },
                  {4, 4, 0, true, true, {100, 100}}},
        FactsCase{"AnimationControlAfterTheImageIsNoAnimation",
                  [] {
                      auto chunks = testapng::AnimationChunks(ThreeFrames());
                      // Copied before the erase, which moves the later chunks down. The place to
                      // insert is looked up afterwards for the same reason: it must be the
                      // position just behind the IDAT in the shortened list.
                      const Chunk actl = chunks[1];
                      chunks.erase(chunks.begin() + 1);
                      chunks.insert(chunks.begin() + testapng::FindChunk(chunks, "IDAT") + 1, actl);
                      return testapng::Serialize(chunks);
                  },
                  {6, 5, 0, true, false, {0}}},
        FactsCase{"FrameCountOfZeroIsNoAnimation",
                  [] {
                      auto chunks = testapng::AnimationChunks(ThreeFrames());
                      // The three frames' own chunks stay in the file. Only the announced count is
                      // 0, and that alone must make it a still picture.
                      chunks[1] = testapng::Actl(0, 0);
                      return testapng::Serialize(chunks);
                  },
                  {6, 5, 0, true, false, {0}}},
        FactsCase{"LoopCountBeyondInt32IsCapped", [] { return WithDelays({{1, 10}}, 0xFFFFFFFF); },
                  {4, 4, 0x7FFFFFFF, true, true, {100}}}),
    [](const testing::TestParamInfo<FactsCase>& info) { return info.param.name; });

// ---- Composition: every dispose and blend op ----

struct ComposeCase {
    std::string name;
    Animation animation;
    int tolerance = 0;  // over blends are worked out in real numbers by the test
};

void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }

class ApngCompose : public testing::TestWithParam<ComposeCase> {};

TEST_P(ApngCompose, EveryCanvasIsTheFramesComposedAsTheirOpsSay) {
    const Bytes file = testapng::EncodeAnimation(GetParam().animation);
    apng::AnimationDecoder decoder(file);
    // Worked out from the frames themselves by the test's helper, not by the decoder, so the two
    // compositions check each other.
    const auto expected = ExpectedCanvases(GetParam().animation);
    const auto first = DecodePass(decoder);
    ExpectCanvases(first, expected, GetParam().tolerance, GetParam().name);
    // The index equals the frame count only once the pass has gone through to the end, so a pass
    // that stopped early fails here as well.
    EXPECT_EQ(decoder.NextIndex(), decoder.info().FrameCount());
    // A second pass starts from a transparent canvas again, with nothing left of the first.
    decoder.Reset();
    EXPECT_EQ(decoder.NextIndex(), 0);
    // Compared exactly, whatever the case's tolerance: the tolerance covers the difference between
    // two ways of calculating, but the same decoder must repeat itself to the bit.
    EXPECT_EQ(DecodePass(decoder), first) << GetParam().name;
}

// Sets only place and ops; the delay keeps the frame's default because composition does not depend
// on it.
Frame Placed(int x, int y, Rgba picture, std::uint8_t dispose, std::uint8_t blend) {
    Frame frame{x, y, std::move(picture)};
    frame.dispose = dispose;
    frame.blend = blend;
    return frame;
}

using testapng::kBlendOver;
using testapng::kBlendSource;
using testapng::kDisposeBackground;
using testapng::kDisposeNone;
using testapng::kDisposePrevious;

// Cases end in a small frame where an earlier disposal must stay visible. In
// DisposeBackgroundClearsTheFramesAreaOnly the last frame covers row 4 alone, so the cleared
// areas, columns 1-3 of rows 1-2 and columns 3-4 of rows 2-3, can still be seen. In
// DisposePreviousRestoresTheCanvasBeforeTheFrame the last frame is one pixel, so the rest must
// show the first two frames, with no trace of the two frames disposed after them.
INSTANTIATE_TEST_SUITE_P(
    Ops, ApngCompose,
    testing::Values(
        ComposeCase{"DisposeNone",
                    {6, 5, {Placed(0, 0, PatternRgba(6, 5, 0), kDisposeNone, kBlendSource), Placed(1, 1, PatternRgba(3, 2, 1), kDisposeNone, kBlendSource), Placed(2, 2, PatternRgba(4, 3, 2), kDisposeNone, kBlendSource)}}},
        ComposeCase{"DisposeBackgroundClearsTheFramesAreaOnly",
                    {6, 5, {Placed(0, 0, PatternRgba(6, 5, 0), kDisposeNone, kBlendSource), Placed(1, 1, PatternRgba(3, 2, 1), kDisposeBackground, kBlendSource), Placed(3, 2, PatternRgba(2, 2, 2), kDisposeBackground, kBlendSource), Placed(0, 4, PatternRgba(6, 1, 3), kDisposeNone, kBlendSource)}}},
        ComposeCase{"DisposePreviousRestoresTheCanvasBeforeTheFrame",
                    {6, 5, {Placed(0, 0, PatternRgba(6, 5, 0), kDisposeNone, kBlendSource), Placed(1, 1, PatternRgba(3, 2, 1), kDisposeNone, kBlendSource), Placed(0, 0, PatternRgba(4, 4, 2), kDisposePrevious, kBlendSource), Placed(2, 1, PatternRgba(4, 4, 3), kDisposePrevious, kBlendSource), Placed(5, 4, PatternRgba(1, 1, 4), kDisposeNone, kBlendSource)}}},
        // The first frame has nothing to go back to: it clears as dispose-background does.
        ComposeCase{"DisposePreviousOnTheFirstFrameClears",
                    {6, 5, {Placed(0, 0, PatternRgba(6, 5, 0), kDisposePrevious, kBlendSource), Placed(1, 1, PatternRgba(3, 2, 1), kDisposeNone, kBlendSource)}}},
        ComposeCase{"DisposePreviousAfterDisposeBackground",
                    {6, 5, {Placed(0, 0, PatternRgba(6, 5, 0), kDisposeNone, kBlendSource), Placed(0, 0, PatternRgba(3, 3, 1), kDisposeBackground, kBlendSource), Placed(1, 1, PatternRgba(4, 3, 2), kDisposePrevious, kBlendSource), Placed(2, 2, PatternRgba(2, 2, 3), kDisposeNone, kBlendOver)}}},
        ComposeCase{"BlendSourceReplacesAlphaToo",
                    {6, 5, {Placed(0, 0, PatternRgba(6, 5, 0), kDisposeNone, kBlendSource), Placed(1, 1, PatternRgba(3, 3, 1, 90), kDisposeNone, kBlendSource), Placed(2, 0, SolidRgba(2, 5, 0), kDisposeNone, kBlendSource)}}},
        ComposeCase{"BlendOverOpaqueAndTransparentSources",
                    {6, 5, {Placed(0, 0, PatternRgba(6, 5, 0), kDisposeNone, kBlendSource), Placed(1, 1, PatternRgba(3, 3, 1, 255), kDisposeNone, kBlendOver), Placed(0, 0, SolidRgba(6, 5, 0x12345600), kDisposeNone, kBlendOver)}}},
        ComposeCase{"BlendOverPartialAlphaOnPartialAlpha",
                    {6, 5, {Placed(0, 0, PatternRgba(6, 5, 0, 200), kDisposeNone, kBlendSource), Placed(1, 0, PatternRgba(4, 5, 1, 77), kDisposeNone, kBlendOver), Placed(0, 2, PatternRgba(6, 2, 2, 140), kDisposeBackground, kBlendOver), Placed(0, 0, PatternRgba(6, 5, 3, 33), kDisposeNone, kBlendOver)}},
                    1},
        // Over a transparent canvas a frame shows as itself, whatever its alpha.
        ComposeCase{"BlendOverOnTheFirstFrame",
                    {6, 5, {Placed(0, 0, PatternRgba(6, 5, 0, 128), kDisposeNone, kBlendOver)}}},
        ComposeCase{"DataOverSeveralChunks",
                    {6, 5, {Placed(0, 0, PatternRgba(6, 5, 0), kDisposeNone, kBlendSource), Placed(1, 1, PatternRgba(5, 4, 1), kDisposeNone, kBlendSource)}, 0, nullptr, 4}},
        ComposeCase{"DefaultImageIsNotShown",
                    {4, 4, {Placed(1, 1, PatternRgba(2, 2, 1), kDisposeNone, kBlendSource), Placed(0, 0, PatternRgba(3, 4, 2, 99), kDisposeNone, kBlendOver)}, 0, &kDefaultImage},
                    1}),
    [](const testing::TestParamInfo<ComposeCase>& info) { return info.param.name; });

// Straight alpha, not premultiplied: the colour of a half-covered pixel over another is their
// mix weighted by coverage, and the result keeps its own coverage.
TEST(ApngBlendOver, MixesStraightAlphaAsBrowsersDo) {
    struct Row {
        std::uint32_t under, over, want;  // 0xRRGGBBAA
    };
    // Second row worked through: both alphas are 128, so the result's alpha is 128 + 128 * 127 /
    // 255 = 191.75, rounded to 0xC0. Red is 255 * 128 / 191.75 = 170 (0xAA) and blue 255 * 63.75 /
    // 191.75 = 85 (0x55). In the third row the hidden blue of a fully transparent pixel must not
    // leak into the result, and in the fourth a fully transparent white must change nothing.
    for (const Row& row : {Row{0x0000FFFF, 0xFF000080, 0x80007FFF}, Row{0x0000FF80, 0xFF000080, 0xAA0055C0},
                           Row{0x0000FF00, 0xFF000080, 0xFF000080}, Row{0x336699FF, 0xFFFFFF00, 0x336699FF}}) {
        // The lower pixel is written with the source blend, so it reaches the canvas exactly as
        // given and only the second frame does any mixing.
        const Animation animation{1, 1, {Placed(0, 0, SolidRgba(1, 1, row.under), kDisposeNone, kBlendSource),
                                         Placed(0, 0, SolidRgba(1, 1, row.over), kDisposeNone, kBlendOver)}};
        const auto canvases = DecodePass(testapng::EncodeAnimation(animation));
        // An assertion, not an expectation, because canvases[1] is read next and would be out of
        // range after a short pass.
        ASSERT_EQ(canvases.size(), 2u);
        ExpectCanvas(canvases[1], SolidRgba(1, 1, row.want), 0, "over " + std::to_string(row.over));
    }
}

// ---- Pixel formats: each as libpng expands it to 8-bit BGRA ----

struct FormatCase {
    std::string name;
    // PNG colour type first, then bits per sample: {2, 16} is RGB with 16 bits per channel.
    testapng::PixelFormat format;
    bool interlaced = false;
    // One 0xRRGGBB value per entry; left empty for the formats without a palette, which then write
    // no PLTE chunk.
    std::vector<std::uint32_t> palette;  // type 3
    // For a palette, one alpha byte per entry from index 0 on. For grey and RGB, one colour that
    // is transparent, two bytes per channel with the high byte first: {0x12, 0x34} is the grey
    // value 0x1234.
    Bytes transparency;                  // tRNS payload, when there is one
};

// A sample for every channel of every pixel, spread over the values the depth holds (for a
// palette, its indices).
testapng::Samples SamplesFor(const FormatCase& c, int width, int height, int seed) {
    testapng::Samples samples{width, height, c.format, {}};
    const int channels = c.format.Channels();
    // Palette samples are limited by the number of entries, not by the depth: 4 bits can hold 16
    // indices, but with 11 entries the last five would point past the palette.
    const std::uint32_t range = c.format.colourType == 3 ? static_cast<std::uint32_t>(c.palette.size()) : 1u << c.format.bitDepth;
    // The multiplication wraps in 32 bits, which is well defined for unsigned numbers, and the
    // remainder brings it into range. At depth 1 both factors are odd, so seed 0 gives 0, 1, 0, 1
    // and seed 1 starts with 1.
    for (int i = 0; i < width * height * channels; ++i)
        samples.values.push_back(static_cast<std::uint16_t>((static_cast<std::uint32_t>(i) * 2654435761u + static_cast<std::uint32_t>(seed) * 40503u) % range));
    // A few pixels the transparent colour of tRNS, where the format has one.
    if (c.format.colourType != 3 && !c.transparency.empty())
        for (int p = seed % 3; p < width * height; p += 3)
            for (int ch = 0; ch < channels; ++ch)
                samples.values[static_cast<std::size_t>(p * channels + ch)] =
                    static_cast<std::uint16_t>((c.transparency[2 * ch] << 8) | c.transparency[2 * ch + 1]);
    return samples;
}

// What each sample shows as: 16 bits cut to their high byte, low grey depths scaled to 0..255,
// palette indices looked up, tRNS's colour transparent.
Rgba Expected(const FormatCase& c, const testapng::Samples& s) {
    // Four bytes per pixel whatever the source format, in the order red, green, blue, alpha.
    Rgba out{s.width, s.height, Bytes(static_cast<std::size_t>(s.width) * s.height * 4)};
    const int channels = c.format.Channels();
    const int depth = c.format.bitDepth;
    // The division is exact for the low depths, since 255 is a multiple of 1, 3 and 15: depth 2
    // gives 0, 85, 170 and 255, depth 4 gives steps of 17. At depth 16, 0x1234 becomes 0x12.
    const auto eight = [depth](std::uint16_t v) {
        return static_cast<std::uint8_t>(depth == 16 ? v >> 8 : depth == 8 ? v : v * 255 / ((1 << depth) - 1));
    };
    for (int p = 0; p < s.width * s.height; ++p) {
        // Samples are held unpacked, one 16-bit value each even at depth 1, so stepping by
        // channels is enough to find a pixel.
        const std::uint16_t* v = s.values.data() + static_cast<std::size_t>(p) * channels;
        std::uint8_t* px = out.pixels.data() + static_cast<std::size_t>(p) * 4;
        switch (c.format.colourType) {
            case 0: px[0] = px[1] = px[2] = eight(v[0]); px[3] = 255; break;
            case 2: for (int ch = 0; ch < 3; ++ch) px[ch] = eight(v[ch]); px[3] = 255; break;
            case 3:
                // The index is used as it is, not scaled through eight, which would turn it into a
                // brightness.
                px[0] = static_cast<std::uint8_t>(c.palette[v[0]] >> 16);
                px[1] = static_cast<std::uint8_t>(c.palette[v[0]] >> 8);
                px[2] = static_cast<std::uint8_t>(c.palette[v[0]]);
                // The tRNS list may be shorter than the palette, and entries beyond it are opaque:
                // Palette4Transparent gives four alphas for eleven entries, so indices 4 to 10 get
                // 255.
                px[3] = v[0] < c.transparency.size() ? c.transparency[v[0]] : 255;
                break;
            case 4: px[0] = px[1] = px[2] = eight(v[0]); px[3] = eight(v[1]); break;
            default: for (int ch = 0; ch < 4; ++ch) px[ch] = eight(v[ch]); break;
        }
        // The comparison uses the samples at full depth, before they are cut to 8 bits. With the
        // transparent grey 0x1234, a sample of 0x1235 stays opaque although both show as 0x12.
        if (c.format.colourType == 0 || c.format.colourType == 2) {
            bool transparent = !c.transparency.empty();
            // Starts false when there is no tRNS, which also keeps the loop from reading the empty
            // list. Otherwise every channel has to match, and the first mismatch ends the loop.
            for (int ch = 0; ch < channels && transparent; ++ch)
                transparent = v[ch] == ((c.transparency[2 * ch] << 8) | c.transparency[2 * ch + 1]);
            // Only the alpha is cleared; the colour bytes keep their values, and the decoder is
            // held to that too.
            if (transparent) px[3] = 0;
        }
    }
    return out;
}

std::vector<std::uint32_t> Palette(int entries) {
    std::vector<std::uint32_t> palette;
    // From entry 5 on the sum runs past 24 bits (entry 5 is 0x137BB53). Expected casts each
    // channel to a byte, which drops the excess, so that entry shows as red 0x37, green 0xBB, blue
    // 0x53.
    for (int i = 0; i < entries; ++i) palette.push_back(static_cast<std::uint32_t>(i) * 0x3B1F07u + 0x102030u);
    return palette;
}

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// The defaults let the list below name only what a format needs: most entries have no interlacing,
// palette or tRNS.
FormatCase Fmt(std::string name, testapng::PixelFormat format, bool interlaced = false, std::vector<std::uint32_t> palette = {},
               Bytes transparency = {}) {
    return {std::move(name), format, interlaced, std::move(palette), std::move(transparency)};
}

class ApngPixelFormat : public testing::TestWithParam<FormatCase> {};

// A still picture in the format, and a two-frame animation whose second frame (a smaller one)
// is in it too: odd sizes, so packed rows end part of the way through a byte and interlaced
// passes come out uneven.
TEST_P(ApngPixelFormat, DecodesAsLibpngExpandsIt) {
    const FormatCase& c = GetParam();
    const testapng::Samples whole = SamplesFor(c, 13, 7, 0);
    // The seed differs from the whole picture's, so the second frame has samples of its own. When
    // interlaced, 5x3 also leaves Adam7's third pass empty, because that pass begins at row 4.
    const testapng::Samples part = SamplesFor(c, 5, 3, 1);
    // Chunks both files begin with. PNG wants the palette ahead of tRNS and both ahead of the
    // image data, so they are added in this order.
    std::vector<Chunk> shared = {testapng::Ihdr(13, 7, c.format, c.interlaced)};
    if (!c.palette.empty()) shared.push_back(testapng::Plte(c.palette));
    if (!c.transparency.empty()) shared.push_back(testapng::Trns(c.transparency));

    std::vector<Chunk> still = shared;
    still.insert(still.end(), {testapng::Idat(testapng::Compressed(whole, c.interlaced)), testapng::Iend()});
    const auto stillCanvases = DecodePass(testapng::Serialize(still));
    ASSERT_EQ(stillCanvases.size(), 1u);
    ExpectCanvas(stillCanvases[0], Expected(c, whole), 0, c.name + " still");

    std::vector<Chunk> animated = shared;
    // Placed straight after the header because an animation control counts only ahead of the image
    // data.
    animated.insert(animated.begin() + 1, testapng::Actl(2, 0));
    // Frame controls and fdAT chunks share one run of sequence numbers, here 0, 1 and 2; the IDAT
    // has none. The second frame covers columns 6-10 and rows 3-5, inside the 13x7 canvas.
    animated.insert(animated.end(), {testapng::Fctl(0, {0, 0, 13, 7}), testapng::Idat(testapng::Compressed(whole, c.interlaced)),
                                     testapng::Fctl(1, {6, 3, 5, 3}), testapng::Fdat(2, testapng::Compressed(part, c.interlaced)),
                                     testapng::Iend()});
    const auto canvases = DecodePass(testapng::Serialize(animated));
    // The first canvas with the part copied over it, alpha included: the second frame replaces
    // what lies beneath, so its transparent pixels make holes and do not show the first frame.
    Rgba second = Expected(c, whole);
    const Rgba partShows = Expected(c, part);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) std::copy_n(partShows.At(x, y), 4, second.At(6 + x, 3 + y));
    ExpectCanvases(canvases, {Expected(c, whole), second}, 0, c.name + " animated");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ApngPixelFormat,
    testing::Values(Fmt("Grey1", {0, 1}), Fmt("Grey2", {0, 2}), Fmt("Grey4", {0, 4}),
                    Fmt("Grey8", {0, 8}), Fmt("Grey16", {0, 16}),
                    Fmt("Grey8Transparent", {0, 8}, false, {}, {0, 77}),
                    Fmt("Grey16Transparent", {0, 16}, false, {}, {0x12, 0x34}),
                    Fmt("Rgb8", {2, 8}), Fmt("Rgb16", {2, 16}),
                    Fmt("Rgb8Transparent", {2, 8}, false, {}, {0, 10, 0, 20, 0, 30}),
                    Fmt("GreyAlpha8", {4, 8}), Fmt("GreyAlpha16", {4, 16}),
                    Fmt("Rgba8", {6, 8}), Fmt("Rgba16", {6, 16}),
                    Fmt("Palette1", {3, 1}, false, Palette(2), {0}),
                    Fmt("Palette2", {3, 2}, false, Palette(4)),
                    Fmt("Palette4Transparent", {3, 4}, false, Palette(11), {0, 128, 255, 30}),
                    Fmt("Palette8Transparent", {3, 8}, false, Palette(200), {0, 64, 128, 192, 255, 1}),
                    Fmt("InterlacedRgba8", {6, 8}, true), Fmt("InterlacedGrey16", {0, 16}, true),
                    Fmt("InterlacedPalette2", {3, 2}, true, Palette(3), {90})),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// ---- Broken and lying files ----

struct BrokenCase {
    std::string name;
    // Changes the list in place, so after an erase or insert in the same function the later chunks
    // no longer sit at the positions named below.
    std::function<void(std::vector<Chunk>&)> breakIt;  // applied to ThreeFrames()'s chunks
    bool animated = true;
    // Frames found sound by walking the chunks, and no more than the acTL announces: with three
    // present, an announced 10 gives 3 and an announced 2 gives 2.
    int frames = 0;    // in the Info
    int decoded = 0;   // canvases a pass gives; they are the sound file's first ones
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// ThreeFrames()'s chunks: IHDR acTL fcTL(0) IDAT fcTL(1) fdAT(2) fcTL(3) fdAT(4) IEND.
constexpr int kFrame1Control = 4;
// In the sound file the sequence number is the chunk's position minus 3 from frame 1 on: this fdAT
// is at position 5 and carries number 2.
constexpr int kFrame1Data = 5;
// The payload bytes the cases change in an fcTL: 7 is the low byte of the width, 15 the low byte
// of the x offset, 24 the dispose op (0 to 2 are defined) and 25 the blend op (0 or 1).
constexpr int kFrame2Control = 6;
// An fdAT payload opens with its 4-byte sequence number, so cutting it to 10 bytes leaves six
// bytes of compressed data.
constexpr int kFrame2Data = 7;

void SetSequence(Chunk& chunk, std::uint32_t sequence) {
    // Big-endian, as PNG stores its numbers: sequence 3 becomes 0, 0, 0, 3. A Chunk holds no CRC,
    // only the badCrc flag, so a changed payload still gets a fitting one when the list is
    // serialized.
    for (int i = 0; i < 4; ++i) chunk.payload[i] = static_cast<std::uint8_t>(sequence >> (24 - 8 * i));
}

class ApngBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(ApngBroken, PlaysTheSoundFramesBeforeTheFault) {
    const BrokenCase& c = GetParam();
    auto chunks = testapng::AnimationChunks(ThreeFrames());
    // The cases find their targets by fixed position. Should the builder ever lay out its chunks
    // differently, this stops the test before a case damages the wrong one.
    ASSERT_EQ(chunks[kFrame2Data].type, "fdAT");
    c.breakIt(chunks);
    const Bytes file = testapng::Serialize(chunks);
    const apng::Info info = apng::ReadInfo(file);
    EXPECT_EQ(info.animated, c.animated);
    // The announced count and the canvases a pass gives are checked apart, since they differ when
    // the chunks are whole but their pixels are not: DamagedPixelData is read as 3 frames and
    // plays 1.
    EXPECT_EQ(info.FrameCount(), c.frames);
    const auto sound = ExpectedCanvases(ThreeFrames());
    // Taken from the undamaged animation: a fault may shorten the pass, but must not alter a
    // canvas that comes before it.
    const std::vector<Rgba> expected(sound.begin(), sound.begin() + c.decoded);
    ExpectCanvases(DecodePass(file), expected, 0, c.name);
}

// Called with 6 on an fdAT, it skips the four sequence bytes and the two-byte zlib header and
// inverts the first byte of the deflate data. The chunk stays well formed and the fault shows only
// on decompressing.
void FlipFirstByte(Chunk& chunk, std::size_t at) { chunk.payload[at] ^= 0xFF; }

// Where a chunk is erased, the ones behind it move down by one, hence the "- 1".
// FrameControlWithoutDataInTheMiddle also renumbers them to 2 and 3, so the lost data is the only
// fault left; SequenceNumberMissing leaves the gap in. FrameOutsideTheCanvas moves a picture 4
// wide to x = 3, and 3 + 4 = 7 is beyond the canvas width of 6.
INSTANTIATE_TEST_SUITE_P(
    Files, ApngBroken,
    testing::Values(
        BrokenCase{"Sound", [](auto&) {}, true, 3, 3},
        BrokenCase{"SequenceOutOfOrder", [](auto& c) { SetSequence(c[kFrame2Control], 4); SetSequence(c[kFrame2Data], 3); }, true, 2, 2},
        BrokenCase{"SequenceNumberMissing", [](auto& c) { c.erase(c.begin() + kFrame1Data); }, true, 1, 1},
        BrokenCase{"FrameControlWithoutData", [](auto& c) { c.erase(c.begin() + kFrame2Data); }, true, 2, 2},
        BrokenCase{"FrameControlWithoutDataInTheMiddle",
                   [](auto& c) { c.erase(c.begin() + kFrame1Data); SetSequence(c[kFrame2Control - 1], 2); SetSequence(c[kFrame2Data - 1], 3); },
                   true, 1, 1},
        BrokenCase{"BadCrcInAFramesData", [](auto& c) { c[kFrame2Data].badCrc = true; }, true, 2, 2},
        BrokenCase{"BadCrcInAFrameControl", [](auto& c) { c[kFrame1Control].badCrc = true; }, true, 1, 1},
        // libpng steps over a damaged chunk it does not read; so does the walk.
        BrokenCase{"BadCrcInAChunkNotRead",
                   [](auto& c) { c.insert(c.begin() + kFrame1Control, Chunk{"tEXt", {'a', 0, 'b'}, true}); }, true, 3, 3},
        BrokenCase{"FrameOutsideTheCanvas", [](auto& c) { c[kFrame2Control].payload[15] = 3; }, true, 2, 2},
        BrokenCase{"FrameOfZeroWidth", [](auto& c) { c[kFrame1Control].payload[7] = 0; }, true, 1, 1},
        BrokenCase{"UnknownDisposeOp", [](auto& c) { c[kFrame1Control].payload[24] = 3; }, true, 1, 1},
        BrokenCase{"UnknownBlendOp", [](auto& c) { c[kFrame2Control].payload[25] = 2; }, true, 2, 2},
        // The first frame is the image and must be the canvas: broken there, the file is still.
        BrokenCase{"FirstFrameSmallerThanTheCanvas", [](auto& c) { c[2].payload[7] = 5; }, false, 1, 1},
        BrokenCase{"FdatForTheImageFrame", [](auto& c) { c.insert(c.begin() + 4, testapng::Fdat(1, {1, 2, 3})); }, false, 1, 1},
        BrokenCase{"FrameCountLiesHigh", [](auto& c) { c[1] = testapng::Actl(10, 0); }, true, 3, 3},
        BrokenCase{"FrameCountLiesLow", [](auto& c) { c[1] = testapng::Actl(2, 0); }, true, 2, 2},
        BrokenCase{"NoImageEnd", [](auto& c) { c.pop_back(); }, true, 3, 3},
        // The data is whole as chunks but not as pixels: the walk cannot tell, the pass ends there.
        BrokenCase{"DamagedPixelData", [](auto& c) { FlipFirstByte(c[kFrame1Data], 6); }, true, 3, 1},
        BrokenCase{"TooLittlePixelData", [](auto& c) { c[kFrame2Data].payload.resize(10); }, true, 3, 2}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(ApngBroken, ADamagedImageFrameLeavesNothingToPlay) {
    auto chunks = testapng::AnimationChunks(ThreeFrames());
    // Unlike a broken first frame control, which leaves a still picture to show, a damaged IDAT
    // takes away the image itself, so reading must fail.
    chunks[3].badCrc = true;  // the IDAT
    EXPECT_THROW(apng::ReadInfo(testapng::Serialize(chunks)), apng::Error);
}

// A file cut at any byte says what it is or why it cannot play; a pass gives the frames the
// whole file shows, as far as they go, and never more than the Info says.
TEST(ApngBroken, CutAtEveryByte) {
    Animation animation = ThreeFrames();
    // With the data in two chunks, some cuts fall between the parts of one frame, where everything
    // so far is whole but the frame is not complete.
    animation.dataChunksPerFrame = 2;
    const Bytes file = testapng::EncodeAnimation(animation);
    const auto whole = ExpectedCanvases(animation);
    // Starts with an empty file and stops one byte short of the whole one.
    for (std::size_t size = 0; size < file.size(); ++size) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        std::optional<apng::Info> info;
        try {
            info = apng::ReadInfo(cut);
        } catch (const apng::Error&) {
            // Both ways in must agree: a cut that ReadInfo refuses may not be accepted by the
            // decoder.
            EXPECT_THROW(apng::AnimationDecoder{cut}, apng::Error) << size;
            continue;
        }
        ASSERT_LE(info->FrameCount(), 3) << size;
        const auto canvases = DecodePass(cut);
        // Also guards the indexing of whole below: together with the limit of 3 above, i cannot
        // pass its last canvas.
        ASSERT_LE(canvases.size(), static_cast<std::size_t>(info->FrameCount())) << size;
        for (std::size_t i = 0; i < canvases.size(); ++i) ExpectCanvas(canvases[i], whole[i], 0, "cut at " + std::to_string(size));
        // Only the last frame's data can be short; every frame before it was sealed by a chunk after it.
        EXPECT_GE(canvases.size() + 1, static_cast<std::size_t>(info->FrameCount())) << size;
    }
}

// ---- Refused files: the reason, in words ----

struct RefusedCase {
    std::string name;
    std::function<Bytes()> make;
    // Matched as a part of the message, so the rest of the wording may change without breaking the
    // case.
    std::string says;  // part of the message
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class ApngRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(ApngRefused, SaysWhy) {
    const Bytes file = GetParam().make();
    try {
        apng::ReadInfo(file);
        // Reached only when nothing was thrown. FAIL reports and returns from the test, so the
        // decoder check below is then skipped.
        FAIL() << "read";
    } catch (const apng::Error& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().says), std::string::npos) << error.what();
    }
    EXPECT_THROW(apng::AnimationDecoder{file}, apng::Error);
}

Bytes WithHeader(int width, int height, testapng::PixelFormat format, bool badCrc = false) {
    Chunk header = testapng::Ihdr(width, height, format);
    header.badCrc = badCrc;
    // Five bytes are one filter byte and a single four-byte pixel, far too little for the larger
    // headers. That does not matter to the callers, which need the header judged and never decode
    // a frame.
    return testapng::Serialize({header, testapng::Idat(testapng::Deflate({0, 0, 0, 0, 0})), testapng::Iend()});
}

// HeaderCut keeps the 8-byte signature and 12 of the 25 bytes of the header chunk.
// BeyondThePngLimit passes 2^31 through a negative int, and the message must still show it as the
// unsigned 2147483648. NoSuchFormat asks for RGB at 4 bits, while PNG allows that colour type only
// 8 or 16. CanvasTooLarge is a single column over the 8192x8192 that the next test accepts.
INSTANTIATE_TEST_SUITE_P(
    Files, ApngRefused,
    testing::Values(
        RefusedCase{"NoSignature", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}; }, "not a PNG"},
        RefusedCase{"NoHeader", [] { return testapng::Serialize({testapng::Iend()}); }, "no whole PNG header"},
        RefusedCase{"HeaderCut", [] { Bytes b = WithHeader(1, 1, {}); b.resize(20); return b; }, "no whole PNG header"},
        RefusedCase{"HeaderCrc", [] { return WithHeader(1, 1, {}, true); }, "CRC"},
        RefusedCase{"ZeroWidth", [] { return WithHeader(0, 1, {}); }, "size of 0x1"},
        RefusedCase{"BeyondThePngLimit", [] { return WithHeader(1, static_cast<int>(0x80000000u), {}); }, "size of 1x2147483648"},
        RefusedCase{"NoSuchFormat", [] { return WithHeader(1, 1, {2, 4}); }, "pixel format"},
        RefusedCase{"CanvasTooLarge", [] { return WithHeader(8193, 8192, {}); }, "8193x8192 is too large"},
        RefusedCase{"PaletteMissing", [] { return WithHeader(1, 1, {3, 8}); }, "palette is missing"},
        RefusedCase{"NoImageData", [] { return testapng::Serialize({testapng::Ihdr(1, 1), testapng::Iend()}); }, "no image data"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// The largest canvas is read (its size only: nothing that size is made until a frame is due).
TEST(ApngLimits, TheLargestCanvasIsRead) {
    EXPECT_EQ(apng::ReadInfo(WithHeader(8192, 8192, {})).canvasWidth, 8192);
    // A single row holding the full pixel allowance: the limit is on the area, so one very long
    // side alone is no reason to refuse.
    EXPECT_EQ(apng::ReadInfo(WithHeader(static_cast<int>(apng::kMaxCanvasPixels), 1, {})).canvasHeight, 1);
}

Bytes TinyFrames(std::uint32_t frames) {
    std::vector<Chunk> chunks = {testapng::Ihdr(1, 1), testapng::Actl(frames, 0)};
    // Compressed once and shared by the frames, which keeps a file of more than 32,000 frames
    // quick to build.
    const Bytes pixel = testapng::Compressed(testapng::RgbaSamples(SolidRgba(1, 1, 0x11223344)));
    chunks.push_back(testapng::Fctl(0, {0, 0, 1, 1}));
    chunks.push_back(testapng::Idat(pixel));
    // Frame 0 uses sequence number 0 and its IDAT none, so counting goes on at 1. Each later frame
    // takes two numbers: frame 1 has 1 and 2, frame 2 has 3 and 4.
    for (std::uint32_t i = 1, sequence = 1; i < frames; ++i) {
        chunks.push_back(testapng::Fctl(sequence++, {0, 0, 1, 1}));
        chunks.push_back(testapng::Fdat(sequence++, pixel));
    }
    chunks.push_back(testapng::Iend());
    return testapng::Serialize(chunks);
}

TEST(ApngLimits, FramesUpToTheLimitPlay) {
    EXPECT_EQ(apng::ReadInfo(TinyFrames(apng::kMaxFrames)).FrameCount(), apng::kMaxFrames);
    try {
        // One frame over the limit is refused outright, not cut down to the limit.
        apng::ReadInfo(TinyFrames(apng::kMaxFrames + 1));
        FAIL() << "read";
    } catch (const apng::Error& error) {
        // The number is written out here, so a change to kMaxFrames needs this text changed with
        // it.
        EXPECT_NE(std::string(error.what()).find("more than the 32764 frames"), std::string::npos) << error.what();
    }
}

}  // namespace

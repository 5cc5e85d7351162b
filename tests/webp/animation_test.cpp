// The WebP room against files libwebp's own encoders make at test time, and against files the
// chunk writer makes by hand: the facts each file says, every composed canvas against the
// pictures the file was made from, and what truncated, lying and hostile files give.
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "tests/support/canvas_checks.h"
#include "tests/support/webp_builder.h"
#include "webp/animation.h"

namespace {

using testwebp::AssembleAnimation;
using testwebp::Bytes;
using testwebp::Compression;
using testwebp::PatternRgba;
using testwebp::PlacedFrame;
using testwebp::Rgba;
using testwebp::SolidRgba;
using testwebp::TimedCanvas;

// Frames that differ from each other, so the encoder keeps each one.
std::vector<TimedCanvas> Timed(int width, int height, const std::vector<int>& durationsMs, std::uint8_t alpha = 255) {
    // The list of durations sets the number of frames too, and a frame's index is its pattern
    // seed: {100, 200, 300} gives three canvases with seeds 0, 1 and 2.
    std::vector<TimedCanvas> frames;
    for (std::size_t i = 0; i < durationsMs.size(); ++i)
        frames.push_back({PatternRgba(width, height, static_cast<int>(i), alpha), durationsMs[i]});
    return frames;
}

// The chunk writer's counterpart of Timed: the same seeds by index, but each picture becomes a
// frame chunk of its own with its duration as given, so no encoder can merge or retime frames.
std::vector<PlacedFrame> Placed(int width, int height, const std::vector<int>& durationsMs) {
    std::vector<PlacedFrame> frames;
    for (std::size_t i = 0; i < durationsMs.size(); ++i)
        frames.push_back({.picture = PatternRgba(width, height, static_cast<int>(i)), .durationMs = durationsMs[i]});
    return frames;
}

using testpicture::DecodePass;

// Alpha exactly, the colour within the tolerance: lossy frames keep their alpha.
void ExpectCanvas(const Bytes& bgra, const Rgba& expected, int tolerance, const std::string& what) {
    testpicture::ExpectBgraCanvas(bgra, expected, tolerance, 0, what);
}

// ---- The facts a file says ----

struct FactsCase {
    std::string name;
    // A function, so that the file is built inside the test that uses it and not while the table
    // is being initialised.
    std::function<Bytes()> make;
    std::int32_t width, height;
    // 0 stands for an endless loop, and is also what a still picture reports.
    std::int32_t loops;
    bool animated;
    bool hasAlpha;
    // One entry for each frame that can be shown, so its size is the expected frame count as well;
    // a still picture has the single entry 0.
    std::vector<std::int32_t> durationsMs;
    // The rows for still pictures leave this out and so expect 0; a row for an animation names its
    // colour unless the file was written with 0.
    std::uint32_t backgroundColor = 0;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// test list would show the raw bytes of the struct.
void PrintTo(const FactsCase& c, std::ostream* os) { *os << c.name; }

// The numbers in a row follow the order of the fields: width, height, loops, animated, hasAlpha,
// durations, background colour. A new field has to go at the end of FactsCase with a default, or
// every row must change.
const std::vector<FactsCase> kFactsCases = {
    {"LoopsForEver", [] { return testwebp::EncodeAnimation(Timed(8, 6, {100, 200, 300}), {.loopCount = 0}); },
     8, 6, 0, true, false, {100, 200, 300}, 0xFFFFFFFF},
    {"LoopsOnce", [] { return testwebp::EncodeAnimation(Timed(8, 6, {40, 40}), {.loopCount = 1}); },
     8, 6, 1, true, false, {40, 40}, 0xFFFFFFFF},
    {"LoopsThrice", [] { return testwebp::EncodeAnimation(Timed(8, 6, {40, 50}), {.loopCount = 3}); },
     8, 6, 3, true, false, {40, 50}, 0xFFFFFFFF},
    // As the file says them: the web's rule for short durations belongs to the player.
    {"DurationsAsWritten",
     [] { return AssembleAnimation(5, 4, Placed(5, 4, {0, 10, 11, 65535}), {.loopCount = 2}); },
     5, 4, 2, true, false, {0, 10, 11, 65535}, 0xFFFFFFFF},
    {"DurationsThroughTheEncoder", [] { return testwebp::EncodeAnimation(Timed(5, 4, {0, 10, 11, 65535})); },
     5, 4, 0, true, false, {0, 10, 11, 65535}, 0xFFFFFFFF},
    {"BackgroundColourOnlyReported",
     [] { return AssembleAnimation(3, 3, Placed(3, 3, {70, 80}), {.backgroundColor = 0x80112233}); },
     3, 3, 0, true, false, {70, 80}, 0x80112233},
    {"AlphaFlagged", [] { return testwebp::EncodeAnimation(Timed(4, 4, {30, 30}, 128)); },
     4, 4, 0, true, true, {30, 30}, 0xFFFFFFFF},
    {"SingleFrameAnimation", [] { return AssembleAnimation(6, 2, Placed(6, 2, {250}), {.loopCount = 5}); },
     6, 2, 5, true, false, {250}, 0xFFFFFFFF},
    // The demuxer steps over a frame chunk that holds no image; so must the durations.
    {"FrameChunkWithoutAnImageIsSkipped",
     [] {
         // The two frames with an image share this picture; only their durations, 30 and 50, tell
         // them apart.
         const Bytes image = testwebp::ImageChunks(testwebp::EncodeStill(SolidRgba(2, 2, 0x445566FF)));
         // A well-formed chunk that is no image, so that the frame chunk around it can be walked
         // over but has nothing to show.
         const Bytes noImage = testwebp::Chunk("XTRA", Bytes(6, 1));
         Bytes chunks = testwebp::Vp8xChunk(testwebp::kAnimationFlag, 2, 2);
         // The frame of 77 ms stands between two good ones: durations taken straight from the
         // frame chunks would read {30, 77, 50} and no longer line up with the canvases.
         // AnimChunk(0, 4) gives the background 0 and the loop count 4 that the row expects.
         for (const Bytes& part : {testwebp::AnimChunk(0, 4),
                                   testwebp::AnmfChunk({.width = 2, .height = 2, .durationMs = 30}, image),
                                   testwebp::AnmfChunk({.width = 2, .height = 2, .durationMs = 77}, noImage),
                                   testwebp::AnmfChunk({.width = 2, .height = 2, .durationMs = 50}, image)})
             chunks.insert(chunks.end(), part.begin(), part.end());
         return testwebp::Riff(chunks);
     },
     2, 2, 4, true, false, {30, 50}},
    {"StillLossless", [] { return testwebp::EncodeStill(PatternRgba(7, 5, 1)); }, 7, 5, 0, false, false, {0}},
    {"StillLosslessWithAlpha", [] { return testwebp::EncodeStill(PatternRgba(7, 5, 1, 9)); },
     7, 5, 0, false, true, {0}},
    {"StillLossy", [] { return testwebp::EncodeStill(PatternRgba(7, 5, 1), Compression::kLossy); },
     7, 5, 0, false, false, {0}},
    {"StillLossyWithAlpha", [] { return testwebp::EncodeStill(PatternRgba(7, 5, 1, 200), Compression::kLossy); },
     7, 5, 0, false, true, {0}},
};

class Facts : public testing::TestWithParam<FactsCase> {};

// The reader's name goes into each failure, since the same facts are checked for two ways of
// reading a file.
void ExpectFacts(const webp::Info& info, const FactsCase& c, const std::string& reader) {
    EXPECT_EQ(info.canvasWidth, c.width) << reader;
    EXPECT_EQ(info.canvasHeight, c.height) << reader;
    EXPECT_EQ(info.loopCount, c.loops) << reader;
    EXPECT_EQ(info.animated, c.animated) << reader;
    EXPECT_EQ(info.hasAlpha, c.hasAlpha) << reader;
    EXPECT_EQ(info.durationsMs, c.durationsMs) << reader;
    // The count is checked against the same list as the durations, so the two cannot drift apart
    // unnoticed.
    EXPECT_EQ(info.FrameCount(), static_cast<std::int32_t>(c.durationsMs.size())) << reader;
    EXPECT_EQ(info.backgroundColor, c.backgroundColor) << reader;
}

TEST_P(Facts, ReadInfoAndTheDecoderSayWhatTheFileSays) {
    const Bytes bytes = GetParam().make();
    ASSERT_TRUE(webp::HasSignature(bytes));
    ExpectFacts(webp::ReadInfo(bytes), GetParam(), "ReadInfo");
    // The decoder is const and no frame has been asked for: its facts must be there from
    // construction on.
    const webp::AnimationDecoder decoder(bytes);
    ExpectFacts(decoder.info(), GetParam(), "AnimationDecoder");
}

// The decoder's timestamps are cumulative, at the end of each frame: their differences are
// the durations the demuxer gave.
TEST_P(Facts, DurationsAreTheDifferencesOfTheDecodersTimestamps) {
    // This drives libwebp's own decoder directly, so the durations from ReadInfo are checked
    // against something other than the code under test.
    const Bytes bytes = GetParam().make();
    const webp::Info info = webp::ReadInfo(bytes);
    // WebPData only points at the bytes and the decoder makes no copy of them, so `bytes` has to
    // outlive the decoder.
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
        WebPAnimDecoderNew(&data, nullptr), &WebPAnimDecoderDelete);
    ASSERT_TRUE(decoder);
    std::vector<std::int32_t> differences;
    int previousMs = 0;
    // Set by each WebPAnimDecoderGetNext call to a buffer the decoder owns, so it is not freed
    // here.
    std::uint8_t* canvas = nullptr;
    // previousMs moves on in the loop's last clause, after the body has used the old value.
    // Timestamps 100, 300, 600 give 100, 200, 300; a still picture ends at 0 and gives {0}. With
    // the imageless frame skipped, 30 and 80 give {30, 50}.
    for (int timestampMs = 0; WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestampMs); previousMs = timestampMs)
        differences.push_back(timestampMs - previousMs);
    EXPECT_EQ(differences, info.durationsMs);
}

// The case's name becomes the last part of the test's name, so names must be unique in the table
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Webp, Facts, testing::ValuesIn(kFactsCases),
                         [](const auto& info) { return info.param.name; });

// ---- Frames composed, pixel for pixel ----

struct FramesCase {
    std::string name;
    std::vector<Rgba> canvases;  // each frame as the canvas shows it
    // Given to the encoder for the whole animation, not frame by frame.
    Compression compression;
    int tolerance;  // colour levels
};
void PrintTo(const FramesCase& c, std::ostream* os) { *os << c.name; }

// The seed is the frame's index, so neighbouring canvases differ and a canvas shown out of turn
// fails the comparison.
std::vector<Rgba> Patterns(int width, int height, int count, std::uint8_t alpha = 255) {
    std::vector<Rgba> out;
    for (int i = 0; i < count; ++i) out.push_back(PatternRgba(width, height, i, alpha));
    return out;
}

// A frame that changes a corner only, so the encoder writes a sub-rectangle for it, and one
// that makes part of the canvas transparent again, which takes disposal or a frame unblended.
std::vector<Rgba> ChangingCornerThenClearing() {
    Rgba first = PatternRgba(12, 10, 0);
    Rgba second = first;
    // The corner is columns 8 to 11 and rows 6 to 9 of the 12x10 canvas. Each pixel gets the same
    // colour, the only pixel of a 1x1 pattern, and the rest stays as in the first frame.
    for (int y = 6; y < 10; ++y)
        for (int x = 8; x < 12; ++x) std::copy_n(PatternRgba(1, 1, 7).pixels.data(), 4, second.At(x, y));
    // Starts from the second canvas, so the changed corner in rows 6 to 9 must survive while rows
    // 0 to 4 turn transparent.
    Rgba third = second;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x) *third.At(x, y) = 0, third.At(x, y)[3] = 0;
    return {first, second, third};
}

// Opaque, clear and half-transparent pixels side by side.
std::vector<Rgba> AlphaSteps() {
    std::vector<Rgba> out;
    for (int seed = 0; seed < 2; ++seed) {
        Rgba frame = PatternRgba(9, 3, seed);
        for (int x = 0; x < 9; ++x) {
            // Row 1 climbs through the alpha range: 0, 31, 62 up to 248 for seed 0, and one more
            // at each step for seed 1. The largest value, 249, still fits a byte.
            frame.At(x, 1)[3] = static_cast<std::uint8_t>(x * 31 + seed);
            // Row 2 alternates clear and opaque pixels, so an alpha value that slips to its
            // neighbour shows at once. Row 0 keeps the pattern's own alpha.
            frame.At(x, 2)[3] = static_cast<std::uint8_t>(x % 2 == 0 ? 0 : 255);
        }
        out.push_back(frame);
    }
    return out;
}

// Smooth colours, which a lossy encoder keeps close.
std::vector<Rgba> Gradients() {
    std::vector<Rgba> out;
    for (int seed = 0; seed < 3; ++seed) {
        // The fill colour does not matter, as the loops below write all four bytes of each pixel.
        Rgba frame = SolidRgba(32, 16, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                std::uint8_t* p = frame.At(x, y);
                // At most 31 * 4 + 2 * 60 = 244, so the cast does not wrap; a wrap would put a
                // hard edge in the gradient, which lossy coding keeps less well. A larger canvas
                // or more seeds need smaller factors.
                p[0] = static_cast<std::uint8_t>(x * 4 + seed * 60);
                p[1] = static_cast<std::uint8_t>(y * 8);
                // From one frame to the next red moves by 60 and blue by 20, both more than the
                // tolerance of 12 used for these pictures, so a canvas that is one frame late is
                // still caught.
                p[2] = static_cast<std::uint8_t>(128 + seed * 20);
                p[3] = 255;
            }
        out.push_back(frame);
    }
    return out;
}

// Lossless rows allow no difference at all; only the lossy row has a tolerance. Unlike the files
// in kFactsCases, the pictures here are made as the table is initialised, and the test encodes
// them.
const std::vector<FramesCase> kFramesCases = {
    {"LosslessExact", Patterns(10, 7, 4), Compression::kLossless, 0},
    {"LosslessSubRectanglesAndClearing", ChangingCornerThenClearing(), Compression::kLossless, 0},
    {"AlphaKept", AlphaSteps(), Compression::kLossless, 0},
    {"OnePixel", {SolidRgba(1, 1, 0x10203040), SolidRgba(1, 1, 0xA0B0C0FF)}, Compression::kLossless, 0},
    {"OddSize17x3", Patterns(17, 3, 3), Compression::kLossless, 0},
    {"LossyClose", Gradients(), Compression::kLossy, 12},
};

class Frames : public testing::TestWithParam<FramesCase> {};

TEST_P(Frames, EachCanvasIsThePictureItWasMadeFrom) {
    const FramesCase& c = GetParam();
    std::vector<TimedCanvas> timed;
    // One duration for all frames: this test looks at pixels, and the timing is covered by Facts.
    for (const Rgba& canvas : c.canvases) timed.push_back({canvas, 50});
    const Bytes bytes = testwebp::EncodeAnimation(timed, {.compression = c.compression});
    webp::AnimationDecoder decoder(bytes);
    const std::vector<Bytes> canvases = DecodePass(decoder);
    // Must stop the test when it fails, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(canvases.size(), c.canvases.size());
    for (std::size_t i = 0; i < canvases.size(); ++i)
        ExpectCanvas(canvases[i], c.canvases[i], c.tolerance, "frame " + std::to_string(i));
    // After a full pass the index stays at the frame count, 4 for LosslessExact, and does not wrap
    // to 0; a further Next gives an empty span, and only Reset starts a new loop.
    EXPECT_EQ(decoder.NextIndex(), static_cast<std::int32_t>(c.canvases.size()));
    EXPECT_TRUE(decoder.Next().empty()) << "a pass ends after its last frame";
}

INSTANTIATE_TEST_SUITE_P(Webp, Frames, testing::ValuesIn(kFramesCases),
                         [](const auto& info) { return info.param.name; });

// Frames at their places, as the chunk writer puts them: the decoder does the composing,
// from a transparent canvas, whatever the file's background colour.
TEST(WebpComposition, FramesAtTheirPlacesWithDisposalAndBlending) {
    // The base covers the whole 8x6 canvas, so any pixel the later frames clear or replace had a
    // visible colour before.
    const Rgba base = PatternRgba(8, 6, 0);
    const Rgba patch = PatternRgba(4, 2, 5, 128);
    const Rgba opaquePatch = PatternRgba(2, 2, 6);
    // The patch covers columns 2 to 5 and rows 2 and 3, the opaque one columns 6 and 7 and rows 4
    // and 5, so they do not overlap and each effect can be checked alone. The offsets are even
    // because a frame chunk stores them halved.
    const Bytes bytes = AssembleAnimation(
        8, 6,
        {{.x = 0, .y = 0, .picture = base},
         // Unblended: the half-transparent pixels replace those under them; then disposed.
         {.x = 2, .y = 2, .picture = patch, .disposeToBackground = true, .blend = false},
         {.x = 6, .y = 4, .picture = opaquePatch}},
        {.backgroundColor = 0xFF00FF00});

    // All four bytes are copied, alpha 128 included. Had the patch been blended over the opaque
    // base, the alpha there would be 255 and the colours a mix.
    Rgba second = base;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) std::copy_n(patch.At(x, y), 4, second.At(x + 2, y + 2));
    // Built from the base and not from the second canvas: disposal happens before the third frame
    // is drawn. The patch's rectangle becomes zeros, as the base's pixels under it are not brought
    // back.
    Rgba third = base;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) std::fill_n(third.At(x + 2, y + 2), 4, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) std::copy_n(opaquePatch.At(x, y), 4, third.At(x + 6, y + 4));

    webp::AnimationDecoder decoder(bytes);
    const std::vector<Bytes> canvases = DecodePass(decoder);
    ASSERT_EQ(canvases.size(), 3u);
    ExpectCanvas(canvases[0], base, 0, "frame 0");
    ExpectCanvas(canvases[1], second, 0, "frame 1");
    ExpectCanvas(canvases[2], third, 0, "frame 2: disposed to transparent, not to the background colour");
}

TEST(WebpReset, StartsAgainAtFrameZeroFromAnywhere) {
    const Bytes bytes = testwebp::EncodeAnimation(Timed(6, 5, {20, 30, 40, 50}));
    webp::AnimationDecoder decoder(bytes);
    // The first pass is kept as the reference for both resets below.
    const std::vector<Bytes> first = DecodePass(decoder);
    ASSERT_EQ(first.size(), 4u);

    decoder.Reset();
    EXPECT_EQ(decoder.NextIndex(), 0);
    EXPECT_EQ(DecodePass(decoder), first) << "the second loop shows the same canvases";

    // Two frames are taken first, so this reset comes in the middle of a pass, with a partly
    // advanced canvas, and not at its end as the one above.
    decoder.Reset();
    ASSERT_FALSE(decoder.Next().empty());
    ASSERT_FALSE(decoder.Next().empty());
    EXPECT_EQ(decoder.NextIndex(), 2);
    decoder.Reset();
    const std::span<const std::uint8_t> again = decoder.Next();
    EXPECT_EQ(Bytes(again.begin(), again.end()), first[0]) << "a reset mid-pass starts at frame 0";
    EXPECT_EQ(decoder.NextIndex(), 1);
}

TEST(WebpDecoder, MovedDecoderGoesOnWhereItWas) {
    const Bytes bytes = testwebp::EncodeAnimation(Timed(4, 4, {20, 30, 40}));
    webp::AnimationDecoder first(bytes);
    const std::vector<Bytes> expected = DecodePass(first);
    // The reference pass has used the decoder up; it goes back to the start and on by one frame,
    // so that the move happens at index 1, a state a newly made decoder would not have.
    first.Reset();
    ASSERT_FALSE(first.Next().empty());
    // From here on only `moved` is used. It has to take over the composed canvas as well as the
    // index, or the second frame would not match the reference.
    webp::AnimationDecoder moved(std::move(first));
    EXPECT_EQ(moved.NextIndex(), 1);
    const std::span<const std::uint8_t> second = moved.Next();
    EXPECT_EQ(Bytes(second.begin(), second.end()), expected[1]);
}

// ---- Truncated, lying and hostile files ----

Bytes Cut(Bytes bytes, std::size_t size) {
    // The size field in the RIFF header is left alone, so a cut file claims more bytes than it
    // holds. `size` should not exceed the present one, since resize would then add zeros.
    bytes.resize(size);
    return bytes;
}

Bytes WithRiffSize(Bytes bytes, std::uint32_t riffSize) {
    // The field is bytes 4 to 7, lowest byte first: 0x7FFFFFF0 is written F0 FF FF 7F. It counts
    // what follows it, so the honest value is the file's size less 8. The file must have at least
    // 8 bytes.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return bytes;
}

// Four frames of 6x4 written chunk by chunk, and where each chunk ends.
struct Chunked {
    Bytes bytes;
    std::vector<std::size_t> frameEnds;  // bytes: the end of each ANMF chunk
};
Chunked FourFrames() {
    const std::vector<PlacedFrame> frames = Placed(6, 4, {10, 20, 30, 40});
    Chunked out;
    out.bytes = AssembleAnimation(6, 4, frames);
    // The chunks begin after the 12-byte header: the RIFF tag, the size and the form type, four
    // bytes each.
    std::size_t pos = 12;
    while (pos + 8 <= out.bytes.size()) {
        // The size is little-endian. The top byte is widened to unsigned before its shift, as a
        // value of 128 or more shifted by 24 would not fit a signed int.
        const std::uint32_t size = out.bytes[pos + 4] | (out.bytes[pos + 5] << 8) | (out.bytes[pos + 6] << 16) |
                                   (std::uint32_t{out.bytes[pos + 7]} << 24);
        const bool frame = std::equal(out.bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                      out.bytes.begin() + static_cast<std::ptrdiff_t>(pos) + 4, "ANMF");
        // Chunks start at even offsets, so an odd size is followed by a pad byte: size 13 moves on
        // by 8 + 13 + 1 = 22. The recorded end therefore includes the pad and is where the next
        // chunk starts.
        pos += 8 + size + (size & 1);
        if (frame) out.frameEnds.push_back(pos);
    }
    return out;
}

// An animation of one frame, the frame chunk given.
Bytes OneFrameAnimation(int canvasWidth, int canvasHeight, const Bytes& anmf) {
    // The canvas size is only a pair of numbers in this chunk and is not checked against the
    // frame, so a huge canvas costs a few bytes and a frame may lie outside it.
    Bytes chunks = testwebp::Vp8xChunk(testwebp::kAnimationFlag, canvasWidth, canvasHeight);
    const Bytes anim = testwebp::AnimChunk(0, 0);
    chunks.insert(chunks.end(), anim.begin(), anim.end());
    chunks.insert(chunks.end(), anmf.begin(), anmf.end());
    return testwebp::Riff(chunks);
}

// The position is independent of any canvas: (4, 2) on a 4x4 canvas lies one column past the last,
// which is column 3.
Bytes OnePixelFrame(int x, int y) {
    return testwebp::AnmfChunk({.x = x, .y = y, .width = 1, .height = 1},
                               testwebp::ImageChunks(testwebp::EncodeStill(SolidRgba(1, 1, 0x112233FF))));
}

// An animation of n one-pixel frames: as many chunks as a hostile file likes, cheaply.
Bytes ManyFrames(std::size_t n) {
    // The frame is encoded once and its bytes repeated, so even a million frames take one run of
    // the encoder.
    const Bytes frame = OnePixelFrame(0, 0);
    Bytes chunks = testwebp::Vp8xChunk(testwebp::kAnimationFlag, 1, 1);
    const Bytes anim = testwebp::AnimChunk(0, 0);
    chunks.insert(chunks.end(), anim.begin(), anim.end());
    // Room for all frames at once, so that the loop does not reallocate and copy the growing file.
    chunks.reserve(chunks.size() + n * frame.size());
    for (std::size_t i = 0; i < n; ++i) chunks.insert(chunks.end(), frame.begin(), frame.end());
    return testwebp::Riff(chunks);
}

struct DamageCase {
    std::string name;
    std::function<Bytes()> make;
    std::optional<std::int32_t> framesPlayed;  // none: refused
    // Looked at only for a refused file, and only in the error from ReadInfo.
    std::string errorNames = {};               // a part of the refusal's words
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// A cut keeps the frames that are whole: 5 bytes short of the third end leaves 2, and 3 bytes into
// the header after the second also leaves 2. One byte short of the first leaves none, which is
// refused. For the RIFF size, size() - 7 is one more than the honest size() - 8, and frameEnds[3]
// - 8 - 7 puts the end 7 bytes inside the fourth frame, leaving 3. Junk past an honest end is
// ignored.
const std::vector<DamageCase> kDamageCases = {
    {"CutInsideTheThirdFrame", [] { auto c = FourFrames(); return Cut(c.bytes, c.frameEnds[2] - 5); }, 2},
    {"CutRightAfterAFrame", [] { auto c = FourFrames(); return Cut(c.bytes, c.frameEnds[0]); }, 1},
    {"CutInsideAChunkHeader", [] { auto c = FourFrames(); return Cut(c.bytes, c.frameEnds[1] + 3); }, 2},
    {"CutBeforeTheFirstFrame", [] { auto c = FourFrames(); return Cut(c.bytes, c.frameEnds[0] - 1); }, std::nullopt,
     "damaged"},
    {"CutStill", [] { auto b = testwebp::EncodeStill(PatternRgba(9, 9, 2)); return Cut(b, b.size() - 4); },
     std::nullopt, "whole chunk"},
    {"RiffSizeTooLarge", [] { return WithRiffSize(FourFrames().bytes, 0x7FFFFFF0); }, 4},
    {"RiffSizeEndsInsideTheLastFrame",
     [] { auto c = FourFrames(); return WithRiffSize(c.bytes, static_cast<std::uint32_t>(c.frameEnds[3] - 8 - 7)); },
     3},
    {"RiffSizeOneTooLarge",
     [] { auto b = FourFrames().bytes; return WithRiffSize(b, static_cast<std::uint32_t>(b.size() - 7)); }, 4},
    {"RiffSizeBelowItsHeader", [] { return WithRiffSize(FourFrames().bytes, 2); }, std::nullopt, "whole chunk"},
    {"JunkAfterTheRiffEnd", [] { auto b = FourFrames().bytes; b.insert(b.end(), 100, 0xAB); return b; }, 4},
    {"LastPadByteMissing",
     [] {
         // The last chunk, of no kind the format knows, holds one byte and lacks its pad byte.
         const Bytes image = testwebp::ImageChunks(testwebp::EncodeStill(SolidRgba(2, 2, 0x445566FF)));
         Bytes anmf = testwebp::AnmfChunk({.width = 2, .height = 2}, image);
         // One byte of data makes the chunk 8 + 1 + 1 = 10 bytes with its pad; end() - 1 below
         // leaves 9 of them.
         const Bytes extra = testwebp::Chunk("XTRA", {7});
         Bytes b = OneFrameAnimation(2, 2, anmf);
         b.insert(b.end(), extra.begin(), extra.end() - 1);
         // The extra chunk was added after the RIFF header was written, so the size is set again;
         // the missing pad byte is then the only thing wrong.
         return WithRiffSize(b, static_cast<std::uint32_t>(b.size() - 8));
     },
     1},
    {"CanvasTooLarge", [] { return OneFrameAnimation(16383, 16383, OnePixelFrame(0, 0)); }, std::nullopt,
     "16383x16383"},
    {"CanvasJustTooLarge", [] { return OneFrameAnimation(8192, 8193, OnePixelFrame(0, 0)); }, std::nullopt,
     "8192x8193"},
    {"FrameOutsideTheCanvas", [] { return OneFrameAnimation(4, 4, OnePixelFrame(4, 2)); }, std::nullopt, "damaged"},
    {"FrameLargerThanTheCanvas",
     [] {
         const Bytes image = testwebp::ImageChunks(testwebp::EncodeStill(SolidRgba(5, 5, 0x445566FF)));
         return OneFrameAnimation(4, 4, testwebp::AnmfChunk({.width = 5, .height = 5}, image));
     },
     std::nullopt, "damaged"},
    // libwebp takes the image's own size.
    {"FrameFieldsLargerThanItsImage",
     [] {
         // The claimed 3x3 still fits the 4x4 canvas, so the disagreement with the 2x2 image is
         // all that is tested.
         const Bytes image = testwebp::ImageChunks(testwebp::EncodeStill(SolidRgba(2, 2, 0x445566FF)));
         return OneFrameAnimation(4, 4, testwebp::AnmfChunk({.width = 3, .height = 3}, image));
     },
     1},
    {"MostFramesPlayed", [] { return ManyFrames(webp::kMaxFrames); }, webp::kMaxFrames},
    {"OneFrameTooMany", [] { return ManyFrames(webp::kMaxFrames + 1); }, std::nullopt,
     std::to_string(webp::kMaxFrames + 1) + " frames"},
    {"AMillionFrames", [] { return ManyFrames(1'000'000); }, std::nullopt, "1000000 frames"},
    {"GarbageAfterTheHeader",
     [] {
         Bytes chunks(200);
         // The same bytes on each run. Bytes 4 to 7 come out as 41, 114, 187 and 4, read as a
         // chunk size of about 79 million in a file of some 200 bytes, so not even the first chunk
         // is whole.
         for (std::size_t i = 0; i < chunks.size(); ++i) chunks[i] = static_cast<std::uint8_t>(i * 73 + 5);
         return testwebp::Riff(chunks);
     },
     std::nullopt, "whole chunk"},
    {"UnknownChunksOnly",
     [] { return testwebp::Riff(testwebp::Chunk("JUNK", Bytes(51, 0x5A))); }, std::nullopt, "damaged"},
    {"NotAWebP", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0}; }, std::nullopt,
     "not a WebP"},
    {"Empty", [] { return Bytes{}; }, std::nullopt, "not a WebP"},
    {"RiffOfAnotherKind",
     [] {
         Bytes b = testwebp::Riff(testwebp::Chunk("fmt ", Bytes(16)));
         // Overwrites the form type at byte 8 and keeps the RIFF tag, so a check of the first four
         // bytes alone would take this for a WebP.
         std::copy_n("WAVE", 4, b.begin() + 8);
         return b;
     },
     std::nullopt, "not a WebP"},
};

class Damage : public testing::TestWithParam<DamageCase> {};

TEST_P(Damage, PlaysTheSoundFramesOrSaysWhy) {
    const DamageCase& c = GetParam();
    const Bytes bytes = c.make();
    if (!c.framesPlayed) {
        // Written out in place of EXPECT_THROW because the message is checked too. An exception of
        // another type is not caught here and fails the test.
        try {
            (void)webp::ReadInfo(bytes);
            ADD_FAILURE() << "ReadInfo accepted it";
        } catch (const webp::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.errorNames), std::string::npos) << e.what();
        }
        // The constructor itself must refuse the file; a caller is not left to find out at the
        // first Next.
        EXPECT_THROW(webp::AnimationDecoder{bytes}, webp::Error);
        return;
    }
    const webp::Info info = webp::ReadInfo(bytes);
    EXPECT_EQ(info.FrameCount(), *c.framesPlayed);
    webp::AnimationDecoder decoder(bytes);
    EXPECT_EQ(decoder.info().durationsMs, info.durationsMs);
    // The frames counted beforehand must all decode: for these files the count is what a pass
    // gives, unlike a frame whose data is broken, which WebpDamagedFrame covers.
    EXPECT_EQ(static_cast<std::int32_t>(DecodePass(decoder).size()), *c.framesPlayed);
}

INSTANTIATE_TEST_SUITE_P(Webp, Damage, testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return info.param.name; });

// A truncated file's whole frames are the very frames of the file before it was cut.
TEST(WebpTruncated, WholeFramesShowAsInTheWholeFile) {
    const Chunked c = FourFrames();
    webp::AnimationDecoder whole(c.bytes);
    const std::vector<Bytes> expected = DecodePass(whole);
    // Eleven bytes past the third frame is the whole 8-byte header of the fourth chunk and 3 bytes
    // of its data, so the fourth frame is announced but cannot be played.
    const Bytes cut = Cut(c.bytes, c.frameEnds[2] + 11);
    webp::AnimationDecoder truncated(cut);
    const std::vector<Bytes> played = DecodePass(truncated);
    ASSERT_EQ(played.size(), 3u);
    // The ranges differ in length on purpose: only the three played canvases are compared, with
    // the first three of the whole file.
    EXPECT_TRUE(std::equal(played.begin(), played.end(), expected.begin()));
}

// A frame whose header is sound and whose data is not: the frames before it play, then the
// pass ends there, and a reset plays them again.
TEST(WebpDamagedFrame, PassEndsAtTheFrameThatDoesNotDecode) {
    // The image chunk's first 8 bytes are its tag and size, so the bytes from 8 up to 13 taken
    // below are the first 5 of its data.
    const Bytes good = testwebp::ImageChunks(testwebp::EncodeStill(SolidRgba(4, 4, 0x445566FF)));
    // The VP8L chunk's header (its signature byte and the packed size) and nothing more.
    const Bytes headerOnly = testwebp::Chunk("VP8L", Bytes(good.begin() + 8, good.begin() + 13));
    // A good frame follows the broken one, which shows that the pass stops there and does not skip
    // ahead to the next frame that would decode.
    Bytes chunks = testwebp::Vp8xChunk(testwebp::kAnimationFlag, 4, 4);
    for (const Bytes& part : {testwebp::AnimChunk(0, 0), testwebp::AnmfChunk({.width = 4, .height = 4}, good),
                              testwebp::AnmfChunk({.width = 4, .height = 4}, headerOnly),
                              testwebp::AnmfChunk({.width = 4, .height = 4}, good)})
        chunks.insert(chunks.end(), part.begin(), part.end());
    const Bytes bytes = testwebp::Riff(chunks);

    webp::AnimationDecoder decoder(bytes);
    // All three frames are counted, since the count comes from the headers and the broken frame's
    // header is sound. A caller cannot rely on getting FrameCount canvases from a pass.
    EXPECT_EQ(decoder.info().FrameCount(), 3);
    EXPECT_FALSE(decoder.Next().empty());
    EXPECT_TRUE(decoder.Next().empty());
    // The failed frame does not move the index, which stays at the one canvas delivered.
    EXPECT_EQ(decoder.NextIndex(), 1);
    EXPECT_TRUE(decoder.Next().empty()) << "the pass stays ended";
    // The end of the pass is remembered until this call, which clears it although the broken frame
    // is still in the file.
    decoder.Reset();
    EXPECT_FALSE(decoder.Next().empty());
}

}  // namespace

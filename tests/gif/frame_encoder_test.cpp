// Byte output of the snapshot encoder and of the LZW core it shares with the asset generator:
// the stream layout, the sub-blocks of each style, and round trips of the LZW through giflib's
// decoder and through a strict reader that also checks the codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gif/frame_encoder.h"
#include "tests/support/giflib_decode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An 8-bit bottom-up surface of columns x rows, filled with `fill`.
struct Surface {
    std::int32_t columns, rows, stride;
    Bytes bits;
    Surface(std::int32_t c, std::int32_t r, std::uint8_t fill = 0)
        : columns(c), rows(r), stride((c + 3) & ~3), bits(static_cast<std::size_t>(stride) * r, fill) {}
    // Image row y counts from the top.
    std::uint8_t& At(std::int32_t x, std::int32_t y) {
        return bits[static_cast<std::size_t>(rows - 1 - y) * stride + x];
    }
    gif::StripFrame Frame(std::int32_t left, std::int32_t width, std::int32_t height) const {
        return {bits.data(), stride, columns, rows, left, width, height};
    }
    gif::StripFrame Whole() const { return Frame(0, columns, rows); }
};

std::vector<std::int32_t> Palette(std::size_t n) {
    std::vector<std::int32_t> p(n);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = static_cast<std::int32_t>(((i * 37 + 11) & 255) << 16 | ((i * 91 + 5) & 255) << 8 | ((i * 13 + 1) & 255));
    return p;
}

Bytes Encode(const gif::StripFrame& frame, const std::vector<std::int32_t>& table,
             bool transparent = false, std::uint8_t transIndex = 0) {
    return gif::EncodeGifFrame(frame, {table, transparent, transIndex});
}

// The frame's indices, top row first, as the encoder should see them.
Bytes Indices(Surface& s, std::int32_t left, std::int32_t width, std::int32_t height) {
    Bytes out;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) out.push_back(s.At(left + x, y));
    return out;
}


// ---- a strict reader of the image data ----
// Joins the sub-blocks from `pos` (the minimum code size) to the terminator; fails on a
// minimum code size other than 8, on a sub-block running past the end, or when the
// terminator is not followed by exactly `after`.
std::optional<Bytes> JoinSubBlocks(const Bytes& s, std::size_t pos, std::vector<int>* lengths,
                                   const Bytes& after = {0x3B}) {
    if (pos >= s.size() || s[pos] != 8) return std::nullopt;
    Bytes data;
    ++pos;
    while (pos < s.size() && s[pos] != 0) {
        const std::size_t n = s[pos];
        if (pos + 1 + n > s.size()) return std::nullopt;
        if (lengths) lengths->push_back(static_cast<int>(n));
        data.insert(data.end(), s.begin() + static_cast<long>(pos + 1), s.begin() + static_cast<long>(pos + 1 + n));
        pos += 1 + n;
    }
    if (pos >= s.size() || Bytes(s.begin() + static_cast<long>(pos + 1), s.end()) != after) return std::nullopt;
    return data;
}

// Decodes 8-bit LZW and insists on what a careful decoder may insist on: a clear code first,
// codes never beyond the next table entry, the end code right after the last pixel, read at
// the width the table has reached, and nothing but zero padding after it.
struct StrictResult {
    Bytes indices;
    std::string error;
};

StrictResult StrictDecode(const Bytes& data, std::size_t pixelCount) {
    StrictResult r;
    std::size_t bitPos = 0;
    auto readCode = [&](int width) -> int {
        if (bitPos + static_cast<std::size_t>(width) > data.size() * 8) return -1;
        int code = 0;
        for (int b = 0; b < width; ++b, ++bitPos)
            code |= ((data[bitPos / 8] >> (bitPos % 8)) & 1) << b;
        return code;
    };
    std::vector<int> prefix(4096), suffix(4096);
    std::vector<std::uint8_t> first(4096);
    for (int i = 0; i < 256; ++i) prefix[i] = -1, suffix[i] = i, first[i] = static_cast<std::uint8_t>(i);
    int width = 9, next = 258, previous = -1;
    bool sawClear = false;
    auto expand = [&](int code) {
        Bytes s;
        for (int c = code; c >= 0; c = prefix[c]) s.push_back(static_cast<std::uint8_t>(suffix[c]));
        r.indices.insert(r.indices.end(), s.rbegin(), s.rend());
    };
    for (;;) {
        const int code = readCode(width);
        if (code < 0) return r.error = "data ended without an end code", r;
        if (code == gif::kClearCode) {
            sawClear = true, width = 9, next = 258, previous = -1;
            continue;
        }
        if (!sawClear) return r.error = "first code is not a clear code", r;
        if (code == gif::kEndCode) break;
        if (r.indices.size() >= pixelCount) return r.error = "codes after the last pixel", r;
        if (previous < 0) {
            if (code > 255) return r.error = "first code after clear is not a literal", r;
            expand(code);
        } else {
            if (code > next || next >= 4096) return r.error = "code beyond the table", r;
            const std::uint8_t head = code == next ? first[previous] : first[code];
            prefix[next] = previous, suffix[next] = head, first[next] = first[previous];
            ++next;
            expand(code);
            if (next == (1 << width) && width < 12) ++width;
        }
        previous = code;
    }
    if (r.indices.size() != pixelCount) return r.error = "end code before the last pixel", r;
    if ((bitPos + 7) / 8 != data.size()) return r.error = "bytes after the end code", r;
    if (bitPos % 8 != 0 && (data.back() >> (bitPos % 8)) != 0) return r.error = "non-zero padding", r;
    return r;
}

// The compressor written plainly from its description: codes of the strings in a 5003-slot
// table (key c * 4096 + ent, primary slot (c * 16) XOR ent, steps of 5003 - slot backwards),
// packed least significant bit first. With stopAtKeyZero, probing stops at a slot holding key
// 0 as at an empty one, as the encoder's table does; without it, it stops only at empty
// slots, which gives a different stream whenever that stop makes the table forget a string.
// With clearOnceFull the clear code follows the code whose string took entry 4095; without
// it, one code more comes first.
Bytes ReferenceCodes(const Bytes& pixels, bool stopAtKeyZero, bool clearOnceFull = false) {
    std::vector<int> keys(5003, -1), codes(5003, 0);
    Bytes out;
    std::uint32_t accum = 0;
    int bits = 0, width = 9, next = 258, limit = 511;
    auto put = [&](int code) {
        accum |= static_cast<std::uint32_t>(code) << bits;
        for (bits += width; bits >= 8; bits -= 8, accum >>= 8) out.push_back(static_cast<std::uint8_t>(accum));
    };
    put(256);
    int ent = pixels[0];
    for (std::size_t p = 1; p < pixels.size(); ++p) {
        const int c = pixels[p];
        const int key = c * 4096 + ent;
        int i = (c * 16) ^ ent;
        bool found = keys[static_cast<std::size_t>(i)] == key;
        if (!found && keys[static_cast<std::size_t>(i)] >= 0) {
            const int step = i == 0 ? 1 : 5003 - i;
            do {
                i -= step;
                if (i < 0) i += 5003;
                found = keys[static_cast<std::size_t>(i)] == key;
            } while (!found && (keys[static_cast<std::size_t>(i)] > 0 ||
                                (!stopAtKeyZero && keys[static_cast<std::size_t>(i)] == 0)));
        }
        if (found) {
            ent = codes[static_cast<std::size_t>(i)];
            continue;
        }
        put(ent);
        ent = c;
        keys[static_cast<std::size_t>(i)] = key;
        codes[static_cast<std::size_t>(i)] = next;
        if (next == (clearOnceFull ? 4095 : 4096)) {
            put(256);
            std::fill(keys.begin(), keys.end(), -1);
            width = 9;
            next = 257;
            limit = 511;
        } else if (next > limit) {
            ++width;
            limit = (1 << width) - 1;
        }
        ++next;
    }
    put(ent);
    if (next > limit && width < 12) ++width;
    put(257);
    if (bits > 0) out.push_back(static_cast<std::uint8_t>(accum));
    return out;
}

std::size_t ImageDataAt(const Bytes& s) { return s[781] == 0x21 ? 800 : 792; }

// The shared core's image data for top-down indices: minimum code size, sub-blocks, terminator.
Bytes CoreImageData(const Bytes& pixels, std::int32_t width, std::int32_t height, const gif::LzwStyle& style) {
    Bytes out;
    gif::AppendImageData(out, {pixels.data(), width, width, height}, style);
    return out;
}

// Each style with what it should write: the data bytes of a full sub-block, and whether the
// clear code follows the code that took entry 4095 (else one code later).
struct Style {
    const char* name;
    gif::LzwStyle lzw;
    int fullSubBlock;
    bool clearOnceFull;
};
const Style kStyles[] = {{"snapshot", gif::kSnapshotStyle, 254, false}, {"plain", gif::kPlainStyle, 255, true}};
void PrintTo(const Style& style, std::ostream* os) { *os << style.name; }

// ---- byte-exact layout ----

TEST(GifEncoderLayout, OnePixelOfIndexZeroIsTheSmallestStream) {
    Surface s(1, 1, 0);
    const auto table = Palette(256);
    const Bytes out = Encode(s.Whole(), table);
    ASSERT_EQ(out.size(), 799u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF89a");
    EXPECT_EQ(Bytes(out.begin() + 6, out.begin() + 13), (Bytes{1, 0, 1, 0, 0x87, 0, 0}));
    EXPECT_EQ(Bytes(out.begin() + 781, out.end()),
              (Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8, 4, 0, 1, 4, 4, 0, 59}));
}

TEST(GifEncoderLayout, TransparentFrameGetsAGraphicControlExtension) {
    Surface s(3, 2, 7);
    const Bytes out = Encode(s.Whole(), Palette(16), true, 7);
    EXPECT_EQ(Bytes(out.begin() + 781, out.begin() + 789), (Bytes{33, 249, 4, 1, 0, 0, 7, 0}));
    EXPECT_EQ(out[789], 0x2C);
    EXPECT_EQ(out[799], 8);  // minimum code size
    const auto decoded = testgif::GiflibDecodeOneImage(out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->transIndex, 7);

    const Bytes opaque = Encode(s.Whole(), Palette(16), false, 7);
    EXPECT_EQ(opaque[781], 0x2C);
    EXPECT_EQ(opaque.size() + 8, out.size());
}

TEST(GifEncoderLayout, ColourTableIsPaddedTo256Entries) {
    for (std::size_t count : {std::size_t{0}, std::size_t{2}, std::size_t{16}, std::size_t{256}}) {
        SCOPED_TRACE(count);
        Surface s(2, 2, 1);
        const auto table = Palette(count);
        const Bytes out = Encode(s.Whole(), table);
        EXPECT_EQ(out[10], 0x87);
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t expected = i < count ? static_cast<std::uint32_t>(table[i]) : 0;
            const std::uint32_t written = std::uint32_t{out[13 + 3 * i]} << 16 |
                                          std::uint32_t{out[14 + 3 * i]} << 8 | out[15 + 3 * i];
            ASSERT_EQ(written, expected) << "entry " << i;
        }
    }
}

TEST(GifEncoderLayout, LogicalScreenIsTheFramesOwnSize) {
    // A 7x3 frame at column 5 of a 20x9 strip: the stream knows nothing of the strip.
    Surface s(20, 9, 99);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) s.At(5 + x, y) = static_cast<std::uint8_t>(y * 7 + x);
    const Bytes out = Encode(s.Frame(5, 7, 3), Palette(32));
    EXPECT_EQ(Bytes(out.begin() + 6, out.begin() + 10), (Bytes{7, 0, 3, 0}));
    EXPECT_EQ(Bytes(out.begin() + 781, out.begin() + 791), (Bytes{0x2C, 0, 0, 0, 0, 7, 0, 3, 0, 0}));
    const auto decoded = testgif::GiflibDecodeOneImage(out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->left, 0);
    EXPECT_EQ(decoded->top, 0);
    EXPECT_EQ(decoded->indices, Indices(s, 5, 7, 3));
}

TEST(GifEncoderLayout, SubBlocksAreFullUntilTheLastAndNoneIsEmpty) {
    std::mt19937 rng(7);
    for (int width : {1, 2, 3, 40, 203, 640}) {
        SCOPED_TRACE(width);
        Surface s(width, 37);
        for (auto& b : s.bits) b = static_cast<std::uint8_t>(rng());
        const Bytes out = Encode(s.Whole(), Palette(256));
        std::vector<int> lengths;
        ASSERT_TRUE(JoinSubBlocks(out, ImageDataAt(out) - 1, &lengths));
        ASSERT_FALSE(lengths.empty());
        for (std::size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_EQ(lengths[i], 254) << "sub-block " << i;
        EXPECT_GE(lengths.back(), 1);
        EXPECT_LE(lengths.back(), 254);
    }
}

TEST(GifEncoderLayout, FramesOutsideTheSurfaceGiveNoStream) {
    Surface s(10, 4);
    const gif::StripFrame cases[] = {
        s.Frame(0, 0, 4), s.Frame(0, 10, 0), s.Frame(-1, 5, 4), s.Frame(6, 5, 4), s.Frame(0, 10, 5),
        {nullptr, s.stride, 10, 4, 0, 10, 4},
    };
    for (const auto& frame : cases) EXPECT_TRUE(Encode(frame, Palette(4)).empty());
}

// ---- round trips ----

struct RoundTripCase {
    const char* name;
    std::int32_t width, height;
    int alphabet;    // pixel values drawn from 0..alphabet-1; 0 = pattern below
    int colours;     // size of the colour table
};

class GifEncoderRoundTrip : public testing::TestWithParam<RoundTripCase> {};

void Fill(Surface& s, const RoundTripCase& c, std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            s.At(x, y) = c.alphabet > 0 ? static_cast<std::uint8_t>(rng() % static_cast<unsigned>(c.alphabet))
                                        : static_cast<std::uint8_t>((x / 3 + y / 5 + (x * y) % 7) % c.colours);
}

TEST_P(GifEncoderRoundTrip, GiflibAndTheStrictReaderGetTheIndicesBack) {
    const RoundTripCase& c = GetParam();
    Surface s(c.width, c.height);
    Fill(s, c, 42);
    const auto table = Palette(static_cast<std::size_t>(c.colours));
    const Bytes out = Encode(s.Whole(), table);
    const Bytes expected = Indices(s, 0, c.width, c.height);

    const auto decoded = testgif::GiflibDecodeOneImage(out);
    ASSERT_TRUE(decoded) << "giflib refused the stream";
    EXPECT_EQ(decoded->screenWidth, c.width);
    EXPECT_EQ(decoded->screenHeight, c.height);
    EXPECT_EQ(decoded->globalColours.size(), 256u);
    for (int i = 0; i < c.colours; ++i) ASSERT_EQ(decoded->globalColours[static_cast<std::size_t>(i)], static_cast<std::uint32_t>(table[static_cast<std::size_t>(i)]));
    EXPECT_EQ(decoded->indices, expected);

    const auto data = JoinSubBlocks(out, ImageDataAt(out) - 1, nullptr);
    ASSERT_TRUE(data);
    const StrictResult strict = StrictDecode(*data, expected.size());
    EXPECT_EQ(strict.error, "");
    EXPECT_EQ(strict.indices, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, GifEncoderRoundTrip,
    testing::Values(RoundTripCase{"solid", 64, 48, 1, 2},
                    // Noise fills the 4096-entry table many times over: clear codes mid-stream.
                    RoundTripCase{"noise256", 300, 200, 256, 256},
                    RoundTripCase{"noise4", 480, 270, 4, 4},
                    RoundTripCase{"noise2", 333, 77, 2, 2},
                    RoundTripCase{"pattern", 480, 270, 0, 16},
                    RoundTripCase{"oneRow", 4999, 1, 256, 256},
                    RoundTripCase{"oneColumn", 1, 777, 3, 4},
                    // Compressed data larger than width * height: the buffer has to grow.
                    RoundTripCase{"tinyNoise", 9, 9, 256, 256}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// Pixels in which no two neighbours repeat a pair: every pixel after the first costs one code,
// so the number of table entries at the end of a row of n pixels is known exactly.
Bytes DistinctPairs(std::size_t n) {
    Bytes out;
    for (int stride = 1; out.size() < n; stride += 2)
        for (int k = 0; k < 256 && out.size() < n; ++k) out.push_back(static_cast<std::uint8_t>(k * stride));
    return out;
}

// A stream may end just as the code table fills the current width; the decoder then reads
// the end code one bit wider. Rows ending at each width change, after 0 to 7 table resets,
// put that end code at every bit alignment, in either style's place of the clear code.
TEST(GifEncoderRoundTrip, EndCodeIsReadableWhenTheTableFillsAWidth) {
    for (const Style& style : kStyles) {
        SCOPED_TRACE(style.name);
        const std::int32_t pixelsPerReset = 4096 - 258 + (style.clearOnceFull ? 0 : 1);
        const Bytes row = DistinctPairs(static_cast<std::size_t>(8 * pixelsPerReset + 2048));
        for (std::int32_t resets = 0; resets < 8; ++resets) {
            for (std::int32_t filled : {512, 1024, 2048}) {
                for (std::int32_t extra : {-1, 0, 1}) {
                    const std::int32_t width = resets * pixelsPerReset + (filled - 257) + extra;
                    const auto data = JoinSubBlocks(CoreImageData(row, width, 1, style.lzw), 0, nullptr, {});
                    ASSERT_TRUE(data) << width;
                    const StrictResult strict = StrictDecode(*data, static_cast<std::size_t>(width));
                    ASSERT_EQ(strict.error, "") << "width " << width;
                    ASSERT_EQ(strict.indices, Bytes(row.begin(), row.begin() + width)) << "width " << width;
                }
            }
        }
    }
}

// The encoder looks strings up in a quicker table until the string "0 0" arrives and only
// then in the table whose quirk shapes the output; frames with index 0 in runs, noise and
// patterns must still come out exactly as the plain compressor writes them, in the
// snapshot's stream and in the plain style's image data alike.
TEST(GifEncoderRoundTrip, OutputIsThePlainCompressorsByteForByte) {
    std::mt19937 rng(5);
    int framesWhereTheStopMatters = 0;
    for (int n = 0; n < 400; ++n) {
        const std::int32_t width = 1 + static_cast<std::int32_t>(rng() % 200);
        const std::int32_t height = 1 + static_cast<std::int32_t>(rng() % 60);
        const unsigned alphabet = 1 + (rng() % 2 ? rng() % 4 : rng() % 256);
        const int kind = static_cast<int>(rng() % 3);
        Surface s(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                s.At(x, y) = static_cast<std::uint8_t>(kind == 0   ? rng() % alphabet
                                                       : kind == 1 ? (x / 7 + y / 3) % alphabet
                                                                   : (rng() % 10 == 0 ? rng() % alphabet : 0));
        const Bytes pixels = Indices(s, 0, width, height);
        const Bytes expected = ReferenceCodes(pixels, true);
        if (expected != ReferenceCodes(pixels, false)) ++framesWhereTheStopMatters;
        const Bytes out = Encode(s.Whole(), Palette(256));
        const auto data = JoinSubBlocks(out, 791, nullptr);
        ASSERT_TRUE(data);
        ASSERT_EQ(*data, expected) << "frame " << n << ": " << width << " x " << height;

        const auto plain = JoinSubBlocks(CoreImageData(pixels, width, height, gif::kPlainStyle), 0, nullptr, {});
        ASSERT_TRUE(plain);
        ASSERT_EQ(*plain, ReferenceCodes(pixels, true, true)) << "plain style, frame " << n;
    }
    EXPECT_GT(framesWhereTheStopMatters, 0) << "no frame exercised the stop at key 0";
}

// ---- the shared core in each style ----

Bytes Pattern(std::size_t n, int alphabet, std::uint32_t seed, int runLength) {
    Bytes v(n);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % static_cast<std::size_t>(runLength) == 0) state = state * 1664525u + 1013904223u;
        v[i] = static_cast<std::uint8_t>((state >> 16) % static_cast<std::uint32_t>(alphabet));
    }
    return v;
}

struct LengthCase {
    const char* name;
    int alphabet;
    int runLength;  // 1 = noise, larger = runs that build long strings
    std::size_t longest;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class LzwEveryLength : public testing::TestWithParam<std::tuple<Style, LengthCase>> {};

// Every length up to `longest` crosses each width change and table reset at the last
// code, where an end code written at the wrong width would go unnoticed by decoders
// that stop at the pixel count. Every sub-block but the last is full at the style's length.
TEST_P(LzwEveryLength, DecodesExactlyInFullSubBlocks) {
    const auto& [style, c] = GetParam();
    const Bytes all = Pattern(c.longest, c.alphabet, 12345, c.runLength);
    for (std::size_t n = 1; n <= c.longest; n += (n < 600 ? 1 : 97)) {
        const Bytes input(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<int> lengths;
        const auto data = JoinSubBlocks(CoreImageData(input, static_cast<std::int32_t>(n), 1, style.lzw), 0,
                                        &lengths, {});
        ASSERT_TRUE(data) << "length " << n;
        for (std::size_t i = 0; i + 1 < lengths.size(); ++i)
            ASSERT_EQ(lengths[i], style.fullSubBlock) << "length " << n << ", sub-block " << i;
        const StrictResult strict = StrictDecode(*data, n);
        ASSERT_EQ(strict.error, "") << "length " << n;
        ASSERT_EQ(strict.indices, input) << "length " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LzwEveryLength,
    testing::Combine(testing::ValuesIn(kStyles),
                     testing::Values(LengthCase{"noise256", 256, 1, 30000}, LengthCase{"runs256", 256, 7, 30000},
                                     LengthCase{"noise4", 4, 1, 20000}, LengthCase{"flat", 4, 100000, 20000})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace

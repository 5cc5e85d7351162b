// The generator's LZW coder against a strict decoder that insists on the clear code first,
// the code width the decoder side computes, an end code right after the last pixel and
// nothing but bit padding after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "resources/generator/lzw.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns nothing at the first departure from the expected stream, so a test needs no separate
// error channel. The table is kept as two arrays: a string is a last symbol in suffix plus the
// code of the rest in prefix. With minCodeSize 2, clear is 4, end is 5, the first free code is 6
// and codes start 3 bits wide.
std::optional<Bytes> StrictDecode(const Bytes& packed, int minCodeSize, std::size_t pixelCount) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    // A prefix of -1 ends a chain, so the literal codes stop the walk in expand after one symbol.
    std::vector<int> prefix(4096, -1);
    std::vector<std::uint8_t> suffix(4096, 0);
    for (int i = 0; i < clear; ++i) suffix[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::size_t bitPos = 0;
    auto read = [&](int width) -> int {
        if (bitPos + static_cast<std::size_t>(width) > packed.size() * 8) return -1;
        int code = 0;
        // Codes are packed from the lowest bit up, so a 3-bit first code sits in the low three
        // bits of the first byte.
        for (int b = 0; b < width; ++b, ++bitPos)
            code |= ((packed[bitPos / 8] >> (bitPos % 8)) & 1) << b;
        return code;
    };
    // The chain gives the symbols last to first, hence the reversed insert. The symbol pushed last
    // is therefore the first of the string, which the caller needs for the next table entry.
    auto expand = [&](int code, Bytes& out) {
        Bytes s;
        for (int c = code; c >= 0; c = prefix[static_cast<std::size_t>(c)]) s.push_back(suffix[static_cast<std::size_t>(c)]);
        out.insert(out.end(), s.rbegin(), s.rend());
        return s.back();
    };
    Bytes out;
    int width = minCodeSize + 1, next = end + 1, previous = -1;
    bool started = false;
    for (;;) {
        const int code = read(width);
        if (code < 0) return std::nullopt;
        if (code == clear) {
            // Old table entries may stay: codes above next are refused, and an entry is rewritten
            // before next moves past it.
            width = minCodeSize + 1, next = end + 1, previous = -1, started = true;
            continue;
        }
        if (!started) return std::nullopt;
        if (code == end) break;
        // The first code after a clear has no predecessor, so it must be a literal and defines no
        // entry.
        if (previous < 0) {
            if (code >= clear) return std::nullopt;
            expand(code, out);
        } else {
            if (code > next || (code == next && next >= 4096)) return std::nullopt;
            std::uint8_t first;
            if (code == next) {  // the string being defined: previous + its own first symbol
                // Pixels 1 1 1 at minCodeSize 2 can arrive as 4, 1, 6, 5: code 6 equals next while
                // previous is 1, so tmp holds 1 and a further 1 is pushed, which makes three
                // pixels.
                Bytes tmp;
                first = expand(previous, tmp);
                out.insert(out.end(), tmp.begin(), tmp.end());
                out.push_back(first);
            } else {
                first = expand(code, out);
            }
            if (next < 4096) {
                prefix[static_cast<std::size_t>(next)] = previous;
                suffix[static_cast<std::size_t>(next)] = first;
                ++next;
            }
            // The width grows as soon as the next free code needs another bit. At minCodeSize 2,
            // next goes from 6 to 8 with the second and third codes after a clear, so the fourth
            // is read with 4 bits, even if it is the end code. A full table keeps 12 bits until a
            // clear.
            if (next == (1 << width) && width < 12) ++width;
        }
        previous = code;
    }
    if (out.size() != pixelCount) return std::nullopt;
    if ((bitPos + 7) / 8 != packed.size()) return std::nullopt;  // trailing bytes after the end code
    return out;
}

// Repeatable data: the state advances once per runLength symbols, wrapping modulo 2^32, and
// symbols come from its upper half because the low bits of such a generator repeat quickly.
// runLength must not be 0.
Bytes Pattern(std::size_t n, int alphabet, std::uint32_t seed, int runLength) {
    Bytes v(n);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % static_cast<std::size_t>(runLength) == 0) state = state * 1664525u + 1013904223u;
        v[i] = static_cast<std::uint8_t>((state >> 16) % static_cast<std::uint32_t>(alphabet));
    }
    return v;
}

struct Case {
    const char* name;
    int minCodeSize;
    int runLength;  // 1 = noise, larger = runs that build long strings
    std::size_t longest;
};

// GoogleTest finds this overload by argument lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LzwRoundTrip : public ::testing::TestWithParam<Case> {};

// Every length up to `longest` crosses each width change and table reset at the last
// code, where an end code written at the wrong width would go unnoticed by decoders
// that stop at the pixel count.
TEST_P(LzwRoundTrip, EveryLengthDecodesExactly) {
    const Case& c = GetParam();
    const Bytes all = Pattern(c.longest, 1 << c.minCodeSize, 12345, c.runLength);
    // Lengths 1 to 600 are tried one by one, then in steps of 97, which keeps the run short. With
    // longest 30000 the last length tried is 29991.
    for (std::size_t n = 1; n <= c.longest; n += (n < 600 ? 1 : 97)) {
        const Bytes input(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
        const auto decoded = StrictDecode(gen::LzwCompress(input, c.minCodeSize), c.minCodeSize, n);
        ASSERT_TRUE(decoded.has_value()) << "length " << n;
        ASSERT_EQ(*decoded, input) << "length " << n;
    }
}

// The run length of 100000 in flat2 exceeds its 20000 symbols, so that input is one symbol
// throughout.
INSTANTIATE_TEST_SUITE_P(Inputs, LzwRoundTrip,
                         ::testing::Values(Case{"noise8", 8, 1, 30000}, Case{"runs8", 8, 7, 30000},
                                           Case{"noise2", 2, 1, 20000}, Case{"flat2", 2, 100000, 20000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SubBlocks, SplitsAt255AndTerminates) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{600}}) {
        const Bytes data = Pattern(n, 256, 7, 1);
        Bytes framed;
        gen::AppendSubBlocks(framed, data);
        Bytes joined;
        std::size_t pos = 0;
        // The checked access throws if the terminator is absent, which fails the test instead of
        // reading past the end.
        while (framed.at(pos) != 0) {
            const std::size_t len = framed[pos];
            joined.insert(joined.end(), framed.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                          framed.begin() + static_cast<std::ptrdiff_t>(pos + 1 + len));
            // The last byte is the terminator, so a block ending before it has a successor and
            // must be full. 256 bytes frame to 259: the block at 0 is checked, the one at 256 is
            // not.
            if (pos + 1 + len < framed.size() - 1) {
                EXPECT_EQ(len, 255u) << "only the last block is short";
            }
            pos += 1 + len;
        }
        EXPECT_EQ(pos, framed.size() - 1);
        EXPECT_EQ(joined, data);
    }
}

}  // namespace

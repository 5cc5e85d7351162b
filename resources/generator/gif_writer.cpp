#include "resources/generator/gif_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "control/gif_lzw.h"

namespace gen {
namespace {

constexpr int kTableEntries = 256;
constexpr std::uint8_t kTableSizeCode = 7;  // 2^(7+1) = 256 entries
constexpr std::uint8_t kTransparentIndex = 255;

using Bytes = std::vector<std::uint8_t>;

void PutWord(Bytes& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void PutTable(Bytes& out, const std::vector<Rgb8>& palette) {
    for (int i = 0; i < kTableEntries; ++i) {
        const Rgb8 c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : Rgb8{};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
}

void PutHeader(Bytes& out, const AnimationLayout& layout, const std::vector<Rgb8>& globalTable) {
    for (char ch : std::string("GIF89a")) out.push_back(static_cast<std::uint8_t>(ch));
    PutWord(out, layout.width);
    PutWord(out, layout.height);
    out.push_back(0x80 | (7 << 4) | kTableSizeCode);  // global table, 8 bits of colour resolution
    out.push_back(0);                                  // background index
    out.push_back(0);                                  // no aspect ratio
    PutTable(out, globalTable);
}

void PutLoopCount(Bytes& out, int loops) {
    out.insert(out.end(), {0x21, 0xFF, 11});
    for (char ch : std::string("NETSCAPE2.0")) out.push_back(static_cast<std::uint8_t>(ch));
    out.insert(out.end(), {3, 1});
    PutWord(out, loops);
    out.push_back(0);
}

void PutGraphicControl(Bytes& out, int delayCs, bool transparent) {
    out.insert(out.end(), {0x21, 0xF9, 4});
    out.push_back(transparent ? 1 : 0);  // disposal 0, no user input
    PutWord(out, delayCs);
    out.push_back(transparent ? kTransparentIndex : 0);
    out.push_back(0);
}

void PutImage(Bytes& out, const AnimationLayout& layout, const std::vector<Rgb8>* localTable,
              const std::vector<std::uint8_t>& indices) {
    out.push_back(0x2C);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, layout.width);
    PutWord(out, layout.height);
    out.push_back(localTable ? static_cast<std::uint8_t>(0x80 | kTableSizeCode) : 0);
    if (localTable) PutTable(out, *localTable);
    const gifenc::IndexRows rows{indices.data(), layout.width, layout.width, layout.height};
    gifenc::AppendImageData(out, rows, gifenc::kPlainStyle);
}

// The smallest comment block is 3 bytes; one with text is at least 5.
bool PaddingFits(std::size_t n) { return n == 0 || n == 3 || n >= 5; }

// A comment block of exactly n bytes (n == 3 or n >= 5): introducer, label, sub-blocks
// of text, terminator.
void PutPadding(Bytes& out, std::size_t n) {
    static const std::string kText =
        "Northern lights over a quiet lake, twenty-one frames that loop for ever. ";
    out.insert(out.end(), {0x21, 0xFE});
    std::size_t left = n - 3;
    std::size_t textPos = 0;
    while (left > 0) {
        // Never leave a single byte: a sub-block needs a length byte and one byte of data.
        std::size_t block = std::min<std::size_t>(256, left);
        if (left - block == 1) --block;
        out.push_back(static_cast<std::uint8_t>(block - 1));
        for (std::size_t i = 1; i < block; ++i) out.push_back(static_cast<std::uint8_t>(kText[textPos++ % kText.size()]));
        left -= block;
    }
    out.push_back(0);
}

}  // namespace

Bytes EncodeAnimation(const std::vector<std::vector<Rgb8>>& frames, const AnimationLayout& layout) {
    if (frames.empty()) throw std::runtime_error("no frames");
    const std::size_t pixels = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);

    const Quantized first = MedianCut(frames[0], {}, kTableEntries);
    Bytes out;
    PutHeader(out, layout, first.palette);
    PutLoopCount(out, layout.loops);
    PutGraphicControl(out, layout.delayCs, false);
    PutImage(out, layout, nullptr, first.indices);

    for (std::size_t f = 1; f < frames.size(); ++f) {
        std::vector<std::uint8_t> changed(pixels);
        for (std::size_t i = 0; i < pixels; ++i) changed[i] = frames[f][i] == frames[f - 1][i] ? 0 : 1;
        Quantized q = MedianCut(frames[f], changed, kTableEntries - 1);
        for (std::size_t i = 0; i < pixels; ++i)
            if (!changed[i]) q.indices[i] = kTransparentIndex;
        PutGraphicControl(out, layout.delayCs, true);
        PutImage(out, layout, &q.palette, q.indices);
    }

    if (layout.exactSize) {
        const std::size_t withTrailer = out.size() + 1;
        if (withTrailer > layout.exactSize || !PaddingFits(layout.exactSize - withTrailer))
            throw std::runtime_error("animation data does not fit " + std::to_string(layout.exactSize) +
                                     " bytes: " + std::to_string(withTrailer));
        if (layout.exactSize > withTrailer) PutPadding(out, layout.exactSize - withTrailer);
    }
    out.push_back(0x3B);
    return out;
}

}  // namespace gen

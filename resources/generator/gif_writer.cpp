/*
 * Turns a list of full-size RGB frames into one looping GIF stream in memory. EncodeAnimation
 * drives the work: MedianCut reduces each frame to a palette and indices, and the Put helpers
 * write the blocks through one shared BlockWriter. The order of those calls is the order of blocks
 * in the file, so a graphic control has to come right before its image, and padding just before
 * the trailer.
 */
#include "resources/generator/gif_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "gif/block_writer.h"

namespace gen {
namespace {

constexpr std::size_t kTableEntries = 256;
// The last table slot is kept for transparency: later frames ask MedianCut for at most 255
// colours, so their real indices end at 254. The first frame has no transparent pixels and may use
// 255 as a colour.
constexpr std::uint8_t kTransparentIndex = 255;
// The screen's packed field: 8 bits of colour resolution (the table's bits go beside it).
constexpr std::uint8_t kColorResolution8 = 7 << 4;

using Bytes = std::vector<std::uint8_t>;

std::vector<std::int32_t> AsColors(const std::vector<Rgb8>& palette) {
    std::vector<std::int32_t> colors;
    colors.reserve(palette.size());
    // Red goes to bits 16 to 23, green to 8 to 15, blue to 0 to 7: {192, 192, 0} becomes 0xC0C000.
    for (const Rgb8& c : palette) colors.push_back(c.r << 16 | c.g << 8 | c.b);
    return colors;
}

void PutHead(gif::BlockWriter& out, const AnimationLayout& layout, const std::vector<Rgb8>& globalTable) {
    const std::uint8_t packed = gif::ColorTableBits(kTableEntries) | kColorResolution8;
    out.Header(gif::Version::k89a).ScreenDescriptor({layout.width, layout.height, packed, 0, 0});
    out.ColorTable(AsColors(globalTable), kTableEntries);
}

// Disposal 0 on every frame: a later frame's transparent pixels show the frame before.
void PutGraphicControl(gif::BlockWriter& out, int delayCs, bool transparent) {
    const std::uint8_t transIndex = transparent ? kTransparentIndex : 0;
    out.GraphicControlExtension({.transparent = transparent, .delayCs = delayCs, .transIndex = transIndex});
}

void PutImage(gif::BlockWriter& out, const AnimationLayout& layout, const std::vector<Rgb8>* localTable,
              const std::vector<std::uint8_t>& indices) {
    // A packed field of 0 means no local table, so the image falls back on the global one. A local
    // table has to stand between this descriptor and the pixel data.
    out.Image({0, 0, layout.width, layout.height, localTable ? gif::ColorTableBits(kTableEntries) : std::uint8_t{0}});
    if (localTable) out.ColorTable(AsColors(*localTable), kTableEntries);
    const gif::IndexRows rows{indices.data(), layout.width, layout.width, layout.height};
    out.ImageData(rows, gif::kPlainStyle);
}

// The smallest comment block is 3 bytes; one with text is at least 5.
bool PaddingFits(std::size_t n) { return n == 0 || n == 3 || n >= 5; }

// A comment block of exactly n bytes (n == 3 or n >= 5): introducer, label, sub-blocks
// of text, terminator.
void PutPadding(gif::BlockWriter& out, std::size_t n) {
    static const std::string kText =
        "Northern lights over a quiet lake, twenty-one frames that loop for ever. ";
    out.ExtensionStart(gif::kCommentLabel);
    // The 3 bytes are introducer, label and terminator; left counts sub-blocks including their
    // length bytes. For n = 260, left is 257: a block of 256 would strand 1 byte, so it shrinks to
    // 255 and the last block takes 2.
    std::size_t left = n - 3;
    std::size_t textPos = 0;
    Bytes text;
    while (left > 0) {
        // Never leave a single byte: a sub-block needs a length byte and one byte of data.
        std::size_t block = std::min<std::size_t>(256, left);
        if (left - block == 1) --block;
        text.clear();
        for (std::size_t i = 1; i < block; ++i)
            text.push_back(static_cast<std::uint8_t>(kText[textPos++ % kText.size()]));
        out.DataSubBlock(text);
        left -= block;
    }
    out.Terminator();
}

}  // namespace

Bytes EncodeAnimation(const std::vector<std::vector<Rgb8>>& frames, const AnimationLayout& layout) {
    if (frames.empty()) throw std::runtime_error("no frames");
    const std::size_t pixels = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);

    const Quantized first = MedianCut(frames[0], {}, static_cast<int>(kTableEntries));
    gif::BlockWriter out;
    PutHead(out, layout, first.palette);
    out.LoopExtension(layout.loops);
    PutGraphicControl(out, layout.delayCs, false);
    PutImage(out, layout, nullptr, first.indices);

    for (std::size_t f = 1; f < frames.size(); ++f) {
        std::vector<std::uint8_t> changed(pixels);
        // Compares the source frames, not the quantised ones, so a still pixel keeps the colour it
        // was last drawn with, even though this frame's palette differs. Each frame must hold
        // width * height pixels.
        for (std::size_t i = 0; i < pixels; ++i) changed[i] = frames[f][i] == frames[f - 1][i] ? 0 : 1;
        Quantized q = MedianCut(frames[f], changed, static_cast<int>(kTableEntries) - 1);
        for (std::size_t i = 0; i < pixels; ++i)
            if (!changed[i]) q.indices[i] = kTransparentIndex;
        PutGraphicControl(out, layout.delayCs, true);
        PutImage(out, layout, &q.palette, q.indices);
    }

    if (layout.exactSize) {
        // The trailer's single byte is counted before it is written. Gaps of 1, 2 or 4 bytes
        // cannot be filled by a comment block, so they throw just as an overlong stream does.
        const std::size_t withTrailer = out.Bytes().size() + 1;
        if (withTrailer > layout.exactSize || !PaddingFits(layout.exactSize - withTrailer))
            throw std::runtime_error("animation data does not fit " + std::to_string(layout.exactSize) +
                                     " bytes: " + std::to_string(withTrailer));
        if (layout.exactSize > withTrailer) PutPadding(out, layout.exactSize - withTrailer);
    }
    out.Trailer();
    return out.Take();
}

}  // namespace gen

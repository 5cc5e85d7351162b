// The one writer of GIF blocks. Every stream the project makes is written through it: the
// control's snapshots (frame_encoder.h), the head of the one-frame streams its extraction
// hands the picture loader, and the built-in animation of the asset generator.
//
// Each call appends one block, or one part of one, in the order the caller gives; the writer
// checks no order, so a caller may also write what the format only tolerates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "gif/format.h"
#include "gif/lzw.h"

namespace gif {

// The fields of a graphic control extension.
struct GraphicControl {
    std::uint8_t disposal = 0;  // 0..7
    bool userInput = false;
    bool transparent = false;
    std::int32_t delayCs = 0;  // hundredths of a second
    std::uint8_t transIndex = 0;  // written as given, whether or not `transparent`
};

struct ImageDescriptor {
    std::int32_t left = 0;    // pixels
    std::int32_t top = 0;     // pixels
    std::int32_t width = 0;   // pixels
    std::int32_t height = 0;  // pixels
    std::uint8_t packed = 0;  // local table flag, interlace, sort flag, table size code
};

// The packed bits that announce a colour table of `entries` colours (2, 4, ... 256): the
// flag and the size code.
std::uint8_t ColorTableBits(std::size_t entries);

class BlockWriter {
public:
    // Room for `bytes` in all, so that writing a stream of about that size moves it no more.
    void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

    // "GIF87a" or "GIF89a".
    BlockWriter& Header(Version version = Version::k89a);
    BlockWriter& ScreenDescriptor(const Screen& screen);
    // `entries` colours from 0x00RRGGBB values: those beyond `colors` black, colours beyond
    // `entries` left out. A table follows the descriptor whose packed byte announces it.
    BlockWriter& ColorTable(std::span<const std::int32_t> colors, std::size_t entries);
    BlockWriter& GraphicControlExtension(const GraphicControl& control);
    // The application extension of the loop count; 0 loops for ever.
    BlockWriter& LoopExtension(std::int32_t loops);
    BlockWriter& Image(const ImageDescriptor& image);
    // The image's data: LZW minimum code size 8, the compressed rows (at least one pixel) in
    // sub-blocks of the style's length, the block terminator.
    BlockWriter& ImageData(const IndexRows& rows, const LzwStyle& style);
    // The introducer and label of an extension whose sub-blocks the caller writes.
    BlockWriter& ExtensionStart(std::uint8_t label);
    // One data sub-block: its length, then its bytes; std::length_error unless there are 1
    // to 255 of them.
    BlockWriter& DataSubBlock(std::span<const std::uint8_t> data);
    BlockWriter& Terminator();
    BlockWriter& Trailer();

private:
    void Byte(std::uint8_t value) { bytes_.push_back(value); }
    void Word(std::int32_t value);

    std::vector<std::uint8_t> bytes_;
};

}  // namespace gif

// The index of a PNG's chunks: its header, the palette and transparency every frame shares,
// and for each frame its control (size, place, delay, dispose and blend ops) and where its
// compressed data lies in the file. Made by one walk over the chunks, without libpng and
// without decoding a pixel; it holds offsets into the caller's bytes, never a copy of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "apng/animation.h"

namespace apng {

enum class DisposeOp : std::uint8_t { kNone = 0, kBackground = 1, kPrevious = 2 };
enum class BlendOp : std::uint8_t { kSource = 0, kOver = 1 };

// Where the payload of one IDAT chunk, or one fdAT chunk past its sequence number, lies.
struct DataSpan {
    std::size_t offset = 0;  // bytes from the start of the file
    std::uint32_t length = 0;
};

struct FrameControl {
    std::uint32_t width = 0;   // pixels
    std::uint32_t height = 0;  // pixels
    std::uint32_t x = 0;       // pixels from the canvas's left edge
    std::uint32_t y = 0;       // pixels from the canvas's top edge
    std::uint16_t delayNum = 0;
    std::uint16_t delayDen = 0;
    DisposeOp dispose = DisposeOp::kNone;
    BlendOp blend = BlendOp::kSource;
};

struct IndexedFrame {
    FrameControl control;
    std::vector<DataSpan> data;  // in file order; handed to libpng as the frame's IDAT chunks
};

struct ImageHeader {
    std::uint32_t width = 0;   // pixels
    std::uint32_t height = 0;  // pixels
    std::uint8_t bitDepth = 0;
    std::uint8_t colourType = 0;
    std::uint8_t interlace = 0;
    std::span<const std::uint8_t> fields;  // the 13 bytes of IHDR's payload, as the file has them
};

struct ChunkIndex {
    ImageHeader header;
    // Whole chunks (length, type, payload, CRC) as the file has them, empty when absent.
    std::span<const std::uint8_t> palette;
    std::span<const std::uint8_t> transparency;
    std::vector<IndexedFrame> frames;  // the animation's sound frames, or the still image alone
    Info info;
};

// Throws Error (see ReadInfo) when the file gives no frame to play.
ChunkIndex IndexChunks(std::span<const std::uint8_t> bytes);

// The CRC of PNG chunks (ISO 3309), over the type and the payload.
std::uint32_t ChunkCrc(std::span<const std::uint8_t> typeAndPayload);

}  // namespace apng

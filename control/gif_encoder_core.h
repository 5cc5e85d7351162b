// The snapshot encoder's stream writer, kept free of the control's state so that its byte
// output can be checked on its own. Only encoder.cpp and the tests include this header.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace gifenc {

// One frame's colour indices inside an 8-bit bottom-up surface (memory row 0 is the bottom
// row). The frame sits in columns left .. left + width - 1 of the top `height` image rows.
struct StripFrame {
    const std::uint8_t* bits = nullptr;
    std::int32_t stride = 0;   // bytes per memory row
    std::int32_t columns = 0;  // pixels per row of the surface
    std::int32_t rows = 0;     // memory rows of the surface
    std::int32_t left = 0;     // first column of the frame, pixels
    std::int32_t width = 0;    // pixels
    std::int32_t height = 0;   // pixels
};

struct FrameColours {
    std::span<const std::int32_t> table;  // 0x00RRGGBB entries; at most 256 are written
    bool transparent = false;
    std::uint8_t transIndex = 0;
};

// Bit-packer state carried from one code to the next.
struct CodePacker {
    std::int32_t nPos = 0;        // next write position in the stream
    std::int32_t nBitCount = 0;   // pending bits, 0 to 7 between codes
    std::int32_t nAccum = 0;      // the pending bits, least significant first
    std::int32_t nCodeBits = 9;   // width of the next code
    std::int32_t nBlockFill = 1;  // next free index of the sub-block being filled
};

// Byte 0 receives the sub-block's length, bytes 1 to 254 its data.
using SubBlock = std::array<std::uint8_t, 255>;

constexpr std::int32_t kClearCode = 256;
constexpr std::int32_t kEndCode = 257;
constexpr std::int32_t kHashSize = 5003;
constexpr std::int32_t kHeadRoom = 800;  // everything before the image data fits in it

// Appends nCode (nCodeBits wide) to the sub-block, moving every full 254-byte sub-block into
// the stream at nPos. A negative nCode flushes the partial byte and the partial sub-block.
// The stream grows when fewer than 260 bytes are left beyond nPos.
void WriteGifCode(std::vector<std::uint8_t>& stream, SubBlock& block, std::int32_t nCode,
                  CodePacker& packer);

// The complete one-image GIF89a stream of the frame: its own size as the logical screen, the
// colours as a 256-entry global table, a graphic control extension only for a transparent
// frame, and the indices compressed with 8-bit LZW. Empty when the frame does not lie inside
// the surface or has no pixels.
std::vector<std::uint8_t> EncodeGifFrame(const StripFrame& frame, const FrameColours& colours);

}  // namespace gifenc

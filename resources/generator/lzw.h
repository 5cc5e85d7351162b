// GIF-flavoured LZW: variable code width from minCodeSize + 1 up to 12 bits, a clear
// code whenever the table fills, packed least significant bit first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gen {

// Compresses colour indices (each < 2^minCodeSize) into the raw code stream, without the
// minimum-code-size byte and without sub-block framing.
std::vector<std::uint8_t> LzwCompress(std::span<const std::uint8_t> indices, int minCodeSize);

// Splits data into sub-blocks of at most 255 bytes, ending with the zero-length terminator.
void AppendSubBlocks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data);

}  // namespace gen

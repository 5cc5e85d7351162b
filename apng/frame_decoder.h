// One frame of the index decoded by libpng, as a small PNG of its own: a header with the
// frame's size, the file's PLTE and tRNS, the frame's data as IDAT chunks (an fdAT's sequence
// number left out) and an IEND. libpng expands every pixel format to 8-bit B, G, R, A.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "apng/index.h"

namespace apng {

// Takes one decoded row of the frame: its number from the frame's top, and frame.width pixels
// of B, G, R, A.
using RowSink = std::function<void(std::uint32_t row, const std::uint8_t* bgra)>;

// Hands the frame's rows to `sink` top-down, each once. False when libpng cannot decode the
// frame (its data is damaged or ends early); rows already handed over stay handed over.
// `rowBuffer` is the caller's, kept from frame to frame so that a pass allocates once.
// Throws Error when libpng cannot be loaded.
bool DecodeFrame(std::span<const std::uint8_t> bytes, const ChunkIndex& index, const IndexedFrame& frame,
                 std::vector<std::uint8_t>& rowBuffer, const RowSink& sink);

}  // namespace apng

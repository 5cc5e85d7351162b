// One frame of an 8-bit surface as a complete one-image GIF stream: the control's snapshot
// (its AnimatedGIF property), kept free of the control's state so that its bytes are checked
// on their own. Written through BlockWriter, its LZW in the snapshot style.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gif/lzw.h"

namespace gif {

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

// The complete one-image GIF89a stream of the frame: its own size as the logical screen, the
// colours as a 256-entry global table, a graphic control extension only for a transparent
// frame, and the indices compressed with 8-bit LZW in kSnapshotStyle. Empty when the frame
// does not lie inside the surface or has no pixels.
std::vector<std::uint8_t> EncodeGifFrame(const StripFrame& frame, const FrameColours& colours);

}  // namespace gif

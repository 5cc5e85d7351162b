// The one-frame streams extraction hands to the picture loader: each frame, still compressed,
// as a GIF of its own whose colour tables are all the index ramp (colour i = red 0, green 0,
// blue i), so each decoded pixel lands in an 8-bit surface with the same ramp as its colour
// index. The strip's true colours are put in later by swapping its colour table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "control/control_internal.h"
#include "control/ucAniGIF.h"
#include "platform/gdi.h"

// The GIF's bytes as the one-frame stream builder reads them: bytes[0] is the 1-based stream
// position firstPos. The whole GIF, or only the part a frame's blocks lie in.
struct GifBytesView {
    std::span<const std::uint8_t> bytes;
    std::int64_t firstPos = 1;
};

GifBytesView ViewOf(const hs::ByteArray& gif);

// The one-frame stream: header and logical screen descriptor, the index ramp as global
// colour table, then the frame's own blocks. A stream buffer holds this head, the frame's
// span and kFrameStreamTailBytes more (its control extension and the trailer).
inline constexpr std::size_t kFrameStreamHeadBytes = 13 + 768;
inline constexpr std::size_t kGraphicControlBytes = 8;
inline constexpr std::size_t kFrameStreamTailBytes = kGraphicControlBytes + 1;

// A stream buffer of `bytes` bytes (at least kFrameStreamHeadBytes) opening with the head
// made from the GIF's own header and screen descriptor.
std::vector<std::uint8_t> NewFrameStream(GifBytesView gif, std::size_t bytes);

// Writes frame's blocks behind the stream's head; returns the stream's length.
std::size_t AssembleFrameStream(std::vector<std::uint8_t>& stream, GifBytesView gif, const FrameInfo& frame,
                                const FrameSpan& span);

// The same stream in three pieces, so the frame's data need not be copied: the lead (the head,
// the frame's control extension, image descriptor and local table as the stream has them),
// written into `lead` behind its head; the rest of the frame's blocks as the GIF bytes hold
// them; then FrameStreamTrailer(). A lead buffer of kFrameLeadBytes holds any frame's lead.
inline constexpr std::size_t kFrameLeadBytes = kFrameStreamHeadBytes + kGraphicControlBytes + 10 + 768;
struct FrameStreamPieces {
    std::size_t leadBytes = 0;
    std::span<const std::uint8_t> body;
};
FrameStreamPieces SplitFrameStream(std::vector<std::uint8_t>& lead, GifBytesView gif, const FrameInfo& frame,
                                   const FrameSpan& span);
std::span<const std::uint8_t> FrameStreamTrailer();

// The index ramp as a surface's colour table.
void FillIndexRamp(plat::RGBQUAD* colors);

// An 8-bit DIB of the given size whose colour table is the index ramp.
plat::BITMAPINFO IndexSurfaceInfo(std::int64_t widthPx, std::int32_t heightPx);

// What several of the control's source files share and nothing outside the control uses.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "control/ucAniGIF.h"

// Runs one step of a procedure whose failures are skipped, the next step running anyway.
// Every failure counts: the engine's run-time errors and the library's own (out of memory
// is the engine's error 7 too; a file system error is a failed read).
template <class Step>
void IgnoringErrors(Step step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

// The frames in a frame table; 0 for a table never dimensioned.
inline std::int32_t FrameCountOf(const hs::HostArray<FrameInfo>& frames) {
    return frames.IsDimensioned() ? static_cast<std::int32_t>(frames.UBound()) : 0;
}

// Colours a colour table holds at most; the frame strip's own table has this many entries.
inline constexpr std::int32_t kColorTableEntries = 256;

// m_TableCount once frames are being built: the colours in the frame strip are those of no
// known table (a mask palette, a table SetPalette replaced, or none loaded yet).
inline constexpr std::int32_t kStripTableUnknown = -1;

// The surface's DrawStyle for a dotted outline, the control's design-time frame.
inline constexpr int kDrawStyleDot = 2;

// The GIF's bytes as the one-frame stream builder reads them: bytes[0] is the 1-based stream
// position firstPos. The whole GIF, or only the part a frame's blocks lie in.
struct GifBytesView {
    std::span<const std::uint8_t> bytes;
    std::int64_t firstPos = 1;
};

// The one-frame stream: header and logical screen descriptor, the index ramp as global
// colour table, then the frame's own blocks. A stream buffer holds this head, the frame's
// span and kFrameStreamTailBytes more (its control extension and the trailer).
inline constexpr std::size_t kFrameStreamHeadBytes = 13 + 768;
inline constexpr std::size_t kGraphicControlBytes = 8;
inline constexpr std::size_t kFrameStreamTailBytes = kGraphicControlBytes + 1;

// Writes frame's blocks behind the stream's head (extraction.cpp); returns the stream's length.
std::size_t AssembleFrameStream(std::vector<std::uint8_t>& stream, GifBytesView gif, const FrameInfo& frame,
                                const FrameSpan& span);

// An 8-bit DIB of the given size whose colour table is the index ramp (extraction.cpp).
plat::BITMAPINFO IndexSurfaceInfo(std::int64_t widthPx, std::int32_t heightPx);

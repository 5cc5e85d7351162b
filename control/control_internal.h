// What several of the control's source files share and nothing outside the control uses.
#pragma once

#include <cstdint>
#include <exception>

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

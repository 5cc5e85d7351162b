// What both fuzz targets share: how a broken expectation is reported, which animations are
// worth playing, and the check that an input gave back everything it took.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "control/ucAniGIF.h"
#include "platform/gdi.h"
#include "platform/timers.h"

namespace fuzz {

// An abort is what the fuzzer reports as a finding.
inline void Check(bool ok) {
    if (!ok) std::abort();
}

// Larger animations are loaded but not played: painting them runs the same code as a
// small one, only for longer, and would slow the search down to a crawl.
inline bool WorthPlaying(const ucAniGIF& control) {
    constexpr std::int64_t kMaxPlayedPixels = std::int64_t{1} << 20;
    return std::int64_t{control.GifWidth()} * control.GifHeight() <= kMaxPlayedPixels;
}

// Runs one input on the virtual clock; whatever the bytes did, every platform handle,
// timer and callback entry taken must have been given back.
template <class Input>
void RunReleasingEverything(Input input) {
    plat::UseVirtualClock();
    const std::size_t handlesBefore = plat::LiveHandleCount();
    const std::size_t entriesBefore = plat::CallbackEntryCount();
    input();
    Check(plat::LiveHandleCount() == handlesBefore);
    Check(plat::ActiveTimerCount() == 0);
    Check(plat::CallbackEntryCount() == entriesBefore);
}

}  // namespace fuzz

// libFuzzer entry: arbitrary bytes through the parser, then, when every surface the load
// would make is small, through a full extraction in a live control. Nothing is painted
// beyond the load's own repaint of a tiny host, so about a thousand inputs run each second
// and the search goes deep into the parser and the one-frame streams of the extraction.
//
// The input's last byte picks the mirror style and the DelayAnimation mode, the settings
// that change what extraction does. A stream the parser accepts with frames of non-zero size
// must load, with the parser's frames, and play unless held, whatever else its bytes say.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "control/ucAniGIF.h"
#include "fuzz/fuzz_support.h"
#include "gif/index.h"
#include "host_services/forms/control_host.h"
#include "platform/timers.h"

namespace {

using fuzz::Check;

// Strip and canvas both stay below this many pixels, so allocating and clearing them
// costs next to nothing.
constexpr std::int64_t kMaxSurfacePixels = std::int64_t{1} << 16;

struct Parsed {
    std::int32_t frames = 0;
    std::vector<gif::Frame> table;
    std::int32_t width = 0, height = 0, loops = 0;
};

Parsed ParseOnly(const std::uint8_t* data, std::size_t size) {
    gif::GifIndex index = gif::IndexGif(std::span(data, size));
    Parsed parsed;
    parsed.frames = index.FrameCount();
    parsed.table.assign(index.frames.begin(), index.frames.begin() + parsed.frames);
    parsed.width = index.width;
    parsed.height = index.height;
    parsed.loops = index.loops;
    return parsed;
}

// Every frame has an area and the strip (frames side by side) and canvas stay small.
bool SmallAndNonEmpty(const Parsed& parsed) {
    std::int64_t stripWidth = 0;
    std::int32_t tallest = 0;
    for (const gif::Frame& f : parsed.table) {
        if (f.width <= 0 || f.height <= 0) return false;
        stripWidth += f.width;
        tallest = std::max(tallest, f.height);
    }
    return stripWidth * tallest <= kMaxSurfacePixels &&
           std::int64_t{parsed.width} * parsed.height <= kMaxSurfacePixels;
}

// The strip holds the frames left to right in order, each at the parser's size.
void CheckExtracted(const ucAniGIF& control, const Parsed& parsed) {
    Check(control.FrameCount() == parsed.frames);
    Check(control.GifWidth() == parsed.width && control.GifHeight() == parsed.height);
    Check(control.Loops() == parsed.loops);
    std::int32_t stripX = 0;
    for (std::int32_t i = 1; i <= parsed.frames; ++i) {
        const FrameInfo& built = control.Frames()(i);
        const gif::Frame& read = parsed.table[static_cast<std::size_t>(i - 1)];
        Check(built.Width == read.width && built.Height == read.height && built.StripX == stripX);
        stripX += built.Width;
    }
}

void ParseAndExtract(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t settings = size > 0 ? data[size - 1] : 0;
    const auto bytes = hs::ByteArray::FromVector(std::vector<std::uint8_t>(data, data + size), 1);
    const Parsed parsed = ParseOnly(data, size);
    if (parsed.frames == 0 || !SmallAndNonEmpty(parsed)) return;

    ucAniGIF control;
    hs::ControlHost host{control, 8, 8, /*userMode=*/true};
    host.Create();
    control.Stretch(0);  // unscaled: the load's repaint copies no more than the host shows
    control.Mirrored(settings % 4);
    control.DelayAnimation((settings / 4) % 4);
    Check(control.LoadAnimatedGIF_Array(bytes));
    if (control.DelayAnimation() != 0) plat::AdvanceVirtualClock(20);  // the deferred frames
    CheckExtracted(control, parsed);
    // An animation is playing once its frames are built, unless the mode holds it.
    if (parsed.frames > 1 && (control.DelayAnimation() & 2) == 0) Check(control.Action() == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunReleasingEverything([&] { ParseAndExtract(data, size); });
    return 0;
}

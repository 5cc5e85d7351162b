// libFuzzer entry: arbitrary bytes handed to a live control through LoadAnimatedGIF_Array,
// then a second of animation on the virtual clock, so the frames that load are also
// composed and drawn.
//
// Drawing a huge canvas scaled costs time in proportion to its pixels on every paint
// (the scaling filter reads them all), which says nothing new per input and starves the
// fuzzer. So the load paints unscaled, and only modest canvases are then scaled and
// animated.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/control_host.h"
#include "platform/timers.h"

namespace {

constexpr std::int64_t kMaxAnimatedPixels = 128 * 128;
constexpr std::int32_t kUnscaled = 0;
constexpr std::int32_t kScaledToFit = 1;

struct Harness {
    ucAniGIF control;
    hs::ControlHost host{control, 48, 32, /*userMode=*/true};
    Harness() {
        plat::UseVirtualClock();
        host.Create();
        control.DelayAnimation(0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness h;  // one control for the run: every load starts by clearing the last
    h.control.Stretch(kUnscaled);
    const auto bytes = hs::ByteArray::FromVector(std::vector<std::uint8_t>(data, data + size), 0);
    h.control.LoadAnimatedGIF_Array(bytes);
    if (std::int64_t{h.control.GifWidth()} * h.control.GifHeight() <= kMaxAnimatedPixels) {
        h.control.Stretch(kScaledToFit);
        plat::AdvanceVirtualClock(1000);
    }
    return 0;
}

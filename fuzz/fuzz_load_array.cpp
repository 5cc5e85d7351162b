// libFuzzer entry: arbitrary bytes handed to a live control through LoadAnimatedGIF_Array,
// then a second of animation on the virtual clock, so every frame that loads is also
// composed and drawn.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/control_host.h"
#include "platform/timers.h"

namespace {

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
    const auto bytes = hs::ByteArray::FromVector(std::vector<std::uint8_t>(data, data + size), 0);
    h.control.LoadAnimatedGIF_Array(bytes);
    plat::AdvanceVirtualClock(1000);
    return 0;
}

// libFuzzer entry: arbitrary bytes taken as a persisted property bag, both as a bag stream
// and in the design-data form, then handed to a fresh live control's read handler, which
// restores its settings and loads the GIF the bag holds, and plays it for a while.
//
// A malformed bag may only fail with the host's run-time error. A bag that reads must
// write out bytes that read back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "control/ucAniGIF.h"
#include "fuzz/fuzz_support.h"
#include "host_services/forms/control_host.h"
#include "host_services/values/property_bag.h"
#include "host_services/values/runtime_error.h"
#include "platform/timers.h"

namespace {

using fuzz::Check;

template <class Read>
std::optional<hs::PropertyBag> TryRead(Read read) {
    try {
        return read();
    } catch (const hs::RuntimeError&) {
        return std::nullopt;
    }
}

void CheckRoundTrip(const hs::PropertyBag& bag) {
    const auto written = bag.Contents();
    const auto reread = TryRead([&] { return hs::PropertyBag::FromContents(written); });
    Check(reread.has_value());
    Check(reread->Contents() == written);
}

void RestoreAndPlay(hs::PropertyBag& bag) {
    ucAniGIF control;
    hs::ControlHost host{control, 40, 24, /*userMode=*/true};
    try {
        host.Create(&bag);
    } catch (const hs::RuntimeError&) {
        return;  // a stored value of the wrong kind: the host reports it for the control
    }
    if (fuzz::WorthPlaying(control)) plat::AdvanceVirtualClock(2000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    fuzz::RunReleasingEverything([&] {
        for (auto bag : {TryRead([&] { return hs::PropertyBag::FromContents(bytes); }),
                         TryRead([&] { return hs::PropertyBag::FromDesignData(bytes); })}) {
            if (!bag) continue;
            CheckRoundTrip(*bag);
            RestoreAndPlay(*bag);
        }
    });
    return 0;
}

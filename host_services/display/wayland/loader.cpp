// Loading the Wayland backend module, once, and only on a Wayland desktop.
#include "host_services/display/module_loader.h"
#include "host_services/display/wayland/backend.h"

namespace hs {
namespace {

const WaylandBackend* LoadWaylandBackend() {
    // The static holds the first outcome, a failed load included: later calls get the same pointer
    // or the same null without another try.
    static const WaylandBackend* const backend = [] {
        std::string why;
        using Entry = const WaylandBackend* (*)();
        auto entry = reinterpret_cast<Entry>(LoadModuleEntry("anigif-wayland.so", "anigif_wayland_backend", why));
        return entry ? entry() : nullptr;
    }();
    return backend;
}

}  // namespace

std::unique_ptr<Display> OpenWaylandSaverDisplay(const std::string& title, const SaverCoverPlan& plan) {
    const WaylandBackend* backend = LoadWaylandBackend();
    if (!backend) return nullptr;
    // An empty plan becomes null. The copy is on the heap so that its address stays the same when
    // ownership moves on with the display, which asks the plan again as outputs change.
    auto kept = plan ? std::make_unique<const SaverCoverPlan>(plan) : nullptr;
    std::unique_ptr<ModuleDisplay> display = CallModule(backend->openSaverDisplay, title, AcrossOf(kept.get()));
    return display ? DisplayFromModule(std::move(display), std::move(kept)) : nullptr;
}

}  // namespace hs

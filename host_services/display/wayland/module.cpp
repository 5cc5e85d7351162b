// The Wayland module's entry point.
#include "host_services/display/wayland/backend.h"
#include "host_services/display/wayland/wayland_display.h"

namespace hs {
namespace {

std::unique_ptr<ModuleDisplay> OpenSaverDisplay(const std::string& title, CoverPlanAcross plan,
                                                ModuleFault& fault) noexcept {
    // Opening throws when the compositor offers no full-screen surface, and an exception leaving
    // this noexcept function would end the process. Null means no connection.
    return CatchFault(fault, [&]() -> std::unique_ptr<ModuleDisplay> {
        std::unique_ptr<Display> display = OpenWaylandDisplay(title, PlanFrom(plan));
        return display ? GuardDisplay(std::move(display)) : nullptr;
    });
}

constexpr WaylandBackend kBackend{OpenSaverDisplay};

}  // namespace
}  // namespace hs

// Unmangled and exported, because the loader looks it up by this exact name.
extern "C" __attribute__((visibility("default"))) const hs::WaylandBackend* anigif_wayland_backend() {
    return &hs::kBackend;
}

// The Wayland module's entry point.
#include "host_services/display/wayland/backend.h"
#include "host_services/display/wayland/wayland_display.h"

namespace hs {
namespace {

constexpr WaylandBackend kBackend{OpenWaylandDisplay};

}  // namespace
}  // namespace hs

extern "C" __attribute__((visibility("default"))) const hs::WaylandBackend* anigif_wayland_backend() {
    return &hs::kBackend;
}

// The Wayland backend as the rest of the engine reaches it: a module of its own,
// anigif-wayland.so, loaded only when the saver starts on a Wayland desktop, so that no
// other program loads libwayland-client or libxkbcommon. Nothing here names a Wayland type.
#pragma once

#include <memory>
#include <string>

#include "host_services/display/display.h"
#include "host_services/display/module_boundary.h"

namespace hs {

struct WaylandBackend {
    // The saver's surfaces over every output of the compositor $WAYLAND_DISPLAY names, as
    // the plan covers them; nullptr when no compositor answers there. A runtime_error fault
    // when one answers but cannot show them.
    std::unique_ptr<ModuleDisplay> (*openSaverDisplay)(const std::string& title, CoverPlanAcross plan,
                                                       ModuleFault& fault) noexcept;
};

// The saver's display on the Wayland desktop $WAYLAND_DISPLAY names: nullptr when no
// compositor answers there, or the module cannot be loaded (the X11 path is then tried).
// Throws std::runtime_error when one answers but cannot show the saver.
std::unique_ptr<Display> OpenWaylandSaverDisplay(const std::string& title, const SaverCoverPlan& plan);

}  // namespace hs

// The module's one exported symbol.
extern "C" const hs::WaylandBackend* anigif_wayland_backend();

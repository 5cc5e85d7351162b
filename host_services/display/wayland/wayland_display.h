// The saver's display on a Wayland compositor; inside the Wayland module only.
#pragma once

#include <memory>
#include <string>

#include "host_services/display/display.h"

namespace hs {

// Surfaces over every output: the form on the first, black on the others. nullptr when no
// compositor answers at $WAYLAND_DISPLAY; throws std::runtime_error when one answers but
// the surfaces cannot be shown.
std::unique_ptr<Display> OpenWaylandDisplay(const std::string& title);

}  // namespace hs

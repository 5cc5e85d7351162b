// The saver's display on a Wayland compositor; inside the Wayland module only.
#pragma once

#include <memory>
#include <string>

#include "host_services/display/display.h"

namespace hs {

// Surfaces over every output, each showing what `plan` gives its monitor: its part of the
// form's display, or black (an empty plan: the form on the first output, black on the
// others). The plan is asked again whenever outputs come, go or change. nullptr when no
// compositor answers at $WAYLAND_DISPLAY; throws std::runtime_error when one answers but
// the surfaces cannot be shown.
std::unique_ptr<Display> OpenWaylandDisplay(const std::string& title, const SaverCoverPlan& plan);

}  // namespace hs

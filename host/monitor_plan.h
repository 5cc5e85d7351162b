// Which monitor gets the saver form and which goes black, the same on every system: the
// backends only list the monitors and open the windows this decides.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "host_services/display/display.h"

namespace hs {
class Application;
}

namespace saver {

// The numbers are what the Windows saver's settings store.
enum class MonitorMode {
    Each = 0,     // one form over the bounding box, laid out as one pane per monitor
    Span = 1,     // one form over the bounding box of every monitor
    Primary = 2,  // the form on the primary monitor, black on the others
};

// "each", "span" or "primary"; nothing for anything else.
std::optional<MonitorMode> ParseMonitorMode(std::string_view text);

struct MonitorPlan {
    hs::SaverCover cover;
    // Where the clock and date labels and the notice go, in pixels of the form's display:
    // the primary monitor's part of it.
    hs::MonitorRect labelArea;
    // Each monitor's part of the form's display, in its pixels, the primary first; empty
    // unless every monitor gets a picture and labels of its own.
    std::vector<hs::MonitorRect> panes;
};

// The plan for the monitors a backend found. With no monitor at all the form area is left
// empty, so the backend keeps its default screen.
MonitorPlan PlanMonitors(const std::vector<hs::MonitorRect>& monitors, MonitorMode mode);

// Loads a saver's form, for the start-up of either system (win32/scr_run, linux/saver_run);
// `plan` says where its labels go and which panes it has when the form spans several
// monitors, and is empty when no monitors were planned (a preview, a window a daemon gives,
// a Wayland desktop). False when the form did not load.
using SaverFormLoader = std::function<bool(hs::Application& app, const MonitorPlan& plan)>;

}  // namespace saver

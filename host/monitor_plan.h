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
class Form2;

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

// What a change of monitors asks of the form, from the plan it was laid out on to the next.
struct PlanChange {
    bool formMoved = false;    // the form's display has another place or size on the desktop
    bool labelsMoved = false;  // the labels' area, in the form's pixels, is another
    // The panes after the first (the primary monitor's, which the form's own animation
    // fills), matched by their place on the desktop: a pane whose monitor stays keeps its
    // animation wherever the form's display now starts.
    hs::AreaMatch panes;
    bool operator==(const PlanChange&) const = default;
};
PlanChange DiffPlans(const MonitorPlan& before, const MonitorPlan& after);

// The plan of a running saver's monitors: made when its display opens, made again whenever
// the display finds them changed, and what has changed since the form last caught up.
class SaverMonitors {
public:
    explicit SaverMonitors(MonitorMode mode) : mode_(mode) {}
    // The display's SaverCoverPlan.
    hs::SaverCover Cover(const std::vector<hs::MonitorRect>& monitors);
    // The plan made last; empty while no monitors were planned.
    const MonitorPlan& Latest() const { return latest_; }
    // The change from the plan the form was laid out on to the latest, which the form is
    // then taken to be laid out on.
    PlanChange TakeChange();

private:
    MonitorMode mode_;
    MonitorPlan latest_;
    MonitorPlan followed_;
    bool planned_ = false;
};

// Loads a saver's form, for the start-up of either system (win32/scr_run, linux/saver_run);
// `plan` says where its labels go and which panes it has when the form spans several
// monitors, and is empty when no monitors were planned (a preview, a window a daemon gives,
// a Wayland desktop). The form, kept on the monitors as they change; nullptr when it did
// not load.
using SaverFormLoader = std::function<Form2*(hs::Application& app, const MonitorPlan& plan)>;

}  // namespace saver

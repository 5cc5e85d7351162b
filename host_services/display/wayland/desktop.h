// Where the outputs lie on the desktop and what each one shows: the monitor list the saver's
// plan is made from, and each output's part of the plan's cover. Apart from the display so
// that tests check it without a compositor.
#pragma once

#include <vector>

#include "host_services/display/display.h"

namespace hs {

// One output as the compositor describes it: its place and size in the compositor's logical
// units, and the pixels it shows.
struct OutputFacts {
    int logicalX = 0, logicalY = 0;
    int logicalWidth = 0, logicalHeight = 0;
    int widthPx = 0, heightPx = 0;
};

// The outputs as monitors in desktop pixels, the first one primary. The compositor lays the
// outputs out in logical units, which a scaled output shows at more pixels than that: the
// desktop counts the logical layout at the densest output's pixels, so an output of that
// density (every output, on most desktops) is drawn pixel for pixel and no output is
// drawn at fewer pixels than it has.
std::vector<MonitorRect> DesktopMonitors(const std::vector<OutputFacts>& outputs);

// What one monitor's surface shows of a cover: black (input from it tagged with
// `blackMonitor`), or `part` of the form's display (pixels from its top left).
struct OutputRole {
    bool black = true;
    int blackMonitor = 0;
    MonitorRect part;
    bool operator==(const OutputRole&) const = default;
};

// For each monitor, in order: black when the cover lists it among the black areas or the form
// does not reach it, else the part of the form's area over it.
std::vector<OutputRole> RolesOf(const std::vector<MonitorRect>& monitors, const SaverCover& cover);

}  // namespace hs

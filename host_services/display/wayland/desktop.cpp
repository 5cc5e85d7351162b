/*
 * Lays the compositor's outputs out as monitors in desktop pixels, then works out what each
 * monitor shows of a saver cover. One scale, taken from the densest output, is applied to every
 * output. Both public functions return one entry per input in the same order, so an index names
 * the same output throughout. Black areas are matched by exact coordinates, so they must be
 * rectangles equal to the monitors'.
 */
#include "host_services/display/wayland/desktop.h"

#include <algorithm>
#include <cmath>

namespace hs {
namespace {

// Pixels per logical unit of the densest output; 1 when no output tells both sizes.
double DesktopScale(const std::vector<OutputFacts>& outputs) {
    double scale = 1.0;
    bool told = false;
    for (const OutputFacts& o : outputs) {
        if (o.logicalWidth <= 0 || o.widthPx <= 0) continue;
        const double density = static_cast<double>(o.widthPx) / o.logicalWidth;
        // The first known density replaces the initial 1.0 instead of competing with it, so 1920
        // pixels over 2560 units alone gives 0.75.
        scale = told ? std::max(scale, density) : density;
        told = true;
    }
    return scale;
}

int Scaled(int logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

MonitorRect Overlap(const MonitorRect& a, const MonitorRect& b) {
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

bool SamePlace(const MonitorRect& a, const MonitorRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

std::vector<MonitorRect> DesktopMonitors(const std::vector<OutputFacts>& outputs) {
    const double scale = DesktopScale(outputs);
    std::vector<MonitorRect> monitors;
    for (const OutputFacts& o : outputs) {
        // The edges are rounded, not the sizes, so that outputs side by side stay so.
        const int left = Scaled(o.logicalX, scale), top = Scaled(o.logicalY, scale);
        // At scale 1.5, two adjoining outputs 1285 units wide span 0 to 1928 and 1928 to 3855,
        // making the second 1927 wide.
        const int right = Scaled(o.logicalX + o.logicalWidth, scale);
        const int bottom = Scaled(o.logicalY + o.logicalHeight, scale);
        monitors.push_back(MonitorRect{left, top, right - left, bottom - top, monitors.empty()});
    }
    return monitors;
}

std::vector<OutputRole> RolesOf(const std::vector<MonitorRect>& monitors, const SaverCover& cover) {
    std::vector<OutputRole> roles;
    // Each black area is claimed once, so mirrored monitors with equal rectangles get different
    // numbers.
    std::vector<bool> taken(cover.blackAreas.size(), false);
    for (const MonitorRect& monitor : monitors) {
        OutputRole role;
        const auto black = std::find_if(cover.blackAreas.begin(), cover.blackAreas.end(), [&](const MonitorRect& area) {
            return !taken[static_cast<std::size_t>(&area - cover.blackAreas.data())] && SamePlace(area, monitor);
        });
        if (black != cover.blackAreas.end()) {
            const auto index = static_cast<std::size_t>(black - cover.blackAreas.begin());
            taken[index] = true;
            // Counted from 1, which leaves 0 for a monitor that is black only because the form
            // misses it.
            role.blackMonitor = static_cast<int>(index) + 1;
        } else if (const MonitorRect over = Overlap(monitor, cover.formArea); over.width > 0) {
            role.black = false;
            role.part = {over.x - cover.formArea.x, over.y - cover.formArea.y, over.width, over.height};
        }
        roles.push_back(role);
    }
    return roles;
}

}  // namespace hs

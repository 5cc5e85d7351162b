// Shared by the backends, which match their black windows with it, and by the saver above,
// which matches its panes: built into each of them (the SDL2 module holds its own copy).
#include "host_services/display/display.h"

#include <algorithm>

namespace hs {
namespace {

bool SamePlace(const MonitorRect& a, const MonitorRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

// Each old rectangle is kept by one new one at most: two monitors mirroring each other at
// one place are two rectangles to cover, and only one of them finds its old window.
AreaMatch MatchAreas(const std::vector<MonitorRect>& before, const std::vector<MonitorRect>& after) {
    AreaMatch match;
    std::vector<bool> kept(before.size(), false);
    for (const MonitorRect& area : after) {
        std::size_t from = AreaMatch::kNew;
        for (std::size_t i = 0; i < before.size() && from == AreaMatch::kNew; ++i)
            if (!kept[i] && SamePlace(before[i], area)) from = i;
        if (from != AreaMatch::kNew) kept[from] = true;
        match.from.push_back(from);
    }
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!kept[i]) match.removed.push_back(i);
    return match;
}

}  // namespace hs

// The Wayland outputs as the saver's monitors, and what each output's surface shows of the
// plan's cover.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host_services/display/wayland/desktop.h"

namespace {

using hs::MonitorRect;
using hs::OutputFacts;
using hs::OutputRole;

struct DesktopCase {
    const char* what;
    std::vector<OutputFacts> outputs;
    std::vector<MonitorRect> monitors;
};

TEST(WaylandDesktop, OutputsLieInDesktopPixelsTheFirstPrimary) {
    const DesktopCase cases[] = {
        {"two unscaled side by side",
         {{0, 0, 1920, 1080, 1920, 1080}, {1920, 0, 1920, 1080, 1920, 1080}},
         {{0, 0, 1920, 1080, true}, {1920, 0, 1920, 1080, false}}},
        {"the second left of and above the first",
         {{0, 0, 1280, 1024, 1280, 1024}, {-1024, -200, 1024, 768, 1024, 768}},
         {{0, 0, 1280, 1024, true}, {-1024, -200, 1024, 768, false}}},
        // Both at scale 2: counted at their real pixels, the layout kept.
        {"both at scale 2",
         {{0, 0, 1920, 1080, 3840, 2160}, {1920, 0, 1920, 1080, 3840, 2160}},
         {{0, 0, 3840, 2160, true}, {3840, 0, 3840, 2160, false}}},
        // The denser output sets the count: the other is drawn at more pixels than it has,
        // never at fewer.
        {"scale 1 beside scale 2",
         {{0, 0, 1920, 1080, 1920, 1080}, {1920, 0, 1280, 720, 2560, 1440}},
         {{0, 0, 3840, 2160, true}, {3840, 0, 2560, 1440, false}}},
        // 1229 x 691 logical at 1.25 is 1536 x 864 pixels, not quite 1.25 each way: the
        // outputs keep their real pixels and stay side by side.
        {"both at scale 1.25",
         {{0, 0, 1229, 691, 1536, 864}, {1229, 0, 1229, 691, 1536, 864}},
         {{0, 0, 1536, 864, true}, {1536, 0, 1536, 864, false}}},
        {"none", {}, {}},
    };
    for (const DesktopCase& c : cases) EXPECT_EQ(hs::DesktopMonitors(c.outputs), c.monitors) << c.what;
}

struct RolesCase {
    const char* what;
    std::vector<MonitorRect> monitors;
    hs::SaverCover cover;
    std::vector<OutputRole> roles;
};

// Built by a call, not in the cases' braces: GCC 12 at -O3 takes a vector nested in an
// aggregate initialiser for one read before it is set.
hs::SaverCover Cover(MonitorRect form, std::vector<MonitorRect> black = {}) { return {form, std::move(black)}; }
OutputRole Black(int monitor) { return {true, monitor, {}}; }
OutputRole Part(int x, int y, int w, int h) { return {false, 0, {x, y, w, h, false}}; }

TEST(WaylandDesktop, EachOutputShowsItsPartOfTheFormOrBlack) {
    const MonitorRect left{-1024, 0, 1024, 768, false}, primary{0, 0, 1920, 1080, true};
    const MonitorRect right{1920, 0, 1920, 1080, false};
    const MonitorRect box{-1024, 0, 4864, 1080, true};
    const RolesCase cases[] = {
        {"the form on the primary, black on the others in the cover's order",
         {primary, right, left},
         Cover(primary, {left, right}),
         {Part(0, 0, 1920, 1080), Black(2), Black(1)}},
        {"one form over the bounding box: each its part, from the box's top left",
         {primary, right, left},
         Cover(box),
         {Part(1024, 0, 1920, 1080), Part(2944, 0, 1920, 1080), Part(0, 0, 1024, 768)}},
        // Two outputs mirroring each other at one place: each black area is taken once.
        {"mirrored outputs",
         {primary, primary},
         Cover(primary, {primary}),
         {Black(1), Part(0, 0, 1920, 1080)}},
        {"an output the form does not reach and the cover forgot", {primary, right}, Cover(primary),
         {Part(0, 0, 1920, 1080), Black(0)}},
    };
    for (const RolesCase& c : cases) EXPECT_EQ(hs::RolesOf(c.monitors, c.cover), c.roles) << c.what;
}

}  // namespace

// What covers which monitor, for the monitor layouts desktops have: side by side, a
// secondary left of or above the primary (negative coordinates), a primary listed last.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/monitor_plan.h"

namespace {

using hs::MonitorRect;
using saver::MonitorMode;
using saver::PlanMonitors;

constexpr MonitorRect kPrimary{0, 0, 1920, 1080, true};
constexpr MonitorRect kRight{1920, 0, 1280, 1024, false};
constexpr MonitorRect kLeft{-1280, 0, 1280, 1024, false};
constexpr MonitorRect kAbove{0, -768, 1024, 768, false};

struct PlanCase {
    const char* name;
    std::vector<MonitorRect> monitors;
    MonitorMode mode;
    MonitorRect formArea;
    std::vector<MonitorRect> blackAreas;
    MonitorRect labelArea;  // in the form's own pixels
    std::vector<MonitorRect> panes = {};
};

class Plan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plan, CoversEveryMonitor) {
    const PlanCase& c = GetParam();
    const saver::MonitorPlan plan = PlanMonitors(c.monitors, c.mode);
    EXPECT_EQ(plan.cover.formArea, c.formArea);
    EXPECT_EQ(plan.cover.blackAreas, c.blackAreas);
    EXPECT_EQ(plan.labelArea, c.labelArea);
    EXPECT_EQ(plan.panes, c.panes);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Plan,
    ::testing::Values(
        PlanCase{"OneMonitorPrimary", {kPrimary}, MonitorMode::Primary, kPrimary, {}, {0, 0, 1920, 1080, true}},
        PlanCase{"OneMonitorSpan", {kPrimary}, MonitorMode::Span, kPrimary, {}, {0, 0, 1920, 1080, true}},
        PlanCase{"RightGoesBlack", {kPrimary, kRight}, MonitorMode::Primary, kPrimary, {kRight}, {0, 0, 1920, 1080, true}},
        PlanCase{"LeftOfPrimaryGoesBlack", {kPrimary, kLeft}, MonitorMode::Primary, kPrimary, {kLeft},
                 {0, 0, 1920, 1080, true}},
        // The primary listed last is still the one the form goes on.
        PlanCase{"PrimaryListedLast", {kLeft, kAbove, kPrimary}, MonitorMode::Primary, kPrimary, {kLeft, kAbove},
                 {0, 0, 1920, 1080, true}},
        PlanCase{"NoneFlaggedTakesTheFirst", {{0, 0, 800, 600, false}, {800, 0, 800, 600, false}}, MonitorMode::Primary,
                 {0, 0, 800, 600, false}, {{800, 0, 800, 600, false}}, {0, 0, 800, 600, false}},
        PlanCase{"SpanRight", {kPrimary, kRight}, MonitorMode::Span, {0, 0, 3200, 1080, true}, {},
                 {0, 0, 1920, 1080, true}},
        // The labels stay on the primary monitor wherever it sits in the box.
        PlanCase{"SpanLeft", {kPrimary, kLeft}, MonitorMode::Span, {-1280, 0, 3200, 1080, true}, {},
                 {1280, 0, 1920, 1080, true}},
        PlanCase{"SpanAbove", {kPrimary, kAbove}, MonitorMode::Span, {0, -768, 1920, 1848, true}, {},
                 {0, 768, 1920, 1080, true}},
        // Each: the windows of a span, and every monitor a pane of the form, the primary first.
        PlanCase{"OneMonitorEach", {kPrimary}, MonitorMode::Each, kPrimary, {}, {0, 0, 1920, 1080, true},
                 {{0, 0, 1920, 1080, true}}},
        PlanCase{"EachRight", {kPrimary, kRight}, MonitorMode::Each, {0, 0, 3200, 1080, true}, {},
                 {0, 0, 1920, 1080, true}, {{0, 0, 1920, 1080, true}, {1920, 0, 1280, 1024, false}}},
        PlanCase{"EachLeftAndAbovePrimaryListedLast", {kLeft, kAbove, kPrimary}, MonitorMode::Each,
                 {-1280, -768, 3200, 1848, true}, {}, {1280, 768, 1920, 1080, true},
                 {{1280, 768, 1920, 1080, true}, {0, 768, 1280, 1024, false}, {1280, 0, 1024, 768, false}}},
        // No monitor found: the backend keeps its own default screen.
        PlanCase{"NoMonitors", {}, MonitorMode::Span, {}, {}, {}},
        PlanCase{"NoMonitorsEach", {}, MonitorMode::Each, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The numbers are stored in the Windows saver's settings: they must never change meaning.
TEST(MonitorMode, NamesParseToTheStoredNumbers) {
    const struct {
        const char* name;
        MonitorMode mode;
        int stored;
    } modes[] = {{"each", MonitorMode::Each, 0}, {"span", MonitorMode::Span, 1}, {"primary", MonitorMode::Primary, 2}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(saver::ParseMonitorMode(m.name), m.mode);
        EXPECT_EQ(static_cast<int>(m.mode), m.stored);
    }
    for (const char* bad : {"", "Span", "PRIMARY", "Each", "each ", "spanned", "all", " primary"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(saver::ParseMonitorMode(bad), std::nullopt);
    }
}

}  // namespace

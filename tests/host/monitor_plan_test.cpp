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

// What a change of monitors asks of the form: the panes are matched where they lie on the
// desktop, so a pane whose monitor stays keeps its animation even when a monitor that comes
// left of it moves the form's display, and so its own pixels.
constexpr std::size_t kNew = hs::AreaMatch::kNew;
constexpr MonitorRect kPrimaryNow{0, 0, 1920, 1080, false};  // kPrimary, no longer primary
constexpr MonitorRect kRightPrimary{1920, 0, 1280, 1024, true};

struct ChangeCase {
    const char* name;
    MonitorMode mode;
    std::vector<MonitorRect> before, after;
    saver::PlanChange change;
};

class Change : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(Change, SaysWhatMovesComesAndGoes) {
    const ChangeCase& c = GetParam();
    EXPECT_EQ(saver::DiffPlans(PlanMonitors(c.before, c.mode), PlanMonitors(c.after, c.mode)), c.change);
}

INSTANTIATE_TEST_SUITE_P(
    MonitorsComeAndGo, Change,
    ::testing::Values(
        ChangeCase{"NothingChanged", MonitorMode::Each, {kPrimary, kRight}, {kPrimary, kRight}, {false, false, {{0}, {}}}},
        ChangeCase{"EachGainsAPane", MonitorMode::Each, {kPrimary}, {kPrimary, kRight}, {true, false, {{kNew}, {}}}},
        // The box now starts at the new monitor: the labels move in the form's pixels, and the
        // right-hand pane, at another place in them, is still the same pane.
        ChangeCase{"EachGainsAPaneLeftOfTheOthers", MonitorMode::Each, {kPrimary, kRight}, {kLeft, kPrimary, kRight},
                   {true, true, {{kNew, 0}, {}}}},
        ChangeCase{"EachLosesAPane", MonitorMode::Each, {kPrimary, kLeft, kRight}, {kPrimary, kRight},
                   {true, true, {{1}, {0}}}},
        ChangeCase{"EachLosesEveryPane", MonitorMode::Each, {kPrimary, kRight}, {kPrimary}, {true, false, {{}, {0}}}},
        // The form's own animation follows the primary: the pane that was there goes, and the
        // old primary monitor gets one.
        ChangeCase{"EachPrimaryMoves", MonitorMode::Each, {kPrimary, kRight}, {kPrimaryNow, kRightPrimary},
                   {false, true, {{kNew}, {0}}}},
        ChangeCase{"SpanGrows", MonitorMode::Span, {kPrimary}, {kPrimary, kRight}, {true, false, {}}},
        ChangeCase{"SpanGrowsLeft", MonitorMode::Span, {kPrimary}, {kLeft, kPrimary}, {true, true, {}}},
        // Black windows come and go below the form, which stays.
        ChangeCase{"PrimaryGainsABlackMonitor", MonitorMode::Primary, {kPrimary}, {kPrimary, kRight},
                   {false, false, {}}},
        ChangeCase{"PrimaryFormMovesWithThePrimary", MonitorMode::Primary, {kPrimary, kRight},
                   {kPrimaryNow, kRightPrimary}, {true, true, {}}},
        ChangeCase{"LastMonitorGone", MonitorMode::Each, {kPrimary, kRight}, {}, {true, true, {{}, {0}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rectangles are matched by place alone; two monitors showing the same picture at one place
// are two to cover, and only one of them keeps the old window.
TEST(MatchAreas, KeepsEachOldAreaOnceAndWhateverIsPrimary) {
    const struct {
        const char* name;
        std::vector<MonitorRect> before, after;
        hs::AreaMatch match;
    } cases[] = {
        {"Reordered", {kLeft, kRight}, {kRight, kLeft}, {{1, 0}, {}}},
        {"PrimaryFlagIgnored", {kPrimary}, {kPrimaryNow}, {{0}, {}}},
        {"Mirrored", {kRight}, {kRight, kRight}, {{0, kNew}, {}}},
        {"Resized", {kRight}, {{1920, 0, 1920, 1080, false}}, {{kNew}, {0}}},
        {"AllGone", {kLeft, kRight}, {}, {{}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hs::MatchAreas(c.before, c.after), c.match);
    }
}

// The display may find the monitors changed twice before the form catches up: the form is
// brought from the plan it was laid out on, not from the one in between.
TEST(SaverMonitors, TheFormCatchesUpFromWhereItWasLaidOut) {
    saver::SaverMonitors monitors(MonitorMode::Each);
    EXPECT_EQ(monitors.Cover({kPrimary}).formArea, kPrimary);
    EXPECT_EQ(monitors.TakeChange(), saver::PlanChange{}) << "the form was loaded on the first plan";
    monitors.Cover({kPrimary, kRight});
    const hs::SaverCover cover = monitors.Cover({kLeft, kPrimary, kRight});
    EXPECT_EQ(cover.formArea, (MonitorRect{-1280, 0, 4480, 1080, true}));
    EXPECT_EQ(monitors.Latest().panes.size(), 3u);
    EXPECT_EQ(monitors.TakeChange(), (saver::PlanChange{true, true, {{kNew, kNew}, {}}}));
    EXPECT_EQ(monitors.TakeChange(), (saver::PlanChange{false, false, {{0, 1}, {}}})) << "caught up";
}

}  // namespace

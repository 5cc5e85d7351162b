#include "host/monitor_plan.h"

#include <algorithm>

namespace saver {
namespace {

// The flagged one; a backend that flags none has listed the primary first.
const hs::MonitorRect& PrimaryOf(const std::vector<hs::MonitorRect>& monitors) {
    const auto flagged = std::find_if(monitors.begin(), monitors.end(), [](const hs::MonitorRect& m) { return m.primary; });
    return flagged != monitors.end() ? *flagged : monitors.front();
}

hs::MonitorRect BoundingBox(const std::vector<hs::MonitorRect>& monitors) {
    int left = monitors.front().x, top = monitors.front().y;
    int right = left + monitors.front().width, bottom = top + monitors.front().height;
    for (const hs::MonitorRect& m : monitors) {
        left = std::min(left, m.x);
        top = std::min(top, m.y);
        right = std::max(right, m.x + m.width);
        bottom = std::max(bottom, m.y + m.height);
    }
    return hs::MonitorRect{left, top, right - left, bottom - top, true};
}

bool SamePlace(const hs::MonitorRect& a, const hs::MonitorRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The panes after the primary's, where they lie on the desktop.
std::vector<hs::MonitorRect> OtherPanesOnDesktop(const MonitorPlan& plan) {
    std::vector<hs::MonitorRect> panes;
    for (std::size_t i = 1; i < plan.panes.size(); ++i) {
        hs::MonitorRect pane = plan.panes[i];
        pane.x += plan.cover.formArea.x;
        pane.y += plan.cover.formArea.y;
        panes.push_back(pane);
    }
    return panes;
}

// `inner` in pixels from the top left of `outer`.
hs::MonitorRect RelativeTo(const hs::MonitorRect& inner, const hs::MonitorRect& outer) {
    return hs::MonitorRect{inner.x - outer.x, inner.y - outer.y, inner.width, inner.height, inner.primary};
}

MonitorPlan PrimaryPlan(const std::vector<hs::MonitorRect>& monitors) {
    MonitorPlan plan;
    const hs::MonitorRect& primary = PrimaryOf(monitors);
    plan.cover.formArea = primary;
    for (const hs::MonitorRect& m : monitors)
        if (&m != &primary) plan.cover.blackAreas.push_back(m);
    plan.labelArea = RelativeTo(primary, primary);
    return plan;
}

// Parts of the bounding box that no monitor shows are drawn too, unseen: cheaper than
// a window of another shape.
MonitorPlan SpanPlan(const std::vector<hs::MonitorRect>& monitors) {
    MonitorPlan plan;
    plan.cover.formArea = BoundingBox(monitors);
    plan.labelArea = RelativeTo(PrimaryOf(monitors), plan.cover.formArea);
    return plan;
}

// The same windows as a span: the engine shows one form on one display, so the monitors
// become parts of it rather than displays of their own.
MonitorPlan EachPlan(const std::vector<hs::MonitorRect>& monitors) {
    MonitorPlan plan = SpanPlan(monitors);
    const hs::MonitorRect& primary = PrimaryOf(monitors);
    plan.panes.push_back(RelativeTo(primary, plan.cover.formArea));
    for (const hs::MonitorRect& m : monitors)
        if (&m != &primary) plan.panes.push_back(RelativeTo(m, plan.cover.formArea));
    return plan;
}

}  // namespace

std::optional<MonitorMode> ParseMonitorMode(std::string_view text) {
    if (text == "each") return MonitorMode::Each;
    if (text == "span") return MonitorMode::Span;
    if (text == "primary") return MonitorMode::Primary;
    return std::nullopt;
}

MonitorPlan PlanMonitors(const std::vector<hs::MonitorRect>& monitors, MonitorMode mode) {
    if (monitors.empty()) return {};
    switch (mode) {
        case MonitorMode::Each: return EachPlan(monitors);
        case MonitorMode::Span: return SpanPlan(monitors);
        case MonitorMode::Primary: break;
    }
    return PrimaryPlan(monitors);
}

PlanChange DiffPlans(const MonitorPlan& before, const MonitorPlan& after) {
    PlanChange change;
    change.formMoved = !SamePlace(before.cover.formArea, after.cover.formArea);
    change.labelsMoved = !SamePlace(before.labelArea, after.labelArea);
    change.panes = hs::MatchAreas(OtherPanesOnDesktop(before), OtherPanesOnDesktop(after));
    return change;
}

hs::SaverCover SaverMonitors::Cover(const std::vector<hs::MonitorRect>& monitors) {
    latest_ = PlanMonitors(monitors, mode_);
    // The form is loaded on the first plan.
    if (!planned_) followed_ = latest_;
    planned_ = true;
    return latest_.cover;
}

PlanChange SaverMonitors::TakeChange() {
    PlanChange change = DiffPlans(followed_, latest_);
    followed_ = latest_;
    return change;
}

}  // namespace saver

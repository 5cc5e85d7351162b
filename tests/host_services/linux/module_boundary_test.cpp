// The boundary to the display modules: whatever a module's display or entry point throws, and
// whatever the program's cover plan throws inside a module, reaches the program's caller as
// the same kind of error with the same message, and what succeeds passes through unchanged.
// Both sides are built into this test, so one unwinder serves; the tool's own run-time on one
// side and the modules' shared one on the other is what the tool's command tests exercise.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host_services/display/module_boundary.h"

namespace {

// Stands for a module's display: throws what it is told from Present, and asks the plan it
// was made with from PollInput, as a display does when the monitors change.
class FakeDisplay final : public hs::Display {
public:
    FakeDisplay(std::function<void()> onPresent, hs::SaverCoverPlan plan)
        : onPresent_(std::move(onPresent)), plan_(std::move(plan)) {}
    int WidthPx() const override { return 640; }
    int HeightPx() const override { return 480; }
    void* Pixels() override { return &pixel_; }
    int PitchBytes() const override { return 4; }
    void Present(const plat::RECT&) override { onPresent_(); }
    PaintSplit SplitPaint(const plat::RECT& area) override { return {{area, area}, {1, 2, 3, 4}}; }
    bool PollInput(hs::InputEvent& event) override {
        const hs::SaverCover cover = plan_({{0, 0, 640, 480, true}, {640, 0, 800, 600, false}});
        event = {hs::InputEvent::Kind::MonitorsChanged, 0, 0, 0, cover.formArea.x, cover.formArea.width,
                 static_cast<int>(cover.blackAreas.size())};
        return true;
    }
    void WaitForInput(int) override {}
    void SetPointerVisible(bool) override {}
    bool PointerVisible() const override { return true; }
    int ShowMessageBox(const std::string&, int, const std::string&) override { return 1; }

private:
    std::function<void()> onPresent_;
    hs::SaverCoverPlan plan_;
    std::uint32_t pixel_ = 0;
};

// A display made the way the modules make theirs: the program's plan handed across, the
// module's display behind its guard, and the program's proxy over that.
std::unique_ptr<hs::Display> AcrossTheBoundary(std::function<void()> onPresent, hs::SaverCoverPlan plan = {}) {
    auto kept = plan ? std::make_unique<const hs::SaverCoverPlan>(std::move(plan)) : nullptr;
    auto inner = std::make_unique<FakeDisplay>(std::move(onPresent), hs::PlanFrom(hs::AcrossOf(kept.get())));
    return hs::DisplayFromModule(hs::GuardDisplay(std::move(inner)), std::move(kept));
}

struct UnknownError final : std::exception {
    const char* what() const noexcept override { return "a kind of its own"; }
};

// What a call across raised: its kind and its message.
struct Raised {
    std::string kind;
    std::string message;
    bool operator==(const Raised&) const = default;
};

Raised RaisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::bad_alloc&) {
        return {"bad_alloc", ""};
    } catch (const std::runtime_error& error) {
        return {"runtime_error", error.what()};
    } catch (const std::logic_error& error) {
        return {"logic_error", error.what()};
    } catch (const std::exception& error) {
        return {"exception", error.what()};
    } catch (...) {
        return {"other", ""};
    }
    return {"nothing", ""};
}

struct ThrowCase {
    const char* name;
    std::function<void()> thrower;
    Raised expected;
};

const std::vector<ThrowCase>& ThrowCases() {
    static const std::vector<ThrowCase> cases = {
        {"runtime_error", [] { throw std::runtime_error("cannot open the display: x11 not available"); },
         {"runtime_error", "cannot open the display: x11 not available"}},
        {"system_error as runtime_error",
         [] { throw std::system_error(std::make_error_code(std::errc::io_error), "lost"); },
         {"runtime_error", std::system_error(std::make_error_code(std::errc::io_error), "lost").what()}},
        {"logic_error", [] { throw std::out_of_range("index 7"); }, {"logic_error", "index 7"}},
        {"bad_alloc", [] { throw std::bad_alloc(); }, {"bad_alloc", ""}},
        {"other std::exception", [] { throw UnknownError(); }, {"exception", "a kind of its own"}},
        {"not a std::exception", [] { throw 42; }, {"exception", "an error of no known type"}},
        {"nothing", [] {}, {"nothing", ""}},
    };
    return cases;
}

TEST(ModuleBoundary, WhatADisplayThrowsIsRaisedAgainAlike) {
    for (const ThrowCase& c : ThrowCases()) {
        const std::unique_ptr<hs::Display> display = AcrossTheBoundary(c.thrower);
        EXPECT_EQ(RaisedBy([&] { display->Present({0, 0, 1, 1}); }), c.expected) << c.name;
    }
}

TEST(ModuleBoundary, WhatThePlanThrowsInsideTheModuleIsRaisedAgainAlike) {
    for (const ThrowCase& c : ThrowCases()) {
        const std::unique_ptr<hs::Display> display =
            AcrossTheBoundary([] {}, [&c](const std::vector<hs::MonitorRect>& monitors) {
                c.thrower();
                return hs::SaverCover{monitors[1], {monitors[0]}};
            });
        hs::InputEvent event;
        EXPECT_EQ(RaisedBy([&] { display->PollInput(event); }), c.expected) << c.name;
    }
}

TEST(ModuleBoundary, AnswersPassThroughUnchanged) {
    const std::unique_ptr<hs::Display> display =
        AcrossTheBoundary([] {}, [](const std::vector<hs::MonitorRect>& monitors) {
            return hs::SaverCover{monitors[1], {monitors[0]}};
        });
    EXPECT_EQ(display->WidthPx(), 640);
    EXPECT_EQ(display->HeightPx(), 480);
    EXPECT_EQ(display->PitchBytes(), 4);
    EXPECT_NE(display->Pixels(), nullptr);
    EXPECT_EQ(display->ShowMessageBox("p", 0, "t"), 1);
    const hs::Display::PaintSplit split = display->SplitPaint({5, 6, 7, 8});
    ASSERT_EQ(split.now.size(), 2u);
    EXPECT_EQ(split.now[1].right, 7);
    EXPECT_EQ(split.later.bottom, 4);
    // The plan the display asks is the program's, kept as long as the display.
    hs::InputEvent event;
    ASSERT_TRUE(display->PollInput(event));
    EXPECT_EQ(event.kind, hs::InputEvent::Kind::MonitorsChanged);
    EXPECT_EQ(event.x, 640);
    EXPECT_EQ(event.y, 800);
    EXPECT_EQ(event.monitor, 1);
}

TEST(ModuleBoundary, NoPlanCrossesAsNoPlan) {
    EXPECT_FALSE(hs::PlanFrom(hs::AcrossOf(nullptr)));
    const hs::SaverCoverPlan empty;
    EXPECT_FALSE(hs::PlanFrom(hs::AcrossOf(&empty)));
}

int ThrowsWhenNegative(int value) {
    if (value < 0) throw std::runtime_error("no such window");
    return value * 2;
}

TEST(ModuleBoundary, AnEntryPointCatchesInsideAndTheCallerRaisesAgain) {
    EXPECT_EQ(hs::CallModule(hs::GuardedEntry<ThrowsWhenNegative>::Call, 21), 42);
    EXPECT_EQ(RaisedBy([] { hs::CallModule(hs::GuardedEntry<ThrowsWhenNegative>::Call, -1); }),
              (Raised{"runtime_error", "no such window"}));
    // The module's side never throws: it leaves the fault for the caller.
    hs::ModuleFault fault;
    EXPECT_EQ(hs::GuardedEntry<ThrowsWhenNegative>::Call(-1, fault), 0);
    EXPECT_EQ(fault.kind, hs::ModuleFault::Kind::Runtime);
    EXPECT_EQ(fault.message, "no such window");
}

}  // namespace

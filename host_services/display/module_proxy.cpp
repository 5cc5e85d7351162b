// The program's side of the boundary (module_boundary.h): a module's display as a Display
// whose calls raise again, here, what the module caught, and the program's cover plan as a
// module is handed it, catching here what the plan throws.
#include "host_services/display/module_boundary.h"

namespace hs {
namespace {

// Makes a module's display usable as an ordinary Display. The overrides pass their arguments on
// together with a fault that CallModule supplies, and CallModule then raises on this side what the
// module recorded, so callers see plain exceptions. The proxy owns both the module's display and
// the plan that display may ask through AskPlan. The module's view of the plan is made by AcrossOf
// beforehand, from the same object that is later moved in here.
class ModuleDisplayProxy final : public Display {
public:
    // Members are initialised in the order they are declared, plan first, whatever the order of
    // the parameters. Moving the unique_ptr hands over ownership only: the plan keeps its address,
    // so the pointer the module received before this proxy existed still holds.
    ModuleDisplayProxy(std::unique_ptr<ModuleDisplay> display, std::unique_ptr<const SaverCoverPlan> plan)
        : plan_(std::move(plan)), display_(std::move(display)) {}

    int WidthPx() const override { return CallModule([&](ModuleFault& f) { return display_->WidthPx(f); }); }
    int HeightPx() const override { return CallModule([&](ModuleFault& f) { return display_->HeightPx(f); }); }
    void* Pixels() override { return CallModule([&](ModuleFault& f) { return display_->Pixels(f); }); }
    int PitchBytes() const override { return CallModule([&](ModuleFault& f) { return display_->PitchBytes(f); }); }
    int SurfaceGeneration() const override {
        return CallModule([&](ModuleFault& f) { return display_->SurfaceGeneration(f); });
    }
    int BufferRows() const override { return CallModule([&](ModuleFault& f) { return display_->BufferRows(f); }); }
    void MoveBuffer(int top) override {
        CallModule([&](ModuleFault& f) { display_->MoveBuffer(top, f); });
    }
    void Present(const plat::RECT& area) override {
        CallModule([&](ModuleFault& f) { display_->Present(area, f); });
    }
    void PresentAll(std::span<const plat::RECT> areas) override {
        CallModule([&](ModuleFault& f) { display_->PresentAll(areas, f); });
    }
    PaintSplit SplitPaint(const plat::RECT& area) override {
        return CallModule([&](ModuleFault& f) { return display_->SplitPaint(area, f); });
    }
    bool WillBeSeen(const plat::RECT& area) override {
        return CallModule([&](ModuleFault& f) { return display_->WillBeSeen(area, f); });
    }
    bool Interruptible() const override {
        return CallModule([&](ModuleFault& f) { return display_->Interruptible(f); });
    }
    void Interrupt() override {
        CallModule([&](ModuleFault& f) { display_->Interrupt(f); });
    }
    bool PollInput(InputEvent& event) override {
        return CallModule([&](ModuleFault& f) { return display_->PollInput(event, f); });
    }
    void WaitForInput(int timeoutMs) override {
        CallModule([&](ModuleFault& f) { display_->WaitForInput(timeoutMs, f); });
    }
    void SetPointerVisible(bool visible) override {
        CallModule([&](ModuleFault& f) { display_->SetPointerVisible(visible, f); });
    }
    bool PointerVisible() const override {
        return CallModule([&](ModuleFault& f) { return display_->PointerVisible(f); });
    }
    void SetTitle(const std::string& title) override {
        CallModule([&](ModuleFault& f) { display_->SetTitle(title, f); });
    }
    int ShowMessageBox(const std::string& prompt, int buttons, const std::string& title) override {
        return CallModule([&](ModuleFault& f) { return display_->ShowMessageBox(prompt, buttons, title, f); });
    }

private:
    // Declared first: the display may ask the plan until it is gone.
    std::unique_ptr<const SaverCoverPlan> plan_;
    std::unique_ptr<ModuleDisplay> display_;
};

// The module reaches this through a plain function pointer. `plan` must be the pointer AcrossOf
// paired with it, since the cast back to SaverCoverPlan is unchecked.
SaverCover AskPlan(const void* plan, const std::vector<MonitorRect>& monitors, ModuleFault& fault) noexcept {
    return CatchFault(fault, [&] { return (*static_cast<const SaverCoverPlan*>(plan))(monitors); });
}

}  // namespace

// `display` must not be null, because the proxy's methods use it without a test.
std::unique_ptr<Display> DisplayFromModule(std::unique_ptr<ModuleDisplay> display,
                                           std::unique_ptr<const SaverCoverPlan> plan) {
    return std::make_unique<ModuleDisplayProxy>(std::move(display), std::move(plan));
}

CoverPlanAcross AcrossOf(const SaverCoverPlan* plan) {
    // The pointer is tested before what it points to. A plan that holds no function counts as no
    // plan: the empty result has a null `ask`, which PlanFrom turns into an empty plan.
    if (!plan || !*plan) return {};
    // The result borrows the plan, so the plan's owner must outlive its use.
    return {AskPlan, plan};
}

}  // namespace hs

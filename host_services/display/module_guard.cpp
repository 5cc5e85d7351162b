// The module's side of the boundary (module_boundary.h), built into each display module: its
// displays answer through GuardedDisplay, and the plan they ask raises what the program's
// plan threw here, inside the module, where the module's own unwinder meets it.
#include "host_services/display/module_boundary.h"

namespace hs {
namespace {

// Holds the module's real display and forwards calls to it inside CatchFault, so what the display
// throws lands in the caller's `fault` instead of leaving a noexcept method, which would end the
// program. The display is the only state kept here, and a fault belongs to a single call. Calls
// from the program arrive through ModuleDisplayProxy; questions to the cover plan travel the other
// way, through PlanFrom.
class GuardedDisplay final : public ModuleDisplay {
public:
    explicit GuardedDisplay(std::unique_ptr<Display> display) : display_(std::move(display)) {}

    int WidthPx(ModuleFault& fault) const noexcept override {
        return CatchFault(fault, [&] { return display_->WidthPx(); });
    }
    int HeightPx(ModuleFault& fault) const noexcept override {
        return CatchFault(fault, [&] { return display_->HeightPx(); });
    }
    void* Pixels(ModuleFault& fault) noexcept override {
        return CatchFault(fault, [&] { return display_->Pixels(); });
    }
    int PitchBytes(ModuleFault& fault) const noexcept override {
        return CatchFault(fault, [&] { return display_->PitchBytes(); });
    }
    // The SDL display raises this number when it attaches its surface again, as after a resize; a
    // pointer taken from Pixels under an earlier number may no longer be valid.
    int SurfaceGeneration(ModuleFault& fault) const noexcept override {
        return CatchFault(fault, [&] { return display_->SurfaceGeneration(); });
    }
    int BufferRows(ModuleFault& fault) const noexcept override {
        return CatchFault(fault, [&] { return display_->BufferRows(); });
    }
    void MoveBuffer(int top, ModuleFault& fault) noexcept override {
        CatchFault(fault, [&] { display_->MoveBuffer(top); });
    }
    void Present(const plat::RECT& area, ModuleFault& fault) noexcept override {
        CatchFault(fault, [&] { display_->Present(area); });
    }
    void PresentAll(std::span<const plat::RECT> areas, ModuleFault& fault) noexcept override {
        CatchFault(fault, [&] { display_->PresentAll(areas); });
    }
    Display::PaintSplit SplitPaint(const plat::RECT& area, ModuleFault& fault) noexcept override {
        return CatchFault(fault, [&] { return display_->SplitPaint(area); });
    }
    bool WillBeSeen(const plat::RECT& area, ModuleFault& fault) noexcept override {
        return CatchFault(fault, [&] { return display_->WillBeSeen(area); });
    }
    bool Interruptible(ModuleFault& fault) const noexcept override {
        return CatchFault(fault, [&] { return display_->Interruptible(); });
    }
    void Interrupt(ModuleFault& fault) noexcept override {
        CatchFault(fault, [&] { display_->Interrupt(); });
    }
    // On SDL a poll may find that the monitors changed and ask the cover plan. If the plan throws
    // then, AskPlan catches it, PlanFrom raises it in the module, this method catches it again,
    // and the proxy raises it for the program's caller.
    bool PollInput(InputEvent& event, ModuleFault& fault) noexcept override {
        return CatchFault(fault, [&] { return display_->PollInput(event); });
    }
    void WaitForInput(int timeoutMs, ModuleFault& fault) noexcept override {
        CatchFault(fault, [&] { display_->WaitForInput(timeoutMs); });
    }
    void SetPointerVisible(bool visible, ModuleFault& fault) noexcept override {
        CatchFault(fault, [&] { display_->SetPointerVisible(visible); });
    }
    bool PointerVisible(ModuleFault& fault) const noexcept override {
        return CatchFault(fault, [&] { return display_->PointerVisible(); });
    }
    void SetTitle(const std::string& title, ModuleFault& fault) noexcept override {
        CatchFault(fault, [&] { display_->SetTitle(title); });
    }
    int ShowMessageBox(const std::string& prompt, int buttons, const std::string& title,
                       ModuleFault& fault) noexcept override {
        return CatchFault(fault, [&] { return display_->ShowMessageBox(prompt, buttons, title); });
    }

private:
    std::unique_ptr<Display> display_;
};

}  // namespace

std::unique_ptr<ModuleDisplay> GuardDisplay(std::unique_ptr<Display> display) {
    return std::make_unique<GuardedDisplay>(std::move(display));
}

SaverCoverPlan PlanFrom(CoverPlanAcross across) {
    // With nothing to ask, the result is an empty function, so a display that tests its plan falls
    // back to its default cover.
    if (!across.ask) return {};
    // The capture is a copy, so the function may outlive this call, but `across.plan` is still
    // borrowed: the program has to keep its plan alive as long as the display, which
    // ModuleDisplayProxy does.
    return [across](const std::vector<MonitorRect>& monitors) {
        ModuleFault fault;
        SaverCover cover = across.ask(across.plan, monitors, fault);
        // Has to come before the return: after a fault, `cover` is not an answer from the plan.
        RaiseFault(fault);
        return cover;
    };
}

}  // namespace hs

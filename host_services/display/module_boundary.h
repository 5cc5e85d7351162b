// What crosses between a program and a display module it loads (Linux). The programs link
// their own copies of the C++ run-time and of the unwinder, so that they start as fast as a
// plain C program; the modules use the shared ones. An exception thrown on one side and
// unwound through frames of the other is handed to an unwinder that has never set itself up
// for those frames, and the program aborts instead of saying what went wrong. So nothing
// thrown crosses: every call into a module catches there and hands back what it caught as a
// ModuleFault, and the program's side raises it again as the same kind of error with the same
// message; the one call back into the program (the cover plan) does the same the other way.
// The module's side is module_guard.cpp, built into each module; the program's side is
// module_proxy.cpp.
#pragma once

#include <exception>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host_services/display/display.h"

namespace hs {

// An error caught on one side of the boundary, to be raised on the other.
struct ModuleFault {
    enum class Kind { None, Runtime, Logic, OutOfMemory, Other };
    Kind kind = Kind::None;
    std::string message;
};

// An error of a type that is neither a runtime_error, a logic_error nor bad_alloc, raised
// again under its message: a handler of std::exception still catches it, the narrower ones
// still let it pass.
class ModuleError final : public std::exception {
public:
    explicit ModuleError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Inside a handler: what it caught.
inline ModuleFault CaughtFault() noexcept {
    using Kind = ModuleFault::Kind;
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            return {Kind::OutOfMemory, {}};
        } catch (const std::runtime_error& error) {
            return {Kind::Runtime, error.what()};
        } catch (const std::logic_error& error) {
            return {Kind::Logic, error.what()};
        } catch (const std::exception& error) {
            return {Kind::Other, error.what()};
        } catch (...) {
            return {Kind::Other, "an error of no known type"};
        }
    } catch (...) {
        // Copying the message found no memory.
        return {Kind::OutOfMemory, {}};
    }
}

// Raises `fault` on the side that calls this; nothing when there is none.
inline void RaiseFault(const ModuleFault& fault) {
    switch (fault.kind) {
        case ModuleFault::Kind::None: return;
        case ModuleFault::Kind::Runtime: throw std::runtime_error(fault.message);
        case ModuleFault::Kind::Logic: throw std::logic_error(fault.message);
        case ModuleFault::Kind::OutOfMemory: throw std::bad_alloc();
        case ModuleFault::Kind::Other: throw ModuleError(fault.message);
    }
}

// What `call` returns; when it throws, a default value, with what it threw in `fault`.
template <class Call>
auto CatchFault(ModuleFault& fault, Call&& call) noexcept -> decltype(call()) {
    using Result = decltype(call());
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        fault = CaughtFault();
    }
    if constexpr (!std::is_void_v<Result>) return Result{};
}

// A module's entry point made of one of its functions that may throw (module side).
template <auto Function>
struct GuardedEntry;
template <class Result, class... Args, Result (*Function)(Args...)>
struct GuardedEntry<Function> {
    static Result Call(Args... args, ModuleFault& fault) noexcept {
        return CatchFault(fault, [&]() -> Result { return Function(std::forward<Args>(args)...); });
    }
};

// Calls a module's entry point and raises again what it caught (program side).
template <class Entry, class... Args>
auto CallModule(Entry entry, Args&&... args) {
    ModuleFault fault;
    if constexpr (std::is_void_v<decltype(entry(std::forward<Args>(args)..., fault))>) {
        entry(std::forward<Args>(args)..., fault);
        RaiseFault(fault);
    } else {
        auto result = entry(std::forward<Args>(args)..., fault);
        RaiseFault(fault);
        return result;
    }
}

// The cover plan as a module is handed it: a plain function of the program's and the plan it
// asks, which must outlive the display made with it. Copying it runs no code of either side.
struct CoverPlanAcross {
    SaverCover (*ask)(const void* plan, const std::vector<MonitorRect>& monitors, ModuleFault& fault) noexcept =
        nullptr;
    const void* plan = nullptr;  // a SaverCoverPlan; none when `ask` is null
};

// A Display as a module hands it over: every call catches inside the module and leaves what
// it caught in `fault`, returning a default value.
class ModuleDisplay {
public:
    virtual ~ModuleDisplay() = default;

    virtual int WidthPx(ModuleFault& fault) const noexcept = 0;
    virtual int HeightPx(ModuleFault& fault) const noexcept = 0;
    virtual void* Pixels(ModuleFault& fault) noexcept = 0;
    virtual int PitchBytes(ModuleFault& fault) const noexcept = 0;
    virtual int SurfaceGeneration(ModuleFault& fault) const noexcept = 0;
    virtual int BufferRows(ModuleFault& fault) const noexcept = 0;
    virtual void MoveBuffer(int top, ModuleFault& fault) noexcept = 0;
    virtual void Present(const plat::RECT& area, ModuleFault& fault) noexcept = 0;
    virtual void PresentAll(std::span<const plat::RECT> areas, ModuleFault& fault) noexcept = 0;
    virtual Display::PaintSplit SplitPaint(const plat::RECT& area, ModuleFault& fault) noexcept = 0;
    virtual bool WillBeSeen(const plat::RECT& area, ModuleFault& fault) noexcept = 0;
    virtual bool Interruptible(ModuleFault& fault) const noexcept = 0;
    virtual void Interrupt(ModuleFault& fault) noexcept = 0;
    virtual bool PollInput(InputEvent& event, ModuleFault& fault) noexcept = 0;
    virtual void WaitForInput(int timeoutMs, ModuleFault& fault) noexcept = 0;
    virtual void SetPointerVisible(bool visible, ModuleFault& fault) noexcept = 0;
    virtual bool PointerVisible(ModuleFault& fault) const noexcept = 0;
    virtual void SetTitle(const std::string& title, ModuleFault& fault) noexcept = 0;
    virtual int ShowMessageBox(const std::string& prompt, int buttons, const std::string& title,
                               ModuleFault& fault) noexcept = 0;
};

// ---- module side (module_guard.cpp) ----

// `display` behind the boundary.
std::unique_ptr<ModuleDisplay> GuardDisplay(std::unique_ptr<Display> display);
// The plan a module's display asks: raises inside the module what the program's plan threw.
SaverCoverPlan PlanFrom(CoverPlanAcross across);

// ---- program side (module_proxy.cpp) ----

// A module's display as the engine uses it: each call raises again what the module caught.
// `plan` is the plan the display was made with (or null), kept as long as the display.
std::unique_ptr<Display> DisplayFromModule(std::unique_ptr<ModuleDisplay> display,
                                           std::unique_ptr<const SaverCoverPlan> plan);
// `plan` as a module is handed it; it must outlive every display made with what this returns.
CoverPlanAcross AcrossOf(const SaverCoverPlan* plan);

}  // namespace hs

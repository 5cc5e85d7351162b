// Loading the SDL2 backend module (Linux), once; see module_loader.h for where it is found.
#include "host_services/display/sdl/backend.h"

#include <stdexcept>

#include "host_services/display/module_loader.h"

namespace hs {
namespace {

// Keeps the outcome of the one load, so LoadSdlBackend can give later callers the same reason.
struct LoadedBackend {
    const SdlBackend* backend = nullptr;
    std::string why;
};

LoadedBackend LoadModule() {
    LoadedBackend loaded;
    using Entry = const SdlBackend* (*)();
    if (auto entry = reinterpret_cast<Entry>(LoadModuleEntry("anigif-sdl.so", "anigif_sdl_backend", loaded.why)))
        loaded.backend = entry();
    return loaded;
}

}  // namespace

const SdlBackend* LoadSdlBackend(std::string* why) {
    // Initialised once even when threads race to the first call. A failure is kept too: later
    // calls do not try again.
    static const LoadedBackend loaded = LoadModule();
    if (!loaded.backend && why) *why = loaded.why;
    return loaded.backend;
}

std::unique_ptr<Display> CreateSdlDisplay(const SdlDisplayOptions& options) {
    std::string why;
    const SdlBackend* backend = LoadSdlBackend(&why);
    if (!backend) throw std::runtime_error("cannot open the display: " + why);
    // The plan is copied to the heap because the module holds its address, which must stay fixed
    // while ownership moves to the proxy. If createDisplay faults, the copy is freed here.
    auto plan = options.planCover ? std::make_unique<const SaverCoverPlan>(options.planCover) : nullptr;
    SdlDisplayOptions across = options;
    across.planCover = nullptr;
    std::unique_ptr<ModuleDisplay> display = CallModule(backend->createDisplay, across, AcrossOf(plan.get()));
    return DisplayFromModule(std::move(display), std::move(plan));
}

}  // namespace hs

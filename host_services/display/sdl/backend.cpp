// Finding and loading the SDL2 backend module (Linux): beside the executable in a build
// tree, else where `make install` puts it relative to the executable. Loaded once and never
// unloaded, since displays and fonts it made may live until the program ends.
#include "host_services/display/sdl/backend.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#ifndef ANIGIF_MODULE_RELDIR
#define ANIGIF_MODULE_RELDIR "../lib/anigif"
#endif

namespace hs {
namespace {

constexpr const char* kModuleName = "anigif-sdl.so";

std::vector<std::filesystem::path> ModuleCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return candidates;
    candidates.push_back(self.parent_path() / kModuleName);
    candidates.push_back((self.parent_path() / ANIGIF_MODULE_RELDIR / kModuleName).lexically_normal());
    return candidates;
}

struct LoadedBackend {
    const SdlBackend* backend = nullptr;
    std::string why;
};

LoadedBackend LoadModule() {
    LoadedBackend loaded;
    for (const auto& path : ModuleCandidates()) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            loaded.why = dlerror();
            return loaded;
        }
        using Entry = const SdlBackend* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(module, "anigif_sdl_backend"));
        loaded.backend = entry ? entry() : nullptr;
        if (!loaded.backend) loaded.why = path.string() + " is not the display module";
        return loaded;
    }
    loaded.why = std::string("the display module ") + kModuleName + " is missing (looked beside the program and in " +
                 ANIGIF_MODULE_RELDIR + " from it)";
    return loaded;
}

}  // namespace

const SdlBackend* LoadSdlBackend(std::string* why) {
    static const LoadedBackend loaded = LoadModule();
    if (!loaded.backend && why) *why = loaded.why;
    return loaded.backend;
}

std::unique_ptr<Display> CreateSdlDisplay(const SdlDisplayOptions& options) {
    std::string why;
    const SdlBackend* backend = LoadSdlBackend(&why);
    if (!backend) throw std::runtime_error("cannot open the display: " + why);
    return backend->createDisplay(options);
}

}  // namespace hs

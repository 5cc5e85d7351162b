/*
 * Turns a module's file name into the address of one symbol in it: ModuleCandidates lists the
 * places to look, and LoadModuleEntry opens the first file that exists there.
 */
#include "host_services/display/module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#ifndef ANIGIF_MODULE_RELDIR
#define ANIGIF_MODULE_RELDIR "../lib/anigif"
#endif

namespace hs {
namespace {

std::vector<std::filesystem::path> ModuleCandidates(const char* fileName) {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return candidates;
    candidates.push_back(self.parent_path() / fileName);
    // Normalising works on the text alone: a program in /usr/local/bin with the default directory
    // gives /usr/local/lib/anigif.
    candidates.push_back((self.parent_path() / ANIGIF_MODULE_RELDIR / fileName).lexically_normal());
    return candidates;
}

}  // namespace

void* LoadModuleEntry(const char* fileName, const char* entrySymbol, std::string& why) {
    for (const auto& path : ModuleCandidates(fileName)) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        // RTLD_NOW makes an unresolved function fail here, where the reason can be reported,
        // instead of at its first call.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A file that exists but does not load ends the search; the next candidate is not tried.
        if (!module) {
            why = dlerror();
            return nullptr;
        }
        void* entry = dlsym(module, entrySymbol);
        if (!entry) why = path.string() + " is not the display module";
        return entry;
    }
    why = std::string("the display module ") + fileName + " is missing (looked beside the program and in " +
          ANIGIF_MODULE_RELDIR + " from it)";
    return nullptr;
}

}  // namespace hs

// Finding and loading a display module (Linux): a shared object holding one display stack
// (SDL2 and X11, or Wayland) that the engine loads on first use, so programs that open no
// window never load a display stack at all.
#pragma once

#include <string>

namespace hs {

// The entry point `entrySymbol` of the module `fileName`, which lies beside the executable
// in a build tree, else where `make install` puts it relative to the executable. Never
// unloaded, since displays and fonts it made may live until the program ends; callers keep
// what it returns. nullptr, with the reason in `why`, when it cannot be loaded.
void* LoadModuleEntry(const char* fileName, const char* entrySymbol, std::string& why);

}  // namespace hs

// Procedures of areas not built yet. Each raises "not built yet" so nothing passes for done;
// the issue that builds an area deletes its section here and defines the procedures in
// its own source file. This file goes away when the last area lands.
#include "control/ucAniGIF.h"
#include "host_services/runtime_error.h"

namespace {
[[noreturn]] void Unbuilt(const char* what) {
    throw hs::RuntimeError(hs::kErrInvalidCall, "ucAniGIF", std::string("not built yet: ") + what);
}
}  // namespace
























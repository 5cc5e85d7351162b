// The engine's error number a call raises, or 0 when it raises none.
#pragma once

#include <functional>

#include "host_services/values/runtime_error.h"

namespace testsupport {

inline long ErrorNumber(const std::function<void()>& call) {
    try {
        call();
    } catch (const hs::RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

}  // namespace testsupport

// The platform's own counts, the same on every system (the heap and resident sizes are
// each system's: resource_counts.cpp, resource_counts_win32.cpp).
#include "platform/gdi.h"
#include "platform/timers.h"
#include "tests/support/resource_counts.h"

namespace testres {

PlatformCounts CountPlatform() {
    return {plat::LiveHandleCount(), plat::CallbackEntryCount(), plat::ActiveTimerCount()};
}

std::ostream& operator<<(std::ostream& out, const PlatformCounts& c) {
    return out << "{handles " << c.handles << ", callback entries " << c.callbackEntries << ", timers "
               << c.timers << "}";
}

}  // namespace testres

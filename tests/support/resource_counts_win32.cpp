// The Windows form of the resource counts: the CRT's heap walked block by block, and the
// peak working set for the resident size.
#include <malloc.h>

#include "platform/gdi.h"
#include "platform/timers.h"
#include "tests/support/resource_counts.h"

#include <windows.h>
#include <psapi.h>

namespace testres {

PlatformCounts CountPlatform() {
    return {plat::LiveHandleCount(), plat::CallbackEntryCount(), plat::ActiveTimerCount()};
}

std::ostream& operator<<(std::ostream& out, const PlatformCounts& c) {
    return out << "{handles " << c.handles << ", callback entries " << c.callbackEntries << ", timers "
               << c.timers << "}";
}

std::size_t HeapBytesInUse() {
    std::size_t used = 0;
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY) used += entry._size;
    return used;
}

std::size_t PeakResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

}  // namespace testres

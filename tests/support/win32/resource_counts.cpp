// The Windows form of the resource counts: the CRT's heap walked block by block, and the
// peak working set for the resident size.
#include <malloc.h>

#include "tests/support/resource_counts.h"

#include <windows.h>
#include <psapi.h>

namespace testres {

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

// What a test can count of the process's resources, to check that repeated work gives
// back everything it takes: platform handles, timer callback entries, armed timers, and
// the bytes the heap holds.
#pragma once

#include <cstddef>
#include <ostream>

namespace testres {

struct PlatformCounts {
    std::size_t handles = 0;
    std::size_t callbackEntries = 0;
    std::size_t timers = 0;
    bool operator==(const PlatformCounts&) const = default;
};

PlatformCounts CountPlatform();
std::ostream& operator<<(std::ostream& out, const PlatformCounts& c);

// Bytes in use on the heap now (the sanitizer's allocator when one is linked in).
std::size_t HeapBytesInUse();

// The process's peak resident size so far, in bytes.
std::size_t PeakResidentBytes();

}  // namespace testres

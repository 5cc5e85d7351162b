#include "tests/support/resource_counts.h"

#include <cstddef>
#include <malloc.h>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define ANIGIF_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ANIGIF_ASAN 1
#endif
#endif

#ifdef ANIGIF_ASAN
// Declared here: GCC's installation does not always ship the sanitizer interface headers.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testres {

std::size_t HeapBytesInUse() {
#ifdef ANIGIF_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    // Small blocks live in the arena, large ones are mapped one by one.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

std::size_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

}  // namespace testres

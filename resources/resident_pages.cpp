// Embedded files are read once, when the saver starts; the pages they were read from need
// not stay counted in the memory of a program that then runs for hours.
#include "resources/assets.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void DropResidentPages(std::span<const std::uint8_t> asset) {
    const auto pageBytes = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(asset.data());
    const std::uintptr_t end = begin + asset.size();
    // Only pages that hold nothing but the asset; its neighbours keep theirs.
    const std::uintptr_t first = (begin + pageBytes - 1) / pageBytes * pageBytes, last = end / pageBytes * pageBytes;
    // Read-only file pages: a later read brings them back from the program file unchanged.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}
#else
void DropResidentPages(std::span<const std::uint8_t>) {}
#endif

// Hints about large blocks of memory.
#pragma once

#include <cstddef>

namespace plat {

// Says that `block` is about to be written whole. Where the system can back memory with
// large pages it is asked to do so for the large pages that lie entirely inside the block,
// so that first touching it costs one page fault per large page instead of one per small
// page (faults are dear on virtual machines). Call it before the first write; elsewhere it
// does nothing.
void ExpectWholeWrite(void* block, std::size_t bytes);

}  // namespace plat

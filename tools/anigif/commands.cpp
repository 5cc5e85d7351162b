/*
 * Fixes which commands main can match by name and list as usage.
 */
#include <iterator>

#include "tools/anigif/command.h"

namespace anigif {

namespace {

constexpr const Command* kCommands[] = {
#if defined(ANIGIF_WITH_SAVER)
    &kSaverCommand,
#endif
    &kDesignCommand, &kFramesCommand, &kInfoCommand, &kPlayCommand, &kSnapshotCommand,
};

}  // namespace

// The array has static storage, so the span stays valid.
std::span<const Command* const> Commands() { return kCommands; }

}  // namespace anigif

// A GIF read whole and indexed once. A host that checks a GIF before any window opens hands
// what the check made to the load, which then neither reads nor indexes the GIF again: for a
// GIF of hundreds of megabytes, each of those passes costs more than the first paint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/frame_store.h"
#include "control/gif_index.h"

struct PreparedGif {
    std::vector<std::uint8_t> bytes;
    gifindex::GifIndex index;  // of `bytes`, exactly
    // The file as it was before the bytes were read, when they came from one: a GIF beyond
    // the frame memory budget then plays from the file instead of keeping the bytes.
    std::optional<framestore::GifFile> file;

    // Indexes `bytes`; `file` describes where they were read from, taken before the read.
    static PreparedGif Index(std::vector<std::uint8_t> bytes, std::optional<framestore::GifFile> file = {});
};

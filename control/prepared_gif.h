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
    // Empty when the GIF was indexed straight from its file (IndexFile).
    std::vector<std::uint8_t> bytes;
    gifindex::GifIndex index;  // of `bytes`, exactly
    // The file as it was before the bytes were read, when they came from one: a GIF beyond
    // the frame memory budget then plays from the file instead of keeping the bytes.
    std::optional<framestore::GifFile> file;

    // Indexes `bytes`; `file` describes where they were read from, taken before the read.
    static PreparedGif Index(std::vector<std::uint8_t> bytes, std::optional<framestore::GifFile> file = {});
    // A file larger than this is best indexed from the disk (IndexFile) than read whole first:
    // the load then reads what it needs, which for a GIF played from a frame store is its header.
    static constexpr std::uintmax_t kIndexFromDiskBytes = std::uintmax_t{16} << 20;
    // Indexes the file through a small window without holding its bytes: a GIF of hundreds of
    // megabytes played from a frame store then never sits in memory whole. A file that changes
    // while it is indexed comes back without `file`, which no load accepts.
    static PreparedGif IndexFile(framestore::GifFile file);
};

// A GIF read and indexed once. A host that checks a GIF before any window opens hands what
// the check made to the load, which then neither reads nor indexes the GIF again: for a GIF
// of hundreds of megabytes, each of those passes costs more than the first paint.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "control/frame_store.h"
#include "gif/index.h"

struct PreparedGif {
    // Empty when the GIF was indexed straight from its file (IndexFile).
    std::vector<std::uint8_t> bytes;
    gif::GifIndex index;  // of `bytes`, exactly
    // The file as it was before the bytes were read, when they came from one: a GIF beyond
    // the frame memory budget then plays from the file instead of keeping the bytes.
    std::optional<framestore::GifFile> file;

    // The one way from a path to a GIF ready for a load. A file up to `holdUpToBytes` (and
    // kIndexFromDiskBytes) is read whole and indexed; a larger one is indexed from the disk
    // without its bytes, which the load then reads as it needs them. A file that does not
    // start like a GIF is not read further and comes back with no frames, as does one whose
    // read a stop cut short. Throws std::runtime_error ("cannot read PATH: why") when the
    // file cannot be opened or read. Pass the frame memory budget of the control that will
    // load it: a file no larger costs no more to hold for a moment than its frames may take.
    static PreparedGif FromFile(const std::filesystem::path& path, std::uintmax_t holdUpToBytes,
                                std::stop_token stop = {});
    // The same for a file whose first bytes, `start`, were read already (to tell its format):
    // the read goes on from there.
    static PreparedGif FromFileStart(const std::filesystem::path& path, std::vector<std::uint8_t> start,
                                     std::uintmax_t holdUpToBytes, std::stop_token stop = {});
    // Indexes `bytes`; `file` describes where they were read from, taken before the read.
    static PreparedGif Index(std::vector<std::uint8_t> bytes, std::optional<framestore::GifFile> file = {});
    // A file larger than this is best indexed from the disk (IndexFile) than read whole first:
    // the load then reads what it needs, which for a GIF played from a frame store is its
    // header. Below it, one whole read costs less than the index's pass and the load's second
    // one (a store that reads the frames back from the file lets the bytes go as it starts).
    static constexpr std::uintmax_t kIndexFromDiskBytes = std::uintmax_t{64} << 20;
    // Indexes the file through a small window without holding its bytes: a GIF of hundreds of
    // megabytes played from a frame store then never sits in memory whole. A file that changes
    // while it is indexed comes back without `file`, which no load accepts.
    static PreparedGif IndexFile(framestore::GifFile file);
};

// The first `count` bytes of the file at `path` (all of it when it is shorter), read straight
// into memory sized for them. Read in chunks, so that a stop is seen soon: nothing once stop
// is requested. Throws std::runtime_error ("cannot read PATH: why") when the file cannot be
// opened or read. The one file reader of the GIF loads.
std::vector<std::uint8_t> ReadFileStart(const std::filesystem::path& path, std::uintmax_t count,
                                        std::stop_token stop = {});
// The same, going on from `start`, the file's first bytes already read: the bytes up to `count`.
std::vector<std::uint8_t> ReadFileOn(const std::filesystem::path& path, std::vector<std::uint8_t> start,
                                     std::uintmax_t count, std::stop_token stop = {});

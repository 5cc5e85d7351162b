// Where the saver's animation comes from when the user names a GIF of their own: the file
// itself, or a folder's files in turn (host/folder_turns.h), the first that loads and from
// time to time the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "control/prepared_gif.h"
#include "control/ucAniGIF.h"
#include "host/gif_read_ahead.h"
#include "host_services/values/file_names.h"
#include "host/folder_turns.h"

namespace saver {

// True when the bytes load into a live animation control as the saver form loads them.
// Told from the stream's index, without decoding a pixel or making a control, so that the
// one decode of a GIF is the form's own load; safe on any thread.
bool LoadsAsGif(std::span<const std::uint8_t> bytes);

class GifSource {
public:
    using RandomIndex = FolderTurns::RandomIndex;

    // Reads `path` and picks the first GIF (a folder's as `folder` says), for controls whose
    // frames may take `frameMemoryBytes` (PreparedGif::FromFile). Throws std::runtime_error
    // with a message for the user when the path cannot be read or nothing in it loads; what
    // it throws or returns once `stop` is requested means nothing.
    static GifSource Open(const std::string& path, FolderOptions folder, RandomIndex random,
                          std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes,
                          std::stop_token stop = {});

    // The GIF picked by Open, read and indexed once for the check and the load both (it moves
    // out with the first call).
    struct First {
        std::string path;
        PreparedGif gif;
    };
    First TakeFirst();
    const std::string& CurrentPath() const { return current_; }
    bool IsFolder() const { return turns_.has_value(); }

    // The folder's next file in its turns for a picture that shows `own`: one that none of
    // `shown` (what the other monitors show) is, while the folder has one, so that no two
    // monitors show the same GIF; never `own` or one of `skipped` (picks of this turn that did
    // not load). Nothing for a single file, or when no other file will do.
    std::optional<std::filesystem::path> PickNext(const std::string& own, std::span<const std::string> shown,
                                                  std::span<const std::string> skipped = {});
    // The first GIF of a picture beside the current one: the folder's next files that none of
    // `shown` is, tried in turn until one loads; when none does, the current file again (a
    // single file is always that).
    std::optional<First> FirstBeside(std::span<const std::string> shown);
    // A picked file that loads becomes the current one.
    void MakeCurrent(const std::filesystem::path& path) { current_ = hs::Utf8FromPath(path); }

    // The file read and indexed, with the file as it was read, when it is a GIF that loads;
    // nothing when it is not, cannot be read, or stop is requested before it is read whole. A
    // large file is indexed from the disk without its bytes, which the load then reads as it
    // needs them. Touches no source, form or control, so it may run on any thread.
    static std::optional<PreparedGif> ReadPreparedGif(const std::filesystem::path& path, std::stop_token stop = {},
                                                      std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes);
    // ReadPreparedGif for controls whose frames may take `frameMemoryBytes`.
    static GifReader ReaderFor(std::int64_t frameMemoryBytes);

private:
    GifSource(std::optional<FolderTurns> turns, std::int64_t frameMemoryBytes);
    std::optional<First> FirstLoadingOf(std::span<const std::string> unwanted, std::stop_token stop = {});

    std::optional<FolderTurns> turns_;  // a folder's; none for a single file
    std::int64_t frameMemoryBytes_;
    std::string current_;
    PreparedGif first_;
};

// A RandomIndex from a generator seeded once from the system.
GifSource::RandomIndex SystemRandomIndex();

}  // namespace saver

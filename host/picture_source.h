// Where the saver's animation comes from when the user names a picture of their own (a GIF
// a WebP or an APNG, told by its content): the file itself, or a folder's files in turn
// (host/folder_turns.h), the first that plays and from time to time the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "control/prepared_picture.h"
#include "control/ucAniGIF.h"
#include "host/picture_read_ahead.h"
#include "host_services/values/file_names.h"
#include "host/folder_turns.h"

namespace saver {

class PictureSource {
public:
    using RandomIndex = FolderTurns::RandomIndex;

    // Reads `path` and picks the first picture that plays (a folder's as `folder` says), for
    // controls whose frames may take `frameMemoryBytes` (PreparedPicture::FromFile). Throws std::runtime_error
    // with a message for the user when the path cannot be read or nothing in it loads; what
    // it throws or returns once `stop` is requested means nothing.
    static PictureSource Open(const std::string& path, FolderOptions folder, RandomIndex random,
                          std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes,
                          std::stop_token stop = {});

    // The picture picked by Open, read once for the check and the load both (it moves out
    // with the first call).
    struct First {
        std::string path;
        PreparedPicture picture;
    };
    First TakeFirst();
    const std::string& CurrentPath() const { return current_; }
    bool IsFolder() const { return turns_.has_value(); }

    // The folder's next file in its turns for a picture that shows `own`: one that none of
    // `shown` (what the other monitors show) is, while the folder has one, so that no two
    // monitors show the same picture; never `own` or one of `skipped` (picks of this turn that did
    // not load). Nothing for a single file, or when no other file will do.
    std::optional<std::filesystem::path> PickNext(const std::string& own, std::span<const std::string> shown,
                                                  std::span<const std::string> skipped = {});
    // The first file of a picture beside the current one: the folder's next files that none of
    // `shown` is, tried in turn until one loads; when none does, the current file again (a
    // single file is always that).
    std::optional<First> FirstBeside(std::span<const std::string> shown);
    // A picked file that loads becomes the current one.
    void MakeCurrent(const std::filesystem::path& path) { current_ = hs::Utf8FromPath(path); }

    // The file read (and a GIF indexed), with the file as it was read, when it is a picture
    // that plays; nothing when it is not, cannot be read, or stop is requested before it is
    // read whole. A large GIF is indexed from the disk without its bytes, which the load then
    // reads as it needs them. Touches no source, form or control, so it may run on any thread.
    static std::optional<PreparedPicture> ReadPreparedPicture(
        const std::filesystem::path& path, std::stop_token stop = {},
        std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes);
    // ReadPreparedPicture for controls whose frames may take `frameMemoryBytes`.
    static PictureReader ReaderFor(std::int64_t frameMemoryBytes);

private:
    PictureSource(std::optional<FolderTurns> turns, std::int64_t frameMemoryBytes);
    std::optional<First> FirstLoadingOf(std::span<const std::string> unwanted, std::stop_token stop = {});

    std::optional<FolderTurns> turns_;  // a folder's; none for a single file
    std::int64_t frameMemoryBytes_;
    std::string current_;
    PreparedPicture first_;
};

// A RandomIndex from a generator seeded once from the system.
PictureSource::RandomIndex SystemRandomIndex();

}  // namespace saver

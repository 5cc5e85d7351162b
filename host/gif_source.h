// Where the saver's animation comes from when the user names a GIF of their own: the file
// itself, or a file picked at random from a folder (not its subfolders), and from time to
// time another one from the same folder.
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

namespace saver {

// True when the bytes load into a live animation control as the saver form loads them.
// Told from the stream's index, without decoding a pixel or making a control, so that the
// one decode of a GIF is the form's own load; safe on any thread.
bool LoadsAsGif(std::span<const std::uint8_t> bytes);

class GifSource {
public:
    // A number below count, at random.
    using RandomIndex = std::function<std::size_t(std::size_t count)>;

    struct Gif {
        std::string path;
        std::vector<std::uint8_t> bytes;
    };

    // Reads `path` and picks the first GIF. Throws std::runtime_error with a message for
    // the user when the path cannot be read or nothing in it loads.
    static GifSource Open(const std::string& path, RandomIndex random);

    // The GIF picked by Open, read and indexed once for the check and the load both (it moves
    // out with the first call).
    struct First {
        std::string path;
        PreparedGif gif;
    };
    First TakeFirst();
    const std::string& CurrentPath() const { return current_; }
    bool IsFolder() const { return isFolder_; }

    // Another file of the folder, at random; returned when it loads, and it becomes the
    // current one. Nothing for a single file, a folder with one file, or a pick that
    // does not load: the current GIF stays. PickNext, ReadLoadableGif and MakeCurrent in turn.
    std::optional<Gif> Next();

    // Another file of the folder than the current one, at random; nothing for a single file or
    // a folder with one file.
    std::optional<std::filesystem::path> PickNext();
    // The same for a picture beside the current one, which shows `own`: a file that none of
    // `shown` is, while the folder has one, so that no two monitors show the same GIF.
    std::optional<std::filesystem::path> PickNext(const std::string& own, std::span<const std::string> shown) const;
    // The first GIF of a picture beside the current one: the folder's files that none of
    // `shown` is, tried at random until one loads; when none does, the current file again
    // (a single file is always that).
    std::optional<First> FirstBeside(std::span<const std::string> shown) const;
    // A picked file that loads becomes the current one.
    void MakeCurrent(const std::filesystem::path& path) { current_ = path.string(); }

    // The file's bytes when it is a GIF that loads; nothing when it is not, cannot be read,
    // or stop is requested before it is read whole. Touches no source, form or control, so
    // it may run on any thread.
    static std::optional<std::vector<std::uint8_t>> ReadLoadableGif(const std::filesystem::path& path,
                                                                    std::stop_token stop = {});
    // The same, with the index the check made and the file as it was read; a large file is
    // indexed from the disk without its bytes, which the load then reads as it needs them.
    static std::optional<PreparedGif> ReadPreparedGif(const std::filesystem::path& path, std::stop_token stop = {});

private:
    GifSource(bool isFolder, std::vector<std::filesystem::path> files, RandomIndex random);
    std::optional<First> FirstLoadingOf(std::vector<std::filesystem::path> untried) const;

    bool isFolder_ = false;
    std::vector<std::filesystem::path> files_;  // sorted, so that a pick depends on the index alone
    RandomIndex random_;
    std::string current_;
    PreparedGif first_;
};

// A RandomIndex from a generator seeded once from the system.
GifSource::RandomIndex SystemRandomIndex();

}  // namespace saver

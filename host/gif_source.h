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
#include <string>
#include <vector>

namespace saver {

// True when the bytes load into a live animation control as the saver form loads them.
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

    // The GIF picked by Open (its bytes move out with the first call).
    Gif TakeFirst();
    const std::string& CurrentPath() const { return current_; }
    bool IsFolder() const { return isFolder_; }

    // Another file of the folder, at random; returned when it loads, and it becomes the
    // current one. Nothing for a single file, a folder with one file, or a pick that
    // does not load: the current GIF stays.
    std::optional<Gif> Next();

private:
    GifSource(bool isFolder, std::vector<std::filesystem::path> files, RandomIndex random);

    bool isFolder_ = false;
    std::vector<std::filesystem::path> files_;  // sorted, so that a pick depends on the index alone
    RandomIndex random_;
    std::string current_;
    std::vector<std::uint8_t> firstBytes_;
};

// A RandomIndex from a generator seeded once from the system.
GifSource::RandomIndex SystemRandomIndex();

}  // namespace saver

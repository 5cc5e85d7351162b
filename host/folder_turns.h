// The order in which a folder's files take their turns: every file once per pass before any
// comes back, in a random order drawn afresh for each pass or by name. The folder is listed
// again at every pick, so that files added while the saver runs join the next pass and
// files removed are passed over at once.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace saver {

enum class FolderOrder { Shuffle, Name };

struct FolderOptions {
    FolderOrder order = FolderOrder::Shuffle;
    bool recursive = false;  // the files of its subfolders too, at any depth
    bool operator==(const FolderOptions&) const = default;
};

// "shuffle" or "name"; nothing for anything else.
std::optional<FolderOrder> ParseFolderOrder(std::string_view text);

// True when `a` comes before `b` in natural order: runs of digits compare as numbers
// ("2.gif" before "10.gif"), letters without regard to case, and names equal that way
// by their bytes.
bool NaturalLess(std::string_view a, std::string_view b);

class FolderTurns {
public:
    // A number below count, at random.
    using RandomIndex = std::function<std::size_t(std::size_t count)>;

    FolderTurns(std::filesystem::path folder, FolderOptions options, RandomIndex random);

    // The folder's regular files (links followed), in natural order of their paths below
    // it. Throws std::runtime_error for the user when the folder itself cannot be read; a
    // subfolder that cannot be read is passed over.
    std::vector<std::filesystem::path> List() const;

    // The next file of the pass that none of `unwanted` (paths in UTF-8) is, taken out of the pass. When the
    // pass has none left, a new pass over the folder as it is now begins (what the old one
    // still held is on show or unwanted). Nothing when no file of the folder will do.
    std::optional<std::filesystem::path> Next(std::span<const std::string> unwanted);

private:
    std::deque<std::filesystem::path> Ordered(std::vector<std::filesystem::path> files) const;
    std::optional<std::filesystem::path> TakeFromPass(std::span<const std::string> unwanted);

    std::filesystem::path folder_;
    FolderOptions options_;
    RandomIndex random_;
    std::deque<std::filesystem::path> pass_;  // what this pass has still to show, in order
};

}  // namespace saver

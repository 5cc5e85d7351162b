/*
 * Each call to Next lists the folder, drops from the stored pass what is gone, and hands out the
 * first file left that the caller does not rule out. If there is none, the same listing is put in
 * order as a new pass and searched once more. Files are matched by their UTF-8 path strings, so a
 * pass entry, a listed file and an unwanted path must be spelled alike to count as one.
 */
#include "host/folder_turns.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "host_services/values/file_names.h"

namespace saver {
namespace {

namespace fs = std::filesystem;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Folds ASCII letters only; the bytes of other UTF-8 characters pass unchanged.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The run of digits at `at`, without its leading zeros; `at` moves past the run.
std::string_view NumberAt(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    std::string_view run = text.substr(start, at - start);
    const std::size_t significant = run.find_first_not_of('0');
    // Zeros alone give an empty view, so 0 and 000 compare equal and sort before 1.
    return significant == std::string_view::npos ? std::string_view{} : run.substr(significant);
}

// Below, at or above 0 as `a` sorts before, with or after `b`, numbers as numbers.
int NaturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::string_view x = NumberAt(a, i), y = NumberAt(b, j);
            // Without leading zeros the longer run is the larger number: 2 against 10 is length 1
            // against 2, giving -1. Nothing is converted to an integer, so a long run cannot
            // overflow.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0) return c;
            continue;
        }
        const char x = Folded(a[i++]), y = Folded(b[j++]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}

std::runtime_error CannotList(const fs::path& folder, const std::error_code& ec) {
    return std::runtime_error("cannot read " + hs::Utf8FromPath(folder) + ": " + ec.message());
}

// A link to a folder is not followed into: it could lead back up the tree.
std::vector<fs::path> FilesBelow(const fs::path& folder, bool recursive) {
    std::vector<fs::path> files;
    std::error_code ec;
    auto keepIfFile = [&files](const fs::directory_entry& entry) {
        // An entry whose type cannot be read is left out, without ending the listing.
        std::error_code typeError;
        if (entry.is_regular_file(typeError)) files.push_back(entry.path());
    };
    if (!recursive) {
        fs::directory_iterator it(folder, ec);
        if (ec) throw CannotList(folder, ec);
        for (const fs::directory_entry& entry : it) keepIfFile(entry);
        return files;
    }
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) throw CannotList(folder, ec);
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;  // a subfolder gone meanwhile: what was listed so far still plays
        keepIfFile(*it);
    }
    return files;
}

}  // namespace

std::optional<FolderOrder> ParseFolderOrder(std::string_view text) {
    if (text == "shuffle") return FolderOrder::Shuffle;
    if (text == "name") return FolderOrder::Name;
    return std::nullopt;
}

bool NaturalLess(std::string_view a, std::string_view b) {
    const int c = NaturalCompare(a, b);
    // a01.gif and a1.gif compare as 0 above; their bytes then put a01.gif first, so different
    // names never tie.
    return c != 0 ? c < 0 : a < b;
}

// The folder is not read yet: the pass starts empty, so the first Next begins one.
FolderTurns::FolderTurns(fs::path folder, FolderOptions options, RandomIndex random)
    : folder_(std::move(folder)), options_(options), random_(std::move(random)) {}

std::vector<fs::path> FolderTurns::List() const {
    std::vector<fs::path> files = FilesBelow(folder_, options_.recursive);
    std::sort(files.begin(), files.end(), [this](const fs::path& a, const fs::path& b) {
        return NaturalLess(hs::Utf8FromPath(a.lexically_relative(folder_)), hs::Utf8FromPath(b.lexically_relative(folder_)));
    });
    return files;
}

// Drawn one file at a time from those left, so that a pass depends on the random numbers alone.
std::deque<fs::path> FolderTurns::Ordered(std::vector<fs::path> files) const {
    if (options_.order == FolderOrder::Name) return {files.begin(), files.end()};
    std::deque<fs::path> order;
    while (!files.empty()) {
        // The remainder keeps the pick in range whatever random_ returns. With a, b, c and picks
        // 2, 0, 0 the order is c, a, b.
        const std::size_t pick = random_(files.size()) % files.size();
        order.push_back(std::move(files[pick]));
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    return order;
}

// Unwanted files ahead of the one taken keep their places and are offered again on later calls.
std::optional<fs::path> FolderTurns::TakeFromPass(std::span<const std::string> unwanted) {
    const auto wanted = std::find_if(pass_.begin(), pass_.end(), [&](const fs::path& file) {
        return std::find(unwanted.begin(), unwanted.end(), hs::Utf8FromPath(file)) == unwanted.end();
    });
    if (wanted == pass_.end()) return std::nullopt;
    fs::path file = std::move(*wanted);
    pass_.erase(wanted);
    return file;
}

std::optional<fs::path> FolderTurns::Next(std::span<const std::string> unwanted) {
    std::vector<fs::path> files = List();
    std::unordered_set<std::string> present;
    for (const fs::path& file : files) present.insert(hs::Utf8FromPath(file));
    // Must come before the take, or a deleted file could be handed out. New files are not added
    // here; they wait for the next pass.
    std::erase_if(pass_, [&](const fs::path& file) { return !present.contains(hs::Utf8FromPath(file)); });
    if (std::optional<fs::path> file = TakeFromPass(unwanted)) return file;
    // Replaces the old pass: its leftovers are in this listing too, so appending would show them
    // twice.
    pass_ = Ordered(std::move(files));
    return TakeFromPass(unwanted);
}

}  // namespace saver

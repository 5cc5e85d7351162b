/*
 * Opens a file or a folder as a source of pictures and hands out the first one, then the
 * candidates for later changes. Open leaves a checked picture in first_ and its path in current_,
 * and TakeFirst moves the picture out. PickNext only names a file: reading it is a separate step
 * through ReadPreparedPicture or a ReaderFor function, and MakeCurrent records the one that
 * loaded. PickNext and FirstBeside draw on the same turns_, and no lock guards it or current_, so
 * calls that use them must not overlap.
 */
#include "host/picture_source.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "control/ucAniGIF.h"
#include "host_services/values/file_names.h"

namespace saver {
namespace {

namespace fs = std::filesystem;

std::runtime_error CannotRead(const std::string& path, const std::string& reason) {
    return std::runtime_error("cannot read " + path + ": " + reason);
}

// Below 0 no budget at all.
std::uintmax_t HoldUpTo(std::int64_t frameMemoryBytes) {
    // Cast directly, a negative budget would wrap round to an enormous unsigned one.
    return static_cast<std::uintmax_t>(std::max<std::int64_t>(frameMemoryBytes, 0));
}

}  // namespace

std::optional<PreparedPicture> PictureSource::ReadPreparedPicture(const fs::path& path, std::stop_token stop,
                                                                 std::int64_t frameMemoryBytes) {
    try {
        PreparedPicture picture = PreparedPicture::FromFile(path, HoldUpTo(frameMemoryBytes), stop);
        // Stop is tested after each of the two reads, because one cut short may leave a partial
        // picture, which must not be returned as one that plays. An empty refusal means that the
        // picture plays.
        if (!stop.stop_requested() && PlayRefusal(picture).empty()) {
            ReadHeldBytes(picture, frameMemoryBytes, stop);
            if (!stop.stop_requested()) return picture;
        }
    } catch (const std::exception&) {
        // A file that cannot be read, or is too large to hold, is no picture to show.
    }
    return std::nullopt;
}

PictureReader PictureSource::ReaderFor(std::int64_t frameMemoryBytes) {
    // The budget is captured by value, so the reader does not depend on any source and may outlive
    // it.
    return [frameMemoryBytes](const fs::path& path, std::stop_token stop) {
        return ReadPreparedPicture(path, stop, frameMemoryBytes);
    };
}

PictureSource::PictureSource(std::optional<FolderTurns> turns, std::int64_t frameMemoryBytes)
    : turns_(std::move(turns)), frameMemoryBytes_(frameMemoryBytes) {}

PictureSource PictureSource::Open(const std::string& path, FolderOptions folder, RandomIndex random,
                          std::int64_t frameMemoryBytes, std::stop_token stop) {
    const fs::path where = hs::PathFromUtf8(path);
    std::error_code ec;
    const fs::file_status status = fs::status(where, ec);
    if (ec || !fs::exists(status)) throw CannotRead(path, ec ? ec.message() : "no such file or folder");

    if (!fs::is_directory(status)) {
        PictureSource source(std::nullopt, frameMemoryBytes);
        source.first_ = PreparedPicture::FromFile(where, HoldUpTo(frameMemoryBytes), stop);
        // Tested before PlayRefusal, so that a read cut short by stop is not reported as a picture
        // that does not play.
        if (stop.stop_requested()) return source;
        if (const std::string why = PlayRefusal(source.first_); !why.empty()) throw std::runtime_error(path + " " + why);
        ReadHeldBytes(source.first_, frameMemoryBytes, stop);
        source.current_ = path;
        return source;
    }

    PictureSource source(FolderTurns(where, folder, std::move(random)), frameMemoryBytes);
    std::optional<First> first = source.FirstLoadingOf({}, stop);
    if (!first)
        throw std::runtime_error("no picture that plays in the folder " + path + " (anigif plays " + kPlayableFormats + ")");
    source.first_ = std::move(first->picture);
    source.current_ = std::move(first->path);
    return source;
}

// The folder's files are tried in their turn until one loads; those that do not are
// passed over for this pass.
std::optional<PictureSource::First> PictureSource::FirstLoadingOf(std::span<const std::string> unwanted, std::stop_token stop) {
    // The list starts as the unwanted files and grows by each failure, which is what ends the
    // loop. With `a` unwanted and `b` unreadable it becomes a, b, and the next turn has to offer
    // another file or nothing.
    std::vector<std::string> tried(unwanted.begin(), unwanted.end());
    while (std::optional<fs::path> file = turns_->Next(tried)) {
        if (auto picture = ReadPreparedPicture(*file, stop, frameMemoryBytes_))
            return First{hs::Utf8FromPath(*file), std::move(*picture)};
        // A requested stop also makes the read give nothing; without this test each remaining file
        // would be tried and passed over.
        if (stop.stop_requested()) break;
        tried.push_back(hs::Utf8FromPath(*file));
    }
    return std::nullopt;
}

std::optional<PictureSource::First> PictureSource::FirstBeside(std::span<const std::string> shown) {
    if (turns_) {
        try {
            if (std::optional<First> first = FirstLoadingOf(shown)) return first;
        } catch (const std::runtime_error&) {
            // The folder cannot be listed now: the current picture shows here too.
        }
    }
    // Read from the disk again, since first_ may already have been moved out by TakeFirst.
    if (std::optional<PreparedPicture> picture = ReadPreparedPicture(hs::PathFromUtf8(current_), {}, frameMemoryBytes_))
        return First{current_, std::move(*picture)};
    return std::nullopt;
}

PictureSource::First PictureSource::TakeFirst() { return First{current_, std::move(first_)}; }

// Files shown elsewhere are left while others remain: a folder with fewer pictures than
// monitors still changes each one, to a picture another monitor may show too.
std::optional<fs::path> PictureSource::PickNext(const std::string& own, std::span<const std::string> shown,
                                            std::span<const std::string> skipped) {
    if (!turns_) return std::nullopt;
    std::vector<std::string> unwanted(skipped.begin(), skipped.end());
    unwanted.push_back(own);
    // The files that are barred outright come first, so that a prefix of the list can serve for
    // the second try. With skipped {d}, own a and shown {b, c} the list is d, a, b, c and mustNot
    // is 2: when a folder of these four yields nothing at first, the second try bars only d and a
    // and may give b or c.
    const std::size_t mustNot = unwanted.size();
    unwanted.insert(unwanted.end(), shown.begin(), shown.end());
    try {
        if (std::optional<fs::path> file = turns_->Next(unwanted)) return file;
        return turns_->Next(std::span(unwanted).first(mustNot));
    } catch (const std::runtime_error&) {
        return std::nullopt;  // the folder cannot be listed now: the current picture stays
    }
}

PictureSource::RandomIndex SystemRandomIndex() {
    // Shared, so that copies of the returned function advance one generator instead of each
    // repeating the same sequence.
    auto generator = std::make_shared<std::mt19937>(std::random_device{}());
    return [generator](std::size_t count) {
        // The count must be at least 1: for 0, count - 1 wraps round to the largest size_t.
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(*generator);
    };
}

}  // namespace saver

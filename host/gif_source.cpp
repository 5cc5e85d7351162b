#include "host/gif_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "control/ucAniGIF.h"
#include "platform/memory.h"

namespace saver {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The first read only has to show whether the file is a GIF; the rest is read in chunks large
// enough to cost few calls and small enough that a stop is seen soon.
constexpr std::size_t kFirstChunk = std::size_t{64} << 10;
constexpr std::size_t kChunk = std::size_t{8} << 20;

std::runtime_error CannotRead(const std::string& path, const std::string& reason) {
    return std::runtime_error("cannot read " + path + ": " + reason);
}

// Grown by doubling, a GIF of hundreds of megabytes would peak near twice its size. One byte
// more than the file holds leaves room for the read that finds its end. Touching the memory
// page by page was most of the read.
void ReserveForFile(std::vector<std::uint8_t>& bytes, const fs::path& path) {
    std::error_code sizeError;
    const std::uintmax_t size = fs::file_size(path, sizeError);
    if (sizeError || size >= bytes.max_size()) return;
    bytes.reserve(static_cast<std::size_t>(size) + 1);
    plat::ExpectWholeWrite(bytes.data(), bytes.capacity());
}

// Within the room reserved while there is some, so that the bytes never move.
std::size_t NextChunk(const std::vector<std::uint8_t>& bytes) {
    const std::size_t room = bytes.capacity() - bytes.size();
    return room > 0 ? std::min(room, kChunk) : kChunk;
}

// The whole file when it starts like a GIF, nothing when it does not or when stop is
// requested meanwhile: a folder of pictures may also hold videos of gigabytes, not worth
// reading to find that out. Throws with the system's reason when the file cannot be read.
// The file is read straight into the bytes, sized up front: a copy through a buffer of its
// own doubled the time a GIF of hundreds of megabytes takes to read.
std::vector<std::uint8_t> ReadIfGif(const fs::path& path, std::stop_token stop = {}) {
    File file(std::fopen(path.string().c_str(), "rb"));
    if (!file) throw CannotRead(path.string(), std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    for (std::size_t chunk = kFirstChunk;; chunk = NextChunk(bytes)) {
        if (stop.stop_requested()) return {};
        const std::size_t at = bytes.size();
        bytes.resize(at + chunk);
        const std::size_t n = std::fread(bytes.data() + at, 1, chunk, file.get());
        bytes.resize(at + n);
        if (n == 0) break;
        if (at == 0) {
            if (bytes.size() >= 3 && std::memcmp(bytes.data(), "GIF", 3) != 0) return {};
            ReserveForFile(bytes, path);
        }
    }
    if (std::ferror(file.get())) throw CannotRead(path.string(), std::strerror(errno));
    return bytes;
}

// The file described before it is read, so that a write while it runs shows as a change later.
// Throws with the system's reason when the file cannot be read.
PreparedGif PrepareGif(const fs::path& path, std::stop_token stop = {}) {
    std::optional<framestore::GifFile> file = framestore::GifFile::Describe(path);
    if (!file || file->size <= PreparedGif::kIndexFromDiskBytes) return PreparedGif::Index(ReadIfGif(path, stop), std::move(file));
    if (!File(std::fopen(path.string().c_str(), "rb"))) throw CannotRead(path.string(), std::strerror(errno));
    return PreparedGif::IndexFile(std::move(*file));
}

// The GIF ready for the load, or nothing when it does not load, cannot be read or stop is
// requested meanwhile.
std::optional<PreparedGif> LoadableOrNothing(const std::function<PreparedGif()>& prepare, std::stop_token stop) {
    try {
        PreparedGif gif = prepare();
        if (!stop.stop_requested() && ucAniGIF::PreparedWouldLoad(gif)) return gif;
    } catch (const std::exception&) {
        // A file that cannot be read, or is too large to hold, is no GIF to show.
    }
    return std::nullopt;
}

}  // namespace

bool LoadsAsGif(std::span<const std::uint8_t> bytes) { return ucAniGIF::ArrayWouldLoad(bytes); }

std::optional<PreparedGif> GifSource::ReadPreparedGif(const fs::path& path, std::stop_token stop) {
    return LoadableOrNothing([&] { return PrepareGif(path, stop); }, stop);
}

GifSource::GifSource(std::optional<FolderTurns> turns) : turns_(std::move(turns)) {}

GifSource GifSource::Open(const std::string& path, FolderOptions folder, RandomIndex random) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) throw CannotRead(path, ec ? ec.message() : "no such file or folder");

    if (!fs::is_directory(status)) {
        GifSource source(std::nullopt);
        source.first_ = PrepareGif(path);
        if (!ucAniGIF::PreparedWouldLoad(source.first_)) {
            const std::string why = ucAniGIF::PreparedSizeRefusal(source.first_);
            throw std::runtime_error(path + " does not load as a GIF" + (why.empty() ? "" : ": " + why));
        }
        source.current_ = path;
        return source;
    }

    GifSource source(FolderTurns(path, folder, std::move(random)));
    std::optional<First> first = source.FirstLoadingOf({});
    if (!first) throw std::runtime_error("no loadable GIF in the folder " + path);
    source.first_ = std::move(first->gif);
    source.current_ = std::move(first->path);
    return source;
}

// The folder's files are tried in their turn until one loads; those that do not are
// passed over for this pass.
std::optional<GifSource::First> GifSource::FirstLoadingOf(std::span<const std::string> unwanted) {
    std::vector<std::string> tried(unwanted.begin(), unwanted.end());
    while (std::optional<fs::path> file = turns_->Next(tried)) {
        if (auto gif = ReadPreparedGif(*file)) return First{file->string(), std::move(*gif)};
        tried.push_back(file->string());
    }
    return std::nullopt;
}

std::optional<GifSource::First> GifSource::FirstBeside(std::span<const std::string> shown) {
    if (turns_) {
        try {
            if (std::optional<First> first = FirstLoadingOf(shown)) return first;
        } catch (const std::runtime_error&) {
            // The folder cannot be listed now: the current GIF shows here too.
        }
    }
    if (std::optional<PreparedGif> gif = ReadPreparedGif(current_)) return First{current_, std::move(*gif)};
    return std::nullopt;
}

GifSource::First GifSource::TakeFirst() { return First{current_, std::move(first_)}; }

// Files shown elsewhere are left while others remain: a folder with fewer GIFs than
// monitors still changes each one, to a GIF another monitor may show too.
std::optional<fs::path> GifSource::PickNext(const std::string& own, std::span<const std::string> shown,
                                            std::span<const std::string> skipped) {
    if (!turns_) return std::nullopt;
    std::vector<std::string> unwanted(skipped.begin(), skipped.end());
    unwanted.push_back(own);
    // The order matters: what must never be picked stands in front, so the second try can drop the
    // rest. With b skipped, own a and c shown, the list is b, a, c and mustNot is 2; if Next finds
    // nothing, c is allowed.
    const std::size_t mustNot = unwanted.size();
    unwanted.insert(unwanted.end(), shown.begin(), shown.end());
    try {
        if (std::optional<fs::path> file = turns_->Next(unwanted)) return file;
        return turns_->Next(std::span(unwanted).first(mustNot));
    } catch (const std::runtime_error&) {
        return std::nullopt;  // the folder cannot be listed now: the current GIF stays
    }
}

GifSource::RandomIndex SystemRandomIndex() {
    // Shared so that copies of the function draw on from one sequence instead of each repeating
    // it.
    auto generator = std::make_shared<std::mt19937>(std::random_device{}());
    return [generator](std::size_t count) {
        // Both bounds are inclusive, so 3 gives 0 to 2; count must be at least 1, as 0 - 1 would
        // wrap around.
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(*generator);
    };
}

}  // namespace saver

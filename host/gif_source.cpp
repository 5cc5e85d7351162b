#include "host/gif_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "control/ucAniGIF.h"

namespace saver {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::runtime_error CannotRead(const std::string& path, const std::string& reason) {
    return std::runtime_error("cannot read " + path + ": " + reason);
}

// The whole file when it starts like a GIF, nothing when it does not or when stop is
// requested meanwhile: a folder of pictures may also hold videos of gigabytes, not worth
// reading to find that out. Throws with the system's reason when the file cannot be read.
std::vector<std::uint8_t> ReadIfGif(const fs::path& path, std::stop_token stop = {}) {
    File file(std::fopen(path.string().c_str(), "rb"));
    if (!file) throw CannotRead(path.string(), std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        if (stop.stop_requested()) return {};
        const bool first = bytes.empty();
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() >= 3 && std::memcmp(bytes.data(), "GIF", 3) != 0) return {};
        // Grown by doubling, a GIF of hundreds of megabytes would peak near twice its size.
        std::error_code sizeError;
        const std::uintmax_t size = first ? fs::file_size(path, sizeError) : 0;
        if (first && !sizeError && size <= bytes.max_size()) bytes.reserve(static_cast<std::size_t>(size));
    }
    if (std::ferror(file.get())) throw CannotRead(path.string(), std::strerror(errno));
    return bytes;
}

// The regular files directly inside `folder` (links followed), sorted by name.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw CannotRead(folder.string(), ec.message());
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : it) {
        std::error_code typeError;
        if (entry.is_regular_file(typeError)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

bool LoadsAsGif(std::span<const std::uint8_t> bytes) { return ucAniGIF::ArrayWouldLoad(bytes); }

std::optional<std::vector<std::uint8_t>> GifSource::ReadLoadableGif(const fs::path& path, std::stop_token stop) {
    try {
        std::vector<std::uint8_t> bytes = ReadIfGif(path, stop);
        if (!stop.stop_requested() && LoadsAsGif(bytes)) return bytes;
    } catch (const std::exception&) {
        // A file that cannot be read, or is too large to hold, is no GIF to show.
    }
    return std::nullopt;
}

GifSource::GifSource(bool isFolder, std::vector<fs::path> files, RandomIndex random)
    : isFolder_(isFolder), files_(std::move(files)), random_(std::move(random)) {}

GifSource GifSource::Open(const std::string& path, RandomIndex random) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) throw CannotRead(path, ec ? ec.message() : "no such file or folder");

    if (!fs::is_directory(status)) {
        GifSource source(false, {fs::path(path)}, std::move(random));
        source.firstBytes_ = ReadIfGif(path);
        if (!LoadsAsGif(source.firstBytes_)) {
            const std::string why = ucAniGIF::SizeRefusal(source.firstBytes_);
            throw std::runtime_error(path + " does not load as a GIF" + (why.empty() ? "" : ": " + why));
        }
        source.current_ = path;
        return source;
    }

    GifSource source(true, FilesIn(path), std::move(random));
    // Files are tried in a random order until one loads.
    std::vector<fs::path> untried = source.files_;
    while (!untried.empty()) {
        const std::size_t index = source.random_(untried.size()) % untried.size();
        if (auto bytes = ReadLoadableGif(untried[index])) {
            source.firstBytes_ = std::move(*bytes);
            source.current_ = untried[index].string();
            return source;
        }
        untried.erase(untried.begin() + static_cast<std::ptrdiff_t>(index));
    }
    throw std::runtime_error("no loadable GIF in the folder " + path);
}

GifSource::Gif GifSource::TakeFirst() { return Gif{current_, std::move(firstBytes_)}; }

std::optional<fs::path> GifSource::PickNext() {
    std::vector<fs::path> others;
    for (const fs::path& file : files_)
        if (file.string() != current_) others.push_back(file);
    if (others.empty()) return std::nullopt;
    return others[random_(others.size()) % others.size()];
}

std::optional<GifSource::Gif> GifSource::Next() {
    const std::optional<fs::path> pick = PickNext();
    if (!pick) return std::nullopt;
    auto bytes = ReadLoadableGif(*pick);
    if (!bytes) return std::nullopt;
    MakeCurrent(*pick);
    return Gif{current_, std::move(*bytes)};
}

GifSource::RandomIndex SystemRandomIndex() {
    auto generator = std::make_shared<std::mt19937>(std::random_device{}());
    return [generator](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(*generator);
    };
}

}  // namespace saver

#include "control/prepared_gif.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "gif/format.h"
#include "host_services/values/file_names.h"
#include "platform/memory.h"

namespace {

namespace fs = std::filesystem;

// Large enough to cost few calls, small enough that a stop is seen soon.
constexpr std::size_t kChunk = std::size_t{8} << 20;

std::runtime_error CannotRead(const fs::path& path, const char* why) {
    return std::runtime_error("cannot read " + hs::Utf8FromPath(path) + ": " + why);
}

// Room for what the file holds up to `count`, `start` in its first bytes, told that the rest
// is about to be written whole: touching the memory page by page was most of the read of a
// large GIF, and growing it by doubling would peak near twice its size.
std::vector<std::uint8_t> RoomFor(const fs::path& path, std::uintmax_t count, std::vector<std::uint8_t> start) {
    std::error_code sizeError;
    const std::uintmax_t size = std::min(count, fs::file_size(path, sizeError));
    if (sizeError || size <= start.size() || size >= start.max_size()) return start;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    bytes.assign(start.begin(), start.end());
    plat::ExpectWholeWrite(bytes.data() + bytes.size(), bytes.capacity() - bytes.size());
    return bytes;
}

// The signature in any letter case, as the index reads it.
bool StartsLikeAGif(const std::vector<std::uint8_t>& head) {
    return head.size() >= gif::kSignatureBytes && gif::IsGifSignature(std::span(head.data(), gif::kSignatureBytes));
}

}  // namespace

std::vector<std::uint8_t> ReadFileStart(const fs::path& path, std::uintmax_t count, std::stop_token stop) {
    return ReadFileOn(path, {}, count, stop);
}

std::vector<std::uint8_t> ReadFileOn(const fs::path& path, std::vector<std::uint8_t> start, std::uintmax_t count,
                                     std::stop_token stop) {
    const hs::FilePtr file = hs::OpenFile(hs::Utf8FromPath(path), "rb");
    if (!file) throw CannotRead(path, std::strerror(errno));
    if (!start.empty() && std::fseek(file.get(), static_cast<long>(start.size()), SEEK_SET) != 0)
        throw CannotRead(path, std::strerror(errno));
    std::vector<std::uint8_t> bytes = RoomFor(path, count, std::move(start));
    while (bytes.size() < count) {
        if (stop.stop_requested()) return {};
        const std::size_t at = bytes.size();
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uintmax_t>(kChunk, count - at));
        bytes.resize(at + chunk);
        const std::size_t n = std::fread(bytes.data() + at, 1, chunk, file.get());
        bytes.resize(at + n);
        if (n < chunk) break;
    }
    if (std::ferror(file.get())) throw CannotRead(path, std::strerror(errno));
    return bytes;
}

PreparedGif PreparedGif::FromFile(const fs::path& path, std::uintmax_t holdUpToBytes, std::stop_token stop) {
    return FromFileStart(path, ReadFileStart(path, gif::kSignatureBytes, stop), holdUpToBytes, stop);
}

PreparedGif PreparedGif::FromFileStart(const fs::path& path, std::vector<std::uint8_t> start,
                                       std::uintmax_t holdUpToBytes, std::stop_token stop) {
    std::optional<framestore::GifFile> file = framestore::GifFile::Describe(path);
    // A folder of pictures may also hold videos of gigabytes, not worth reading to find out.
    if (!StartsLikeAGif(start)) return {};
    if (file && file->size > std::min(holdUpToBytes, kIndexFromDiskBytes)) return IndexFile(std::move(*file));
    const std::uintmax_t size = file ? file->size : static_cast<std::uintmax_t>(-1);
    std::vector<std::uint8_t> bytes = ReadFileOn(path, std::move(start), size, stop);
    if (stop.stop_requested()) return {};
    return Index(std::move(bytes), std::move(file));
}

PreparedGif PreparedGif::Index(std::vector<std::uint8_t> bytes, std::optional<framestore::GifFile> file) {
    gif::GifIndex index = gif::IndexGif(bytes);
    // A file that changed size while it was read is not the one the bytes show.
    if (file && file->size != bytes.size()) file.reset();
    return PreparedGif{std::move(bytes), std::move(index), std::move(file)};
}

PreparedGif PreparedGif::IndexFile(framestore::GifFile file) {
    std::ifstream in(file.path, std::ios::binary);
    gif::GifIndex index = gif::IndexGif(in, static_cast<std::int64_t>(file.size));
    if (!in.good() && !in.eof()) return PreparedGif{{}, std::move(index), std::nullopt};
    const bool unchanged = file.Unchanged();
    return PreparedGif{{}, std::move(index), unchanged ? std::optional(std::move(file)) : std::nullopt};
}

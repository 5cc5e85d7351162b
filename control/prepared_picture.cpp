/*
 * Turns a path or a block of bytes into a PreparedPicture and says in words why one would not
 * play. The leading bytes alone choose the route: a GIF goes to PreparedGif, a WebP or PNG goes
 * whole to PreparedFullColour, and for other formats just the format is kept. A full-colour
 * picture that cannot be read is not thrown to the caller; its reason is stored in the picture.
 * PlayRefusal later builds its answer from the format, the content and that stored reason, so it
 * needs a picture that one of the two factories has filled.
 */
#include "control/prepared_picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "control/ucAniGIF.h"
#include "gif/format.h"
#include "gif/index.h"
#include "webp/animation.h"

const char* const kPlayableFormats = "GIF, WebP and APNG";

namespace {

namespace fs = std::filesystem;

// The size test comes before memcmp, so a text that would run past the end, or an `at` beyond it,
// gives false instead of a read out of bounds.
bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view text, std::size_t at = 0) {
    return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// The caller must make sure that four bytes exist from `at` on. Each shifted byte is widened to
// unsigned first, because a byte of 0x80 or more shifted by 24 would not fit a signed int. The
// bytes 00 00 00 0D give 13.
std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::string_view kEbmlMagic{"\x1a\x45\xdf\xa3", 4};

// An animated PNG announces itself with acTL before its first image data; a PNG whose chunks
// run past what was read before either shows is taken for a still one.
PictureFormat SniffPng(std::span<const std::uint8_t> start) {
    std::size_t at = kPngSignature.size();
    // A chunk's length and type take eight bytes, and both must lie within what was read.
    while (at + 8 <= start.size()) {
        const std::uint32_t length = BigEndian32(start, at);
        if (StartsWith(start, "acTL", at + 4)) return PictureFormat::AnimatedPng;
        // A length above the bytes read cannot lead to another readable chunk. Stopping here also
        // keeps the sum below from wrapping where size_t has 32 bits.
        if (StartsWith(start, "IDAT", at + 4) || length > start.size()) break;
        // With an IHDR of 13 bytes at 8, the next chunk starts at 8 + 12 + 13 = 33.
        at += std::size_t{12} + length;  // length, type, data, CRC
    }
    return PictureFormat::Png;
}

// The ISO media file's major brand tells a QuickTime movie from the MP4 family.
PictureFormat SniffIsoMedia(std::span<const std::uint8_t> start) {
    // The brand follows a four-byte box size and "ftyp", hence offset 8. Any other brand, or a
    // start too short to hold one, counts as MP4.
    return StartsWith(start, "qt  ", 8) ? PictureFormat::QuickTime : PictureFormat::Mp4;
}

// The EBML header names its document type within its first few dozen bytes.
PictureFormat SniffEbml(std::span<const std::uint8_t> start) {
    const std::span<const std::uint8_t> head = start.first(std::min<std::size_t>(start.size(), 64));
    constexpr std::string_view kWebM = "webm";
    // The text is searched for rather than the header's elements parsed; without it the file
    // counts as Matroska.
    const bool webm = std::search(head.begin(), head.end(), kWebM.begin(), kWebM.end()) != head.end();
    return webm ? PictureFormat::WebM : PictureFormat::Matroska;
}

bool IsVideo(PictureFormat format) {
    return format == PictureFormat::Mp4 || format == PictureFormat::QuickTime || format == PictureFormat::WebM ||
           format == PictureFormat::Matroska;
}

std::string NotPlayable(PictureFormat format) {
    const std::string what = IsVideo(format) ? DescribeFormat(format) + ", not an animated picture"
                             : format == PictureFormat::Unknown ? std::string("not an animated picture anigif knows")
                                                                : DescribeFormat(format);
    return "is " + what + "; anigif plays " + kPlayableFormats;
}

// The full-colour format a picture's bytes are read in; none for the others.
std::optional<FullColourFormat> FullColourFormatOf(PictureFormat format) {
    if (format == PictureFormat::WebP) return FullColourFormat::WebP;
    // A still PNG takes the same path as an animated one, so whether it plays depends on its frame
    // count, not on acTL.
    if (format == PictureFormat::Png || format == PictureFormat::AnimatedPng) return FullColourFormat::Png;
    return std::nullopt;
}

// A full-colour picture's facts, read once; why they cannot be read is kept for the refusal.
PreparedPicture WithFullColour(PreparedPicture picture, FullColourFormat format, std::vector<std::uint8_t> bytes) {
    try {
        // When Read throws, the assignment never happens and `content` stays as it was, with no
        // full-colour picture in it. Exceptions not derived from std::runtime_error go on to the
        // caller.
        picture.content = PreparedFullColour::Read(format, std::move(bytes));
    } catch (const std::runtime_error& e) {
        picture.fullColourError = e.what();
    }
    return picture;
}

}  // namespace

PictureFormat SniffPicture(std::span<const std::uint8_t> start) {
    // The size is tested first because first() requires that many bytes to be there.
    if (start.size() >= gif::kSignatureBytes && gif::IsGifSignature(start.first(gif::kSignatureBytes)))
        return PictureFormat::Gif;
    if (webp::HasSignature(start)) return PictureFormat::WebP;
    if (StartsWith(start, kPngSignature)) return SniffPng(start);
    if (StartsWith(start, "ftyp", 4)) return SniffIsoMedia(start);
    if (StartsWith(start, kEbmlMagic)) return SniffEbml(start);
    return PictureFormat::Unknown;
}

std::string DescribeFormat(PictureFormat format) {
    switch (format) {
        case PictureFormat::Gif: return "a GIF";
        case PictureFormat::WebP: return "a WebP";
        case PictureFormat::Png: return "a PNG picture";
        case PictureFormat::AnimatedPng: return "an animated PNG";
        case PictureFormat::Mp4: return "an MP4 video";
        case PictureFormat::QuickTime: return "a QuickTime video";
        case PictureFormat::WebM: return "a WebM video";
        case PictureFormat::Matroska: return "a Matroska video";
        case PictureFormat::Unknown: break;
    }
    return "a file of no known format";
}

PreparedPicture PreparedPicture::FromFile(const fs::path& path, std::uintmax_t holdUpToBytes, std::stop_token stop) {
    std::vector<std::uint8_t> start = ReadFileStart(path, kSniffBytes, stop);
    PreparedPicture picture;
    picture.format = SniffPicture(start);
    // Noted before `start` is moved away below.
    picture.empty = start.empty();
    if (picture.format == PictureFormat::Gif) {
        picture.content = PreparedGif::FromFileStart(path, std::move(start), holdUpToBytes, stop);
    } else if (const std::optional<FullColourFormat> fullColour = FullColourFormatOf(picture.format)) {
        std::error_code ec;
        // The error_code form does not throw. If the size cannot be told, the read still goes
        // ahead, capped at kMaxWholeReadBytes.
        const std::uintmax_t size = fs::file_size(path, ec);
        if (!ec && size > kMaxWholeReadBytes) {
            picture.fullColourError = "the file of " + std::to_string(size >> 20) + " MB is too large to hold";
            return picture;
        }
        std::vector<std::uint8_t> bytes = ReadFileOn(path, std::move(start), kMaxWholeReadBytes, stop);
        // A stop may have cut the bytes short, so they are not parsed; the default picture
        // returned counts as empty.
        if (stop.stop_requested()) return {};
        return WithFullColour(std::move(picture), *fullColour, std::move(bytes));
    }
    return picture;
}

PreparedPicture PreparedPicture::FromBytes(std::vector<std::uint8_t> bytes) {
    PreparedPicture picture;
    // The same limit as in FromFile, so that equal contents get the same format by either way in.
    picture.format = SniffPicture(std::span(bytes).first(std::min(bytes.size(), kSniffBytes)));
    picture.empty = bytes.empty();
    if (picture.format == PictureFormat::Gif) picture.content = PreparedGif::Index(std::move(bytes));
    // A GIF has no full-colour format, so `bytes` is not used again after the move above.
    if (const std::optional<FullColourFormat> fullColour = FullColourFormatOf(picture.format))
        return WithFullColour(std::move(picture), *fullColour, std::move(bytes));
    return picture;
}

std::string PlayRefusal(const PreparedPicture& picture) {
    // Asked first, since an empty picture has format Unknown and would otherwise be reported as an
    // unknown kind of file.
    if (picture.empty) return "is empty";
    if (const PreparedGif* gif = picture.Gif()) {
        if (ucAniGIF::PreparedWouldLoad(*gif)) return {};
        const std::string why = ucAniGIF::PreparedSizeRefusal(*gif);
        return "does not load as a GIF" + (why.empty() ? "" : ": " + why);
    }
    // Tests the format, not the content, because a failed read leaves no full-colour content but
    // still has a reason to report.
    if (FullColourFormatOf(picture.format)) {
        if (const PreparedFullColour* full = picture.FullColour(); full && full->info.FrameCount() > 0) return {};
        return "does not play as " + DescribeFormat(picture.format) + ": " +
               (picture.fullColourError.empty() ? "it has no frames" : picture.fullColourError);
    }
    return NotPlayable(picture.format);
}

void ReadHeldBytes(PreparedPicture& picture, std::int64_t frameMemoryBytes, std::stop_token stop) {
    if (PreparedGif* gif = picture.Gif()) ucAniGIF::ReadHeldBytes(*gif, frameMemoryBytes, stop);
}

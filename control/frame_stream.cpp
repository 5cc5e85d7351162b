#include "control/frame_stream.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "gif/block_writer.h"
#include "gif/index.h"

namespace {

constexpr std::size_t kRampTableBytes = 768;
constexpr std::size_t kImageDescriptorBytes = 10;
constexpr std::uint8_t kTrailer = 0x3B;

// The ramp as colours for the head's global table.
std::array<std::int32_t, kColorTableEntries> IndexRampColors() {
    std::array<std::int32_t, kColorTableEntries> ramp{};
    for (std::int32_t i = 0; i < kColorTableEntries; ++i) ramp[static_cast<std::size_t>(i)] = i;
    return ramp;
}

std::array<std::uint8_t, kRampTableBytes> GifIndexRamp() {
    std::array<std::uint8_t, kRampTableBytes> ramp{};
    for (std::size_t i = 0; i < 256; ++i) ramp[3 * i + 2] = static_cast<std::uint8_t>(i);
    return ramp;
}

// Up to `count` bytes of the GIF bytes from 1-based position `from`, as far as they go.
std::span<const std::uint8_t> GifBytesOf(GifBytesView gif, std::int64_t from, std::int64_t count) {
    const std::int64_t first = from - gif.firstPos;
    const std::int64_t available = static_cast<std::int64_t>(gif.bytes.size()) - first;
    if (gif.bytes.empty() || count <= 0 || first < 0 || available <= 0) return {};
    return gif.bytes.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(std::min(count, available)));
}

// Copies up to `count` bytes from the GIF bytes at 1-based position `from` into `dst` at
// `at`, stopping at the end of either buffer. Returns how many bytes were copied.
std::size_t CopyFromGif(std::vector<std::uint8_t>& dst, std::size_t at, GifBytesView gif, std::int64_t from,
                        std::int64_t count) {
    if (at >= dst.size()) return 0;
    const std::span<const std::uint8_t> bytes = GifBytesOf(gif, from, count);
    const std::size_t n = std::min(bytes.size(), dst.size() - at);
    std::memcpy(dst.data() + at, bytes.data(), n);
    return n;
}

}  // namespace

GifBytesView ViewOf(const hs::ByteArray& gif) {
    if (!gif.IsDimensioned()) return {};
    return {std::span<const std::uint8_t>(gif.data(), gif.size()), gif.LBound()};
}

// The parser takes the signature in any letter case, the picture loader only as "GIF87a" or
// "GIF89a": the head is written anew with the GIF's own version and screen (the loader fills
// what no frame covers with the screen's background), its global table made the ramp.
std::vector<std::uint8_t> NewFrameStream(GifBytesView gif, std::size_t bytes) {
    static const auto ramp = IndexRampColors();
    // The GIF was indexed from these bytes, so they open with a signature.
    gif::Head head = gif::ReadHead(gif.bytes).value_or(gif::Head{});
    head.screen.packed |= gif::ColorTableBits(ramp.size());
    gif::BlockWriter writer;
    writer.Reserve(std::max(bytes, kFrameStreamHeadBytes));
    writer.Header(head.version).ScreenDescriptor(head.screen).ColorTable(ramp, ramp.size());
    std::vector<std::uint8_t> stream = writer.Take();
    stream.resize(std::max(bytes, kFrameStreamHeadBytes), 0);
    return stream;
}

// A span cut short by the end of the GIF bytes is taken as far as it goes, so the loader sees
// the truncated data followed by the trailer.
FrameStreamPieces SplitFrameStream(std::vector<std::uint8_t>& lead, GifBytesView gif, const FrameInfo& frame,
                                   const FrameSpan& span) {
    std::size_t at = kFrameStreamHeadBytes;
    if (span.Start != frame.Offset) {
        // The frame opens with a graphic control extension; its transparency is dropped
        // because transparency is applied later from the colour indices themselves.
        const std::size_t got = CopyFromGif(lead, at, gif, frame.Offset, kGraphicControlBytes);
        std::fill(lead.begin() + static_cast<std::ptrdiff_t>(at + got),
                  lead.begin() + static_cast<std::ptrdiff_t>(at + kGraphicControlBytes), 0);
        lead[at + 3] &= 0xFE;
        at += kGraphicControlBytes;
    }
    const std::span<const std::uint8_t> whole = GifBytesOf(gif, span.Start, span.Length);
    std::size_t leadBytes = std::min(whole.size(), kImageDescriptorBytes);
    if (frame.TableIndex != 0 && leadBytes == kImageDescriptorBytes)
        leadBytes += std::min(3 * (std::size_t{2} << (whole[9] & 7)), whole.size() - kImageDescriptorBytes);
    leadBytes = std::min(leadBytes, lead.size() - at);
    std::copy_n(whole.begin(), leadBytes, lead.begin() + static_cast<std::ptrdiff_t>(at));
    if (leadBytes >= 9) {
        std::fill_n(lead.begin() + static_cast<std::ptrdiff_t>(at + 1), 4, 0);  // left, top
        std::copy_n(lead.begin() + static_cast<std::ptrdiff_t>(at + 5), 4, lead.begin() + 6);
    }
    if (leadBytes > kImageDescriptorBytes) {
        static const auto ramp = GifIndexRamp();
        std::copy_n(ramp.begin(), leadBytes - kImageDescriptorBytes,
                    lead.begin() + static_cast<std::ptrdiff_t>(at + kImageDescriptorBytes));
    }
    return {at + leadBytes, whole.subspan(leadBytes)};
}

std::span<const std::uint8_t> FrameStreamTrailer() {
    static constexpr std::uint8_t trailer[] = {kTrailer};
    return trailer;
}

std::size_t AssembleFrameStream(std::vector<std::uint8_t>& stream, GifBytesView gif, const FrameInfo& frame,
                                const FrameSpan& span) {
    const FrameStreamPieces pieces = SplitFrameStream(stream, gif, frame, span);
    const std::size_t bodyBytes = std::min(pieces.body.size(), stream.size() - pieces.leadBytes);
    std::copy_n(pieces.body.begin(), bodyBytes, stream.begin() + static_cast<std::ptrdiff_t>(pieces.leadBytes));
    const std::size_t at = pieces.leadBytes + bodyBytes;
    stream[at] = kTrailer;
    return at + 1;
}

void FillIndexRamp(plat::RGBQUAD* colors) {
    for (int i = 0; i < kColorTableEntries; ++i) colors[i] = plat::RGBQUAD{static_cast<plat::BYTE>(i), 0, 0, 0};
}

// 8 bits per pixel, colour table = the index ramp, all pixels index 0.
plat::BITMAPINFO IndexSurfaceInfo(std::int64_t widthPx, std::int32_t heightPx) {
    plat::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = static_cast<plat::LONG>(widthPx);
    info.bmiHeader.biHeight = heightPx;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biCompression = plat::BI_RGB;
    info.bmiHeader.biClrUsed = kColorTableEntries;
    FillIndexRamp(info.bmiColors);
    return info;
}

// The snapshot encoder: the frame on display as a one-image GIF89a stream, compressed with
// our own LZW, handed out as a picture.
//
// The encoder works in buffers of its own for each call (the stream, the sub-block and the
// string tables) rather than borrowing the extraction buffers: reading the picture between
// the two extraction passes then cannot take away what the second pass still needs, and every
// buffer is released on every path, an exception included.
#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "control/control_internal.h"
#include "control/gif_encoder_core.h"
#include "control/ucAniGIF.h"

namespace gifenc {
namespace {

constexpr std::int32_t kColourTableAt = 13;   // after header and logical screen descriptor
constexpr std::int32_t kExtensionAt = 781;    // after the 768-byte colour table

void PutWord(std::uint8_t* at, std::int32_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

bool FrameInsideSurface(const StripFrame& f) {
    if (f.bits == nullptr || f.width <= 0 || f.height <= 0 || f.left < 0) return false;
    if (f.columns <= 0 || f.rows <= 0 || f.stride < f.columns) return false;
    if (f.left > f.columns - f.width || f.height > f.rows) return false;
    // The stream's positions are 32-bit; a frame this large cannot come from a real strip.
    const std::int64_t pixels = std::int64_t{f.width} * f.height;
    return pixels < std::numeric_limits<std::int32_t>::max() / 2;
}

// The frame's rows from its top image row down: the memory rows of the bottom-up surface
// from the last one backwards.
IndexRows TopRowFirst(const StripFrame& f) {
    const std::uint8_t* topRow = f.bits + static_cast<std::ptrdiff_t>(f.rows - 1) * f.stride + f.left;
    return {topRow, -static_cast<std::ptrdiff_t>(f.stride), f.width, f.height};
}

// Every colour goes into a 256-entry global table: the picture loader then needs no local
// table, and the frame's indices stay valid whatever its own table's size was.
void WriteColourTable(std::uint8_t* at, std::span<const std::int32_t> table) {
    const std::size_t count = std::min<std::size_t>(table.size(), 256);
    for (std::size_t i = 0; i < count; ++i) {
        const auto colour = static_cast<std::uint32_t>(table[i]);
        at[3 * i] = static_cast<std::uint8_t>(colour >> 16);
        at[3 * i + 1] = static_cast<std::uint8_t>(colour >> 8);
        at[3 * i + 2] = static_cast<std::uint8_t>(colour);
    }
}

// Header, logical screen, colour table, the optional graphic control extension, the image
// descriptor and the minimum code size. Returns the position where the image data starts.
std::int32_t WriteStreamHead(std::vector<std::uint8_t>& stream, const StripFrame& f,
                             const FrameColours& colours) {
    std::uint8_t* s = stream.data();
    std::memcpy(s, "GIF89a", 6);
    PutWord(s + 6, f.width);
    PutWord(s + 8, f.height);
    s[10] = 0x87;  // global table of 256 entries, colour resolution 0, not sorted
    s[11] = 0;
    s[12] = 0;
    WriteColourTable(s + kColourTableAt, colours.table);
    std::int32_t pos = kExtensionAt;
    if (colours.transparent) {
        const std::uint8_t extension[8] = {0x21, 0xF9, 4, 1, 0, 0, colours.transIndex, 0};
        std::memcpy(s + pos, extension, sizeof extension);
        pos += 8;
    }
    s[pos] = 0x2C;
    PutWord(s + pos + 1, 0);
    PutWord(s + pos + 3, 0);
    std::memcpy(s + pos + 5, s + 6, 4);
    s[pos + 9] = 0;  // no local table, not interlaced
    s[pos + 10] = 8;
    return pos + 11;
}

}  // namespace

std::vector<std::uint8_t> EncodeGifFrame(const StripFrame& frame, const FrameColours& colours) {
    if (!FrameInsideSurface(frame)) return {};
    std::vector<std::uint8_t> stream(static_cast<std::size_t>(frame.width) *
                                         static_cast<std::size_t>(frame.height) +
                                     kHeadRoom + 1);
    CodePacker packer;
    packer.nPos = WriteStreamHead(stream, frame, colours);
    SubBlock block{};
    CompressRows(stream, block, packer, TopRowFirst(frame), kSnapshotStyle);
    const auto end = static_cast<std::size_t>(packer.nPos);
    stream[end] = 0;         // block terminator
    stream[end + 1] = 0x3B;  // trailer
    stream.resize(end + 2);
    return stream;
}

}  // namespace gifenc

plat::PicturePtr ucAniGIF::AnimatedGIF() {
    if (m_CurrentFrame == 0) return nullptr;
    return MakeGifPicture(m_CurrentFrame);
}

// The frame as it sits in the strip (already mirrored when Mirrored asks for it), its own
// colour table and transparent colour; none when the frame, its table or the strip is
// missing, or when anything fails on the way.
plat::PicturePtr ucAniGIF::MakeGifPicture(std::int32_t FrameIndex) {
    try {
        AwaitFrames();
        if (!m_Frames.IsDimensioned() || FrameIndex < m_Frames.LBound() ||
            FrameIndex > m_Frames.UBound() || m_FrameBits == nullptr || !PlaceFrame(FrameIndex, m_CurrentFrame))
            return nullptr;
        const FrameInfo& frame = m_Frames(FrameIndex);

        plat::BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        if (plat::GetDIBits(m_FrameDC, m_FrameDib, 0, 0, nullptr, &info, plat::DIB_RGB_COLORS) == 0 ||
            info.bmiHeader.biBitCount != 8 || info.bmiHeader.biHeight <= 0)
            return nullptr;

        if (!m_ColorTables.IsDimensioned() || m_ColorTables.Dims() != 2 ||
            frame.TableIndex < m_ColorTables.LBound(2) || frame.TableIndex > m_ColorTables.UBound(2))
            return nullptr;
        const std::int32_t count =
            std::clamp(m_ColorTables(kColorCountEntry, frame.TableIndex), 0, kColorTableEntries);
        const std::int32_t* table = &m_ColorTables(0, frame.TableIndex);

        gifenc::StripFrame strip;
        strip.bits = static_cast<const std::uint8_t*>(m_FrameBits);
        strip.columns = info.bmiHeader.biWidth;
        strip.rows = info.bmiHeader.biHeight;  // bottom-up
        strip.stride = ScanlineBytes(8, strip.columns);
        strip.left = frame.StripX;
        strip.width = frame.Width & 0xFFFF;
        strip.height = frame.Height & 0xFFFF;
        gifenc::FrameColours colours{std::span<const std::int32_t>(table, static_cast<std::size_t>(count)),
                                     frame.TransFlag == 1, frame.TransIndex};

        const std::vector<std::uint8_t> stream = gifenc::EncodeGifFrame(strip, colours);
        if (stream.empty()) return nullptr;
        return PictureFromBytes(stream, static_cast<std::int32_t>(stream.size()));
    } catch (const std::exception&) {
        return nullptr;
    }
}

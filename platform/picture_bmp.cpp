// BMP reading for the picture loader: uncompressed 1-, 8-, 24- and 32-bit bitmaps with a
// BITMAPINFOHEADER (or a later, longer header), bottom-up or top-down.
#include <algorithm>
#include <cstring>

#include "platform/picture_internal.h"

namespace plat::detail {
namespace {

// Turns the bytes of a bitmap file into a surface of the same depth and row order, without
// converting any pixel. DecodeBmp checks the length before ReadHeader, because Reader has no
// bounds checks of its own. It then tests the header fields and the extent of the pixel rows, and
// only after that makes the surface, fills its colour table and copies the rows. A failure at any
// step gives an image without pixels.
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;

struct Reader {
    std::span<const std::uint8_t> bytes;
    std::uint32_t U32(std::size_t at) const {
        // The top byte is widened before its shift, since as a promoted int it could reach the
        // sign bit.
        return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t{bytes[at + 3]} << 24);
    }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
    std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }
};

struct Header {
    std::uint32_t pixelOffset, headerBytes, colourCount;
    std::int32_t width, height;
    int bpp;
    std::uint32_t compression;
};

Header ReadHeader(const Reader& r) {
    // Offsets count from the start of the file, so the 14 file header bytes are included: width is
    // at 14 + 4 = 18.
    return Header{r.U32(10), r.U32(14), r.U32(46), r.I32(18), r.I32(22), r.U16(28), r.U32(30)};
}

bool ReadColourTable(const Reader& r, const Header& h, Surface& s) {
    if (!s.Indexed()) return true;
    const int capacity = 1 << s.bpp;
    // A count of 0 means a full table, and larger counts are cut to what the depth can index: 300
    // entries at 8 bits become 256.
    s.tableSize = h.colourCount == 0 ? capacity : static_cast<int>(std::min<std::uint32_t>(h.colourCount, capacity));
    const std::size_t at = kFileHeaderBytes + h.headerBytes;
    if (at + 4 * static_cast<std::size_t>(s.tableSize) > r.bytes.size()) return false;
    for (int i = 0; i < s.tableSize; ++i) {
        const std::uint8_t* q = r.bytes.data() + at + 4 * static_cast<std::size_t>(i);
        s.table[static_cast<std::size_t>(i)] = RGBQUAD{q[0], q[1], q[2], 0};
    }
    return true;
}

}  // namespace

DecodedImage DecodeBmp(std::span<const std::uint8_t> bytes) {
    const Reader r{bytes};
    if (bytes.size() < kFileHeaderBytes + kInfoHeaderBytes) return {};
    const Header h = ReadHeader(r);
    if (h.headerBytes < kInfoHeaderBytes || h.headerBytes > bytes.size() || h.compression != 0) return {};
    if (h.bpp != 1 && h.bpp != 8 && h.bpp != 24 && h.bpp != 32) return {};
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return {};
    const int height = h.height < 0 ? -h.height : h.height;
    if (std::int64_t{h.width} * height > kMaxPicturePixels) return {};
    // Every row must be in the file before anything is allocated for them; the last row
    // may lack its padding.
    const std::int64_t stride = DibStride(h.bpp, h.width);
    // Three 24-bit pixels take 9 bytes in a 12-byte stride, so two rows need 12 + 9 = 21 bytes
    // after pixelOffset.
    const std::int64_t needed = std::int64_t{h.pixelOffset} + stride * (height - 1) + (std::int64_t{h.width} * h.bpp + 7) / 8;
    if (needed > static_cast<std::int64_t>(bytes.size())) return {};
    DecodedImage image;
    image.pixels = MakeSurface(h.width, height, h.bpp, h.height < 0);
    if (!image.pixels || !ReadColourTable(r, h, *image.pixels)) return {};
    Surface& s = *image.pixels;
    // Rows are copied in file order; the flag given to MakeSurface carries their direction, so
    // nothing is flipped here.
    for (int memoryRow = 0; memoryRow < height; ++memoryRow) {
        const std::size_t from = h.pixelOffset + static_cast<std::size_t>(stride) * static_cast<std::size_t>(memoryRow);
        // Stops at the end of the file when the last row lacks padding; the check on `needed`
        // keeps the subtraction from wrapping.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(stride), bytes.size() - from);
        std::memcpy(s.bits + stride * memoryRow, bytes.data() + from, n);
    }
    return image;
}

}  // namespace plat::detail

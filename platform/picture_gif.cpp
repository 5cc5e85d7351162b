// GIF reading for the picture loader: the first image of a GIF87a/89a stream, with the
// transparent index of the graphic control extension that precedes it.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/picture_internal.h"

namespace plat::detail {
namespace {

// A stream in memory, in one piece or in several read one after another.
struct MemoryReader {
    GifPieces pieces;
    std::size_t piece = 0;
    std::size_t position = 0;  // within the piece
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    std::size_t wanted = static_cast<std::size_t>(std::max(length, 0));
    std::size_t done = 0;
    while (wanted > 0 && reader->piece < reader->pieces.size()) {
        const std::span<const std::uint8_t> bytes = reader->pieces[reader->piece];
        const std::size_t n = std::min(wanted, bytes.size() - reader->position);
        std::memcpy(out + done, bytes.data() + reader->position, n);
        done += n;
        wanted -= n;
        reader->position += n;
        if (reader->position == bytes.size()) {
            ++reader->piece;
            reader->position = 0;
        }
    }
    return static_cast<int>(done);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Reads an extension; a graphic control extension sets the transparent index (-1: none).
bool ReadExtension(GifFileType* gif, int& transparentIndex) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        transparentIndex = (block[1] & 1) ? block[4] : -1;
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

void LoadColourTable(const ColorMapObject* map, Surface& s) {
    s.tableSize = 256;
    if (!map) {  // no table at all: black and white, the first two entries of the default
        s.table[1] = QuadFromRgb(0xFFFFFF);
        return;
    }
    const int n = std::min(map->ColorCount, 256);
    for (int i = 0; i < n; ++i) {
        const GifColorType& c = map->Colors[i];
        s.table[static_cast<std::size_t>(i)] = RGBQUAD{c.Blue, c.Green, c.Red, 0};
    }
}

// Interlaced images arrive in four passes: every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1. `rowBuffer(row)` says where image row `row` is
// decoded to; `rowDone(row, pixels)` runs once it is there.
template <class RowBuffer, class RowDone>
bool ReadRows(GifFileType* gif, const GifImageDesc& d, RowBuffer rowBuffer, RowDone rowDone) {
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
        for (int row = start; row < d.Height; row += step) {
            GifPixelType* pixels = rowBuffer(row);
            if (DGifGetLine(gif, pixels, d.Width) == GIF_ERROR) return false;
            rowDone(row, pixels);
        }
    }
    return true;
}

// Reads the records up to and including the first image's descriptor; false when anything
// else (the trailer, damage) comes first.
bool ReadToFirstImage(GifFileType* gif, int& transparentIndex) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
        if (type != EXTENSION_RECORD_TYPE || !ReadExtension(gif, transparentIndex)) return false;
    }
}

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// A logical screen of zero size is taken as the image's own extent.
ScreenSize LogicalScreen(const GifFileType* gif) {
    const GifImageDesc& d = gif->Image;
    return {gif->SWidth > 0 ? gif->SWidth : d.Left + d.Width, gif->SHeight > 0 ? gif->SHeight : d.Top + d.Height};
}

bool ImageFitsScreen(const GifImageDesc& d, ScreenSize screen) {
    return d.Width > 0 && d.Height > 0 && d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= screen.width &&
           d.Top + d.Height <= screen.height && std::int64_t{screen.width} * screen.height <= kMaxPicturePixels;
}

DecodedImage ReadImage(GifFileType* gif, int transparentIndex) {
    const GifImageDesc& d = gif->Image;
    const ScreenSize screen = LogicalScreen(gif);
    if (!ImageFitsScreen(d, screen)) return {};
    DecodedImage image;
    image.pixels = MakeSurface(screen.width, screen.height, 8, true);
    if (!image.pixels) return {};
    Surface& s = *image.pixels;
    if (d.Width != screen.width || d.Height != screen.height)
        for (int y = 0; y < screen.height; ++y)
            std::memset(s.Row(y), gif->SBackGroundColor, static_cast<std::size_t>(screen.width));
    LoadColourTable(d.ColorMap ? d.ColorMap : gif->SColorMap, s);
    const auto into = [&](int row) { return s.Row(d.Top + row) + d.Left; };
    if (!ReadRows(gif, d, into, [](int, GifPixelType*) {})) return {};
    image.transparentIndex = transparentIndex;
    return image;
}

GifHandle OpenGif(MemoryReader& reader) {
    int error = 0;
    return GifHandle(DGifOpen(&reader, ReadFromMemory, &error));
}

bool IsIdentity(const std::array<int, 256>& translation) {
    for (std::size_t i = 0; i < translation.size(); ++i)
        if (translation[i] != static_cast<int>(i)) return false;
    return true;
}

// The image's rows into dst's rows from (x, y) on; indices go through `translation` unless
// it leaves every index as it is, in which case giflib writes the rows in place.
bool ReadRowsOnto(GifFileType* gif, Surface& dst, int x, int y, const std::array<int, 256>& translation) {
    const GifImageDesc& d = gif->Image;
    const auto inPlace = [&](int row) { return dst.Row(y + row) + x; };
    if (IsIdentity(translation)) return ReadRows(gif, d, inPlace, [](int, GifPixelType*) {});
    std::vector<GifPixelType> scratch(static_cast<std::size_t>(d.Width));
    const auto toScratch = [&](int) { return scratch.data(); };
    const auto translate = [&](int row, GifPixelType* pixels) {
        std::uint8_t* out = inPlace(row);
        for (int i = 0; i < d.Width; ++i)
            if (const int value = translation[pixels[i]]; value >= 0) out[i] = static_cast<std::uint8_t>(value);
    };
    return ReadRows(gif, d, toScratch, translate);
}

}  // namespace

DecodedImage DecodeGif(std::span<const std::uint8_t> bytes) {
    MemoryReader reader{GifPieces(&bytes, 1)};
    GifHandle gif = OpenGif(reader);
    int transparentIndex = -1;
    if (!gif || !ReadToFirstImage(gif.get(), transparentIndex)) return {};
    return ReadImage(gif.get(), transparentIndex);
}

DirectDecode DecodeGifOnto(GifPieces pieces, Surface& dst, const Box& clip, int x, int y, int cx, int cy) {
    if (dst.bpp != 8) return DirectDecode::Unsuitable;
    MemoryReader reader{pieces};
    GifHandle gif = OpenGif(reader);
    int transparentIndex = -1;
    if (!gif || !ReadToFirstImage(gif.get(), transparentIndex)) return DirectDecode::Failed;
    const GifImageDesc& d = gif->Image;
    const ScreenSize screen = LogicalScreen(gif.get());
    if (!ImageFitsScreen(d, screen)) return DirectDecode::Failed;
    // An image smaller than its screen shows the background around it: that takes a picture.
    const Box area{x, y, x + cx, y + cy};
    const Box visible = Intersect(Intersect(clip, dst.Bounds()), area);
    if (d.Width != screen.width || d.Height != screen.height || cx != d.Width || cy != d.Height ||
        visible.left != area.left || visible.top != area.top || visible.right != area.right ||
        visible.bottom != area.bottom)
        return DirectDecode::Unsuitable;
    Surface source;
    source.bpp = 8;
    LoadColourTable(d.ColorMap ? d.ColorMap : gif->SColorMap, source);
    return ReadRowsOnto(gif.get(), dst, x, y, IndexTranslation(source, dst, transparentIndex)) ? DirectDecode::Done
                                                                                               : DirectDecode::Failed;
}

}  // namespace plat::detail

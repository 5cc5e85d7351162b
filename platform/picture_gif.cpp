// GIF reading for the picture loader: the first image of a GIF87a/89a stream, with the
// transparent index of the graphic control extension that precedes it.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/picture_internal.h"

namespace plat::detail {
namespace {

struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)),
                                                reader->bytes.size() - reader->position);
    std::memcpy(out, reader->bytes.data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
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
// every 4th from 2, every 2nd from 1.
bool ReadRows(GifFileType* gif, Surface& s, const GifImageDesc& d) {
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
        for (int row = start; row < d.Height; row += step)
            if (DGifGetLine(gif, s.Row(d.Top + row) + d.Left, d.Width) == GIF_ERROR) return false;
    }
    return true;
}

DecodedImage ReadImage(GifFileType* gif, int transparentIndex) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return {};
    const GifImageDesc& d = gif->Image;
    // A logical screen of zero size is taken as the image's own extent.
    const int screenWidth = gif->SWidth > 0 ? gif->SWidth : d.Left + d.Width;
    const int screenHeight = gif->SHeight > 0 ? gif->SHeight : d.Top + d.Height;
    if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0 || d.Left + d.Width > screenWidth ||
        d.Top + d.Height > screenHeight || std::int64_t{screenWidth} * screenHeight > kMaxPicturePixels)
        return {};
    DecodedImage image;
    image.pixels = MakeSurface(screenWidth, screenHeight, 8, true);
    if (!image.pixels) return {};
    Surface& s = *image.pixels;
    if (d.Width != screenWidth || d.Height != screenHeight)
        for (int y = 0; y < screenHeight; ++y) std::memset(s.Row(y), gif->SBackGroundColor, static_cast<std::size_t>(screenWidth));
    LoadColourTable(d.ColorMap ? d.ColorMap : gif->SColorMap, s);
    if (!ReadRows(gif, s, d)) return {};
    image.transparentIndex = transparentIndex;
    return image;
}

}  // namespace

DecodedImage DecodeGif(std::span<const std::uint8_t> bytes) {
    MemoryReader reader{bytes};
    int error = 0;
    GifHandle gif(DGifOpen(&reader, ReadFromMemory, &error));
    if (!gif) return {};
    int transparentIndex = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return {};
        switch (type) {
            case EXTENSION_RECORD_TYPE:
                if (!ReadExtension(gif.get(), transparentIndex)) return {};
                break;
            case IMAGE_DESC_RECORD_TYPE: return ReadImage(gif.get(), transparentIndex);
            default: return {};  // the trailer, or anything else, before any image
        }
    }
}

}  // namespace plat::detail

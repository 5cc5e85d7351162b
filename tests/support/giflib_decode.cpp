/*
 * Feeds a byte vector to giflib through a read callback and copies what it decoded into a plain
 * struct. The whole stream is read first, then Describe takes the fields of the single image, and
 * the giflib handle is closed last because closing frees the pixels and colour maps being copied.
 */
#include "tests/support/giflib_decode.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace testgif {

namespace {

struct Reader {
    const std::vector<std::uint8_t>* data;
    std::size_t pos = 0;
};

// The count is cut to what is left, so a truncated stream gives a short read, which giflib reports
// as an error.
int ReadFromMemory(GifFileType* gif, GifByteType* buf, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), r->data->size() - r->pos);
    std::memcpy(buf, r->data->data() + r->pos, take);
    r->pos += take;
    return static_cast<int>(take);
}

DecodedImage Describe(const GifFileType& gif) {
    DecodedImage d;
    d.screenWidth = gif.SWidth;
    d.screenHeight = gif.SHeight;
    const SavedImage& image = gif.SavedImages[0];
    d.left = image.ImageDesc.Left;
    d.top = image.ImageDesc.Top;
    d.width = image.ImageDesc.Width;
    d.height = image.ImageDesc.Height;
    for (int i = 0; i < gif.SColorMap->ColorCount; ++i) {
        const GifColorType& c = gif.SColorMap->Colors[i];
        d.globalColours.push_back(std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue);
    }
    GraphicsControlBlock gcb;
    // Without a graphics control block the call fails and transIndex keeps its -1; giflib also
    // reports -1 when the block has its transparency flag off.
    if (DGifSavedExtensionToGCB(const_cast<GifFileType*>(&gif), 0, &gcb) == GIF_OK) d.transIndex = gcb.TransparentColor;
    d.indices.assign(image.RasterBits, image.RasterBits + static_cast<std::size_t>(d.width) * d.height);
    return d;
}

}  // namespace

std::optional<DecodedImage> GiflibDecodeOneImage(const std::vector<std::uint8_t>& stream) {
    Reader reader{&stream};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (gif == nullptr) return std::nullopt;
    std::optional<DecodedImage> result;
    // Describe uses the first image and the global map without checking, so both are established
    // here.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap != nullptr) result = Describe(*gif);
    DGifCloseFile(gif, &error);
    return result;
}

}  // namespace testgif

// The picture object shared by the GIF and BMP readers: decoded pixels in a surface of the
// image's own format, drawn through the raster engine.
#pragma once

#include <memory>
#include <span>

#include "platform/gdi_internal.h"
#include "platform/picture.h"

namespace plat::detail {

// Images above this many pixels are refused before anything is allocated for them.
constexpr std::int64_t kMaxPicturePixels = std::int64_t{64} << 20;

struct DecodedImage {
    std::unique_ptr<Surface> pixels;
    int transparentIndex = -1;  // 8-bit images: index left undrawn by Render
};

// Each returns an image without pixels for anything it cannot read completely.
DecodedImage DecodeGif(std::span<const std::uint8_t> bytes);
DecodedImage DecodeBmp(std::span<const std::uint8_t> bytes);

enum class DirectDecode { Done, Failed, Unsuitable };

// Decodes the first image of a GIF straight into an 8-bit `dst`, its top-left pixel at device
// (x, y), storing what a pixel-for-pixel copy of the decoded picture stores there. Unsuitable,
// with nothing written, unless the image is cx x cy pixels, fills its logical screen and lies
// inside `clip`. Failed when the bytes do not decode; rows decoded before the damage may then
// have been written.
DirectDecode DecodeGifOnto(GifPieces pieces, Surface& dst, const Box& clip, int x, int y, int cx, int cy);

}  // namespace plat::detail

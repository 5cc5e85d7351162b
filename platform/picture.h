// The picture loader: bytes of a GIF (its first image) or a BMP to a picture object,
// in the manner of an OLE picture: sizes in HIMETRIC, Render with a HIMETRIC source
// rectangle whose y runs upwards.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gdi.h"

namespace plat {

enum class PictureType { Gif, Bmp };

class Picture {
public:
    virtual ~Picture() = default;
    virtual PictureType Type() const = 0;
    // Size in HIMETRIC: pixels * 2540 / 96, rounded.
    virtual LONG Width() const = 0;
    virtual LONG Height() const = 0;
    virtual int PixelWidth() const = 0;
    virtual int PixelHeight() const = 0;
    // Draws the picture into hdc's rectangle (x, y, cx, cy) in device pixels from the source
    // rectangle (xSrc, ySrc, cxSrc, cySrc) in HIMETRIC with y running upwards:
    // ySrc = Height(), cySrc = -Height() draws the whole picture upright.
    // Into a destination of the picture's own pixel size the copy is pixel-exact.
    virtual BOOL Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, LONG xSrc, LONG ySrc, LONG cxSrc,
                        LONG cySrc) const = 0;
    // The exact bytes the picture was made from, so it can be persisted byte for byte.
    virtual const std::vector<std::uint8_t>& SourceBytes() const = 0;
};

using PicturePtr = std::shared_ptr<const Picture>;

// nullptr for anything that is not a decodable GIF or BMP (truncated, garbage, empty,
// absurdly large); never crashes, never allocates without bound.
PicturePtr LoadPicture(std::span<const std::uint8_t> bytes);

// Draws the first image of a GIF as LoadPicture(bytes)->Render(hdc, x, y, cx, cy, 0, Height(),
// Width(), -Height()) does, and returns FALSE where no picture would be made. An image that
// lands pixel for pixel in an 8-bit bitmap is decoded straight into it, with no picture in
// between; after a FALSE, the rows a damaged image gave before the damage may have been drawn.
BOOL RenderGif(std::span<const std::uint8_t> bytes, HDC hdc, LONG x, LONG y, LONG cx, LONG cy);

// A GIF stream given in pieces that are read one after another, so that one assembled from
// parts of other buffers need not be copied into one.
using GifPieces = std::span<const std::span<const std::uint8_t>>;

namespace detail {
struct Surface;
}

// The bitmap behind a DC, looked up once, so that GIF images can then be decoded straight
// into it from several threads at once, each into an area of its own. Made on the thread
// that owns the DC, it decodes against the bitmap's colour table as it was then: the owning
// thread may go on using the handle table, and may change the colour table or read and draw
// the bitmap's other areas, while Decode runs. The bitmap must outlive every Decode.
class GifDecodeTarget {
public:
    enum class Result { Done, Failed, Unsuitable };

    explicit GifDecodeTarget(HDC hdc);
    // False when hdc is no DC with a bitmap: every Decode then reports Unsuitable.
    bool Valid() const { return surface_ != nullptr; }
    // What RenderGif(bytes, hdc, x, y, cx, cy) would draw, where that takes no picture
    // object: Done for its TRUE, Failed for its FALSE. Unsuitable, with nothing written,
    // where it would go through a picture; RenderGif on the owning thread then draws it.
    Result Decode(std::span<const std::uint8_t> bytes, LONG x, LONG y, LONG cx, LONG cy) const;
    Result Decode(GifPieces pieces, LONG x, LONG y, LONG cx, LONG cy) const;

private:
    std::shared_ptr<detail::Surface> surface_;  // a view of the bitmap, not its owner
    int originX_ = 0, originY_ = 0;
    int clipLeft_ = 0, clipTop_ = 0, clipRight_ = 0, clipBottom_ = 0;  // device pixels
};

constexpr LONG PixelsToHimetric(int pixels) { return (pixels * 2540 + 48) / 96; }
constexpr int HimetricToPixels(LONG himetric) { return (himetric * 96 + 1270) / 2540; }

}  // namespace plat

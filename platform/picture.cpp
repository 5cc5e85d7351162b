// LoadPicture and the picture object: sizes in HIMETRIC, Render with a source rectangle
// in HIMETRIC whose y runs upwards.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/picture_internal.h"

namespace plat {
namespace detail {
namespace {

std::int64_t HimetricToPixels64(std::int64_t himetric) {
    // Rounds half away from zero, as HimetricToPixels does for positive values.
    const std::int64_t scaled = himetric * 96;
    return scaled >= 0 ? (scaled + 1270) / 2540 : -((-scaled + 1270) / 2540);
}

// A span between two pixel edges, as the raster engine wants it: a start pixel and an
// extent whose sign says which way it runs.
struct Run {
    int start;
    int extent;
};

Run RunBetweenEdges(std::int64_t from, std::int64_t to) {
    if (to >= from) return Run{ClampCoordinate(from), ClampCoordinate(to - from)};
    return Run{ClampCoordinate(from - 1), ClampCoordinate(to - from)};
}

class SurfacePicture final : public Picture {
public:
    SurfacePicture(PictureType type, DecodedImage image, std::vector<std::uint8_t> source)
        : type_(type), image_(std::move(image)), source_(std::move(source)) {}

    PictureType Type() const override { return type_; }
    LONG Width() const override { return PixelsToHimetric(PixelWidth()); }
    LONG Height() const override { return PixelsToHimetric(PixelHeight()); }
    int PixelWidth() const override { return image_.pixels->width; }
    int PixelHeight() const override { return image_.pixels->height; }
    const std::vector<std::uint8_t>& SourceBytes() const override { return source_; }

    BOOL Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, LONG xSrc, LONG ySrc, LONG cxSrc,
                LONG cySrc) const override {
        Object* o = Find(hdc, Kind::Dc);
        Surface* target = o ? DcSurface(o->dc) : nullptr;
        if (!target) return FALSE;
        const Dc& dc = o->dc;
        const std::int64_t height = PixelHeight();
        const Run dx = RunBetweenEdges(std::int64_t{x} + dc.originX, std::int64_t{x} + cx + dc.originX);
        const Run dy = RunBetweenEdges(std::int64_t{y} + dc.originY, std::int64_t{y} + cy + dc.originY);
        const Run sx = RunBetweenEdges(HimetricToPixels64(xSrc), HimetricToPixels64(std::int64_t{xSrc} + cxSrc));
        // The source's y counts upwards from the bottom edge; image rows count downwards.
        const Run sy = RunBetweenEdges(height - HimetricToPixels64(ySrc),
                                       height - HimetricToPixels64(std::int64_t{ySrc} + cySrc));
        return StretchSurface(*target, DcDrawBox(dc, *target), dx.start, dy.start, dx.extent, dy.extent,
                              *image_.pixels, sx.start, sy.start, sx.extent, sy.extent, SRCCOPY,
                              dc.stretchMode == HALFTONE, image_.transparentIndex)
                   ? TRUE
                   : FALSE;
    }

private:
    PictureType type_;
    DecodedImage image_;
    std::vector<std::uint8_t> source_;
};

bool StartsWith(std::span<const std::uint8_t> bytes, const char* magic) {
    const std::size_t n = std::strlen(magic);
    return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

}  // namespace
}  // namespace detail

PicturePtr LoadPicture(std::span<const std::uint8_t> bytes) {
    using namespace detail;
    PictureType type;
    DecodedImage image;
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) {
        type = PictureType::Gif;
        image = DecodeGif(bytes);
    } else if (StartsWith(bytes, "BM")) {
        type = PictureType::Bmp;
        image = DecodeBmp(bytes);
    } else {
        return nullptr;
    }
    if (!image.pixels) return nullptr;
    return std::make_shared<SurfacePicture>(type, std::move(image),
                                            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The target keeps a view of the bitmap of its own (its pixels, geometry and colour table,
// not the handle table's object), so that decoding on other threads neither reads the handle
// table nor sees the DC's colour table change under it: the UI thread may draw from the same
// bitmap meanwhile, loading other colours into it for each frame.
GifDecodeTarget::GifDecodeTarget(HDC hdc) {
    using namespace detail;
    Object* o = Find(hdc, Kind::Dc);
    const Surface* surface = o ? DcSurface(o->dc) : nullptr;
    if (!surface) return;
    auto view = std::make_shared<Surface>();
    view->width = surface->width;
    view->height = surface->height;
    view->bpp = surface->bpp;
    view->stride = surface->stride;
    view->topDown = surface->topDown;
    view->bits = surface->bits;
    view->table = surface->table;
    view->tableSize = surface->tableSize;
    surface_ = std::move(view);
    const Box clip = DcDrawBox(o->dc, *surface);
    originX_ = o->dc.originX;
    originY_ = o->dc.originY;
    clipLeft_ = clip.left;
    clipTop_ = clip.top;
    clipRight_ = clip.right;
    clipBottom_ = clip.bottom;
}

GifDecodeTarget::Result GifDecodeTarget::Decode(std::span<const std::uint8_t> bytes, LONG x, LONG y, LONG cx,
                                                LONG cy) const {
    return Decode(GifPieces(&bytes, 1), x, y, cx, cy);
}

// The signature is looked for in the first piece.
GifDecodeTarget::Result GifDecodeTarget::Decode(GifPieces pieces, LONG x, LONG y, LONG cx, LONG cy) const {
    using namespace detail;
    if (!surface_) return Result::Unsuitable;
    const std::span<const std::uint8_t> first = pieces.empty() ? std::span<const std::uint8_t>() : pieces.front();
    if (!StartsWith(first, "GIF87a") && !StartsWith(first, "GIF89a")) return Result::Failed;
    const std::int64_t left = std::int64_t{x} + originX_, top = std::int64_t{y} + originY_;
    const bool inRange = left >= 0 && top >= 0 && left + cx <= kCoordinateLimit && top + cy <= kCoordinateLimit;
    if (!inRange) return Result::Unsuitable;
    const Box clip{clipLeft_, clipTop_, clipRight_, clipBottom_};
    switch (DecodeGifOnto(pieces, *surface_, clip, static_cast<int>(left), static_cast<int>(top), cx, cy)) {
        case DirectDecode::Done: return Result::Done;
        case DirectDecode::Failed: return Result::Failed;
        case DirectDecode::Unsuitable: break;
    }
    return Result::Unsuitable;
}

BOOL RenderGif(std::span<const std::uint8_t> bytes, HDC hdc, LONG x, LONG y, LONG cx, LONG cy) {
    const GifDecodeTarget target(hdc);
    if (!target.Valid()) return FALSE;
    switch (target.Decode(bytes, x, y, cx, cy)) {
        case GifDecodeTarget::Result::Done: return TRUE;
        case GifDecodeTarget::Result::Failed: return FALSE;
        case GifDecodeTarget::Result::Unsuitable: break;
    }
    const PicturePtr picture = LoadPicture(bytes);
    return picture && picture->Render(hdc, x, y, cx, cy, 0, picture->Height(), picture->Width(), -picture->Height());
}

}  // namespace plat

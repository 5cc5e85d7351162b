// BitBlt and StretchBlt: DC coordinates to device pixels, then the raster engine.
#include <utility>

#include "platform/gdi_internal.h"

namespace plat {

using namespace detail;

namespace {

// Logical to device coordinates, saturating instead of overflowing.
int Offset(int v, int origin) {
    return ClampCoordinate(std::int64_t{v} + origin);
}

// BLACKNESS and WHITENESS write one constant colour, so for them the source DC may be 0 and its
// coordinates are ignored.
bool UsesSource(DWORD rop) {
    return rop != BLACKNESS && rop != WHITENESS;
}

// A negative extent's pixels run from the start pixel down, so the filled box depends on
// the sign.
Box ExtentBox(int x, int y, int cx, int cy) {
    // Works in 64 bits, so start + extent cannot overflow before the clamp.
    auto span = [](std::int64_t start, std::int64_t extent) {
        // Start 10 with extent -4 gives lo = 10 - 4 + 1 = 7 and hi = 7 + 4 = 11, so pixels 7 to 10
        // are filled; extent 4 gives 10 to 14, the last exclusive. Extent 0 gives lo == hi, an
        // empty box.
        const std::int64_t lo = extent < 0 ? start + extent + 1 : start, hi = lo + (extent < 0 ? -extent : extent);
        return std::pair{ClampCoordinate(lo), ClampCoordinate(hi)};
    };
    const auto [left, right] = span(x, cx);
    const auto [top, bottom] = span(y, cy);
    return Box{left, top, right, bottom};
}

BOOL Blit(HDC dst, int x, int y, int cx, int cy, HDC src, int xs, int ys, int cxs, int cys, DWORD rop,
          bool stretch) {
    const DcTarget to = ResolveDc(dst);
    if (!to.surface) return FALSE;
    const int dx = Offset(x, to.dc->originX), dy = Offset(y, to.dc->originY);
    const Box drawBox = DcDrawBox(*to.dc, *to.surface);
    // Has to come before the source is resolved, because a source DC of 0 fails the call further
    // down.
    if (!UsesSource(rop)) {
        FillSurface(*to.surface, Intersect(drawBox, ExtentBox(dx, dy, cx, cy)),
                    rop == WHITENESS ? 0xFFFFFFu : 0u);
        return TRUE;
    }
    const DcTarget from = ResolveDc(src);
    if (!from.surface) return FALSE;
    // The mode is read from the destination DC. BitBlt passes stretch as false, so HALFTONE has no
    // effect on it.
    const bool halftone = stretch && to.dc->stretchMode == HALFTONE;
    return StretchSurface(*to.surface, drawBox, dx, dy, cx, cy, *from.surface, Offset(xs, from.dc->originX),
                          Offset(ys, from.dc->originY), cxs, cys, rop, halftone)
               ? TRUE
               : FALSE;
}

}  // namespace

BOOL TransparentBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int xs, int ys, int cxs, int cys,
                    UINT transparent) {
    if (cx < 0 || cy < 0 || cxs < 0 || cys < 0) return FALSE;
    const DcTarget to = ResolveDc(dst), from = ResolveDc(src);
    if (!to.surface || !from.surface) return FALSE;
    // The key is reordered from 0x00BBGGRR to the surfaces' 0x00RRGGBB: red, 0x000000FF, becomes
    // 0x00FF0000.
    return StretchSurfaceKeyed(*to.surface, DcDrawBox(*to.dc, *to.surface), Offset(x, to.dc->originX),
                               Offset(y, to.dc->originY), cx, cy, *from.surface, Offset(xs, from.dc->originX),
                               Offset(ys, from.dc->originY), cxs, cys, RgbFromColorref(transparent))
               ? TRUE
               : FALSE;
}

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
    // The source extents repeat the destination's, so nothing is scaled, and a negative extent
    // runs the same way on both sides.
    return Blit(dst, x, y, cx, cy, src, x1, y1, cx, cy, rop, false);
}

BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int xSrc, int ySrc, int cxSrc, int cySrc,
                DWORD rop) {
    return Blit(dst, x, y, cx, cy, src, xSrc, ySrc, cxSrc, cySrc, rop, true);
}

}  // namespace plat

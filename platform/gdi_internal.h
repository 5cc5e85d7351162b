// Internals shared by the graphics sources of the platform layer: pixel surfaces, the
// raster engine that works on them, and the handle table. Nothing outside platform/
// includes this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/gdi.h"

namespace plat::detail {

// Colours inside the layer are 0x00RRGGBB: the memory layout of an RGBQUAD and of a
// 32-bit pixel (B, G, R, X bytes on a little-endian machine).
using Rgb = std::uint32_t;

constexpr Rgb RgbFromColorref(COLORREF c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr Rgb RgbFromQuad(const RGBQUAD& q) {
    return (Rgb{q.rgbRed} << 16) | (Rgb{q.rgbGreen} << 8) | q.rgbBlue;
}
constexpr RGBQUAD QuadFromRgb(Rgb c) {
    return RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
}

// Bytes in one row of a DIB: rows are padded to 4 bytes.
constexpr std::ptrdiff_t DibStride(int bitsPerPixel, int widthPixels) {
    return ((static_cast<std::ptrdiff_t>(widthPixels) * bitsPerPixel + 31) & ~std::ptrdiff_t{31}) / 8;
}

// Coordinates are kept within +-2^28, far beyond any surface, so that sums of a
// coordinate, an origin and an extent never overflow.
constexpr std::int64_t kCoordinateLimit = std::int64_t{1} << 28;
constexpr int ClampCoordinate(std::int64_t v) {
    return static_cast<int>(v < -kCoordinateLimit ? -kCoordinateLimit : v > kCoordinateLimit ? kCoordinateLimit : v);
}

// Device rectangle, right and bottom exclusive.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};
Box Intersect(const Box& a, const Box& b);

// Pixel memory comes from calloc: large surfaces then start as untouched zero pages, so
// making one costs no pass over its bytes.
struct FreePixels {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

// A block of pixels in one of the formats 1, 8, 24 or 32 bits per pixel. Image rows count
// from the top; `Row` hides whether memory runs bottom-up (DIB sections) or top-down.
struct Surface {
    int width = 0;
    int height = 0;
    int bpp = 0;
    std::ptrdiff_t stride = 0;  // bytes per memory row
    bool topDown = false;
    std::uint8_t* bits = nullptr;
    std::unique_ptr<std::uint8_t[], FreePixels> storage;  // owned pixels, when the surface owns them
    std::array<RGBQUAD, 256> table{};         // colour table of 1- and 8-bit surfaces
    int tableSize = 0;                        // entries in use (2 or up to 256)

    std::uint8_t* Row(int imageRow) const {
        const int memoryRow = topDown ? imageRow : height - 1 - imageRow;
        return bits + memoryRow * stride;
    }
    Box Bounds() const { return Box{0, 0, width, height}; }
    bool Indexed() const { return bpp <= 8; }
};

// Allocates a zeroed surface; nullptr when the size is unreasonable or memory runs out.
std::unique_ptr<Surface> MakeSurface(int width, int height, int bpp, bool topDown);

// Index of the entry of an indexed surface's table nearest to `color` (lowest index on ties).
int NearestIndex(const Surface& s, Rgb color);

// Stretches or copies src(xs, ys, cxs, cys) onto dst(x, y, cx, cy), both in device pixels
// of their surfaces, drawing only inside `clip`. A negative extent runs from its start
// pixel towards lower coordinates: x = X + W - 1 with width -W covers X + W - 1 down to X.
// Destination pixels whose source pixel lies outside the source surface are left alone.
// `halftone` averages the source area under each destination pixel when reducing.
// Pixels of index `transparentIndex` in an 8-bit source are not drawn (-1: none).
// src and dst may be the same surface. Returns false for an unknown raster operation.
bool StretchSurface(Surface& dst, const Box& clip, int x, int y, int cx, int cy, const Surface& src,
                    int xs, int ys, int cxs, int cys, DWORD rop, bool halftone, int transparentIndex = -1);
// As above, leaving undrawn the source pixels of colour `transparentColour` instead, in any
// format (TransparentBlt's colour key); an indexed source's pixels go by their table's colour.
bool StretchSurfaceKeyed(Surface& dst, const Box& clip, int x, int y, int cx, int cy, const Surface& src, int xs,
                         int ys, int cxs, int cys, Rgb transparentColour);

// What a copy of an 8-bit `src` onto an 8-bit `dst` stores for each source index: the
// destination index, or -1 for `transparentIndex`, which it leaves undrawn.
std::array<int, 256> IndexTranslation(const Surface& src, const Surface& dst, int transparentIndex);

// Fills `area` (device pixels, clipped to the surface) with a colour.
void FillSurface(Surface& dst, const Box& area, Rgb color);
// Sets one pixel (device coordinates, ignored outside the surface) to a colour.
void SetSurfacePixel(Surface& dst, int x, int y, Rgb color);
// Colour of one pixel (device coordinates inside the surface).
Rgb SurfacePixel(const Surface& s, int x, int y);

// ---- the handle table ----

enum class Kind { Bitmap, Brush, Pen, Dc, Window };

struct Bitmap {
    std::unique_ptr<Surface> surface;
    HDC selectedInto = 0;
};

struct Brush {
    bool hollow = false;
    Rgb color = 0;
};

struct Pen {
    int style = PS_SOLID;
    int width = 1;
    Rgb color = 0;
};

struct Dc {
    HBITMAP bitmap = 0;                 // memory DCs: the selected bitmap
    std::unique_ptr<Surface> external;  // buffer DCs: a view of someone else's pixels
    HBRUSH brush = 0;
    HGDIOBJ penObject = 0;  // the stock pen when selected, 0 once SetDCPen changed the pen
    Pen pen;
    bool fromGetDC = false;
    int stretchMode = BLACKONWHITE;
    POINT brushOrigin;
    int originX = 0, originY = 0;  // device position of logical (0, 0)
    bool clipped = false;
    Box clip;  // device coordinates, when clipped
};

struct Object {
    Kind kind;
    bool stock = false;
    Bitmap bitmap;
    Brush brush;
    Pen pen;
    Dc dc;
};

HANDLE AddObject(std::unique_ptr<Object> object);
Object* Find(HANDLE h, Kind kind);
void RemoveObject(HANDLE h);
HBITMAP StockMonoBitmap();

// Timers die with their window, as the system's do.
void KillWindowTimers(HWND hwnd);

// The surface a DC draws into and the device box it may draw in (surface ∩ clip).
Surface* DcSurface(const Dc& dc);
Box DcDrawBox(const Dc& dc, const Surface& s);

// A DC handle and the surface it draws into: both null for a handle that is no DC, or a DC
// with nothing to draw into.
struct DcTarget {
    Dc* dc = nullptr;
    Surface* surface = nullptr;
};
DcTarget ResolveDc(HDC hdc);

}  // namespace plat::detail

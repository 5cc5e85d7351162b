// Device contexts: memory DCs that hold a selected bitmap, and buffer DCs that draw into
// pixels owned by a display (the screen, a window's back buffer).
#include <algorithm>

#include "platform/gdi_internal.h"

namespace plat {
namespace detail {
namespace {

struct ScreenBuffer {
    void* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
};

ScreenBuffer& Screen() {
    static ScreenBuffer screen;
    return screen;
}

// Without a display the screen is one black pixel, so screen-compatible memory DCs can
// still be made headless.
std::uint32_t& HeadlessScreenPixel() {
    static std::uint32_t pixel = 0;
    return pixel;
}

// The pen itself keeps its defaults, solid, one pixel wide and colour 0. The caller must still
// supply a bitmap or an external surface, or the DC has nothing to draw into.
std::unique_ptr<Object> NewDc() {
    auto o = std::make_unique<Object>();
    o->kind = Kind::Dc;
    o->dc.brush = GetStockObject(WHITE_BRUSH);
    o->dc.penObject = GetStockObject(BLACK_PEN);
    return o;
}

// 32-bit pixels owned by a display: rows of whole pixels, each at least `width` long.
bool UsableBuffer(const void* pixels, int width, int height, int pitchBytes) {
    // As width is positive, the last test also rejects a negative pitch. A width of 100 needs a
    // pitch of at least 400, and 402 fails as it is not whole pixels.
    return pixels && width > 0 && height > 0 && pitchBytes % 4 == 0 && pitchBytes / 4 >= width;
}

// Only `bits` is set and `storage` stays empty, so destroying the surface leaves the display's
// pixels alone.
std::unique_ptr<Surface> BufferSurface(void* pixels, int width, int height, int pitchBytes) {
    if (!UsableBuffer(pixels, width, height, pitchBytes)) return nullptr;
    auto s = std::make_unique<Surface>();
    s->width = width;
    s->height = height;
    s->bpp = 32;
    s->stride = pitchBytes;
    s->topDown = true;
    s->bits = static_cast<std::uint8_t*>(pixels);
    return s;
}

Dc* FindDc(HDC hdc) {
    Object* o = Find(hdc, Kind::Dc);
    return o ? &o->dc : nullptr;
}

// Clears the bitmap's back reference as well as the DC's handle; with selectedInto left set,
// DeleteObject would go on refusing the bitmap. Stock bitmaps carry no back reference, so they can
// sit in several DCs at once.
void Deselect(Dc& dc) {
    if (Object* b = Find(dc.bitmap, Kind::Bitmap); b && !b->stock) b->bitmap.selectedInto = 0;
    dc.bitmap = 0;
}

HGDIOBJ SelectBitmap(HDC hdc, Dc& dc, HBITMAP handle, Object& bmp) {
    if (dc.external) return 0;  // only memory DCs take bitmaps
    // Must precede the selectedInto test, which would otherwise refuse a bitmap for being selected
    // into this very DC.
    if (dc.bitmap == handle) return handle;
    if (!bmp.stock && bmp.bitmap.selectedInto != 0) return 0;
    const HBITMAP previous = dc.bitmap;
    Deselect(dc);
    if (!bmp.stock) bmp.bitmap.selectedInto = hdc;
    dc.bitmap = handle;
    return previous;
}

}  // namespace

// An external surface takes precedence over a bitmap. The result is null when the bitmap handle no
// longer resolves.
Surface* DcSurface(const Dc& dc) {
    if (dc.external) return dc.external.get();
    Object* b = Find(dc.bitmap, Kind::Bitmap);
    return b ? b->bitmap.surface.get() : nullptr;
}

Box DcDrawBox(const Dc& dc, const Surface& s) {
    return dc.clipped ? Intersect(s.Bounds(), dc.clip) : s.Bounds();
}

DcTarget ResolveDc(HDC hdc) {
    Object* o = Find(hdc, Kind::Dc);
    if (!o) return {};
    Surface* s = DcSurface(o->dc);
    return s ? DcTarget{&o->dc, s} : DcTarget{};
}

}  // namespace detail

using namespace detail;

// A valid window handle gets the same screen surface as 0. Each call makes a new DC that views the
// buffer registered at that moment; a later SetScreenBuffer does not redirect it.
HDC GetDC(HWND hwnd) {
    if (hwnd != 0 && !IsWindowHandle(hwnd)) return 0;
    const ScreenBuffer& screen = Screen();
    auto surface = screen.pixels ? BufferSurface(screen.pixels, screen.width, screen.height, screen.pitch)
                                 : BufferSurface(&HeadlessScreenPixel(), 1, 1, 4);
    if (!surface) return 0;
    auto o = NewDc();
    o->dc.external = std::move(surface);
    o->dc.fromGetDC = true;
    return AddObject(std::move(o));
}

int ReleaseDC(HWND, HDC hdc) {
    Dc* dc = FindDc(hdc);
    // DCs from CreateCompatibleDC and CreateBufferDC are refused here and have to go through
    // DeleteDC.
    if (!dc || !dc->fromGetDC) return 0;
    RemoveObject(hdc);
    return 1;
}

HDC CreateCompatibleDC(HDC hdc) {
    // The handle is only checked; the new DC takes nothing from it.
    if (hdc != 0 && !FindDc(hdc)) return 0;
    auto o = NewDc();
    o->dc.bitmap = StockMonoBitmap();
    return AddObject(std::move(o));
}

BOOL DeleteDC(HDC hdc) {
    Dc* dc = FindDc(hdc);
    if (!dc) return FALSE;
    // Must run before the removal, while the DC still knows its bitmap, so that the bitmap can be
    // selected elsewhere or deleted afterwards.
    Deselect(*dc);
    RemoveObject(hdc);
    return TRUE;
}

HDC CreateBufferDC(void* pixels, int width, int height, int pitchBytes) {
    auto surface = BufferSurface(pixels, width, height, pitchBytes);
    if (!surface) return 0;
    auto o = NewDc();
    o->dc.external = std::move(surface);
    return AddObject(std::move(o));
}

BOOL SetDCOriginAndClip(HDC hdc, int originX, int originY, const RECT* clip) {
    Dc* dc = FindDc(hdc);
    if (!dc) return FALSE;
    dc->originX = ClampCoordinate(originX);
    dc->originY = ClampCoordinate(originY);
    // Without a clip the old box stays in dc->clip but is ignored, as DcDrawBox looks at this flag
    // first.
    dc->clipped = clip != nullptr;
    if (clip) dc->clip = Box{clip->left, clip->top, clip->right, clip->bottom};
    return TRUE;
}

int GetClipBox(HDC hdc, RECT* rect) {
    Dc* dc = FindDc(hdc);
    const Surface* s = dc ? DcSurface(*dc) : nullptr;
    if (!s || !rect) return 0;
    const Box box = DcDrawBox(*dc, *s);
    if (box.Empty()) {
        *rect = RECT{};
        return NULLREGION;
    }
    *rect = RECT{box.left - dc->originX, box.top - dc->originY, box.right - dc->originX, box.bottom - dc->originY};
    return SIMPLEREGION;
}

void SetScreenBuffer(void* pixels, int width, int height, int pitchBytes) {
    if (UsableBuffer(pixels, width, height, pitchBytes))
        Screen() = ScreenBuffer{pixels, width, height, pitchBytes};
    else
        Screen() = ScreenBuffer{};
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    if (Object* bmp = Find(obj, Kind::Bitmap)) return SelectBitmap(hdc, *dc, obj, *bmp);
    if (Find(obj, Kind::Brush)) {
        const HBRUSH previous = dc->brush;
        dc->brush = obj;
        return previous;
    }
    if (Object* pen = Find(obj, Kind::Pen)) {
        // After SetDCPen there is no pen handle to give back, so the black stock pen stands in and
        // success is not mistaken for the failure value 0. Selecting that handle again brings back
        // the stock pen, not the one set by SetDCPen.
        const HGDIOBJ previous = dc->penObject ? dc->penObject : GetStockObject(BLACK_PEN);
        dc->penObject = obj;
        // The pen is copied, so deleting the pen object later does not change how this DC draws,
        // whereas the brush is kept as a handle and looked up at each use.
        dc->pen = pen->pen;
        return previous;
    }
    return 0;
}

BOOL DeleteObject(HGDIOBJ obj) {
    // Only these three kinds are tried, so a DC or window handle fails here.
    Object* o = Find(obj, Kind::Bitmap);
    if (!o) o = Find(obj, Kind::Brush);
    if (!o) o = Find(obj, Kind::Pen);
    if (!o) return FALSE;
    // Stock objects report success but stay in the table.
    if (o->stock) return TRUE;
    if (o->kind == Kind::Bitmap && o->bitmap.selectedInto != 0) return FALSE;
    RemoveObject(obj);
    return TRUE;
}

int SetStretchBltMode(HDC hdc, int mode) {
    Dc* dc = FindDc(hdc);
    // Valid modes run from 1 to 4, so a return of 0 cannot be confused with a previous mode.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    const int previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

int GetStretchBltMode(HDC hdc) {
    Dc* dc = FindDc(hdc);
    return dc ? dc->stretchMode : 0;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* oldPoint) {
    Dc* dc = FindDc(hdc);
    if (!dc) return FALSE;
    if (oldPoint) *oldPoint = dc->brushOrigin;
    dc->brushOrigin = POINT{x, y};
    return TRUE;
}

BOOL SetDCPen(HDC hdc, int style, int width, COLORREF color) {
    Dc* dc = FindDc(hdc);
    if (!dc || (style != PS_SOLID && style != PS_DOT) || width < 0) return FALSE;
    // Width 0 becomes 1, so the pen is at least one pixel wide; the upper bound is 65536.
    dc->pen = Pen{style, std::clamp(width, 1, 1 << 16), RgbFromColorref(color)};
    dc->penObject = 0;
    return TRUE;
}

}  // namespace plat

// Brushes, fills, the outlined rectangle and the system colours.
#include <algorithm>
#include <array>

#include "platform/gdi_internal.h"
#include "platform/sys_colors.h"

namespace plat {

using namespace detail;

namespace {

// The classic default scheme, as COLORREF 0x00BBGGRR, by system colour index.
constexpr std::array<COLORREF, kSysColorCount> kSysColors = {
    0x00C8D0D4,  //  0 scroll bar
    0x00A56E3A,  //  1 desktop
    0x006A240A,  //  2 active caption
    0x00808080,  //  3 inactive caption
    0x00C8D0D4,  //  4 menu
    0x00FFFFFF,  //  5 window
    0x00000000,  //  6 window frame
    0x00000000,  //  7 menu text
    0x00000000,  //  8 window text
    0x00FFFFFF,  //  9 caption text
    0x00C8D0D4,  // 10 active border
    0x00C8D0D4,  // 11 inactive border
    0x00808080,  // 12 application workspace
    0x006A240A,  // 13 highlight
    0x00FFFFFF,  // 14 highlight text
    0x00C8D0D4,  // 15 button face
    0x00808080,  // 16 button shadow
    0x00808080,  // 17 grey text
    0x00000000,  // 18 button text
    0x00C8D0D4,  // 19 inactive caption text
    0x00FFFFFF,  // 20 button highlight
    0x00404040,  // 21 3-D dark shadow
    0x00C8D0D4,  // 22 3-D light
    0x00000000,  // 23 tooltip text
    0x00E1FFFF,  // 24 tooltip background
    0x00B5B5B5,  // 25 (unnamed)
    0x00800000,  // 26 hot-tracked item
    0x00F0CAA6,  // 27 active caption gradient
    0x00C0C0C0,  // 28 inactive caption gradient
    0x00C56A31,  // 29 menu highlight
    0x00C8D0D4,  // 30 menu bar
};

struct Drawing {
    Dc* dc = nullptr;
    Surface* surface = nullptr;
    Box box;  // where the DC may draw, device pixels
};

Drawing Resolve(HDC hdc) {
    const DcTarget target = ResolveDc(hdc);
    if (!target.surface) return {};
    return Drawing{target.dc, target.surface, DcDrawBox(*target.dc, *target.surface)};
}

// Logical rectangle to device pixels.
Box DeviceBox(const Drawing& d, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    return Box{ClampCoordinate(left + d.dc->originX), ClampCoordinate(top + d.dc->originY),
               ClampCoordinate(right + d.dc->originX), ClampCoordinate(bottom + d.dc->originY)};
}

void FillDevice(const Drawing& d, const Box& device, Rgb color) {
    FillSurface(*d.surface, Intersect(device, d.box), color);
}

// Every other pixel of the outline, counted from the top-left corner, so each side shows
// the same alternating pattern. Only the part inside the drawing box is walked.
void DottedOutline(const Drawing& d, const Box& r, Rgb color) {
    auto dot = [&](int x, int y) {
        if ((x - r.left + y - r.top) % 2 == 0) SetSurfacePixel(*d.surface, x, y, color);
    };
    const Box visible = Intersect(r, d.box);
    if (visible.Empty()) return;
    for (int x = visible.left; x < visible.right; ++x) {
        if (r.top >= visible.top) dot(x, r.top);
        if (r.bottom - 1 < visible.bottom && r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    for (int y = std::max(visible.top, r.top + 1); y < std::min(visible.bottom, r.bottom - 1); ++y) {
        if (r.left >= visible.left) dot(r.left, y);
        if (r.right - 1 < visible.right && r.right - 1 > r.left) dot(r.right - 1, y);
    }
}

void SolidOutline(const Drawing& d, const Box& r, int width, Rgb color) {
    const int w = std::min({width, (r.right - r.left + 1) / 2, (r.bottom - r.top + 1) / 2});
    FillDevice(d, Box{r.left, r.top, r.right, r.top + w}, color);
    FillDevice(d, Box{r.left, r.bottom - w, r.right, r.bottom}, color);
    FillDevice(d, Box{r.left, r.top + w, r.left + w, r.bottom - w}, color);
    FillDevice(d, Box{r.right - w, r.top + w, r.right, r.bottom - w}, color);
}

}  // namespace

HBRUSH CreateSolidBrush(COLORREF color) {
    auto o = std::make_unique<Object>();
    o->kind = Kind::Brush;
    o->brush.color = RgbFromColorref(color);
    return AddObject(std::move(o));
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
    const Drawing d = Resolve(hdc);
    Object* b = Find(brush, Kind::Brush);
    if (!d.surface || !rc || !b) return 0;
    if (!b->brush.hollow) FillDevice(d, DeviceBox(d, rc->left, rc->top, rc->right, rc->bottom), b->brush.color);
    return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    const Drawing d = Resolve(hdc);
    if (!d.surface) return FALSE;
    const Box r = DeviceBox(d, std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
    if (r.Empty()) return TRUE;
    const Pen& pen = d.dc->pen;
    const Object* b = Find(d.dc->brush, Kind::Brush);
    if (b && !b->brush.hollow)
        FillDevice(d, Box{r.left + pen.width, r.top + pen.width, r.right - pen.width, r.bottom - pen.width}, b->brush.color);
    if (pen.style == PS_DOT && pen.width == 1)
        DottedOutline(d, r, pen.color);
    else
        SolidOutline(d, r, pen.width, pen.color);
    return TRUE;
}

DWORD GetSysColor(int index) {
    return index >= 0 && index < static_cast<int>(kSysColors.size()) ? kSysColors[static_cast<std::size_t>(index)] : 0;
}

BOOL SetRect(RECT* rc, int left, int top, int right, int bottom) {
    if (!rc) return FALSE;
    *rc = RECT{left, top, right, bottom};
    return TRUE;
}

}  // namespace plat

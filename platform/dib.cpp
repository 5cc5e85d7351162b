// DIB sections: allocation, colour tables and reading pixels back out.
#include <algorithm>
#include <cstring>

#include "platform/gdi_internal.h"

namespace plat {
namespace detail {
namespace {

// Large enough for any screen or strip of frames we meet; small enough that a bad header
// cannot ask for unbounded memory.
constexpr std::int64_t kMaxSurfaceBytes = std::int64_t{1} << 30;
// At 32 bits per pixel this equals the byte limit, as 2^28 pixels of 4 bytes make 2^30 bytes. At 1
// and 8 bits it is the tighter one: a 1-bit surface could otherwise reach 2^33 pixels.
constexpr std::int64_t kMaxSurfacePixels = std::int64_t{1} << 28;

bool SupportedDepth(int bpp) {
    return bpp == 1 || bpp == 8 || bpp == 24 || bpp == 32;
}

int TableCapacity(int bpp) {
    // Gives 2 entries for 1 bit and 256 for 8 bits. Direct-colour depths get 0, so the table
    // copies elsewhere do nothing for them.
    return bpp <= 8 ? 1 << bpp : 0;
}

Surface* SelectedDib(HDC hdc) {
    Object* o = Find(hdc, Kind::Dc);
    if (!o || o->dc.external) return nullptr;
    Object* b = Find(o->dc.bitmap, Kind::Bitmap);
    // The stock bitmap is left out because memory DCs share it, and changing its colours through
    // one would show in the others.
    return b && !b->stock ? b->bitmap.surface.get() : nullptr;
}

void FillHeader(const Surface& s, BITMAPINFOHEADER& h) {
    h = BITMAPINFOHEADER{};
    h.biWidth = s.width;
    h.biHeight = s.topDown ? -s.height : s.height;
    h.biBitCount = static_cast<WORD>(s.bpp);
    // Counts the row padding: an 8-bit surface of 5 by 3 pixels has a stride of 8, which gives 24
    // bytes.
    h.biSizeImage = static_cast<DWORD>(s.stride * s.height);
    h.biClrUsed = static_cast<DWORD>(s.Indexed() ? s.tableSize : 0);
}

// A surface over caller memory laid out as `info` describes (GetDIBits' destination).
std::unique_ptr<Surface> ViewOf(void* bits, const BITMAPINFO& info, int width, int rows) {
    const BITMAPINFOHEADER& h = info.bmiHeader;
    if (!SupportedDepth(h.biBitCount) || h.biCompression != BI_RGB) return nullptr;
    auto s = std::make_unique<Surface>();
    s->width = width;
    s->height = rows;
    s->bpp = h.biBitCount;
    // The caller's rows must be padded to 4 bytes. Three pixels at 24 bits take 9 bytes but occupy
    // 12, so the buffer needs 12 bytes for each row copied.
    s->stride = DibStride(s->bpp, width);
    s->topDown = h.biHeight < 0;
    s->bits = static_cast<std::uint8_t*>(bits);
    s->tableSize = TableCapacity(s->bpp);
    if (h.biClrUsed != 0) s->tableSize = std::min<int>(s->tableSize, static_cast<int>(h.biClrUsed));
    std::copy_n(info.bmiColors, s->tableSize, s->table.begin());
    return s;
}

}  // namespace

std::unique_ptr<Surface> MakeSurface(int width, int height, int bpp, bool topDown) {
    if (width <= 0 || height <= 0 || !SupportedDepth(bpp)) return nullptr;
    const std::int64_t stride = DibStride(bpp, width);
    // Both products are formed in 64 bits, so large dimensions are refused here and cannot wrap
    // round to a small allocation.
    if (std::int64_t{width} * height > kMaxSurfacePixels || stride * height > kMaxSurfaceBytes) return nullptr;
    auto s = std::make_unique<Surface>();
    s->storage.reset(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(stride * height), 1)));
    if (!s->storage) return nullptr;
    s->width = width;
    s->height = height;
    s->bpp = bpp;
    s->stride = stride;
    s->topDown = topDown;
    s->bits = s->storage.get();
    s->tableSize = TableCapacity(bpp);
    return s;
}

}  // namespace detail

using namespace detail;

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
    // Cleared before the checks, so that every failure below leaves the caller with a null
    // pointer.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section != 0) return 0;
    if (hdc != 0 && !Find(hdc, Kind::Dc)) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT32_MIN is refused because the negation below would overflow. Other negative heights mean
    // top-down rows, so -480 becomes 480 rows.
    if (h.biSize < 40 || h.biCompression != BI_RGB || h.biHeight == 0 || h.biHeight == INT32_MIN) return 0;
    auto surface = MakeSurface(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount, h.biHeight < 0);
    if (!surface) return 0;
    if (surface->Indexed() && h.biClrUsed != 0)
        surface->tableSize = std::min<int>(surface->tableSize, static_cast<int>(h.biClrUsed));
    std::copy_n(info->bmiColors, surface->tableSize, surface->table.begin());
    // The address stays good after the surface moves into the object, because only ownership of
    // the heap block changes hands. It ends when the bitmap is deleted.
    void* pixels = surface->bits;
    auto o = std::make_unique<Object>();
    o->kind = Kind::Bitmap;
    o->bitmap.surface = std::move(surface);
    const HBITMAP handle = AddObject(std::move(o));
    // If the table gave no handle, the object and its pixels are already destroyed, so the pointer
    // must not be handed out.
    if (handle && bits) *bits = pixels;
    return handle;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
    Surface* s = SelectedDib(hdc);
    if (!s || !s->Indexed() || !colors || start >= static_cast<UINT>(s->tableSize)) return 0;
    // The test above keeps `start` below the table size, so this subtraction cannot wrap. With 16
    // entries, start 10 and count 20, 6 entries are written.
    const UINT n = std::min(count, static_cast<UINT>(s->tableSize) - start);
    std::copy_n(colors, n, s->table.begin() + start);
    return n;
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors) {
    Surface* s = SelectedDib(hdc);
    if (!s || !s->Indexed() || !colors || start >= static_cast<UINT>(s->tableSize)) return 0;
    const UINT n = std::min(count, static_cast<UINT>(s->tableSize) - start);
    std::copy_n(s->table.begin() + start, n, colors);
    return n;
}

int GetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    if (!Find(hdc, Kind::Dc) || !info || usage != DIB_RGB_COLORS) return 0;
    Object* o = Find(bmp, Kind::Bitmap);
    if (!o) return 0;
    const Surface& s = *o->bitmap.surface;
    if (!bits) {
        FillHeader(s, info->bmiHeader);
        std::copy_n(s.table.begin(), s.tableSize, info->bmiColors);
        return TRUE;
    }
    // Scan line `start` is the bottom row, as in memory of a bottom-up DIB.
    if (start >= static_cast<UINT>(s.height)) return 0;
    // With height 100, start 90 and 50 lines asked for, 10 rows remain. The first image row below
    // is then 100 - 90 - 10 = 0, the top of the picture.
    const int rows = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(s.height) - start));
    if (rows <= 0) return 0;
    // Indices read out in the bitmap's own depth keep their values; its table goes with them.
    const bool sameDepthIndexed = info->bmiHeader.biBitCount == s.bpp && s.Indexed();
    // This has to happen before ViewOf, which takes its table from `info`. With equal tables on
    // both sides, the copy need not look for nearest colours among the caller's old entries.
    if (sameDepthIndexed) {
        std::copy_n(s.table.begin(), s.tableSize, info->bmiColors);
        info->bmiHeader.biClrUsed = static_cast<DWORD>(s.tableSize);
    }
    auto view = ViewOf(bits, *info, s.width, rows);
    if (!view) return 0;
    // Destination image row r shows bitmap image row s.height - start - rows + r.
    const int firstImageRow = s.height - static_cast<int>(start) - rows;
    // Source and destination extents are equal, so nothing is scaled; the call serves to convert
    // the depth and to turn the rows when the two orientations differ.
    StretchSurface(*view, view->Bounds(), 0, 0, s.width, rows, s, 0, firstImageRow, s.width, rows, SRCCOPY, false);
    return rows;
}

}  // namespace plat

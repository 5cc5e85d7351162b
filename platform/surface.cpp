/*
 * Creates the DC, then the bitmap, then selects it, each step only if the last succeeded, so the
 * destructor undoes just what the nonzero handles show.
 */
#include "platform/surface.h"

namespace plat {

MemorySurface::MemorySurface(std::int32_t widthPx, std::int32_t heightPx) : widthPx_(widthPx), heightPx_(heightPx) {
    if (widthPx <= 0 || heightPx <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = widthPx;
    // A negative height makes row 0 the top one.
    info.bmiHeader.biHeight = -heightPx;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(0);
    if (dc_ != 0) dib_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, 0, 0);
    if (dib_ != 0 && bits_ != nullptr) oldBitmap_ = SelectObject(dc_, dib_);
}

MemorySurface::~MemorySurface() {
    // GDI will not delete a bitmap still selected into a DC, so the old one goes back first.
    if (oldBitmap_ != 0) SelectObject(dc_, oldBitmap_);
    if (dib_ != 0) DeleteObject(dib_);
    if (dc_ != 0) DeleteDC(dc_);
}

}  // namespace plat

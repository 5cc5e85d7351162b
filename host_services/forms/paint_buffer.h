// The display's back buffer as the form's painting code sees it, with the few raster
// operations the standard controls need. Everything is clipped to the buffer and to the
// area being painted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host_services/display/text.h"
#include "platform/gdi.h"

namespace hs {

plat::RECT Intersect(const plat::RECT& a, const plat::RECT& b);
plat::RECT Union(const plat::RECT& a, const plat::RECT& b);
bool IsEmpty(const plat::RECT& r);
bool Contains(const plat::RECT& outer, const plat::RECT& inner);
bool Contains(const plat::RECT& r, int x, int y);

struct PaintBuffer {
    std::uint8_t* pixels = nullptr;  // B,G,R,X, rows top-down
    int width = 0;
    int height = 0;  // rows held, from row `top` of the display on
    int pitch = 0;
    plat::HDC dc = 0;  // the form's DC over these pixels
    TextRenderer* text = nullptr;
    int top = 0;
    // The parts of the display this repaint covers, painted in this order, and the one being
    // painted now; a display painted in bands paints each part one band at a time, top to
    // bottom.
    std::span<const plat::RECT> repaint;
    std::size_t part = 0;

    plat::RECT Bounds() const { return {0, top, width, top + height}; }
    std::uint32_t* Row(int y) {
        return reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y - top) * pitch);
    }
    // Sets a DC over these pixels to draw with its logical (0, 0) at display pixel
    // (originX, originY), inside `clip` (display pixels).
    void Aim(plat::HDC target, int originX, int originY, const plat::RECT& clip) const;
    // rgb is 0x00RRGGBB.
    void Fill(const plat::RECT& rect, std::uint32_t rgb);
    // An outline `thickness` pixels wide lying inside rect.
    void Frame(const plat::RECT& rect, int thickness, std::uint32_t rgb, const plat::RECT& clip);
    // Ink of `text` at (x, y) in colour rgb, blended by its coverage.
    void Blend(const TextBitmap& text, int x, int y, std::uint32_t rgb, const plat::RECT& clip);
    // Whether `band`, of the part painted now, holds the first (the last) rows this repaint
    // paints of `own`: the first band of the first part over it, the last of the last.
    bool StartsRepaintOf(const plat::RECT& own, const plat::RECT& band) const;
    bool EndsRepaintOf(const plat::RECT& own, const plat::RECT& band) const;
};

}  // namespace hs

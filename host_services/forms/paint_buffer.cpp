/*
 * Clips rectangles and draws 32-bit pixels into a buffer that may hold only some of the display's
 * rows. Rectangles are in display pixels with right and bottom excluded, and `top` is subtracted
 * only on the way to memory or to a DC. Fill and Blend cut their area to Bounds() before calling
 * Row, which checks nothing itself; Frame draws through Fill.
 */
#include "host_services/forms/paint_buffer.h"

#include <algorithm>
#include <cstring>

namespace hs {

plat::RECT Intersect(const plat::RECT& a, const plat::RECT& b) {
    plat::RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    // Disjoint inputs give inverted edges, such as left 20 and right 10; they become all zeros, so
    // loops and widths never see a negative size.
    if (IsEmpty(r)) return {};
    return r;
}

plat::RECT Union(const plat::RECT& a, const plat::RECT& b) {
    // Merging an empty {0,0,0,0} would stretch the result to the display's origin.
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool IsEmpty(const plat::RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Contains(const plat::RECT& outer, const plat::RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool Contains(const plat::RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void PaintBuffer::Aim(plat::HDC target, int originX, int originY, const plat::RECT& clip) const {
    const plat::RECT inside = Intersect(clip, Bounds());
    // The DC counts rows from the buffer's first: with top 100, display rows 120 to 150 become 20
    // to 50, and the origin moves up by the same 100.
    const plat::RECT held{inside.left, inside.top - top, inside.right, inside.bottom - top};
    plat::SetDCOriginAndClip(target, originX, originY - top, &held);
}

// One row is filled pixel by pixel; the others are copies of it, which runs at memory
// speed where a per-pixel loop would not (a full-screen erase happens every frame).
void PaintBuffer::Fill(const plat::RECT& rect, std::uint32_t rgb) {
    plat::RECT r = Intersect(rect, Bounds());
    if (IsEmpty(r)) return;
    std::uint32_t* first = Row(r.top) + r.left;
    std::fill(first, first + (r.right - r.left), rgb);
    // The rectangle's width, not the pitch, so pixels beside it stay untouched.
    const std::size_t bytes = static_cast<std::size_t>(r.right - r.left) * sizeof(std::uint32_t);
    for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(Row(y) + r.left, first, bytes);
}

void PaintBuffer::Frame(const plat::RECT& rect, int thickness, std::uint32_t rgb, const plat::RECT& clip) {
    if (thickness <= 0 || IsEmpty(rect)) return;
    // At most half the size, rounded up: a height of 5 caps t at 3, top and bottom overlap by one
    // row, and the left and right sides come out empty, which Fill ignores.
    int t = std::min({thickness, (rect.right - rect.left + 1) / 2, (rect.bottom - rect.top + 1) / 2});
    const plat::RECT sides[] = {
        {rect.left, rect.top, rect.right, rect.top + t},
        {rect.left, rect.bottom - t, rect.right, rect.bottom},
        {rect.left, rect.top + t, rect.left + t, rect.bottom - t},
        {rect.right - t, rect.top + t, rect.right, rect.bottom - t},
    };
    for (const auto& side : sides) Fill(Intersect(side, clip), rgb);
}

void PaintBuffer::Blend(const TextBitmap& text, int x, int y, std::uint32_t rgb, const plat::RECT& clip) {
    // Cutting to the bitmap's own extent keeps the At indexes in range.
    plat::RECT r = Intersect(Intersect(clip, Bounds()), {x, y, x + text.width, y + text.height});
    const std::uint32_t inkR = (rgb >> 16) & 0xFF, inkG = (rgb >> 8) & 0xFF, inkB = rgb & 0xFF;
    for (int py = r.top; py < r.bottom; ++py) {
        std::uint32_t* row = Row(py);
        for (int px = r.left; px < r.right; ++px) {
            std::uint32_t a = text.At(px - x, py - y);
            if (a == 0) continue;
            if (a == 255) {
                row[px] = rgb;
                continue;
            }
            std::uint32_t d = row[px];
            // Adding 127 rounds to nearest: ink 100 over 0 at coverage 127 gives 50, not 49.
            auto mix = [a](std::uint32_t ink, std::uint32_t under) { return (ink * a + under * (255 - a) + 127) / 255; };
            row[px] = (mix(inkR, (d >> 16) & 0xFF) << 16) | (mix(inkG, (d >> 8) & 0xFF) << 8) | mix(inkB, d & 0xFF);
        }
    }
}

bool PaintBuffer::StartsRepaintOf(const plat::RECT& own, const plat::RECT& band) const {
    for (std::size_t i = 0; i < repaint.size(); ++i) {
        const plat::RECT over = Intersect(own, repaint[i]);
        if (IsEmpty(over)) continue;
        // Only the first part touching `own` counts. If they meet from row 100, a band from 64
        // passes and one from 128 does not.
        return i == part && band.top <= over.top;
    }
    return true;
}

bool PaintBuffer::EndsRepaintOf(const plat::RECT& own, const plat::RECT& band) const {
    // Testing before decrementing keeps the unsigned index from wrapping, even with no parts.
    for (std::size_t i = repaint.size(); i-- > 0;) {
        const plat::RECT over = Intersect(own, repaint[i]);
        if (IsEmpty(over)) continue;
        return i == part && band.bottom >= over.bottom;
    }
    return true;
}

}  // namespace hs

/*
 * Paints a picture in floating-point colour and serialises it as a 24-bit BMP. MakeNoticeBitmap
 * owns one Canvas and passes it to the Draw functions, which paint over each other from back to
 * front, so their order decides what stays visible. Shapes are distance functions that
 * Canvas::Fill turns into soft-edged coverage, while text is painted as blocks of font pixels
 * through Canvas::Blend. EncodeBmp comes last and is where colours are rounded to bytes.
 */
#include "resources/generator/notice.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "resources/generator/font.h"

namespace gen {
namespace {

// Channels run on the 0 to 255 scale but stay fractional, so repeated blending does not add a
// rounding error at each layer.
struct Colour {
    float r = 0, g = 0, b = 0;
};

Colour Mix(const Colour& a, const Colour& b, float k) {
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k};
}

class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height)) {}
    int Width() const { return width_; }
    int Height() const { return height_; }
    // No bounds check here: callers must stay inside the canvas. Blend checks first, which lets
    // shapes and text run over the edge and be clipped.
    Colour& At(int x, int y) { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
    const Colour& At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
    void Blend(int x, int y, const Colour& c, float alpha) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0) return;
        At(x, y) = Mix(At(x, y), c, std::min(alpha, 1.0f));
    }
    // Paints a shape given as a signed distance (negative inside) with a one-pixel soft edge.
    template <class Distance>
    void Fill(const Colour& c, Distance distance, float opacity = 1.0f) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                // Measured at the pixel's centre. A distance of -0.5 or less gives full cover, 0
                // gives half and 0.5 or more gives none.
                const float d = distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                Blend(x, y, c, opacity * std::clamp(0.5f - d, 0.0f, 1.0f));
            }
    }

private:
    int width_, height_;
    std::vector<Colour> pixels_;
};

// Signed distance to a box with rounded corners: shrink the box by the radius, measure to that,
// then subtract the radius. For half sizes 34 and 28 with radius 12, the middle of the right edge
// gives qx = 12, qy = -16 and so 12 - 12 = 0; the centre gives -16 - 12 = -28.
float RoundBox(float x, float y, float cx, float cy, float halfW, float halfH, float radius) {
    const float qx = std::abs(x - cx) - (halfW - radius), qy = std::abs(y - cy) - (halfH - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// An approximation, exact along the shorter axis only. Along the longer one it grows too slowly,
// which widens the soft edge: with radii 58 and 9, one pixel past the long end counts as about
// 0.16.
float Ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    const float k = std::hypot((x - cx) / rx, (y - cy) / ry);
    return (k - 1.0f) * std::min(rx, ry);
}

void DrawBackground(Canvas& c) {
    const Colour top{18, 22, 58}, bottom{42, 28, 78};
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const float dx = (static_cast<float>(x) - c.Width() / 2.0f) / c.Width();
            const float dy = (static_cast<float>(y) - c.Height() / 2.0f) / c.Height();
            // Brightness is 1 at the centre, 0.8 at the middle of each side and about 0.6 in the
            // corners. The pixels are overwritten, not blended, so this has to run before the
            // other drawing.
            const float vignette = 1.0f - 0.8f * (dx * dx + dy * dy);
            const Colour base = Mix(top, bottom, static_cast<float>(y) / static_cast<float>(c.Height() - 1));
            c.At(x, y) = {base.r * vignette, base.g * vignette, base.b * vignette};
        }
}

void DrawFrameBorder(Canvas& c) {
    const float cx = c.Width() / 2.0f, cy = c.Height() / 2.0f;
    const float halfW = cx - 9, halfH = cy - 9;
    c.Fill({192, 192, 0}, [&](float x, float y) {
        // Folding the distance about -3 turns the solid box into a band that covers distances -6
        // to 0, six pixels wide and lying inward from the box edge.
        return std::abs(RoundBox(x, y, cx, cy, halfW, halfH, 26) + 3.0f) - 3.0f;
    });
    c.Fill({255, 245, 150}, [&](float x, float y) {
        return std::abs(RoundBox(x, y, cx, cy, halfW - 12, halfH - 12, 16) + 0.75f) - 0.75f;
    }, 0.45f);
}

// A steaming cup above the title.
void DrawCup(Canvas& c, float cx, float top) {
    c.Fill({200, 188, 160}, [&](float x, float y) { return Ellipse(x, y, cx, top + 72, 58, 9); });
    c.Fill({236, 226, 204}, [&](float x, float y) {
        // The handle is a ring with radii 9 to 17. Returning 100 means far outside and cuts the
        // ring at cx + 30; the body, painted next, reaches cx + 34 and hides the cut.
        const float ring = std::abs(std::hypot(x - (cx + 38), y - (top + 38)) - 13.0f) - 4.0f;
        return x < cx + 30 ? 100.0f : ring;
    });
    c.Fill({236, 226, 204}, [&](float x, float y) { return RoundBox(x, y, cx, top + 38, 34, 28, 12); });
    c.Fill({236, 226, 204}, [&](float x, float y) { return Ellipse(x, y, cx, top + 12, 34, 7); });
    c.Fill({112, 70, 40}, [&](float x, float y) { return Ellipse(x, y, cx, top + 13, 29, 5); });
    for (int i = 0; i < 3; ++i) {
        const float sx = cx - 16 + 16.0f * static_cast<float>(i);
        c.Fill({225, 228, 245}, [&](float x, float y) {
            if (y > top || y < top - 34) return 100.0f;
            // Each wisp is a sine curve swinging 5 pixels either way, about one full wave over its
            // 34 rows. The phase step of 1.7 keeps the three from moving in parallel.
            const float curve = sx + 5.0f * std::sin(y * 0.2f + 1.7f * static_cast<float>(i));
            return std::abs(x - curve) - 1.6f;
        }, 0.7f);
    }
}

void DrawText(Canvas& c, std::string_view text, int top, int scale, const Colour& colour) {
    const int left = (c.Width() - TextWidth(text) * scale) / 2;
    auto paint = [&](int dx, int dy, const Colour& ink, float alpha) {
        for (std::size_t i = 0; i < text.size(); ++i)
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int col = 0; col < kGlyphWidth; ++col) {
                    if (!GlyphPixel(text[i], col, row)) continue;
                    const int x0 = left + (static_cast<int>(i) * kGlyphAdvance + col) * scale + dx;
                    const int y0 = top + row * scale + dy;
                    for (int y = y0; y < y0 + scale; ++y)
                        for (int x = x0; x < x0 + scale; ++x) c.Blend(x, y, ink, alpha);
                }
    };
    // The shadow is offset by half a font pixel, 2 at scale 4 and 1 at scale 2, so it overlaps the
    // letters. It is painted first because it would otherwise darken them.
    const int shadow = std::max(1, scale / 2);
    paint(shadow, shadow, {0, 0, 10}, 0.6f);
    paint(0, 0, colour, 1.0f);
}

std::vector<std::uint8_t> EncodeBmp(const Canvas& c) {
    // BMP rows are padded to a multiple of 4 bytes: 685 pixels need 2055 bytes, which rounds up to
    // 2056.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(c.Width()) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(c.Height());
    const std::uint32_t headerBytes = 14 + 40;
    std::vector<std::uint8_t> out;
    // BMP numbers are little-endian: 685 is written by u32 as AD 02 00 00.
    auto u16 = [&](std::uint32_t v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    out.insert(out.end(), {'B', 'M'});
    u32(headerBytes + imageBytes);
    u32(0);
    u32(headerBytes);
    u32(40);
    u32(static_cast<std::uint32_t>(c.Width()));
    u32(static_cast<std::uint32_t>(c.Height()));  // positive: bottom row first
    u16(1);
    u16(24);
    u32(0);  // uncompressed
    u32(imageBytes);
    u32(3780);  // 96 dots per inch
    u32(3780);
    u32(0);
    u32(0);
    for (int y = c.Height() - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < c.Width(); ++x) {
            const Colour& p = c.At(x, y);
            auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
            // BMP stores blue first. The resize after the row adds its zero padding, counted from
            // rowStart because the headers already occupy the front of the buffer.
            out.insert(out.end(), {byte(p.b), byte(p.g), byte(p.r)});
        }
        out.resize(rowStart + rowBytes, 0);
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> MakeNoticeBitmap() {
    Canvas c(kNoticeWidth, kNoticeHeight);
    DrawBackground(c);
    DrawFrameBorder(c);
    DrawCup(c, kNoticeWidth / 2.0f, 58);
    // The saucer ends at row 139 and the title's 28-pixel letters fill rows 152 to 179. Moving the
    // cup or changing a scale means checking these offsets again.
    DrawText(c, "TIME FOR A SHORT BREAK", 152, 4, {240, 226, 96});
    DrawText(c, "STAND UP, STRETCH AND ROLL YOUR SHOULDERS.", 206, 2, {214, 218, 238});
    DrawText(c, "LET YOUR EYES REST ON SOMETHING FAR AWAY.", 232, 2, {214, 218, 238});
    DrawText(c, "A GLASS OF WATER WOULD BE NICE, TOO.", 258, 2, {214, 218, 238});
    DrawText(c, "SEE YOU IN A FEW MINUTES!", 298, 2, {192, 192, 0});
    return EncodeBmp(c);
}

}  // namespace gen

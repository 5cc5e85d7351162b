// AlphaBlend with a constant alpha: one picture laid over another at a given opacity, as a
// cross-fade between two pictures needs. A row at a time, each channel mixed in integers,
// with a loop specialised per pair of pixel sizes so that the compiler vectorises the
// common one (32 bits to 32 bits: a full screen a step of the fade).
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi_internal.h"

namespace plat {

using namespace detail;

namespace {

// round(v / 255) for v in [0, 255 * 255], without a division.
constexpr std::uint32_t DivideBy255(std::uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// Mixes `count` pixels of `src` over `dst` at `alpha` (0 keeps dst, 255 gives src); the
// fourth byte of a 32-bit destination pixel is not colour and stays as it was.
template <int SrcBytes, int DstBytes>
void BlendRow(std::uint8_t* dst, const std::uint8_t* src, int count, std::uint32_t alpha) {
    const std::uint32_t keep = 255 - alpha;
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            std::uint8_t& d = dst[i * DstBytes + c];
            d = static_cast<std::uint8_t>(DivideBy255(src[i * SrcBytes + c] * alpha + d * keep));
        }
}

using RowBlender = void (*)(std::uint8_t*, const std::uint8_t*, int, std::uint32_t);

RowBlender BlenderFor(int srcBpp, int dstBpp) {
    if (srcBpp == 32) return dstBpp == 32 ? BlendRow<4, 4> : BlendRow<4, 3>;
    return dstBpp == 32 ? BlendRow<3, 4> : BlendRow<3, 3>;
}

bool DirectColour(const Surface& s) { return s.bpp == 24 || s.bpp == 32; }

bool SharesMemory(const Surface& a, const Surface& b) {
    return a.bits < b.bits + b.stride * b.height && b.bits < a.bits + a.stride * a.height;
}

// Mixes src(xs, ys) over dst(x, y, cx, cy) in device pixels, only inside `clip` and where the
// source has pixels. A source sharing the destination's memory is read as it was before.
void BlendSurface(Surface& dst, const Box& clip, int x, int y, int cx, int cy, const Surface& src, int xs, int ys,
                  std::uint32_t alpha) {
    Box box = Intersect(Intersect(clip, dst.Bounds()), Box{x, y, ClampCoordinate(std::int64_t{x} + cx),
                                                           ClampCoordinate(std::int64_t{y} + cy)});
    box = Intersect(box, Box{x - xs, y - ys, x - xs + src.width, y - ys + src.height});
    if (box.Empty()) return;
    const int width = box.right - box.left;
    const int srcBytes = src.bpp / 8;
    const RowBlender blend = BlenderFor(src.bpp, dst.bpp);
    const bool sameMemory = SharesMemory(src, dst);
    std::vector<std::uint8_t> before;
    if (sameMemory) {
        before.resize(static_cast<std::size_t>(width) * srcBytes * static_cast<std::size_t>(box.bottom - box.top));
        for (int row = box.top; row < box.bottom; ++row)
            std::memcpy(before.data() + static_cast<std::size_t>(row - box.top) * width * srcBytes,
                        src.Row(row - y + ys) + (box.left - x + xs) * srcBytes, static_cast<std::size_t>(width) * srcBytes);
    }
    for (int row = box.top; row < box.bottom; ++row) {
        const std::uint8_t* from = sameMemory ? before.data() + static_cast<std::size_t>(row - box.top) * width * srcBytes
                                              : src.Row(row - y + ys) + (box.left - x + xs) * srcBytes;
        blend(dst.Row(row) + box.left * (dst.bpp / 8), from, width, alpha);
    }
}

}  // namespace

BOOL AlphaBlend(HDC dst, int x, int y, int cx, int cy, HDC src, int xs, int ys, int cxs, int cys,
                BLENDFUNCTION blend) {
    if (blend.BlendOp != AC_SRC_OVER || blend.AlphaFormat != 0) return FALSE;
    if (cx < 0 || cy < 0 || cx != cxs || cy != cys) return FALSE;
    const DcTarget to = ResolveDc(dst), from = ResolveDc(src);
    if (!to.surface || !from.surface || !DirectColour(*to.surface) || !DirectColour(*from.surface)) return FALSE;
    BlendSurface(*to.surface, DcDrawBox(*to.dc, *to.surface), ClampCoordinate(std::int64_t{x} + to.dc->originX),
                 ClampCoordinate(std::int64_t{y} + to.dc->originY), cx, cy, *from.surface,
                 ClampCoordinate(std::int64_t{xs} + from.dc->originX), ClampCoordinate(std::int64_t{ys} + from.dc->originY),
                 blend.SourceConstantAlpha);
    return TRUE;
}

}  // namespace plat

/*
 * Builds test pictures as R, G, B, A bytes from a colour or from a formula over position and seed,
 * so equal arguments give equal pixels.
 */
#include "tests/support/rgba_picture.h"

namespace testpicture {

Rgba SolidRgba(int width, int height, std::uint32_t rgba) {
    Rgba out{width, height, {}};
    out.pixels.reserve(static_cast<std::size_t>(width) * height * 4);
    // The highest byte goes first: 0x11223344 is stored as 11 22 33 44.
    for (int i = 0; i < width * height; ++i)
        for (int shift = 24; shift >= 0; shift -= 8) out.pixels.push_back(static_cast<std::uint8_t>(rgba >> shift));
    return out;
}

Rgba PatternRgba(int width, int height, int seed, std::uint8_t alpha) {
    Rgba out{width, height, Bytes(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = out.At(x, y);
            // The cast keeps the low eight bits: x = 7 with seed 0 gives 259, stored as 3.
            p[0] = static_cast<std::uint8_t>(x * 37 + seed * 101);
            p[1] = static_cast<std::uint8_t>(y * 59 + seed * 53);
            p[2] = static_cast<std::uint8_t>((x + y) * 17 + seed * 29);
            p[3] = alpha;
        }
    return out;
}

}  // namespace testpicture

// Pictures for the full-colour formats' tests: 8-bit R, G, B, A pixels, and the solid and
// patterned ones every builder and suite starts from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testpicture {

using Bytes = std::vector<std::uint8_t>;

// Pixels as R, G, B, A bytes, rows top-down.
struct Rgba {
    int width = 0;   // pixels
    int height = 0;  // pixels
    Bytes pixels;    // width * height * 4
    std::uint8_t* At(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* At(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

// Every pixel 0xRRGGBBAA.
Rgba SolidRgba(int width, int height, std::uint32_t rgba);
// Pixels that differ from their neighbours and from those of another seed, so a misplaced row,
// column or frame shows; every pixel has the given alpha.
Rgba PatternRgba(int width, int height, int seed, std::uint8_t alpha = 255);

}  // namespace testpicture

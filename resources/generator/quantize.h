// Median-cut colour quantisation for one frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gen {

struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};

struct Quantized {
    std::vector<Rgb8> palette;          // at most maxColors entries
    std::vector<std::uint8_t> indices;  // one per input pixel that was selected
};

// Picks at most maxColors colours for the pixels whose `use` flag is set (all pixels when
// `use` is empty) and maps each of those pixels to its palette entry. Unselected pixels
// get index 0 in `indices`; the caller overwrites them.
Quantized MedianCut(std::span<const Rgb8> pixels, std::span<const std::uint8_t> use, int maxColors);

}  // namespace gen

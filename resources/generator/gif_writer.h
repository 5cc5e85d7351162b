// Writes the built-in animation as a GIF89a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "resources/generator/quantize.h"

namespace gen {

struct AnimationLayout {
    int width = 0;
    int height = 0;
    int delayCs = 10;         // hundredths of a second per frame
    int loops = 0;            // 0 = for ever
    std::size_t exactSize = 0;  // 0 = as long as it comes out
};

// Frame 1 is drawn whole with the global table. Every later frame is drawn whole too,
// with its own table; pixels that did not change since the frame before are written as
// the transparent index, so they keep what is on the canvas already. A comment block
// before the trailer pads the stream to exactSize; throws std::runtime_error when the
// picture data alone is too long for it.
std::vector<std::uint8_t> EncodeAnimation(const std::vector<std::vector<Rgb8>>& frames,
                                          const AnimationLayout& layout);

}  // namespace gen

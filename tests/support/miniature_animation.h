// The built-in animation's shape at a tenth of its size, for runs that play it for hours:
// 21 whole frames of 48 x 27 at (0, 0), 10/100 s each, disposal 0, looping for ever; frame 1
// with the global table, frames 2 to 21 with a 256-colour table of their own and a
// transparent index. Every frame paints the same steps as the full-size animation.
#pragma once

#include <cstdint>
#include <vector>

namespace testgif {

std::vector<std::uint8_t> MiniatureAnimation();

}  // namespace testgif

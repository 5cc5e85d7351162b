// What the full-colour rooms' tests check of a decoder: its canvases, one pass of them, held
// against the pictures they were made from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "tests/support/rgba_picture.h"

namespace testpicture {

// Every canvas of one pass, from where the decoder stands, copied.
template <class Decoder>
std::vector<Bytes> DecodePass(Decoder& decoder) {
    std::vector<Bytes> canvases;
    for (std::span<const std::uint8_t> canvas = decoder.Next(); !canvas.empty(); canvas = decoder.Next())
        canvases.emplace_back(canvas.begin(), canvas.end());
    return canvases;
}

// The decoder's canvas (B, G, R, A) against the picture (R, G, B, A): the colour within
// `colourTolerance` where a pixel shows at all (under alpha 0 it is no part of the picture),
// alpha within `alphaTolerance`. The first few wrong pixels are named.
inline void ExpectBgraCanvas(const Bytes& bgra, const Rgba& expected, int colourTolerance, int alphaTolerance,
                             const std::string& what) {
    ASSERT_EQ(bgra.size(), expected.pixels.size()) << what;
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const std::uint8_t* want = expected.At(x, y);
            const std::uint8_t* got = bgra.data() + (static_cast<std::size_t>(y) * expected.width + x) * 4;
            const bool alphaOk = std::abs(got[3] - want[3]) <= alphaTolerance;
            const bool colourOk = want[3] == 0 || (std::abs(got[2] - want[0]) <= colourTolerance &&
                                                   std::abs(got[1] - want[1]) <= colourTolerance &&
                                                   std::abs(got[0] - want[2]) <= colourTolerance);
            if ((!alphaOk || !colourOk) && ++wrong <= 3) {
                ADD_FAILURE() << what << ": pixel (" << x << "," << y << ") is BGRA " << int{got[0]} << ","
                              << int{got[1]} << "," << int{got[2]} << "," << int{got[3]} << ", want RGBA "
                              << int{want[0]} << "," << int{want[1]} << "," << int{want[2]} << "," << int{want[3]};
            }
        }
    EXPECT_EQ(wrong, 0) << what << ": pixels wrong";
}

}  // namespace testpicture

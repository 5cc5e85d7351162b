/*
 * Builds the GIF with GifBuilder, frame by frame, from diagonal stripes of palette indices that
 * move on by 7 with each frame.
 */
#include "tests/support/miniature_animation.h"

#include "tests/support/gif_builder.h"

namespace testgif {

std::vector<std::uint8_t> MiniatureAnimation() {
    constexpr int kWidth = 48, kHeight = 27, kFrames = 21;
    GifBuilder b;
    b.Header(kWidth, kHeight, TestPalette(256)).Netscape(0);
    for (int f = 0; f < kFrames; ++f) {
        std::vector<std::uint8_t> indices(kWidth * kHeight);
        // Indices run from 7f to 7f + 73, at most 213, so the cast never wraps, and index f does
        // not occur in the frames that make it transparent.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) indices[y * kWidth + x] = static_cast<std::uint8_t>(x + y + 7 * f);
        if (f == 0) {
            b.Gce(0, 10).Image(0, 0, kWidth, kHeight, indices);
        } else {
            b.Gce(0, 10, true, static_cast<std::uint8_t>(f)).Image(0, 0, kWidth, kHeight, indices, TestPalette(256));
        }
    }
    return b.Trailer().bytes();
}

}  // namespace testgif

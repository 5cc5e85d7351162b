// What the APNG room's tests share: a pass of the decoder, the canvases a file should show
// worked out plainly from its frames, and the comparison of the two.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "apng/animation.h"
#include "tests/support/apng_builder.h"
#include "tests/support/canvas_checks.h"

namespace apngtest {

using testapng::Bytes;
using testapng::Rgba;

using testpicture::DecodePass;

inline std::vector<Bytes> DecodePass(const Bytes& file) {
    apng::AnimationDecoder decoder(file);
    return DecodePass(decoder);
}

// Straight-alpha "over" in real numbers.
inline void OverInReals(const std::uint8_t* source, std::uint8_t* canvas) {
    const double sa = source[3] / 255.0;
    const double da = canvas[3] / 255.0;
    const double a = sa + da * (1 - sa);
    for (int c = 0; c < 3; ++c)
        canvas[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::lround((source[c] * sa + canvas[c] * da * (1 - sa)) / a));
    canvas[3] = static_cast<std::uint8_t>(std::lround(a * 255));
}

// The canvas after each frame, as the format describes it, from a transparent start.
inline std::vector<Rgba> ExpectedCanvases(const testapng::Animation& animation) {
    Rgba canvas = testapng::SolidRgba(animation.width, animation.height, 0);
    std::vector<Rgba> shown;
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        const testapng::Frame& frame = animation.frames[i];
        const Rgba before = canvas;
        for (int y = 0; y < frame.picture.height; ++y)
            for (int x = 0; x < frame.picture.width; ++x) {
                std::uint8_t* target = canvas.At(frame.x + x, frame.y + y);
                if (frame.blend == testapng::kBlendOver) OverInReals(frame.picture.At(x, y), target);
                else std::copy_n(frame.picture.At(x, y), 4, target);
            }
        shown.push_back(canvas);
        const bool clears = frame.dispose == testapng::kDisposeBackground || (i == 0 && frame.dispose == testapng::kDisposePrevious);
        for (int y = 0; y < frame.picture.height; ++y)
            for (int x = 0; x < frame.picture.width; ++x) {
                std::uint8_t* target = canvas.At(frame.x + x, frame.y + y);
                if (clears) std::fill_n(target, 4, 0);
                else if (frame.dispose == testapng::kDisposePrevious) std::copy_n(before.At(frame.x + x, frame.y + y), 4, target);
            }
    }
    return shown;
}

// Each channel within the tolerance, alpha too.
inline void ExpectCanvas(const Bytes& bgra, const Rgba& expected, int tolerance, const std::string& what) {
    testpicture::ExpectBgraCanvas(bgra, expected, tolerance, tolerance, what);
}

inline void ExpectCanvases(const std::vector<Bytes>& got, const std::vector<Rgba>& expected, int tolerance,
                           const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what << ": frames decoded";
    for (std::size_t i = 0; i < got.size(); ++i) ExpectCanvas(got[i], expected[i], tolerance, what + ", frame " + std::to_string(i));
}

}  // namespace apngtest

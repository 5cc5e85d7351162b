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

namespace apngtest {

using testapng::Bytes;
using testapng::Rgba;

inline std::vector<Bytes> DecodePass(apng::AnimationDecoder& decoder) {
    std::vector<Bytes> canvases;
    for (std::span<const std::uint8_t> canvas = decoder.Next(); !canvas.empty(); canvas = decoder.Next())
        canvases.emplace_back(canvas.begin(), canvas.end());
    return canvases;
}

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

// The decoder's canvas (B, G, R, A) against the picture (R, G, B, A), each channel within the
// tolerance; the colour under a pixel of alpha 0 is no part of the picture.
inline void ExpectCanvas(const Bytes& bgra, const Rgba& expected, int tolerance, const std::string& what) {
    ASSERT_EQ(bgra.size(), expected.pixels.size()) << what;
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const std::uint8_t* want = expected.At(x, y);
            const std::uint8_t* got = bgra.data() + (static_cast<std::size_t>(y) * expected.width + x) * 4;
            const bool alphaOk = std::abs(got[3] - want[3]) <= tolerance;
            const bool colourOk = want[3] == 0 || (std::abs(got[2] - want[0]) <= tolerance &&
                                                   std::abs(got[1] - want[1]) <= tolerance &&
                                                   std::abs(got[0] - want[2]) <= tolerance);
            if ((!alphaOk || !colourOk) && ++wrong <= 3) {
                ADD_FAILURE() << what << ": pixel (" << x << "," << y << ") is BGRA " << int{got[0]} << ","
                              << int{got[1]} << "," << int{got[2]} << "," << int{got[3]} << ", want RGBA "
                              << int{want[0]} << "," << int{want[1]} << "," << int{want[2]} << "," << int{want[3]};
            }
        }
    EXPECT_EQ(wrong, 0) << what << ": pixels wrong";
}

inline void ExpectCanvases(const std::vector<Bytes>& got, const std::vector<Rgba>& expected, int tolerance,
                           const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what << ": frames decoded";
    for (std::size_t i = 0; i < got.size(); ++i) ExpectCanvas(got[i], expected[i], tolerance, what + ", frame " + std::to_string(i));
}

}  // namespace apngtest

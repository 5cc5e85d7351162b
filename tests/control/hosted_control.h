// A control alone on a headless surface, on the virtual clock, with readers for its
// composition surfaces. Shared by the control's drawing and composition tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "platform/timers.h"

namespace testctl {

// Every test runs on the virtual clock, started before any control exists (starting it
// clears all timers), so no test ever waits for real time.
template <class Param>
class OnVirtualClock : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override { plat::UseVirtualClock(); }
};

struct HostedControl {
    ucAniGIF control;
    hs::ControlHost host;

    HostedControl(int widthPx, int heightPx, bool userMode = true) : host(control, widthPx, heightPx, userMode) {
        host.Create();
    }

    bool Load(const std::vector<std::uint8_t>& gif, std::int32_t delayAnimation = 0) {
        control.DelayAnimation(delayAnimation);
        return control.LoadAnimatedGIF_Array(hs::ByteArray::FromVector(gif, 0));
    }
};

inline std::int32_t RowBytes(std::int32_t bitsPerPixel, std::int32_t widthPx) {
    return (widthPx * bitsPerPixel + 31) / 32 * 4;
}

// Canvas pixel at image coordinates (top row 0) as 0x00RRGGBB; the canvas is 24-bit bottom-up.
inline std::uint32_t CanvasPixel(const ucAniGIF& c, int x, int y) {
    const std::uint8_t* row = c.CanvasBits() + static_cast<std::size_t>(c.GifHeight() - 1 - y) * RowBytes(24, c.GifWidth());
    const std::uint8_t* p = row + 3 * x;
    return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Mask bit at image coordinates: true = transparent; the mask is 1-bit bottom-up, MSB first.
inline bool MaskTransparent(const ucAniGIF& c, int x, int y) {
    const std::uint8_t* row = c.MaskBits() + static_cast<std::size_t>(c.GifHeight() - 1 - y) * RowBytes(1, c.GifWidth());
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Strip index at strip coordinates; the strip is 8-bit bottom-up, as wide as all frames.
inline std::uint8_t StripIndex(ucAniGIF& c, int stripWidth, int stripHeight, int x, int y) {
    c.WaitForFrames();
    return c.FrameBits()[static_cast<std::size_t>(stripHeight - 1 - y) * RowBytes(8, stripWidth) + x];
}

}  // namespace testctl

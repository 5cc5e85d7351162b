// The buffer a Wayland surface gets on a scaled output: the output's real pixels, so the
// compositor never stretches the picture, through whichever of the compositor's means it has.
#include <gtest/gtest.h>

#include "host_services/display/wayland/scaling.h"

namespace {

struct ScalingCase {
    const char* what;
    hs::SurfaceScaleFacts facts;
    hs::Scaling expected;
};

hs::SurfaceScaleFacts Facts(int logicalW, int logicalH, int preferred, int wholeScale, int outputW, int outputH,
                            bool viewports) {
    hs::SurfaceScaleFacts f;
    f.logicalWidth = logicalW;
    f.logicalHeight = logicalH;
    f.preferredScale = preferred;
    f.outputScale = wholeScale;
    f.outputWidthPx = outputW;
    f.outputHeightPx = outputH;
    f.viewports = viewports;
    return f;
}

TEST(WaylandScaling, BuffersMatchTheOutputsPixels) {
    const ScalingCase cases[] = {
        {"unscaled", Facts(1920, 1080, 0, 1, 1920, 1080, true), {1920, 1080, 1}},
        {"scale 2 from the output's mode", Facts(960, 540, 0, 2, 1920, 1080, true), {1920, 1080, 1}},
        // The whole-number scale told for 1.5 is 2: the mode gives the real pixels.
        {"scale 1.5 from the output's mode", Facts(1280, 720, 0, 2, 1920, 1080, true), {1920, 1080, 1}},
        {"scale 1.5 told in 120ths", Facts(1280, 720, 180, 2, 0, 0, true), {1920, 1080, 1}},
        {"scale 1.25 told, rounding", Facts(1229, 691, 150, 2, 0, 0, true), {1536, 864, 1}},
        // A surface beside a panel does not cover the output: the mode would stretch it.
        {"beside a panel", Facts(960, 520, 0, 2, 1920, 1080, true), {1920, 1040, 1}},
        {"no mode told", Facts(960, 540, 0, 2, 0, 0, true), {1920, 1080, 1}},
        {"no viewports: the whole-number scale", Facts(960, 540, 180, 2, 1920, 1080, false), {1920, 1080, 2}},
        {"no output", Facts(800, 600, 0, 1, 0, 0, false), {800, 600, 1}},
    };
    for (const ScalingCase& c : cases) {
        const hs::Scaling got = hs::ScalingFor(c.facts);
        EXPECT_EQ(got.widthPx, c.expected.widthPx) << c.what;
        EXPECT_EQ(got.heightPx, c.expected.heightPx) << c.what;
        EXPECT_EQ(got.bufferScale, c.expected.bufferScale) << c.what;
    }
}

}  // namespace

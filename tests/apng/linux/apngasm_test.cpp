// The APNG room against files Debian's apngasm assembles at test time from PNG frames the test
// writes. apngasm optimises as real files are: each frame cut to the area that changed, its
// dispose and blend ops chosen to suit, the pixel format reduced (a palette with tRNS, grey)
// where the frames allow. Every canvas must be the frame it was made from, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "apng/animation.h"
#include "tests/apng/test_canvas.h"
#include "tests/support/apng_builder.h"
#include "tests/support/scratch_folder.h"

namespace {

using testapng::Bytes;
using testapng::Rgba;

struct AssembledCase {
    std::string name;
    std::function<std::vector<Rgba>()> frames;
    std::string options;    // after the frame files
    int expectedDelayMs = 100;
    int expectedLoops = 0;
    bool skipsFirst = false;  // -f: the first frame is the file's image, no part of the animation
};

void PrintTo(const AssembledCase& c, std::ostream* os) { *os << c.name; }

// A square moving over a still background: only the area around it changes from frame to frame.
std::vector<Rgba> MovingSquare(std::uint8_t squareAlpha, std::uint8_t backgroundAlpha) {
    std::vector<Rgba> frames;
    for (int i = 0; i < 5; ++i) {
        Rgba frame = testapng::PatternRgba(24, 16, 0, backgroundAlpha);
        for (int y = 3; y < 9; ++y)
            for (int x = 2 + 3 * i; x < 8 + 3 * i; ++x) {
                std::uint8_t* p = frame.At(x, y);
                p[0] = 250;
                p[1] = static_cast<std::uint8_t>(40 * i);
                p[2] = 10;
                p[3] = squareAlpha;
            }
        frames.push_back(frame);
    }
    return frames;
}

// Pixels that turn transparent and back, so no frame can be drawn over the last one.
std::vector<Rgba> HolesComeAndGo() {
    std::vector<Rgba> frames;
    for (int i = 0; i < 4; ++i) {
        Rgba frame = testapng::PatternRgba(17, 11, i % 2);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 17; ++x)
                if ((x + y + i) % 4 == 0) frame.At(x, y)[3] = 0;
                else if ((x * y + i) % 5 == 0) frame.At(x, y)[3] = static_cast<std::uint8_t>(60 * i + 30);
        frames.push_back(frame);
    }
    return frames;
}

// Few colours, some transparent: apngasm writes a palette with tRNS.
std::vector<Rgba> FewColours() {
    const std::uint32_t colours[] = {0xFF0000FF, 0x00FF00FF, 0x0000FF80, 0x00000000, 0xFFFFFFFF};
    std::vector<Rgba> frames;
    for (int i = 0; i < 3; ++i) {
        Rgba frame = testapng::SolidRgba(10, 9, 0);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 10; ++x) {
                const std::uint32_t c = colours[(x / 2 + y / 3 + i) % 5];
                for (int k = 0; k < 4; ++k) frame.At(x, y)[k] = static_cast<std::uint8_t>(c >> (24 - 8 * k));
            }
        frames.push_back(frame);
    }
    return frames;
}

// Grey and opaque: apngasm writes grey samples.
std::vector<Rgba> GreyRamps() {
    std::vector<Rgba> frames;
    for (int i = 0; i < 3; ++i) {
        Rgba frame = testapng::SolidRgba(31, 5, 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 31; ++x) {
                const auto v = static_cast<std::uint8_t>(x * 8 + y * 3 + i * 50);
                std::uint8_t* p = frame.At(x, y);
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        frames.push_back(frame);
    }
    return frames;
}

class ApngAssembled : public testing::TestWithParam<AssembledCase> {};

TEST_P(ApngAssembled, EveryCanvasIsTheFrameItWasMadeFrom) {
    ASSERT_EQ(std::system("command -v apngasm >/dev/null"), 0) << "apngasm is not installed (make test installs it)";
    const AssembledCase& c = GetParam();
    const std::vector<Rgba> frames = c.frames();
    testfs::ScratchFolder folder("apngasm");
    std::string command = "apngasm " + (folder.Path() / "out.png").string();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        command += ' ';
        command += folder.Write("frame" + std::to_string(i) + ".png", testapng::EncodeStill(frames[i]));
    }
    ASSERT_EQ(std::system((command + " " + c.options + " >/dev/null").c_str()), 0) << command;
    const Bytes file = testapng::ReadFile((folder.Path() / "out.png").string());

    const apng::Info info = apng::ReadInfo(file);
    const std::vector<Rgba> shown(frames.begin() + (c.skipsFirst ? 1 : 0), frames.end());
    EXPECT_TRUE(info.animated);
    EXPECT_EQ(info.canvasWidth, frames[0].width);
    EXPECT_EQ(info.canvasHeight, frames[0].height);
    EXPECT_EQ(info.loopCount, c.expectedLoops);
    EXPECT_EQ(info.durationsMs, std::vector<std::int32_t>(shown.size(), c.expectedDelayMs));
    apng::AnimationDecoder decoder(file);
    apngtest::ExpectCanvases(apngtest::DecodePass(decoder), shown, 0, c.name);
    decoder.Reset();
    apngtest::ExpectCanvases(apngtest::DecodePass(decoder), shown, 0, c.name + " again");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ApngAssembled,
    testing::Values(AssembledCase{"OpaqueSquareMoving", [] { return MovingSquare(255, 255); }, "1 25 -l3", 40, 3},
                    AssembledCase{"TranslucentSquareOverTransparency", [] { return MovingSquare(140, 0); }, "", 100, 0},
                    AssembledCase{"HolesComeAndGo", HolesComeAndGo, "3 100", 30, 0},
                    AssembledCase{"PaletteWithTransparency", FewColours, "1 2 -l1", 500, 1},
                    AssembledCase{"Grey", GreyRamps, "", 100, 0},
                    AssembledCase{"FirstFrameIsOnlyTheImage", [] { return MovingSquare(255, 255); }, "-f", 100, 0, true}),
    [](const testing::TestParamInfo<AssembledCase>& info) { return info.param.name; });

}  // namespace

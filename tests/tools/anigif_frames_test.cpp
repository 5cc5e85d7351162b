// `anigif frames` run as a program: the PNGs it writes for each frame and each composed
// canvas, with its placement options, and its exit codes.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/gif_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/apng_builder.h"
#include "tests/support/webp_builder.h"
#include "tests/tools/anigif_program.h"

namespace {

namespace fs = std::filesystem;

int Anigif(const std::string& args) { return testtools::RunAnigif(args + " >" + testtools::kNullDevice + " 2>&1"); }

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    // 0xRRGGBBAA
    std::uint32_t At(int x, int y) const {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }
};

bool ReadPng(const fs::path& path, RgbaImage& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.string().c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// 12 x 8: frame 1 opaque colour 1; frame 2 a 4 x 3 block of colour 2 at (2, 2) that is
// restored to background afterwards; frame 3 transparent (index 3) over everything but
// its bottom-right pixel, which is colour 0.
const std::vector<std::uint32_t> kPalette = {0x102030, 0x445566, 0xDD1144, 0x22EE55};
constexpr std::uint32_t A = 0x445566FF, B = 0xDD1144FF, C = 0x102030FF;
constexpr std::uint32_t Back = 0x996633FF;  // --backcolor 0x00336699 (0x00BBGGRR)
constexpr std::uint32_t Black = 0x000000FF;

testgif::Bytes ThreeFrames() {
    std::vector<std::uint8_t> last(12 * 8, 3);
    last.back() = 0;
    testgif::GifBuilder g;
    g.Header(12, 8, kPalette)
        .Gce(1, 10)
        .SolidImage(0, 0, 12, 8, 1)
        .Gce(2, 10)
        .SolidImage(2, 2, 4, 3, 2)
        .Gce(1, 10, true, 3)
        .Image(0, 0, 12, 8, last)
        .Trailer();
    return g.bytes();
}

struct PixelCheck {
    std::string file;
    int x, y;
    std::uint32_t rgba;
};

struct FramesCase {
    std::string name;
    std::string options;
    int width, height;  // of the frame PNGs
    std::vector<PixelCheck> checks;
};

class AnigifFrames : public testing::TestWithParam<FramesCase> {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Gif() {
        const fs::path path = dir_ / "three.gif";
        testfs::WriteFile(path, ThreeFrames());
        return path.string();
    }
    fs::path dir_ = fs::temp_directory_path() / ("anigif-frames-" + std::to_string(getpid()));
};

TEST_P(AnigifFrames, WritesEachFrameAsShownAndItsCanvas) {
    const FramesCase& c = GetParam();
    const fs::path out = dir_ / "out";
    ASSERT_EQ(Anigif("frames " + Gif() + " " + out.string() + " --backcolor 0x00336699 " + c.options), 0);
    for (int n = 1; n <= 3; ++n) {
        char frame[32], canvas[32];
        std::snprintf(frame, sizeof frame, "frame-%03d.png", n);
        std::snprintf(canvas, sizeof canvas, "canvas-%03d.png", n);
        RgbaImage image;
        ASSERT_TRUE(ReadPng(out / frame, image)) << frame;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        ASSERT_TRUE(ReadPng(out / canvas, image)) << canvas;
        EXPECT_EQ(image.width, 12);
        EXPECT_EQ(image.height, 8);
    }
    EXPECT_FALSE(fs::exists(out / "frame-004.png"));
    for (const PixelCheck& check : c.checks) {
        RgbaImage image;
        ASSERT_TRUE(ReadPng(out / check.file, image)) << check.file;
        EXPECT_EQ(image.At(check.x, check.y), check.rgba) << check.file << " at " << check.x << "," << check.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnigifFrames,
    ::testing::Values(
        FramesCase{"Defaults",
                   "",
                   12,
                   8,
                   {{"frame-001.png", 3, 3, A},
                    {"frame-002.png", 3, 3, B},
                    {"frame-002.png", 1, 1, A},
                    // Frame 2's rectangle was cleared: frame 3's transparent pixels show
                    // the background there and frame 1 elsewhere.
                    {"frame-003.png", 3, 3, Back},
                    {"frame-003.png", 1, 1, A},
                    {"frame-003.png", 11, 7, C},
                    // The canvas as shown, before the frame's disposal.
                    {"canvas-002.png", 3, 3, B},
                    {"canvas-003.png", 3, 3, 0x00000000},
                    {"canvas-003.png", 1, 1, A}}},
        FramesCase{"StretchedToSize", "--size 24x16 --stretch 2", 24, 16,
                   {{"frame-002.png", 6, 6, B}, {"frame-002.png", 2, 2, A}, {"frame-003.png", 23, 15, C}}},
        FramesCase{"Mirrored", "--mirror 1", 12, 8,
                   {{"frame-002.png", 7, 3, B}, {"frame-002.png", 3, 3, A}, {"frame-003.png", 0, 7, C},
                    {"canvas-002.png", 7, 3, B}}},
        // Unscaled offsets move the canvas; the background fills the GIF's area from the
        // top-left corner, and the surface is black beyond both.
        FramesCase{"Offset", "--size 16x10 --offset 2,1", 16, 10,
                   {{"frame-001.png", 0, 0, Back}, {"frame-001.png", 2, 1, A}, {"frame-001.png", 13, 8, A},
                    {"frame-001.png", 15, 9, Black}}},
        // A system colour, given after the plain one, which it replaces: the button face of
        // the classic scheme shows where frame 2 was cleared.
        FramesCase{"SystemBackColour", "--backcolor 0x8000000F", 12, 8,
                   {{"frame-003.png", 3, 3, 0xD4D0C8FF}, {"frame-003.png", 1, 1, A}}}),
    [](const testing::TestParamInfo<FramesCase>& info) { return info.param.name; });

// ThreeFrames as the canvases it composes: what frame 3's transparent pixels leave of frame
// 2's cleared rectangle is transparent here too.
std::vector<testpicture::Rgba> ThreeFramesAsCanvases() {
    auto fill = [](testpicture::Rgba& picture, int x0, int y0, int width, int height, std::uint32_t rgba) {
        for (int y = y0; y < y0 + height; ++y)
            for (int x = x0; x < x0 + width; ++x)
                for (int i = 0; i < 4; ++i) picture.At(x, y)[i] = static_cast<std::uint8_t>(rgba >> (24 - 8 * i));
    };
    testpicture::Rgba second = testpicture::SolidRgba(12, 8, A), third = second;
    fill(second, 2, 2, 4, 3, B);
    fill(third, 2, 2, 4, 3, 0x00000000);
    fill(third, 11, 7, 1, 1, C);
    return {testpicture::SolidRgba(12, 8, A), second, third};
}

// Without loss, in each full-colour format: a WebP of the canvases, and an APNG whose frames
// each replace the whole canvas.
std::vector<std::uint8_t> ThreeFramesAsWebP() {
    std::vector<testwebp::TimedCanvas> timed;
    for (testwebp::Rgba& canvas : ThreeFramesAsCanvases()) timed.push_back({std::move(canvas), 100});
    return testwebp::EncodeAnimation(timed);
}
std::vector<std::uint8_t> ThreeFramesAsApng() {
    testapng::Animation animation{.width = 12, .height = 8, .frames = {}};
    for (testapng::Rgba& canvas : ThreeFramesAsCanvases())
        animation.frames.push_back({.picture = std::move(canvas), .blend = testapng::kBlendSource});
    return testapng::EncodeAnimation(animation);
}

// A full-colour picture made without loss from a GIF shows what the GIF shows, pixel for pixel,
// in every frame, placed and scaled as the GIF is; its canvases are the GIF's where they are
// opaque, and transparent where the GIF's are. It goes by a GIF's name: content decides.
TEST(AnigifFramesOfAFullColourPicture, ShowTheSamePixelsAsTheGifItWasMadeFrom) {
    const testfs::ScratchFolder folder("anigif-frames-full-colour");
    const std::string gif = folder.Write("three.gif", ThreeFrames());
    const struct {
        const char* format;
        std::vector<std::uint8_t> bytes;
    } pictures[] = {{"WebP", ThreeFramesAsWebP()}, {"APNG", ThreeFramesAsApng()}};
    for (const auto& picture : pictures) {
        const std::string full = folder.Write(std::string("three-") + picture.format + ".gif", picture.bytes);
        // (Where a picture at its own size leaves part of a larger surface, the player fills it
        // with the back colour, as the saver's form does around the GIF control; the bare GIF
        // control here leaves the surface as it was. The saver's own tests hold both to the
        // form's look.)
        for (const std::string options : {"", "--size 24x16 --stretch 2", "--size 30x10 --stretch 1", "--size 36x24 --stretch 1"}) {
            SCOPED_TRACE(std::string(picture.format) + " " + options);
            const fs::path gifOut = folder.Path() / "gif", fullOut = folder.Path() / "full";
            fs::remove_all(gifOut);
            fs::remove_all(fullOut);
            ASSERT_EQ(Anigif("frames " + gif + " " + gifOut.string() + " --backcolor 0x00336699 " + options), 0);
            ASSERT_EQ(Anigif("frames " + full + " " + fullOut.string() + " --backcolor 0x00336699 " + options), 0);
            for (int n = 1; n <= 3; ++n) {
                char frame[32], canvas[32];
                std::snprintf(frame, sizeof frame, "frame-%03d.png", n);
                std::snprintf(canvas, sizeof canvas, "canvas-%03d.png", n);
                RgbaImage fromGif, fromFull;
                ASSERT_TRUE(ReadPng(gifOut / frame, fromGif) && ReadPng(fullOut / frame, fromFull)) << frame;
                EXPECT_EQ(fromFull.width, fromGif.width);
                EXPECT_EQ(fromFull.height, fromGif.height);
                EXPECT_EQ(fromFull.rgba, fromGif.rgba) << frame;
                ASSERT_TRUE(ReadPng(gifOut / canvas, fromGif) && ReadPng(fullOut / canvas, fromFull)) << canvas;
                ASSERT_EQ(fromFull.rgba.size(), fromGif.rgba.size()) << canvas;
                for (int y = 0; y < fromGif.height; ++y)
                    for (int x = 0; x < fromGif.width; ++x) {
                        const std::uint32_t want = fromGif.At(x, y), got = fromFull.At(x, y);
                        EXPECT_EQ((want & 0xFF) ? got : got & 0xFF, want) << canvas << " at " << x << "," << y;
                    }
            }
            EXPECT_FALSE(fs::exists(fullOut / "frame-004.png"));
        }
    }
}

struct ExitCase {
    std::string name;
    std::string args;
    int exitCode;
};

class AnigifFramesExit : public testing::TestWithParam<ExitCase> {};

TEST_P(AnigifFramesExit, ReportsBadUse) { EXPECT_EQ(Anigif(GetParam().args), GetParam().exitCode); }

INSTANTIATE_TEST_SUITE_P(Table, AnigifFramesExit,
                         ::testing::Values(ExitCase{"NoArguments", "frames", 2},
                                           ExitCase{"OneArgument", "frames x.gif", 2},
                                           ExitCase{"StretchOutOfRange", "frames x.gif out --stretch 5", 2},
                                           ExitCase{"BadSize", "frames x.gif out --size 10", 2},
                                           ExitCase{"UnknownOption", "frames x.gif out --zoom 2", 2},
                                           ExitCase{"MissingFile", "frames /nonexistent/x.gif /tmp/anigif-none", 1},
                                           ExitCase{"NotAPicture", "frames /etc/hostname /tmp/anigif-none", 1}),
                         [](const testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

}  // namespace

// `anigif snapshot` run as a program: the file it writes is a GIF that giflib decodes to the
// chosen frame's own indices and colours, mirrored when asked; bad arguments and unloadable
// files give the documented exit codes and no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/gif_builder.h"
#include "tests/support/giflib_decode.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/anigif_program.h"

namespace {

namespace fs = std::filesystem;
using testgif::Bytes;

// Runs the program's snapshot command on a two-frame GIF and judges it by its exit code and by the
// file it leaves. TwoFrames builds the input and keeps the pixel indices and colours it was built
// from, so the expected picture comes from the same data. The fixture writes that GIF to a scratch
// folder; a case then runs the command, and ReadOut feeds the result to giflib, or the test checks
// that no result exists. Mirrored works out the expected pixels for a mirror style. Stderr is
// thrown away here.
int Anigif(const std::string& args) { return testtools::RunAnigif(args + " 2>" + testtools::kNullDevice); }

// Frame 1: 6 x 4 over the global table; frame 2: 5 x 3 at (1, 1) with a 16-colour local
// table and transparent index 2. Pixel values vary along both axes, so a mirror shows.
struct TwoFrames {
    Bytes frame1, frame2;
    std::vector<std::uint32_t> local = testgif::TestPalette(16);
    Bytes gif;
    TwoFrames() {
        // 7 and 64 share no factor, so the 24 indices all differ: pixel 9 gets 63 and pixel 10
        // gets 70 % 64 = 6. A pixel out of place therefore can't match by chance.
        for (int i = 0; i < 24; ++i) frame1.push_back(static_cast<std::uint8_t>(i * 7 % 64));
        // The values run from 0 to 14, so the transparent index 2 is really used, by the third
        // pixel of the top row.
        for (int i = 0; i < 15; ++i) frame2.push_back(static_cast<std::uint8_t>(i % 16));
        // Turned round so that colours taken in TestPalette's plain order would not match this
        // frame's table.
        std::reverse(local.begin(), local.end());
        testgif::GifBuilder b;
        b.Header(6, 4, testgif::TestPalette(64));
        b.Gce(1, 10).Image(0, 0, 6, 4, frame1);
        b.Gce(1, 10, true, 2).Image(1, 1, 5, 3, frame2, local);
        gif = b.Trailer().bytes();
    }
};

// Bit 1 of style flips left to right and bit 2 flips top to bottom, so 3 does both. For 6 x 4
// pixels and style 3, output (0, 0) comes from column 5 of row 3, which is index 3 * 6 + 5 = 23.
Bytes Mirrored(const Bytes& indices, int width, int height, int style) {
    Bytes out(indices.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<std::size_t>(y * width + x)] =
                indices[static_cast<std::size_t>((style & 2 ? height - 1 - y : y) * width + (style & 1 ? width - 1 - x : x))];
    return out;
}

class AnigifSnapshot : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_);
        testfs::WriteFile(In(), gif_.gif);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string In() const { return (dir_ / "in.gif").string(); }
    std::string Out() const { return (dir_ / "out.gif").string(); }
    Bytes ReadOut() const {
        std::ifstream f(Out(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
    TwoFrames gif_;
    // The process id keeps test programs that run at the same time out of each other's folder.
    fs::path dir_ = fs::temp_directory_path() / ("anigif-snapshot-" + std::to_string(getpid()));
};

TEST_F(AnigifSnapshot, WritesTheChosenFrameMirroredAsAsked) {
    struct Case {
        std::string options;
        int frame, mirror;
    };
    // The first case gives no options and so pins the defaults: frame 1, not mirrored. Another
    // puts --mirror before --frame, as their order must not matter.
    for (const Case& c : {Case{"", 1, 0}, Case{"--frame 2", 2, 0}, Case{"--frame 2 --mirror 3", 2, 3},
                          Case{"--mirror 1 --frame 1", 1, 1}, Case{"--mirror 2", 1, 2}}) {
        SCOPED_TRACE(c.options);
        // Without this, a run that wrote nothing could pass on the file left by the case before
        // it.
        fs::remove(Out());
        ASSERT_EQ(Anigif("snapshot " + In() + " " + Out() + " " + c.options), 0);
        const auto decoded = testgif::GiflibDecodeOneImage(ReadOut());
        ASSERT_TRUE(decoded);
        const bool second = c.frame == 2;
        // The snapshot has the frame's own size: frame 2 comes out as 5 x 3, without its (1, 1)
        // offset or the 6 x 4 screen around it.
        const int width = second ? 5 : 6, height = second ? 3 : 4;
        EXPECT_EQ(decoded->screenWidth, width);
        EXPECT_EQ(decoded->screenHeight, height);
        EXPECT_EQ(decoded->indices, Mirrored(second ? gif_.frame2 : gif_.frame1, width, height, c.mirror));
        // Frame 1 has no transparent index, which the decoder reports as -1.
        EXPECT_EQ(decoded->transIndex, second ? 2 : -1);
        const std::vector<std::uint32_t> table = second ? gif_.local : testgif::TestPalette(64);
        // The written table has 256 entries though the source tables have 64 and 16; only the
        // leading ones are compared. The size is asserted first because std::equal reads as many
        // entries from the decoded table as the source has.
        ASSERT_EQ(decoded->globalColours.size(), 256u);
        EXPECT_TRUE(std::equal(table.begin(), table.end(), decoded->globalColours.begin()));
    }
}

TEST_F(AnigifSnapshot, RefusesBadArgumentsAndUnloadableFiles) {
    const std::string missing = (dir_ / "missing.gif").string();
    struct Case {
        std::string args;
        int exitCode;
    };
    // Exit code 2 is for arguments that are wrong in themselves. Frame 3 is a well-formed number
    // that this two-frame file can't satisfy, so it gives 1, as the missing file does.
    for (const Case& c : {Case{"snapshot " + In(), 2}, Case{"snapshot " + In() + " " + Out() + " --frame 0", 2},
                          Case{"snapshot " + In() + " " + Out() + " --frame x", 2},
                          Case{"snapshot " + In() + " " + Out() + " --mirror 4", 2},
                          Case{"snapshot " + In() + " " + Out() + " --frame", 2},
                          Case{"snapshot " + In() + " " + Out() + " --speed 3", 2},
                          Case{"snapshot " + In() + " " + Out() + " --frame 3", 1},
                          Case{"snapshot " + missing + " " + Out(), 1}}) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Anigif(c.args), c.exitCode);
        EXPECT_FALSE(fs::exists(Out()));
    }
}

}  // namespace

// `anigif info` run as a program: the JSON it prints for a loaded GIF, WebP or APNG, the errors for
// files that do not load, and its exit codes.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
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

// Each test builds its input file in memory, writes it into a folder of its own, runs the tool on
// it as a child process and compares exit code and output with exact text. Anigif serves where
// only standard output counts and throws the error stream away; testtools::RunAnigifCaptured
// serves where the wording of an error is checked. Exit code 0 goes with printed facts, 1 with a
// file that does not load, 2 with wrong arguments.
struct ToolRun {
    int exitCode;
    std::string out;
};

// The command passes through a shell with its arguments unquoted, so a path with a space would
// split in two. An exit code of -1 with no output means the child could not be started at all.
ToolRun Anigif(const std::string& args) {
    const std::string cmd = testtools::AnigifPath() + " " + args + " 2>" + testtools::kNullDevice;
    ToolRun run{-1, ""};
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    // Reading to the end before pclose lets the child finish writing, so the exit code is its own
    // and not that of a broken pipe. Appending by count keeps any zero bytes.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.out.append(buf, n);
    // On POSIX pclose gives a wait status, not the exit code itself: an exit with 2 usually
    // arrives as 512.
    run.exitCode = testtools::ExitCodeOf(pclose(pipe));
    return run;
}

class AnigifInfo : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const testgif::Bytes& bytes) {
        const fs::path path = dir_ / name;
        testfs::WriteFile(path, bytes);
        return path.string();
    }
    // The process id keeps test processes that run side by side out of each other's folder; within
    // one process the tests run in turn and TearDown empties the place between them.
    fs::path dir_ = fs::temp_directory_path() / ("anigif-info-" + std::to_string(getpid()));
};

TEST_F(AnigifInfo, PrintsFramesAndTablesOfALoadedGif) {
    testgif::GifBuilder g;
    g.Header(10, 10, {0x123456, 0xABCDEF})
        .Netscape(3)
        .Gce(2, 7, true, 1)
        .SolidImage(0, 0, 3, 2, 0)
        .Gce(1, 0)
        .SolidImage(2, 1, 2, 2, 1, testgif::TestPalette(2))
        .Trailer();
    const ToolRun run = Anigif("info " + Write("two.gif", g.bytes()));
    EXPECT_EQ(run.exitCode, 0);
    // The size is what the frames cover, not the 10 x 10 of the header: the second frame starts at
    // (2, 1) and is 2 x 2, so it reaches 4 across and 3 down. A delay of 7 hundredths prints as 70
    // milliseconds. Colours are decimal with red in the high byte, so 0x123456 is 1193046. The
    // second frame brings its own palette, which becomes table 1 after the global table 0.
    EXPECT_EQ(run.out,
              "{\"format\":\"gif\",\"frameCount\":2,\"gifWidth\":4,\"gifHeight\":3,\"loops\":3,\"frames\":["
              "{\"left\":0,\"top\":0,\"width\":3,\"height\":2,\"delay\":70,\"tableIndex\":0,"
              "\"transIndex\":1,\"transFlag\":1,\"disposal\":2},"
              "{\"left\":2,\"top\":1,\"width\":2,\"height\":2,\"delay\":0,\"tableIndex\":1,"
              "\"transIndex\":0,\"transFlag\":0,\"disposal\":1}],"
              "\"tables\":[{\"count\":2,\"colors\":[1193046,11259375]},{\"count\":2,\"colors\":[0,2448141]}]}\n");
}

// A WebP answers with the GIF's keys where they apply: its canvas as the logical screen, each
// frame's duration as the file gives it. Its name does not matter.
TEST_F(AnigifInfo, PrintsAWebPsFactsUnderTheSameKeys) {
    std::vector<testwebp::TimedCanvas> frames;
    const int durations[] = {0, 10, 70};
    for (int i = 0; i < 3; ++i) frames.push_back({testwebp::PatternRgba(10, 6, i), durations[i]});
    testwebp::AnimationOptions options;
    options.loopCount = 3;
    const ToolRun run = Anigif("info " + Write("cat.gif", testwebp::EncodeAnimation(frames, options)));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "{\"format\":\"webp\",\"frameCount\":3,\"gifWidth\":10,\"gifHeight\":6,\"loops\":3,"
              "\"frames\":[{\"delay\":0},{\"delay\":10},{\"delay\":70}],\"tables\":[]}\n");
    // A still WebP keeps the format "webp" and counts as one frame with no delay.
    const ToolRun still = Anigif("info " + Write("still.webp", testwebp::EncodeStill(testwebp::PatternRgba(3, 2, 1))));
    EXPECT_EQ(still.exitCode, 0);
    EXPECT_EQ(still.out,
              "{\"format\":\"webp\",\"frameCount\":1,\"gifWidth\":3,\"gifHeight\":2,\"loops\":0,"
              "\"frames\":[{\"delay\":0}],\"tables\":[]}\n");
}

// An APNG answers under the same keys: each frame's delay_num / delay_den in milliseconds (a
// denominator of 0 meaning hundredths), its plays as the loops. A PNG without animation is one
// frame, "png".
TEST_F(AnigifInfo, PrintsAnApngsFactsUnderTheSameKeys) {
    testapng::Animation animation{.width = 10, .height = 6, .frames = {}, .plays = 3};
    // The three delays work out as 1/100 s = 10 ms, 7/0 read as 7/100 s = 70 ms, and 1/3 s = 333
    // ms with the fraction dropped.
    const std::uint16_t delays[][2] = {{1, 100}, {7, 0}, {1, 3}};
    for (int i = 0; i < 3; ++i)
        animation.frames.push_back(
            {.picture = testapng::PatternRgba(10, 6, i), .delayNum = delays[i][0], .delayDen = delays[i][1]});
    const ToolRun run = Anigif("info " + Write("cat.webp", testapng::EncodeAnimation(animation)));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "{\"format\":\"apng\",\"frameCount\":3,\"gifWidth\":10,\"gifHeight\":6,\"loops\":3,"
              "\"frames\":[{\"delay\":10},{\"delay\":70},{\"delay\":333}],\"tables\":[]}\n");
    const ToolRun still = Anigif("info " + Write("still.gif", testapng::EncodeStill(testapng::PatternRgba(3, 2, 1))));
    EXPECT_EQ(still.exitCode, 0);
    EXPECT_EQ(still.out,
              "{\"format\":\"png\",\"frameCount\":1,\"gifWidth\":3,\"gifHeight\":2,\"loops\":0,"
              "\"frames\":[{\"delay\":0}],\"tables\":[]}\n");
}

// A script must be able to tell: whatever does not load is an error, named for what it is,
// whatever its name says.
TEST_F(AnigifInfo, FileThatDoesNotLoadIsAnErrorNamedForWhatItIs) {
    // Only the opening bytes of each video are given, and the names they are written under claim a
    // GIF and a WebP.
    const testgif::Bytes mp4{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm'};
    const testgif::Bytes webm{0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81, 0x01, 0x42, 0x82, 0x84, 'w', 'e', 'b', 'm'};
    const struct {
        std::string file;
        std::string why;
    } cases[] = {
        {Write("text.gif", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}),
         "is not an animated picture anigif knows; anigif plays GIF, WebP and APNG"},
        {Write("empty.gif", {}), "is empty"},
        {Write("header.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}), "does not load as a GIF"},
        {Write("clip.gif", mp4), "is an MP4 video, not an animated picture; anigif plays GIF, WebP and APNG"},
        {Write("clip.webp", webm), "is a WebM video, not an animated picture; anigif plays GIF, WebP and APNG"},
        {Write("riff.webp", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}), "does not play as a WebP: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const testtools::Captured run = testtools::RunAnigifCaptured("info " + c.file);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        // Searching backwards from position 0 can match only at the start, so this tests a prefix.
        // The text after it is left open, as after "does not play as a WebP: ".
        EXPECT_EQ(run.err.rfind("anigif info: " + c.file + " " + c.why, 0), 0u) << run.err;
    }
}

TEST_F(AnigifInfo, PathThatCannotBeReadIsAnError) {
    // The second path exists but is a folder, so it must fail as a read and not as an unknown
    // format.
    std::vector<std::string> paths = {(dir_ / "missing.gif").string(), dir_.string()};
#if !defined(_WIN32)
    if (geteuid() != 0) {  // root reads everything
        const std::string locked = Write("locked.gif", {'G', 'I', 'F'});
        // TearDown can still delete the locked file, since removal depends on the folder's
        // permissions and not on the file's.
        fs::permissions(locked, fs::perms::none);
        paths.push_back(locked);
    }
#endif
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const testtools::Captured run = testtools::RunAnigifCaptured("info " + path);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("anigif info: cannot read " + path + ": ", 0), 0u) << run.err;
    }
}

// The test writes neither a.gif nor b.gif; code 2 instead of 1 shows that the number of arguments
// is judged before a file is opened.
TEST_F(AnigifInfo, WrongArgumentsAreAUsageError) {
    EXPECT_EQ(Anigif("info").exitCode, 2);
    EXPECT_EQ(Anigif("info a.gif b.gif").exitCode, 2);
}

}  // namespace

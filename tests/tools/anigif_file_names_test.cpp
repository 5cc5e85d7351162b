// Files whose names are not plain ASCII, read and written by every command that takes a
// file: on Windows such names only survive through the wide-character API.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_services/values/file_names.h"
#include "tests/support/gif_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/anigif_program.h"

namespace {

namespace fs = std::filesystem;

// Latin, Greek and CJK letters: no single ANSI code page holds them all.
const std::string kName = "\xC3\xBC\x6E\xC3\xAF-\xCF\x89-\xE5\x9B\xBE";

// Returns at most n bytes: gcount cuts the string to what was really read, so a short or unopened
// file gives a shorter string and the comparison fails. With n = 0 the result is empty.
std::string FirstBytes(const fs::path& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Gives each test a folder holding one two-frame GIF under kName. Names go through
// hs::PathFromUtf8 on the way to the file system and hs::Utf8FromPath on the way to the command
// line, so the tests themselves handle UTF-8 only.
class AnigifFileNames : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_);
        testgif::GifBuilder g;
        g.Header(4, 3, testgif::TestPalette(4)).SolidImage(0, 0, 4, 3, 2).SolidImage(1, 1, 2, 2, 3).Trailer();
        testfs::WriteFile(dir_ / hs::PathFromUtf8(kName + ".gif"), g.bytes());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A name in the test folder, quoted for the shell.
    std::string Arg(const std::string& name) const {
        std::string quoted(1, '"');
        quoted += hs::Utf8FromPath(dir_ / hs::PathFromUtf8(name));
        quoted += '"';
        return quoted;
    }

    // The process id keeps test processes that run at once out of each other's folder.
    fs::path dir_ = fs::temp_directory_path() / ("anigif-names-" + std::to_string(testtools::ProcessId()));
};

TEST_F(AnigifFileNames, EveryCommandReadsAndWritesThem) {
    const std::string gif = Arg(kName + ".gif");
    const testtools::Captured info = testtools::RunAnigifCaptured("info " + gif);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\"frameCount\":2"), std::string::npos) << info.out;

    struct Case {
        std::string args;
        fs::path written;
        std::string startsWith;
    };
    // The second frame's PNG stands for the whole frames folder; an empty startsWith leaves the
    // .bag file checked only for existing and not being empty.
    const std::vector<Case> cases = {
        {"snapshot " + gif + " " + Arg(kName + "-1.gif"), dir_ / hs::PathFromUtf8(kName + "-1.gif"), "GIF89a"},
        {"design " + gif + " " + Arg(kName + ".bag"), dir_ / hs::PathFromUtf8(kName + ".bag"), ""},
        {"frames " + gif + " " + Arg(kName + "-frames"), dir_ / hs::PathFromUtf8(kName + "-frames") / "frame-002.png", "\x89PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const testtools::Captured run = testtools::RunAnigifCaptured(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Stops the test here, since file_size throws for a file that does not exist.
        ASSERT_TRUE(fs::exists(c.written));
        EXPECT_GT(fs::file_size(c.written), 0u);
        EXPECT_EQ(FirstBytes(c.written, c.startsWith.size()), c.startsWith);
    }
}

TEST_F(AnigifFileNames, AMissingOneIsNamedInTheError) {
    const testtools::Captured run = testtools::RunAnigifCaptured("info " + Arg(kName + "-missing.gif"));
    EXPECT_EQ(run.exitCode, 1);
    // The message must carry the name as the same UTF-8 bytes that went in, with no letter
    // replaced.
    EXPECT_NE(run.err.find(kName + "-missing.gif"), std::string::npos) << run.err;
}

}  // namespace

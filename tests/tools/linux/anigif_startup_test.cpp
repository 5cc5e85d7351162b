// The commands that open no window load no display stack and no network library, and a GIF no
// WebP library: the dynamic loader's own record of what it loaded (LD_DEBUG=libs) must not name them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/gif_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/webp_builder.h"
#include "tests/tools/anigif_program.h"

namespace {

namespace fs = std::filesystem;

// Runs the real program once per windowless command with the glibc loader's tracing on, then
// searches the trace for library names. Each test gets its own scratch folder holding a small
// two-image GIF, and the commands' output and the trace go there too, so removing the folder
// cleans up everything. The helper returns one run's trace as text, and the test body decides
// which names may appear in it.
class AnigifStartup : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_);
        const auto gif = testgif::GifBuilder()
                             .Header(4, 3, testgif::TestPalette(4))
                             .Netscape(0)
                             .Gce(1, 10)
                             .SolidImage(0, 0, 4, 3, 1)
                             .Gce(1, 10)
                             .SolidImage(1, 1, 2, 2, 2)
                             .Trailer()
                             .bytes();
        testfs::WriteFile(gif_, gif);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The loader's log of one run of `anigif args`; the run itself must succeed.
    std::string LibrariesLoadedBy(const std::string& args) {
        const fs::path log = dir_ / "loader.log";
        // The loader writes its trace to stderr, so that stream becomes the log. The redirection
        // truncates the file, so names from an earlier command cannot leak into this one's result.
        const int status = std::system(
            ("LD_DEBUG=libs " + testtools::AnigifPath() + " " + args + " >/dev/null 2>" + log.string()).c_str());
        // gtest's ASSERT macros need a function returning void, so a failed run is recorded here
        // and its log is still returned.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args;
        std::ostringstream text;
        text << std::ifstream(log).rdbuf();
        return text.str();
    }

    // The process id keeps test processes running at the same time apart. This must stay declared
    // before gif_, whose initializer reads it.
    const fs::path dir_ = fs::temp_directory_path() / ("anigif_startup_" + std::to_string(::getpid()));
    const fs::path gif_ = dir_ / "two.gif";
};

TEST_F(AnigifStartup, WindowlessCommandsLoadNoDisplayOrNetworkLibrary) {
    const std::string in = gif_.string(), out = dir_.string();
    struct Run {
        std::string command;
        bool writesPictures;
    };
    for (const Run& run :
         {Run{"info " + in, false}, Run{"frames " + in + " " + out + "/frames", true},
          Run{"snapshot " + in + " " + out + "/one.gif", false}, Run{"design " + in + " " + out + "/d.bag", false}}) {
        const std::string log = LibrariesLoadedBy(run.command);
        ASSERT_NE(log.find("libc.so"), std::string::npos) << "no loader log for: " << run.command;
        for (const char* library : {"libSDL2", "libfontconfig", "libX11", "libwayland", "libxkbcommon", "libcurl",
                                    "anigif-sdl", "anigif-wayland"})
            EXPECT_EQ(log.find(library), std::string::npos) << run.command << " loads " << library;
        // libpng (and the zlib it brings) is opened by the first picture written.
        for (const char* library : {"libpng", "libz."})
            EXPECT_EQ(log.find(library) != std::string::npos, run.writesPictures) << run.command << ", " << library;
        // libwebp is opened by the first WebP read: a GIF never loads it.
        EXPECT_EQ(log.find("libwebp"), std::string::npos) << run.command << " loads libwebp";
    }
}

#if defined(ANIGIF_TOOL_OWN_RUNTIME)
// The tool links its own C++ run-time and unwinder: loading and binding the shared ones costs a
// one-pixel `info` a third again of what giftext spends on it in all.
TEST_F(AnigifStartup, WindowlessCommandsLoadNoSharedCxxRuntimeOrUnwinder) {
    for (const std::string& args : {"info " + gif_.string(), std::string("--version")}) {
        const std::string log = LibrariesLoadedBy(args);
        ASSERT_NE(log.find("libc.so"), std::string::npos) << "no loader log for: " << args;
        for (const char* library : {"libstdc++", "libgcc_s"})
            EXPECT_EQ(log.find(library), std::string::npos) << args << " loads " << library;
    }
}
#endif

TEST_F(AnigifStartup, AWebPLoadsLibwebpAsItIsRead) {
    const fs::path webp = dir_ / "still.gif";
    testfs::WriteFile(webp, testwebp::EncodeStill(testwebp::SolidRgba(3, 2, 0x336699FF)));
    EXPECT_NE(LibrariesLoadedBy("info " + webp.string()).find("libwebpdemux"), std::string::npos);
}

}  // namespace

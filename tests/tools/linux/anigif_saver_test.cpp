// `anigif saver` run as a program: what it says about a path it cannot show, and that it
// says so before it opens any window. There is no screen here: a path that passed the
// checks would end in "cannot open the screen" instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/gif_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/anigif_program.h"

namespace {

namespace fs = std::filesystem;

// Runs the saver command with no display to open, so the error it ends with tells how far it got.
// A path that fails its checks gives exit code 1 and a message naming the path; one that passes
// gives exit code 1 and the screen error; bad options give exit code 2 and the usage text. The
// fixture makes the files in a scratch folder, runs the command in this environment and returns
// both output streams. A machine with a real screen would otherwise let the good cases start the
// saver.
constexpr const char* kNoScreen = "DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=none";

testgif::Bytes OnePixelGif() {
    testgif::GifBuilder g;
    g.Header(1, 1, {0xFF0000}).SolidImage(0, 0, 1, 1, 0).Trailer();
    return g.bytes();
}

class AnigifSaver : public testing::Test {
public:  // the case table's lambdas make their files through these
    void SetUp() override { fs::create_directories(dir_); }
    // Permissions are given back first, because the contents of a folder without them can't be
    // listed or removed. Errors are ignored, so a failed clean-up does not fail a test.
    void TearDown() override {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir_, ec)) fs::permissions(entry.path(), fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    std::string Write(const std::string& name, const testgif::Bytes& bytes) {
        const fs::path path = dir_ / name;
        // The name may hold folders, as in "mixed/one.gif", so they are made first.
        fs::create_directories(path.parent_path());
        testfs::WriteFile(path, bytes);
        return path.string();
    }
    testtools::Captured Saver(const std::string& args) { return testtools::RunAnigifCaptured("saver " + args, kNoScreen); }
    fs::path dir_ = fs::temp_directory_path() / ("anigif-saver-" + std::to_string(getpid()));
};

TEST_F(AnigifSaver, PathsItCannotShowAreErrorsBeforeAnyWindow) {
    struct Case {
        const char* what;
        std::function<std::string(AnigifSaver&)> make;  // returns the path
        std::string message;                            // after "anigif saver: "; {} is the path
    };
    const testgif::Bytes gif = OnePixelGif();
    const Case cases[] = {
        {"missing path", [](AnigifSaver& t) { return (t.dir_ / "missing.gif").string(); },
         "cannot read {}: No such file or directory"},
        {"text file", [](AnigifSaver& t) { return t.Write("notes.gif", {'h', 'i'}); },
         "{} is not an animated picture anigif knows; anigif plays GIF, WebP and APNG"},
        {"empty file", [](AnigifSaver& t) { return t.Write("empty.gif", {}); }, "{} is empty"},
        {"GIF cut short", [&](AnigifSaver& t) { return t.Write("cut.gif", testgif::Bytes(gif.begin(), gif.begin() + 13)); },
         "{} does not load as a GIF"},
        {"empty folder",
         [](AnigifSaver& t) {
             fs::create_directory(t.dir_ / "none");
             return (t.dir_ / "none").string();
         },
         "no picture that plays in the folder {} (anigif plays GIF, WebP and APNG)"},
        {"folder of files that do not load",
         [](AnigifSaver& t) {
             t.Write("bad/a.gif", {'G', 'I', 'F', '8', '9', 'a'});
             t.Write("bad/b.txt", {'h', 'i'});
             return (t.dir_ / "bad").string();
         },
         "no picture that plays in the folder {} (anigif plays GIF, WebP and APNG)"},
        {"GIF only in a subfolder",
         [&](AnigifSaver& t) {
             t.Write("outer/inner/a.gif", gif);
             return (t.dir_ / "outer").string();
         },
         "no picture that plays in the folder {} (anigif plays GIF, WebP and APNG)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make(*this);
        std::string message = c.message;
        message.replace(message.find("{}"), 2, path);
        const testtools::Captured run = Saver(path);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "anigif saver: " + message + "\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(AnigifSaver, UnreadableFileOrFolderIsAnError) {
    // Permission bits don't stop root, so the files below would still be readable.
    if (geteuid() == 0) GTEST_SKIP() << "root reads everything";
    const std::string file = Write("locked.gif", OnePixelGif());
    // Locked only after it has been written; the folder below is likewise made first and locked
    // afterwards.
    fs::permissions(file, fs::perms::none);
    const fs::path folder = dir_ / "locked";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::none);
    for (const std::string& path : {file, folder.string()}) {
        SCOPED_TRACE(path);
        const testtools::Captured run = Saver(path);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "anigif saver: cannot read " + path + ": Permission denied\n");
    }
}

// The same checks let a good GIF, or a folder with one among other files, through to the
// screen (which is missing here).
TEST_F(AnigifSaver, AGifOrAFolderWithOneGetsAsFarAsTheScreen) {
    const std::string gif = Write("mixed/one.gif", OnePixelGif());
    Write("mixed/notes.txt", {'h', 'i'});
    for (const std::string& path : {gif, (dir_ / "mixed").string()}) {
        SCOPED_TRACE(path);
        const testtools::Captured run =
            Saver(path + " --stretch 2 --fit tile --backcolor 0x102030 --change-after 5 --speed 400 --order name --recursive"
                        " --transition none --transition-time 0.5 --clock off");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("anigif saver: cannot open the screen: ", 0), 0u) << run.err;
    }
}

// Each way the display module can fail before a window is the module's own error, which the
// tool reports with exit code 1 as it does every other: the tool's run-time and the module's
// are separate copies, and an error must not be carried from one to the other as it was raised.
TEST_F(AnigifSaver, TheDisplayModulesErrorsAreReported) {
    const std::string gif = Write("one.gif", OnePixelGif());
    // A display number no X server answers at.
    const std::string noServer = "DISPLAY=:93457 WAYLAND_DISPLAY= SDL_VIDEODRIVER=x11";
    struct Case {
        std::string command, env, message;
    };
    for (const Case& c : {
             Case{"play", kNoScreen, "anigif play: cannot open the display: none not available"},
             Case{"play", noServer, "anigif play: cannot open the display: x11 not available"},
             Case{"play --fullscreen", noServer, "anigif play: cannot open the display: x11 not available"},
             Case{"saver", noServer, "anigif saver: cannot open the screen: cannot open the display: x11 not available"},
             // The window check the module makes, with no X server to ask.
             Case{"saver", noServer + " XSCREENSAVER_WINDOW=0x1234",
                  "anigif saver: cannot open the screen: cannot open the X display"},
             // No compositor answers at the name: the X11 path is tried, and fails.
             Case{"saver", noServer + " WAYLAND_DISPLAY=anigif-no-compositor XDG_RUNTIME_DIR=" + dir_.string(),
                  "anigif saver: cannot open the screen: cannot open the display: x11 not available"},
         }) {
        SCOPED_TRACE(c.command + " with " + c.env);
        const testtools::Captured run = testtools::RunAnigifCaptured(c.command + " " + gif, c.env);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message) << run.err;
    }
}

TEST_F(AnigifSaver, BadOptionsAreUsageErrors) {
    const std::string gif = Write("one.gif", OnePixelGif());
    for (const std::string options :
         {"", "--stretch 4", "--stretch -1", "--stretch x", "--backcolor 0x1000000", "--backcolor -1", "--backcolor 0x",
          "--backcolor red", "--change-after -1", "--change-after 86401", "--change-after 1.5", "--change-after",
          "--fullscreen 1", "PATH2", "--monitors all", "--monitors Span", "--monitors", "--speed 24", "--speed 401",
          "--speed 1e2", "--speed", "--order random", "--order Name", "--order", "--fit", "--fit cover", "--fit 1", "--clock", "--clock no",
          "--transition fast", "--transition-time 0", "--transition-time 11"}) {
        SCOPED_TRACE(options);
        const testtools::Captured run = Saver((options.empty() ? "" : gif + " ") + options);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("usage: anigif saver PATH"), std::string::npos) << run.err;
    }
}

}  // namespace

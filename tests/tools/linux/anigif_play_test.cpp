// `anigif play` as a user meets it, on a private X server: the window it opens, and the
// two ways to end it (Esc, or closing the window), each with exit code 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gif_builder.h"
#include "tests/support/x_connection.h"
#include "tests/support/linux/xvfb_server.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/anigif_program.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

// The first line a shell command prints.
std::string FirstLine(const std::string& cmd) {
    std::string line;
    FILE* pipe = popen(cmd.c_str(), "r");
    // An empty result stands both for a pipe that could not be opened and for a command that
    // printed nothing.
    if (!pipe) return line;
    char buf[256];
    if (std::fgets(buf, sizeof buf, pipe)) line = buf;
    pclose(pipe);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

struct PlayCase {
    // Also used as the test's name suffix, so it must be unique and made of letters and digits.
    std::string name;
    std::vector<std::string> options;
    bool closeWindow;  // else Esc
    int width, height;
};

class AnigifPlay : public testing::TestWithParam<PlayCase> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs; removing a
        // folder that was never made is harmless.
        if (!testsupport::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_ = fs::temp_directory_path() / ("anigif-play-" + std::to_string(getpid()));
};

TEST_P(AnigifPlay, OpensItsWindowAndEndsCleanly) {
    const PlayCase& c = GetParam();
    testsupport::XvfbServer server;
    // The full-screen case expects a window of exactly this size, so the two must change together.
    ASSERT_TRUE(server.Start(320, 240));

    testgif::GifBuilder g;
    g.Header(40, 30, {0x3366CC, 0xCC6633})
        .Gce(1, 5)
        .SolidImage(0, 0, 40, 30, 0)
        .Gce(1, 5)
        .SolidImage(10, 5, 20, 10, 1)
        .Trailer();
    const fs::path gif = dir_ / "two.gif";
    testfs::WriteFile(gif, g.bytes());

    // The child is bounded by `timeout`, so a tool that never ends fails the test (124)
    // instead of hanging it.
    std::vector<std::string> argv{"timeout", "30", testtools::AnigifPath(), "play", gif.string()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // execvp wants a null-terminated array of writable char pointers. They point into argv's
        // strings, which stay alive in the child until the program replaces it.
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execvp(raw[0], raw.data());
        // Reached only when execvp fails. _exit ends the child at once, so it doesn't carry on as
        // a second copy of the test program; the parent then sees 127 instead of 0.
        _exit(127);
    }

    // The --sync option waits until a matching window is visible, so no sleep is needed after the
    // fork. Its limit of 20 seconds is shorter than the child's 30, so a window that never appears
    // is reported as such.
    const std::string id = FirstLine("timeout 20 xdotool search --sync --onlyvisible --name 'anigif play'");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    const Window window = std::strtoul(id.c_str(), nullptr, 10);

    const testsupport::XConnection x = testsupport::ConnectToX(server.Display());
    ASSERT_TRUE(x);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(x.get(), window, &attributes));
    EXPECT_EQ(attributes.width, c.width);
    EXPECT_EQ(attributes.height, c.height);

    if (c.closeWindow) {
        // The message a window manager sends when the user clicks the close button. It is a
        // request that the program must answer by ending itself, unlike killing its connection.
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(x.get(), "WM_PROTOCOLS", False);
        // Format 32 means the data is read as longs: the protocol atom first, then a timestamp.
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(x.get(), "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the X server delivers the event to the client that created the
        // window.
        XSendEvent(x.get(), window, False, NoEventMask, &close);
        // Xlib buffers requests. Without the flush the message could stay in this process while
        // waitpid below blocks.
        XFlush(x.get());
    } else {
        // The key goes to whichever window has the focus, so xdotool first sets it and waits for
        // it to take effect.
        EXPECT_EQ(std::system(("xdotool windowfocus --sync " + id + " key Escape").c_str()), 0);
    }

    int status = 0;
    // Blocks until the child ends, which `timeout` guarantees; it also reaps the child.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "124 means it did not end";
}

// The windowed cases expect the GIF's own 40 x 30, even with --stretch 2; full screen expects the
// server's 320 x 240.
INSTANTIATE_TEST_SUITE_P(
    Table, AnigifPlay,
    ::testing::Values(PlayCase{"EscapeInAWindowOfTheGifsSize", {}, false, 40, 30},
                      PlayCase{"CloseTheWindow", {"--stretch", "2", "--mirror", "1", "--loops", "1", "--speed", "25"}, true, 40, 30},
                      PlayCase{"EscapeFullScreen",
                               {"--fullscreen", "--min-delay", "20", "--stepped-delay", "30"},
                               false,
                               320,
                               240}),
    [](const testing::TestParamInfo<PlayCase>& info) { return info.param.name; });

}  // namespace

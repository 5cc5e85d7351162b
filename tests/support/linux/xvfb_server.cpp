/*
 * Runs Xvfb as a child process and points this process's environment at it. Start spawns the
 * binary that FindXvfb found, then waits on a pipe for the display number, which tells it both
 * that the server is ready and what to put in DISPLAY. pid_ links Start to the destructor, which
 * ends and reaps the child, so Start is for one call per object.
 */
#include "tests/support/linux/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

const char* FindXvfb() {
    for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
        if (access(path, X_OK) == 0) return path;
    return nullptr;
}

// Reads the display number Xvfb writes once it accepts connections.
std::string ReadDisplayNumber(int fd, int timeoutMs) {
    std::string number;
    pollfd p{fd, POLLIN, 0};
    // The timeout covers each wait for a byte, not the whole number.
    while (poll(&p, 1, timeoutMs) > 0) {
        char c;
        if (read(fd, &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    return number;
}

}  // namespace

bool XvfbServer::Available() { return FindXvfb() != nullptr; }

bool XvfbServer::Start(int widthPx, int heightPx) {
    const char* xvfb = FindXvfb();
    if (!xvfb) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Keeps the read end out of the child; the write end stays inheritable because Xvfb must find
    // it open under the number in args.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(widthPx) + "x" + std::to_string(heightPx) + "x24";
    std::vector<std::string> args = {xvfb, "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid_, xvfb, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, an Xvfb that exits early ends the pipe, and the read stops at
    // once, not after the timeout.
    close(fds[1]);
    if (rc != 0) {
        pid_ = -1;
        close(fds[0]);
        return false;
    }
    std::string number = ReadDisplayNumber(fds[0], 20000);
    close(fds[0]);
    // pid_ stays set here, so the destructor still stops the child.
    if (number.empty()) return false;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    return true;
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

}  // namespace testsupport

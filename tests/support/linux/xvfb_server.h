// A private X server for tests that open real windows: Xvfb on a display number it picks
// itself (-displayfd), stopped when the object goes away.
#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport {

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool Available();  // the Xvfb binary is installed
    // Starts a screen of widthPx x heightPx x 24 and sets DISPLAY to it. False on failure.
    bool Start(int widthPx, int heightPx);
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace testsupport

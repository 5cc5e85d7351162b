// An Xlib connection for tests that look at a private X server's screen. The servers here
// now and then turn a new connection away, so it is tried a few times.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace testsupport {

using XConnection = std::unique_ptr<Display, int (*)(Display*)>;

// Null when the server never answers.
inline XConnection ConnectToX(const std::string& display) {
    for (int attempt = 1; attempt <= 5; ++attempt) {
        if (Display* d = XOpenDisplay(display.c_str())) return XConnection(d, &XCloseDisplay);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    }
    return XConnection(nullptr, &XCloseDisplay);
}

}  // namespace testsupport

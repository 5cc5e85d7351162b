#include "host_services/display_sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xproto.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>

namespace hs {
namespace {

// Xlib's error handler is one per process, so what it needs lives in static storage.
Window g_foreignWindow = 0;
XErrorHandler g_previousHandler = nullptr;

// Errors about the given window are dropped, and so are SDL's wake-up messages that
// reach a window already destroyed (SDL 2.26 sends them over a second connection, which
// can lose the race with the destruction); anything else goes to the handler that was
// there before.
int IgnoreErrorsAboutGoneWindows(::Display* display, XErrorEvent* error) {
    if (g_foreignWindow != 0 && error->resourceid == g_foreignWindow) return 0;
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

struct XDisplayCloser {
    void operator()(::Display* display) const { XCloseDisplay(display); }
};

// Xlib reports a bad id through the error handler, whose default ends the process.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// The X server may turn a new connection away for a moment: asked a few times.
std::unique_ptr<::Display, XDisplayCloser> OpenXDisplay() {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (::Display* display = XOpenDisplay(nullptr)) return std::unique_ptr<::Display, XDisplayCloser>(display);
        if (attempt == kAttempts) throw std::runtime_error("cannot open the X display");
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    }
}

}  // namespace

bool IsXWindow(std::uint64_t id) {
    const std::unique_ptr<::Display, XDisplayCloser> display = OpenXDisplay();
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XWindowAttributes attributes;
    Status found = XGetWindowAttributes(display.get(), static_cast<Window>(id), &attributes);
    XSync(display.get(), False);
    XSetErrorHandler(previous);
    return found != 0;
}

void FollowForeignWindow(SDL_Window& window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(&window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return;
    // Our own selection on that window; the owner's and other clients' stay as they are.
    XSelectInput(info.info.x11.display, info.info.x11.window,
                 attributes.your_event_mask | StructureNotifyMask | ExposureMask);
}

void TolerateGoneWindows(std::uint64_t foreignWindow) {
    g_foreignWindow = static_cast<Window>(foreignWindow);
    if (!g_previousHandler) g_previousHandler = XSetErrorHandler(IgnoreErrorsAboutGoneWindows);
}

void HideBeforeDestroy(SDL_Window& window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(&window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (SDL_GetWindowFlags(&window) & SDL_WINDOW_FOREIGN) return;
    XUnmapWindow(info.info.x11.display, info.info.x11.window);
    XSync(info.info.x11.display, False);
}

}  // namespace hs

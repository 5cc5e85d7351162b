// The one thing the SDL display asks of X11 directly. Kept apart because X11's headers
// define names (KeyPress, Display) that collide with the engine's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <optional>
#include <vector>

#include "host_services/display/display.h"
#include "platform/gdi.h"

struct SDL_Window;

namespace hs {

// Another program's window does not send us its size changes or exposures unless we ask
// for them, and SDL asks only for windows it created. Does nothing off X11.
void FollowForeignWindow(SDL_Window& window);

// SDL leaves full screen before it destroys a window and waits up to 100 ms for a window
// manager to confirm it, the whole 100 ms where none runs. A window already unmapped has
// nothing to leave, so unmapping it first lets the program end at once.
void HideBeforeDestroy(SDL_Window& window);

// Full screen is a request to the window manager, and SDL waits up to 100 ms for one to grant
// it: the whole 100 ms, before the window shows anything, where none runs. Without one a
// borderless window over a monitor already is full screen, so the request is only made
// where a window manager that keeps the desktop conventions runs. True, as the safe answer,
// when the X display cannot be asked.
bool WindowManagerRuns();

// Windows can be gone while requests about them are still in flight: the owner of a
// window we were given (0: none) may destroy it at any moment (a saver daemon does so
// right after it sends us TERM), and SDL's wake-up messages can trail our own windows'
// destruction. Such failures leave nothing to draw into, which is no reason to end the
// program with an error. Call before SDL opens the display: SDL puts back the handler it
// found when it closes its connections, and errors still in flight reach that one.
void TolerateGoneWindows(std::uint64_t foreignWindow);

// Input taken by the grab below, in terms free of X11's names.
struct GrabbedInput {
    enum class Type { Key, Button, Motion };
    Type type = Type::Motion;
    int keyCode = 0;    // Key: the engine's key code
    int character = 0;  // Key: the character it types, 0 for none
    int button = 0;     // Button: the engine's button code (0: one it has none for)
    bool down = false;  // Button
    int buttonsHeld = 0;
    int shift = 0;
    int x = 0, y = 0;          // pixels from the window's top left (outside it over other monitors)
    int rootX = 0, rootY = 0;  // desktop pixels
};

// Holds the keyboard and the pointer on a window of ours while it lives, so that no key or
// click lands in another program and input reaches us wherever the focus goes (another
// window may take the focus and close, leaving it on nothing). The grab is made on an X
// connection of its own: SDL releases the grabs of its connection whenever its window loses
// the focus, and cannot release this one. Its input then comes here instead of to SDL.
// Another client's grab (a screen locker's) is waited out for a while; what cannot be had
// by then is done without.
class XInputGrab {
public:
    explicit XInputGrab(SDL_Window& window);
    ~XInputGrab();
    XInputGrab(const XInputGrab&) = delete;
    XInputGrab& operator=(const XInputGrab&) = delete;

    bool HoldsKeyboard() const { return keyboard_; }
    bool HoldsPointer() const { return pointer_; }
    // The next input the grab took; false when none is waiting.
    bool Poll(GrabbedInput& input);

private:
    static constexpr auto kKeyUpWait = std::chrono::milliseconds(150);

    void AwaitKeysUp();

    struct Connection;
    std::unique_ptr<Connection> connection_;
    unsigned long window_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastKeyPress_;
    bool keyboard_ = false;
    bool pointer_ = false;
};

// The monitors of the X display as RandR lists them now, and word of their changes (an output
// switched on or off, moved, made primary), on an X connection of its own: SDL lists the
// monitors it found at start-up and follows none of that.
class XMonitorWatch {
public:
    // nullptr where the X server cannot list monitors (RandR older than 1.5).
    static std::unique_ptr<XMonitorWatch> Open();
    ~XMonitorWatch();
    XMonitorWatch(const XMonitorWatch&) = delete;
    XMonitorWatch& operator=(const XMonitorWatch&) = delete;

    // In desktop pixels, the primary one first and flagged (the first, where none is
    // primary); empty when the server gave no answer.
    std::vector<MonitorRect> List() const;
    // Takes the notices that have come; true when any said the monitors changed. One change
    // of monitors comes as several notices, and the list read afterwards has them all.
    bool Changed();

private:
    struct Connection;
    explicit XMonitorWatch(std::unique_ptr<Connection> connection, int eventBase);
    std::unique_ptr<Connection> connection_;
    int eventBase_ = 0;
};

// Whether the X display's monitors are powered on, as its power management (DPMS) says, on
// an X connection of its own. The server sends no word of it, so it is asked at most every
// kPowerLookMs; a server without the extension, or with it disabled, is always on.
class XPowerWatch {
public:
    static constexpr int kPowerLookMs = 500;
    // nullptr where the X server has no power management to ask.
    static std::unique_ptr<XPowerWatch> Open();
    ~XPowerWatch();
    XPowerWatch(const XPowerWatch&) = delete;
    XPowerWatch& operator=(const XPowerWatch&) = delete;

    // The new state when it changed since the last answer: true for on, false for standby,
    // suspended or off.
    std::optional<bool> Changed();

private:
    struct Connection;
    explicit XPowerWatch(std::unique_ptr<Connection> connection);
    bool On() const;
    std::unique_ptr<Connection> connection_;
    std::chrono::steady_clock::time_point lastLook_;
    bool on_ = true;
};

// Whether `id` names a window on the X display. Throws std::runtime_error when no X
// display can be opened.
bool IsXWindow(std::uint64_t id);

// A back buffer of a few whole rows of a window, put into the window through shared memory
// (or, where the server cannot share it, sent). A full-screen window painted band by band
// through it costs the program one band of pixels instead of a screen's worth.
class XBandBuffer {
public:
    // nullptr when the window is not an X window, or its pixels are not 32-bit B,G,R,X as
    // the painting code writes them.
    static std::unique_ptr<XBandBuffer> Create(SDL_Window& window, int widthPx, int rows);
    ~XBandBuffer();
    XBandBuffer(const XBandBuffer&) = delete;
    XBandBuffer& operator=(const XBandBuffer&) = delete;

    void* Pixels() const;
    int PitchBytes() const;
    // Puts `area` of the window (window pixels) from the buffer, whose first row stands for
    // window row `top`. The buffer may be written again once this returns.
    void Put(const plat::RECT& area, int top);
    // Puts several areas of the rows the buffer holds, waiting for the server once.
    void PutAll(std::span<const plat::RECT> areas, int top);

    struct Parts;

private:
    explicit XBandBuffer(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace hs

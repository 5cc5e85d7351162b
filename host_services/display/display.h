// The display a form is shown on: a back buffer the forms draw into, presentation of a
// changed area, input, the pointer and message boxes. Four backends, each in its folder
// here: sdl/ (full-screen windows on Linux, or the window a screen-saver daemon gives),
// wayland/ (the saver's surfaces on a Wayland desktop), win32/ (the Windows saver's windows
// and its preview) and headless/ (an off-screen buffer for tests and tools). Nothing outside
// host_services/display/ sees SDL, X11, Wayland or Win32.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace hs {

// Key codes as the engine's KeyDown reports them.
enum KeyCodeConstants : int {
    vbKeyBack = 8,
    vbKeyTab = 9,
    vbKeyReturn = 13,
    vbKeyShift = 16,
    vbKeyControl = 17,
    vbKeyMenu = 18,
    vbKeyPause = 19,
    vbKeyCapital = 20,
    vbKeyEscape = 27,
    vbKeySpace = 32,
    vbKeyPageUp = 33,
    vbKeyPageDown = 34,
    vbKeyEnd = 35,
    vbKeyHome = 36,
    vbKeyLeft = 37,
    vbKeyUp = 38,
    vbKeyRight = 39,
    vbKeyDown = 40,
    vbKeyInsert = 45,
    vbKeyDelete = 46,
    vbKey0 = 48,
    vbKeyA = 65,
    vbKeyNumpad0 = 96,
    vbKeyF1 = 112,
};

// Shift states (KeyDown, Mouse*) and mouse buttons.
constexpr int vbShiftMask = 1;
constexpr int vbCtrlMask = 2;
constexpr int vbAltMask = 4;
constexpr int vbLeftButton = 1;
constexpr int vbRightButton = 2;
constexpr int vbMiddleButton = 4;

struct InputEvent {
    enum class Kind {
        KeyDown,    // keyCode = a key code, shift = shift state
        KeyPress,   // keyCode = the character code
        MouseMove,  // buttons held in `button`
        MouseDown,  // the button pressed in `button`
        MouseUp,
        Expose,     // the window's contents were lost: repaint everything
        Quit,       // the window was closed
        // The monitors changed and the display covered them again as its plan, asked
        // again, says; the form's display may have moved and changed size with them.
        MonitorsChanged,
        // The monitors were powered off (standby, suspended or off: x = 0) or came back on
        // (x = 1). Nothing drawn meanwhile is seen.
        DisplayPower,
    };
    Kind kind = Kind::MouseMove;
    int keyCode = 0;
    int shift = 0;
    int button = 0;
    int x = 0, y = 0;  // pixels from the top left of the display
    // 0: the display the forms are shown on; above 0, one of the blacked-out other
    // monitors, where x and y count from that monitor's top left.
    int monitor = 0;
};

class Display {
public:
    virtual ~Display() = default;

    virtual int WidthPx() const = 0;
    virtual int HeightPx() const = 0;
    // The back buffer: 32-bit pixels, rows top-down, bytes B,G,R,X. The pointer may change
    // when the window is re-created; SurfaceGeneration() then changes too.
    virtual void* Pixels() = 0;
    virtual int PitchBytes() const = 0;
    virtual int SurfaceGeneration() const { return 0; }
    // Rows of the display the back buffer holds. Where that is fewer than HeightPx(), the
    // display is painted band by band: MoveBuffer(top) makes the buffer stand for rows top
    // .. top + BufferRows() - 1 (its contents are then undefined), and Present shows a part
    // of those rows.
    virtual int BufferRows() const { return HeightPx(); }
    virtual void MoveBuffer(int /*top*/) {}
    // Shows `area` of the back buffer (display pixels).
    virtual void Present(const plat::RECT& area) = 0;
    // Shows several areas, all within the rows the buffer holds, as one picture where the
    // display can (one round trip to an X server, one commit to a compositor).
    virtual void PresentAll(std::span<const plat::RECT> areas) {
        for (const plat::RECT& area : areas) Present(area);
    }
    // Which of `area` a paint now would be seen in time, and which not yet. A display that
    // keeps pace with its screens (Wayland's frame callbacks) holds back the parts over a
    // screen that has not yet shown the last picture, or is off: those are painted once it
    // asks again, with what is current then. Parts no screen shows are in neither. The
    // default shows everything at once.
    struct PaintSplit {
        std::vector<plat::RECT> now;
        plat::RECT later{};  // bounds what is held back; empty when nothing is
    };
    virtual PaintSplit SplitPaint(const plat::RECT& area) { return {{area}, {}}; }
    // Whether a paint of `area` would be seen, now or once its screen asks again: false where
    // no screen shows it or the screens that do are off.
    virtual bool WillBeSeen(const plat::RECT& /*area*/) { return true; }

    // Whether Interrupt works here; and Interrupt itself, safe from any thread: the
    // WaitForInput under way, or else the next one, returns at once.
    virtual bool Interruptible() const { return false; }
    virtual void Interrupt() {}

    // Input, in arrival order. PollInput returns false when nothing is waiting. Both throw
    // std::runtime_error, with a message for the user, when the display server goes away.
    virtual bool PollInput(InputEvent& event) = 0;
    // Blocks until input arrives or timeoutMs of real time pass.
    virtual void WaitForInput(int timeoutMs) = 0;

    virtual void SetPointerVisible(bool visible) = 0;
    virtual bool PointerVisible() const = 0;

    // The window's title, where there is a window (the shown form's caption).
    virtual void SetTitle(const std::string& /*title*/) {}

    // Shows a modal message box; returns the button pressed (1 = OK).
    virtual int ShowMessageBox(const std::string& prompt, int buttons, const std::string& title) = 0;
};

// ---- Monitors: what a saver's own windows cover on a desktop of several monitors ----
// The backends list the monitors and open windows on the rectangles they are given; which
// rectangle gets the forms and which go black is decided above the display, the same way
// on every system.

// A rectangle of the desktop in pixels; a monitor left of or above the primary one starts
// at negative coordinates.
struct MonitorRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool primary = false;
    bool operator==(const MonitorRect&) const = default;
};

// The forms' display over `formArea`, and a black borderless window with the pointer
// hidden over each of `blackAreas`, whose input arrives tagged with its place in that list
// plus one (InputEvent::monitor). An empty form area leaves the backend's own default.
struct SaverCover {
    MonitorRect formArea;
    std::vector<MonitorRect> blackAreas;
};

// Given the monitors the backend found (the primary one flagged), decides what covers them.
// A backend asks again whenever the monitors change while its windows cover them.
using SaverCoverPlan = std::function<SaverCover(const std::vector<MonitorRect>& monitors)>;

// How the rectangles of one cover become the next one's: a rectangle still there keeps what
// shows on it (a black window, a pane's animation), one that is new is made, and the old ones
// no new one keeps go. Whether a rectangle is the primary one does not count.
struct AreaMatch {
    static constexpr std::size_t kNew = static_cast<std::size_t>(-1);
    std::vector<std::size_t> from;     // for each rectangle after, its index before, or kNew
    std::vector<std::size_t> removed;  // indices before that no rectangle after keeps
    bool operator==(const AreaMatch&) const = default;
};
AreaMatch MatchAreas(const std::vector<MonitorRect>& before, const std::vector<MonitorRect>& after);

// ---- end of the monitors part ----

struct SdlDisplayOptions {
    std::string title = "anigif";
    // 0 x 0: a borderless window covering the primary display at 0,0; otherwise a normal
    // window of this client size.
    int widthPx = 0;
    int heightPx = 0;
    // Non-zero: draw into this existing X window (one another program owns, such as the
    // one a screen saver daemon hands over) instead of opening one; the display follows
    // its size. The two size fields are then ignored.
    std::uint64_t foreignWindow = 0;
    // With a full-screen window of its own: every other monitor gets a black borderless
    // window with the pointer hidden, whose input arrives tagged with its monitor.
    bool coverOtherMonitors = false;
    // With a full-screen window of its own: when set, it decides the window's rectangle and
    // the black ones, in place of coverOtherMonitors.
    SaverCoverPlan planCover;
    // With a full-screen window of its own: hold the keyboard and pointer grab while the
    // window lives, so that input reaches it wherever the focus has gone.
    bool grabInput = false;
};

// Opens the SDL2 window. Throws std::runtime_error when no video device can be opened.
std::unique_ptr<Display> CreateSdlDisplay(const SdlDisplayOptions& options = {});

// The saver's display: the X window named by $XSCREENSAVER_WINDOW (decimal or 0x-hex) when
// it is set; otherwise surfaces of its own over every output of the Wayland compositor
// $WAYLAND_DISPLAY names, when one answers there; otherwise a full-screen X window of its
// own, with `plan` deciding what covers the monitors (on X; never asked under
// $XSCREENSAVER_WINDOW, where the daemon decides; on Wayland the first output the compositor
// lists is the primary monitor). Throws std::runtime_error with a message for the user when the
// variable does not name a window, or when no display can be opened.
std::unique_ptr<Display> OpenSaverDisplay(const std::string& title, const SaverCoverPlan& plan);
// Loads the libraries the saver's display needs and, where it will draw on X, connects to
// the X server, opening no window, so that a program with work of its own before
// OpenSaverDisplay can have that done meanwhile on another thread, joined before the call.
// Safe on any thread; OpenSaverDisplay does it all itself when this was not called.
void LoadSaverDisplayStack();

}  // namespace hs

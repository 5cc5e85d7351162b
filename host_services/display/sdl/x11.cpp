#include "host_services/display/sdl/x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xproto.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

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

// The X connection and window behind an SDL window; false where the window is not on X.
bool XWindowOf(SDL_Window& window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(&window, &info) && info.subsystem == SDL_SYSWM_X11;
}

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

namespace {

// The window that `window`'s check property names; 0 when it names none.
Window CheckWindowNamedBy(::Display* display, Window window, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return named;
}

}  // namespace

// A window manager names a window of its own on the root, and that window names itself; a
// name left behind by one that has gone names a window that no longer does.
bool WindowManagerRuns() {
    std::unique_ptr<::Display, XDisplayCloser> display;
    try {
        display = OpenXDisplay();
    } catch (const std::runtime_error&) {
        return true;
    }
    const Atom check = XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    const Window named = CheckWindowNamedBy(display.get(), DefaultRootWindow(display.get()), check);
    const bool runs = named != 0 && CheckWindowNamedBy(display.get(), named, check) == named;
    XSync(display.get(), False);
    XSetErrorHandler(previous);
    return runs;
}

void FollowForeignWindow(SDL_Window& window) {
    SDL_SysWMinfo info;
    if (!XWindowOf(window, info)) return;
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
    if (!XWindowOf(window, info)) return;
    if (SDL_GetWindowFlags(&window) & SDL_WINDOW_FOREIGN) return;
    XUnmapWindow(info.info.x11.display, info.info.x11.window);
    XSync(info.info.x11.display, False);
}

// ---------------------------------------------------------------- XInputGrab

namespace {

// Lockers and menus hold their grabs for moments; a second or two outlasts them, and a
// window just mapped becomes viewable well within it.
constexpr int kGrabAttempts = 40;
constexpr auto kGrabRetry = std::chrono::milliseconds(50);

bool Granted(int status) { return status == GrabSuccess; }

int ShiftOf(unsigned state) {
    int shift = 0;
    if (state & ShiftMask) shift |= vbShiftMask;
    if (state & ControlMask) shift |= vbCtrlMask;
    if (state & Mod1Mask) shift |= vbAltMask;
    return shift;
}

int ButtonsOf(unsigned state) {
    int buttons = 0;
    if (state & Button1Mask) buttons |= vbLeftButton;
    if (state & Button3Mask) buttons |= vbRightButton;
    if (state & Button2Mask) buttons |= vbMiddleButton;
    return buttons;
}

int ButtonOf(unsigned button) {
    switch (button) {
        case Button1: return vbLeftButton;
        case Button3: return vbRightButton;
        case Button2: return vbMiddleButton;
        default: return 0;
    }
}

// Every key yields some code, so "any key" rules never miss one.
int KeyCodeOf(KeySym key) {
    if (key >= XK_a && key <= XK_z) return vbKeyA + static_cast<int>(key - XK_a);
    if (key >= XK_A && key <= XK_Z) return vbKeyA + static_cast<int>(key - XK_A);
    if (key >= XK_0 && key <= XK_9) return vbKey0 + static_cast<int>(key - XK_0);
    if (key >= XK_F1 && key <= XK_F12) return vbKeyF1 + static_cast<int>(key - XK_F1);
    switch (key) {
        case XK_Shift_L: case XK_Shift_R: return vbKeyShift;
        case XK_Control_L: case XK_Control_R: return vbKeyControl;
        case XK_Alt_L: case XK_Alt_R: return vbKeyMenu;
        case XK_BackSpace: return vbKeyBack;
        case XK_Tab: return vbKeyTab;
        case XK_Return: case XK_KP_Enter: return vbKeyReturn;
        case XK_Escape: return vbKeyEscape;
        case XK_space: return vbKeySpace;
        case XK_Left: return vbKeyLeft;
        case XK_Up: return vbKeyUp;
        case XK_Right: return vbKeyRight;
        case XK_Down: return vbKeyDown;
        default: return 255;
    }
}

}  // namespace

struct XInputGrab::Connection {
    std::unique_ptr<::Display, XDisplayCloser> display;
};

XInputGrab::XInputGrab(SDL_Window& window) {
    SDL_SysWMinfo info;
    if (!XWindowOf(window, info)) return;
    window_ = info.info.x11.window;
    connection_ = std::make_unique<Connection>(Connection{OpenXDisplay()});
    ::Display* display = connection_->display.get();
    constexpr unsigned kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    for (int attempt = 0; attempt < kGrabAttempts && !(keyboard_ && pointer_); ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(kGrabRetry);
        if (!keyboard_)
            keyboard_ = Granted(XGrabKeyboard(display, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime));
        if (!pointer_)
            pointer_ = Granted(XGrabPointer(display, window_, False, kPointerEvents, GrabModeAsync, GrabModeAsync, None,
                                            None, CurrentTime));
    }
    XFlush(display);
}

namespace {

bool AnyKeyDown(::Display* display) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return std::any_of(std::begin(keys), std::end(keys), [](char bits) { return bits != 0; });
}

// The events on the connection, or the timeout: whichever comes first.
void AwaitEvents(::Display* display, std::chrono::steady_clock::duration timeout) {
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    poll(&fd, 1, static_cast<int>(std::max<decltype(ms)>(ms, 0)));
}

}  // namespace

// The key that ends the saver is still down when it ends; let go of the keyboard now and its
// release goes to whatever window has the focus below. A keystroke lasts a tenth of a second or
// so, so the grab stays until the keys are up, but never long past the last press.
void XInputGrab::AwaitKeysUp() {
    if (!keyboard_ || !lastKeyPress_) return;
    ::Display* display = connection_->display.get();
    const auto deadline = *lastKeyPress_ + kKeyUpWait;
    while (AnyKeyDown(display)) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        AwaitEvents(display, left);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
}

// Closing the connection would release the grabs too; released first, they are gone before
// the windows are.
XInputGrab::~XInputGrab() {
    if (!connection_) return;
    AwaitKeysUp();
    ::Display* display = connection_->display.get();
    if (keyboard_) XUngrabKeyboard(display, CurrentTime);
    if (pointer_) XUngrabPointer(display, CurrentTime);
    XSync(display, False);
}

bool XInputGrab::Poll(GrabbedInput& input) {
    if (!connection_) return false;
    ::Display* display = connection_->display.get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        input = GrabbedInput{};
        if (event.type == KeyPress) {
            lastKeyPress_ = std::chrono::steady_clock::now();
            char text[8] = {};
            KeySym key = NoSymbol;
            const int length = XLookupString(&event.xkey, text, sizeof text, &key, nullptr);
            input.type = GrabbedInput::Type::Key;
            input.keyCode = KeyCodeOf(key);
            input.character = length == 1 ? static_cast<unsigned char>(text[0]) : 0;
            input.shift = ShiftOf(event.xkey.state);
        } else if (event.type == ButtonPress || event.type == ButtonRelease) {
            input.type = GrabbedInput::Type::Button;
            input.button = ButtonOf(event.xbutton.button);
            input.down = event.type == ButtonPress;
            input.shift = ShiftOf(event.xbutton.state);
            input.x = event.xbutton.x;
            input.y = event.xbutton.y;
            input.rootX = event.xbutton.x_root;
            input.rootY = event.xbutton.y_root;
        } else if (event.type == MotionNotify) {
            input.type = GrabbedInput::Type::Motion;
            input.buttonsHeld = ButtonsOf(event.xmotion.state);
            input.shift = ShiftOf(event.xmotion.state);
            input.x = event.xmotion.x;
            input.y = event.xmotion.y;
            input.rootX = event.xmotion.x_root;
            input.rootY = event.xmotion.y_root;
        } else {
            continue;
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- XMonitorWatch

struct XMonitorWatch::Connection {
    std::unique_ptr<::Display, XDisplayCloser> display;
};

std::unique_ptr<XMonitorWatch> XMonitorWatch::Open() {
    std::unique_ptr<::Display, XDisplayCloser> display;
    try {
        display = OpenXDisplay();
    } catch (const std::runtime_error&) {
        return nullptr;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display.get(), &eventBase, &errorBase) || !XRRQueryVersion(display.get(), &major, &minor) ||
        major < 1 || (major == 1 && minor < 5))
        return nullptr;
    XRRSelectInput(display.get(), DefaultRootWindow(display.get()),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XFlush(display.get());
    return std::unique_ptr<XMonitorWatch>(
        new XMonitorWatch(std::make_unique<Connection>(Connection{std::move(display)}), eventBase));
}

XMonitorWatch::XMonitorWatch(std::unique_ptr<Connection> connection, int eventBase)
    : connection_(std::move(connection)), eventBase_(eventBase) {}

XMonitorWatch::~XMonitorWatch() = default;

std::vector<MonitorRect> XMonitorWatch::List() const {
    ::Display* display = connection_->display.get();
    int count = 0;
    XRRMonitorInfo* found = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    std::vector<MonitorRect> monitors;
    for (int i = 0; i < count; ++i)
        monitors.push_back(MonitorRect{found[i].x, found[i].y, found[i].width, found[i].height, found[i].primary != 0});
    if (found) XRRFreeMonitors(found);
    std::stable_partition(monitors.begin(), monitors.end(), [](const MonitorRect& m) { return m.primary; });
    if (!monitors.empty()) monitors.front().primary = true;
    return monitors;
}

bool XMonitorWatch::Changed() {
    ::Display* display = connection_->display.get();
    bool changed = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        XRRUpdateConfiguration(&event);
        if (event.type == eventBase_ + RRScreenChangeNotify || event.type == eventBase_ + RRNotify) changed = true;
    }
    return changed;
}

// ---------------------------------------------------------------- XPowerWatch

struct XPowerWatch::Connection {
    std::unique_ptr<::Display, XDisplayCloser> display;
};

std::unique_ptr<XPowerWatch> XPowerWatch::Open() {
    std::unique_ptr<::Display, XDisplayCloser> display;
    try {
        display = OpenXDisplay();
    } catch (const std::runtime_error&) {
        return nullptr;
    }
    int eventBase = 0, errorBase = 0;
    if (!DPMSQueryExtension(display.get(), &eventBase, &errorBase) || !DPMSCapable(display.get())) return nullptr;
    auto connection = std::make_unique<Connection>();
    connection->display = std::move(display);
    return std::unique_ptr<XPowerWatch>(new XPowerWatch(std::move(connection)));
}

XPowerWatch::XPowerWatch(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)), lastLook_(std::chrono::steady_clock::now()), on_(On()) {}

XPowerWatch::~XPowerWatch() = default;

bool XPowerWatch::On() const {
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(connection_->display.get(), &level, &enabled)) return true;
    return !enabled || level == DPMSModeOn;
}

std::optional<bool> XPowerWatch::Changed() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ < std::chrono::milliseconds(kPowerLookMs)) return std::nullopt;
    lastLook_ = now;
    const bool on = On();
    if (on == on_) return std::nullopt;
    on_ = on;
    return on;
}

// ---------------------------------------------------------------- XBandBuffer

namespace {

// A shared segment the server cannot attach (a display on another machine) shows up only
// as an error on the attach request, which this catches while the attach is checked.
int g_shmMajorOpcode = 0;
bool g_shmRefused = false;
XErrorHandler g_handlerBeforeAttach = nullptr;

int NoteRefusedAttach(::Display* display, XErrorEvent* error) {
    if (error->request_code == g_shmMajorOpcode) {
        g_shmRefused = true;
        return 0;
    }
    return g_handlerBeforeAttach ? g_handlerBeforeAttach(display, error) : 0;
}

bool LaidOutAsBgrx(const XImage& image) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
           image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

}  // namespace

struct XBandBuffer::Parts {
    ::Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;
    std::vector<char> sent;  // the pixels, when they are sent rather than shared

    ~Parts() {
        if (attached) {
            XShmDetach(display, &shm);
            XSync(display, False);
        }
        if (image) {
            image->data = nullptr;  // not Xlib's to free
            XDestroyImage(image);
        }
        if (shm.shmaddr) shmdt(shm.shmaddr);
        if (gc) XFreeGC(display, gc);
    }

    bool Share(Visual* visual, int depth, int width, int rows) {
        int firstEvent = 0, firstError = 0;
        if (!XShmQueryExtension(display) ||
            !XQueryExtension(display, "MIT-SHM", &g_shmMajorOpcode, &firstEvent, &firstError))
            return false;
        image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                                static_cast<unsigned>(width), static_cast<unsigned>(rows));
        if (!image) return false;
        if (!LaidOutAsBgrx(*image)) return false;
        shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * rows, IPC_CREAT | 0600);
        if (shm.shmid < 0) return false;
        void* address = shmat(shm.shmid, nullptr, 0);
        // Marked for removal at once: the segment goes when the last of us and the server
        // lets go of it, however the program ends.
        shmctl(shm.shmid, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1)) return false;
        shm.shmaddr = image->data = static_cast<char*>(address);
        shm.readOnly = False;
        g_shmRefused = false;
        g_handlerBeforeAttach = XSetErrorHandler(NoteRefusedAttach);
        const Status sent = XShmAttach(display, &shm);
        XSync(display, False);
        XSetErrorHandler(g_handlerBeforeAttach);
        attached = sent && !g_shmRefused;
        return attached;
    }

    bool Send(Visual* visual, int depth, int width, int rows) {
        if (image) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        if (shm.shmaddr) shmdt(shm.shmaddr);
        shm = {};
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(rows), 32, 0);
        if (!image || !LaidOutAsBgrx(*image)) return false;
        sent.assign(static_cast<std::size_t>(image->bytes_per_line) * rows, 0);
        image->data = sent.data();
        return true;
    }
};

std::unique_ptr<XBandBuffer> XBandBuffer::Create(SDL_Window& window, int widthPx, int rows) {
    if (widthPx <= 0 || rows <= 0) return nullptr;
    SDL_SysWMinfo info;
    if (!XWindowOf(window, info)) return nullptr;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return nullptr;
    auto parts = std::make_unique<Parts>();
    parts->display = info.info.x11.display;
    parts->window = info.info.x11.window;
    if (!parts->Share(attributes.visual, attributes.depth, widthPx, rows) &&
        !parts->Send(attributes.visual, attributes.depth, widthPx, rows))
        return nullptr;
    parts->gc = XCreateGC(parts->display, parts->window, 0, nullptr);
    if (!parts->gc) return nullptr;
    return std::unique_ptr<XBandBuffer>(new XBandBuffer(std::move(parts)));
}

XBandBuffer::XBandBuffer(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
XBandBuffer::~XBandBuffer() = default;

void* XBandBuffer::Pixels() const { return parts_->image->data; }
int XBandBuffer::PitchBytes() const { return parts_->image->bytes_per_line; }

void XBandBuffer::Put(const plat::RECT& area, int top) { PutAll({&area, 1}, top); }

void XBandBuffer::PutAll(std::span<const plat::RECT> areas, int top) {
    Parts& p = *parts_;
    bool put = false;
    for (const plat::RECT& area : areas) {
        if (area.right <= area.left || area.bottom <= area.top) continue;
        const auto width = static_cast<unsigned>(area.right - area.left);
        const auto height = static_cast<unsigned>(area.bottom - area.top);
        if (p.attached)
            XShmPutImage(p.display, p.window, p.gc, p.image, area.left, area.top - top, area.left, area.top, width,
                         height, False);
        else
            XPutImage(p.display, p.window, p.gc, p.image, area.left, area.top - top, area.left, area.top, width,
                      height);
        put = true;
    }
    if (!put) return;
    // The server reads shared pixels in its own time; the next band overwrites them.
    if (p.attached)
        XSync(p.display, False);
    else
        XFlush(p.display);
}

}  // namespace hs

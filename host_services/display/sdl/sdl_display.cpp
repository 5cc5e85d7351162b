// The SDL2 display: one window whose surface is the back buffer (our own, or one another
// program hands over), and black windows over the other monitors. With framebuffer
// acceleration off, SDL presents the window surface through an X11 shared-memory image
// instead of a software OpenGL texture, which costs a fraction of the CPU and memory for
// a window that repaints ten times a second for hours.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host_services/display/display.h"
#include "host_services/display/sdl/x11.h"

namespace hs {
namespace {

constexpr int kMaxSdlWaitMs = 50;

int ShiftState(SDL_Keymod mod) {
    int shift = 0;
    if (mod & KMOD_SHIFT) shift |= vbShiftMask;
    if (mod & KMOD_CTRL) shift |= vbCtrlMask;
    if (mod & KMOD_ALT) shift |= vbAltMask;
    return shift;
}

int ButtonsHeld(Uint32 state) {
    int buttons = 0;
    if (state & SDL_BUTTON_LMASK) buttons |= vbLeftButton;
    if (state & SDL_BUTTON_RMASK) buttons |= vbRightButton;
    if (state & SDL_BUTTON_MMASK) buttons |= vbMiddleButton;
    return buttons;
}

int ButtonCode(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return vbLeftButton;
        case SDL_BUTTON_RIGHT: return vbRightButton;
        case SDL_BUTTON_MIDDLE: return vbMiddleButton;
        default: return 0;
    }
}

// Every key yields some code, so "any key" logic never misses one.
int KeyCodeOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return vbKeyA + static_cast<int>(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return vbKey0 + static_cast<int>(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return vbKeyF1 + static_cast<int>(key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return vbKeyNumpad0 + 1 + static_cast<int>(key - SDLK_KP_1);
    switch (key) {
        case SDLK_KP_0: return vbKeyNumpad0;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return vbKeyShift;
        case SDLK_LCTRL: case SDLK_RCTRL: return vbKeyControl;
        case SDLK_LALT: case SDLK_RALT: return vbKeyMenu;
        case SDLK_LGUI: return 91;
        case SDLK_RGUI: return 92;
        case SDLK_BACKSPACE: return vbKeyBack;
        case SDLK_TAB: return vbKeyTab;
        case SDLK_RETURN: case SDLK_KP_ENTER: return vbKeyReturn;
        case SDLK_PAUSE: return vbKeyPause;
        case SDLK_CAPSLOCK: return vbKeyCapital;
        case SDLK_ESCAPE: return vbKeyEscape;
        case SDLK_SPACE: return vbKeySpace;
        case SDLK_PAGEUP: return vbKeyPageUp;
        case SDLK_PAGEDOWN: return vbKeyPageDown;
        case SDLK_END: return vbKeyEnd;
        case SDLK_HOME: return vbKeyHome;
        case SDLK_LEFT: return vbKeyLeft;
        case SDLK_UP: return vbKeyUp;
        case SDLK_RIGHT: return vbKeyRight;
        case SDLK_DOWN: return vbKeyDown;
        case SDLK_INSERT: return vbKeyInsert;
        case SDLK_DELETE: return vbKeyDelete;
        case SDLK_SEMICOLON: return 186;
        case SDLK_EQUALS: return 187;
        case SDLK_COMMA: return 188;
        case SDLK_MINUS: return 189;
        case SDLK_PERIOD: return 190;
        case SDLK_SLASH: return 191;
        case SDLK_BACKQUOTE: return 192;
        case SDLK_LEFTBRACKET: return 219;
        case SDLK_BACKSLASH: return 220;
        case SDLK_RIGHTBRACKET: return 221;
        case SDLK_QUOTE: return 222;
        default: return 255;
    }
}

// Keys that produce a character code without text input of their own.
int ControlCharOf(SDL_Keycode key, int shift) {
    switch (key) {
        case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
        case SDLK_ESCAPE: return 27;
        case SDLK_BACKSPACE: return 8;
        default: break;
    }
    if ((shift & vbCtrlMask) && !(shift & vbAltMask) && key >= SDLK_a && key <= SDLK_z)
        return 1 + static_cast<int>(key - SDLK_a);
    return 0;
}

// Decodes one UTF-8 sequence; advances i.
int NextCodePoint(const char* text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : 0;
    int cp = extra == 0 ? lead : lead & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra && (byte(i) & 0xC0) == 0x80; ++k, ++i) cp = (cp << 6) | (byte(i) & 0x3F);
    return cp;
}

// A borderless full-screen black window over one of the other monitors: the saver shows
// nothing there, and the pointer stays hidden over it as over the main window.
class BlackWindow {
public:
    BlackWindow(const SDL_Rect& bounds, Uint32 fullScreen)
        : bounds_(bounds),
          window_(SDL_CreateWindow("", bounds.x, bounds.y, bounds.w, bounds.h,
                                   SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS | fullScreen)) {
        if (!window_) throw std::runtime_error(std::string("cannot cover a monitor: ") + SDL_GetError());
        Repaint();
    }
    ~BlackWindow() {
        HideBeforeDestroy(*window_);
        SDL_DestroyWindow(window_);
    }
    BlackWindow(const BlackWindow&) = delete;
    BlackWindow& operator=(const BlackWindow&) = delete;

    Uint32 Id() const { return SDL_GetWindowID(window_); }
    const SDL_Rect& Bounds() const { return bounds_; }
    void Repaint() {
        if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(window_);
        }
    }

private:
    SDL_Rect bounds_;
    SDL_Window* window_;
};

// An X server now and then turns a new connection away (it resets it before the
// handshake), so the display is asked a few times before the program gives up. Where
// DISPLAY names one, X is the only system asked: were a refused connection to fall through
// to another video system, the program would run on with a window nobody sees.
void InitVideo() {
    constexpr int kAttempts = 5;
    const char* display = std::getenv("DISPLAY");
    if (display && *display && !std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // The program's own handlers of TERM and INT stay: SDL would set its own while it starts
    // and put back the default when it ends, and a signal then would kill the saver.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (int attempt = 1; SDL_InitSubSystem(SDL_INIT_VIDEO) != 0; ++attempt) {
        if (attempt == kAttempts) throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError());
        SDL_Delay(static_cast<Uint32>(20 * attempt));
    }
}

// The full-screen flag of the windows over whole monitors: none on an X display where no
// window manager runs, whose wait for one would hold the first picture back (see
// WindowManagerRuns); a borderless window over a monitor covers it all the same.
Uint32 FullScreenFlag() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool onX = driver && std::string_view(driver) == "x11";
    return onX && !WindowManagerRuns() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void SetDisplayHints() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
}

// Set by PrepareSdlVideo, on another thread joined before the first display is made: that
// display takes over the video subsystem's use it holds instead of starting its own.
std::atomic<bool> g_videoPrepared{false};

class SdlDisplay : public Display {
public:
    explicit SdlDisplay(const SdlDisplayOptions& options) {
        SetDisplayHints();
        TolerateGoneWindows(options.foreignWindow);
        if (!g_videoPrepared.exchange(false)) InitVideo();
        try {
            if (CoversMonitors(options)) {
                planCover_ = options.planCover;
                coverOthers_ = options.coverOtherMonitors;
                watch_ = XMonitorWatch::Open();
                power_ = XPowerWatch::Open();
                monitors_ = ListMonitors();
                cover_ = PlanCover(monitors_);
            }
            if (!options.foreignWindow) fullScreen_ = FullScreenFlag();
            window_ = options.foreignWindow ? OpenForeignWindow(options.foreignWindow)
                                            : OpenOwnWindow(options, cover_.formArea, fullScreen_);
            AttachSurface();
            if (!options.foreignWindow) CoverBlackAreas(cover_.blackAreas);
            if (options.grabInput && !options.foreignWindow) grab_ = std::make_unique<XInputGrab>(*window_);
        } catch (...) {
            watch_.reset();
            power_.reset();
            grab_.reset();
            blackWindows_.clear();
            bands_.reset();
            if (shadow_) SDL_FreeSurface(shadow_);
            if (window_) SDL_DestroyWindow(window_);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw;
        }
    }

    ~SdlDisplay() override {
        watch_.reset();
        power_.reset();
        grab_.reset();
        blackWindows_.clear();
        bands_.reset();
        if (shadow_) SDL_FreeSurface(shadow_);
        HideBeforeDestroy(*window_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    int WidthPx() const override { return bands_ ? widthPx_ : target_->w; }
    int HeightPx() const override { return bands_ ? heightPx_ : target_->h; }
    void* Pixels() override { return bands_ ? bands_->Pixels() : target_->pixels; }
    int PitchBytes() const override { return bands_ ? bands_->PitchBytes() : target_->pitch; }
    int SurfaceGeneration() const override { return generation_; }
    int BufferRows() const override { return bands_ ? bandRows_ : target_->h; }
    void MoveBuffer(int top) override { bandTop_ = top; }

    void Present(const plat::RECT& area) override {
        if (bands_) {
            bands_->Put(area, bandTop_);
            return;
        }
        PresentAll({&area, 1});
    }

    // One update of several rectangles waits for the server once, however many there are.
    void PresentAll(std::span<const plat::RECT> areas) override {
        if (bands_) {
            bands_->PutAll(areas, bandTop_);
            return;
        }
        std::vector<SDL_Rect> rects;
        rects.reserve(areas.size());
        for (const plat::RECT& area : areas) {
            SDL_Rect r{area.left, area.top, area.right - area.left, area.bottom - area.top};
            if (r.w <= 0 || r.h <= 0) continue;
            if (shadow_) SDL_BlitSurface(shadow_, &r, surface_, &r);
            rects.push_back(r);
        }
        if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }

    bool PollInput(InputEvent& event) override {
        if (watch_ && watch_->Changed()) FollowMonitors();
        if (const std::optional<bool> on = power_ ? power_->Changed() : std::nullopt)
            Push(InputEvent::Kind::DisplayPower, 0, 0, 0, *on ? 1 : 0, 0);
        SDL_Event e;
        while (pending_.empty() && SDL_PollEvent(&e)) Translate(e);
        if (pending_.empty()) TakeGrabbedInput();
        if (pending_.empty()) return false;
        event = pending_.front();
        pending_.pop_front();
        return true;
    }

    // Work posted by other threads cannot wake an SDL wait, so the wait is kept short
    // enough for such results to arrive promptly.
    void WaitForInput(int timeoutMs) override {
        if (pending_.empty()) SDL_WaitEventTimeout(nullptr, std::clamp(timeoutMs, 0, kMaxSdlWaitMs));
    }

    // An event of no meaning ends SDL's wait, which SDL wakes for from any thread; the
    // translation of events passes it over.
    bool Interruptible() const override { return true; }
    void Interrupt() override {
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    }

    void SetTitle(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }

    void SetPointerVisible(bool visible) override {
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
        pointerVisible_ = visible;
    }
    bool PointerVisible() const override { return pointerVisible_; }

    int ShowMessageBox(const std::string& prompt, int buttons, const std::string& title) override {
        Uint32 kind = (buttons & 0x70) == 16   ? SDL_MESSAGEBOX_ERROR
                      : (buttons & 0x70) == 48 ? SDL_MESSAGEBOX_WARNING
                                               : SDL_MESSAGEBOX_INFORMATION;
        // The pointer may be hidden by the program; a message box needs it, and the input
        // that the saver holds.
        SDL_ShowCursor(SDL_ENABLE);
        const bool grabbed = grab_ != nullptr;
        grab_.reset();
        if (SDL_ShowSimpleMessageBox(kind, title.c_str(), prompt.c_str(), window_) != 0)
            std::fprintf(stderr, "%s: %s\n", title.c_str(), prompt.c_str());
        if (grabbed) grab_ = std::make_unique<XInputGrab>(*window_);
        SDL_ShowCursor(pointerVisible_ ? SDL_ENABLE : SDL_DISABLE);
        return 1;
    }

private:
    // SDL's list as it was at start-up, where the X server cannot list its monitors; on X11
    // SDL puts the primary one first.
    static std::vector<MonitorRect> ListSdlMonitors() {
        std::vector<MonitorRect> monitors;
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(i, &bounds) == 0)
                monitors.push_back(MonitorRect{bounds.x, bounds.y, bounds.w, bounds.h, i == 0});
        }
        return monitors;
    }

    std::vector<MonitorRect> ListMonitors() const {
        std::vector<MonitorRect> monitors = watch_ ? watch_->List() : std::vector<MonitorRect>{};
        return monitors.empty() ? ListSdlMonitors() : monitors;
    }

    // Full-screen windows of our own only.
    static bool CoversMonitors(const SdlDisplayOptions& options) {
        return !options.foreignWindow && options.widthPx <= 0 && options.heightPx <= 0;
    }

    // The primary monitor and, when asked, black over the others, unless a plan decides.
    SaverCover PlanCover(const std::vector<MonitorRect>& monitors) const {
        if (planCover_) return planCover_(monitors);
        SaverCover cover;
        if (coverOthers_)
            for (const MonitorRect& monitor : monitors)
                if (!monitor.primary) cover.blackAreas.push_back(monitor);
        return cover;
    }

    bool IsOneMonitor(const MonitorRect& area) const {
        for (const MonitorRect& monitor : monitors_)
            if (monitor.x == area.x && monitor.y == area.y && monitor.width == area.width &&
                monitor.height == area.height)
                return true;
        return false;
    }

    // Monitors that come and go are covered again as the plan says: the form's window moves
    // and is resized over its new area (kept, so the input grab on it holds throughout), a
    // black window stays where its monitor stays, and the others come and go with theirs.
    // The forms hear of it through the event, once this is done.
    void FollowMonitors() {
        std::vector<MonitorRect> monitors = ListMonitors();
        if (monitors.empty() || monitors == monitors_) return;
        monitors_ = std::move(monitors);
        SaverCover cover = PlanCover(monitors_);
        const MonitorRect& area = cover.formArea;
        if (area.width > 0 && area.height > 0 && !(area == cover_.formArea)) MoveWindowOver(area);
        CoverBlackAreasAgain(cover.blackAreas);
        cover_ = std::move(cover);
        Push(InputEvent::Kind::MonitorsChanged, 0, 0, 0, 0, 0);
    }

    // Out of full screen first: full screen holds a window to the monitor it is on.
    void MoveWindowOver(const MonitorRect& area) {
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowPosition(window_, area.x, area.y);
        SDL_SetWindowSize(window_, area.width, area.height);
        if (IsOneMonitor(area) && fullScreen_) SDL_SetWindowFullscreen(window_, fullScreen_);
        AttachSurface();
    }

    void CoverBlackAreasAgain(const std::vector<MonitorRect>& areas) {
        std::vector<MonitorRect> before;
        for (const auto& black : blackWindows_) {
            const SDL_Rect& b = black->Bounds();
            before.push_back(MonitorRect{b.x, b.y, b.w, b.h});
        }
        const AreaMatch match = MatchAreas(before, areas);
        std::vector<std::unique_ptr<BlackWindow>> after;
        for (std::size_t i = 0; i < areas.size(); ++i) {
            if (match.from[i] != AreaMatch::kNew) {
                after.push_back(std::move(blackWindows_[match.from[i]]));
                continue;
            }
            const MonitorRect& a = areas[i];
            after.push_back(std::make_unique<BlackWindow>(SDL_Rect{a.x, a.y, a.width, a.height}, fullScreen_));
        }
        blackWindows_ = std::move(after);
    }

    // A window over several monitors is placed borderless over their rectangle: full-screen
    // would shrink it to one of them.
    SDL_Window* OpenWindowOver(const std::string& title, const MonitorRect& area, Uint32 fullScreen) const {
        Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS;
        if (IsOneMonitor(area)) flags |= fullScreen;
        SDL_Window* window = SDL_CreateWindow(title.c_str(), area.x, area.y, area.width, area.height, flags);
        if (!window) throw std::runtime_error(std::string("cannot create the window: ") + SDL_GetError());
        return window;
    }

    SDL_Window* OpenOwnWindow(const SdlDisplayOptions& options, const MonitorRect& formArea,
                              Uint32 fullScreen) const {
        if (formArea.width > 0 && formArea.height > 0)
            return OpenWindowOver(options.title, formArea, fullScreen);
        SDL_Rect bounds{0, 0, options.widthPx, options.heightPx};
        Uint32 flags = SDL_WINDOW_SHOWN;
        if (options.widthPx <= 0 || options.heightPx <= 0) {
            if (SDL_GetDisplayBounds(0, &bounds) != 0)
                throw std::runtime_error(std::string("cannot read the display size: ") + SDL_GetError());
            flags |= SDL_WINDOW_BORDERLESS | fullScreen;
        } else {
            bounds.x = bounds.y = SDL_WINDOWPOS_CENTERED;
        }
        SDL_Window* window = SDL_CreateWindow(options.title.c_str(), bounds.x, bounds.y, bounds.w, bounds.h, flags);
        if (!window) throw std::runtime_error(std::string("cannot create the window: ") + SDL_GetError());
        return window;
    }

    static SDL_Window* OpenForeignWindow(std::uint64_t id) {
        SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(id)));
        if (!window) throw std::runtime_error(std::string("cannot draw into the given window: ") + SDL_GetError());
        FollowForeignWindow(*window);
        return window;
    }

    void CoverBlackAreas(const std::vector<MonitorRect>& areas) {
        for (const MonitorRect& area : areas)
            blackWindows_.push_back(
                std::make_unique<BlackWindow>(SDL_Rect{area.x, area.y, area.width, area.height}, fullScreen_));
    }

    // 0 for the main window (and for events of no window), i for the black window over
    // monitor i.
    int MonitorOf(Uint32 windowId) const {
        for (std::size_t i = 0; i < blackWindows_.size(); ++i)
            if (blackWindows_[i]->Id() == windowId) return static_cast<int>(i) + 1;
        return 0;
    }

    // On X the window is painted band by band through a buffer of a few rows: a 3840x2160
    // screen then costs 4 MB where a whole-window buffer costs 33. Elsewhere, draw straight
    // into the window surface when its layout is ours (B,G,R,X), otherwise into a shadow
    // surface copied across on present.
    void AttachSurface() {
        ++generation_;
        bands_.reset();
        SDL_GetWindowSize(window_, &widthPx_, &heightPx_);
        if (widthPx_ > 0 && heightPx_ > 0) {
            bandRows_ = RowsPerBand(widthPx_, heightPx_);
            bandTop_ = 0;
            bands_ = XBandBuffer::Create(*window_, widthPx_, bandRows_);
            if (bands_) return;
        }
        surface_ = SDL_GetWindowSurface(window_);
        if (!surface_) throw std::runtime_error(std::string("no window surface: ") + SDL_GetError());
        if (shadow_) {
            SDL_FreeSurface(shadow_);
            shadow_ = nullptr;
        }
        Uint32 format = surface_->format->format;
        if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) {
            shadow_ = SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_RGB888);
            if (!shadow_) throw std::runtime_error(std::string("no back buffer: ") + SDL_GetError());
        }
        target_ = shadow_ ? shadow_ : surface_;
    }

    // Bands of about 4 MB: fewer rows cost more round trips to the server per frame for
    // little memory saved.
    static int RowsPerBand(int widthPx, int heightPx) {
        constexpr long kBandBytes = 4L << 20;
        return static_cast<int>(std::min(std::max(kBandBytes / (4L * widthPx), 16L), static_cast<long>(heightPx)));
    }

    void Push(InputEvent::Kind kind, int keyCode, int shift, int button, int x, int y, int monitor = 0) {
        pending_.push_back(InputEvent{kind, keyCode, shift, button, x, y, monitor});
    }

    // While the grab holds them, the keyboard and the pointer report to it, not to SDL.
    void TakeGrabbedInput() {
        GrabbedInput in;
        while (grab_ && grab_->Poll(in)) {
            switch (in.type) {
                case GrabbedInput::Type::Key:
                    Push(InputEvent::Kind::KeyDown, in.keyCode, in.shift, 0, 0, 0);
                    if (in.character) Push(InputEvent::Kind::KeyPress, in.character, in.shift, 0, 0, 0);
                    break;
                case GrabbedInput::Type::Button:
                    if (in.button)
                        PushPointer(in.down ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp, in.shift,
                                    in.button, in);
                    break;
                case GrabbedInput::Type::Motion:
                    PushPointer(InputEvent::Kind::MouseMove, in.shift, in.buttonsHeld, in);
                    break;
            }
        }
    }

    // The grab reports the pointer over a black window as outside ours: it is tagged with
    // that window's monitor, as the black window itself would report it.
    void PushPointer(InputEvent::Kind kind, int shift, int button, const GrabbedInput& in) {
        const SDL_Point desktop{in.rootX, in.rootY};
        for (std::size_t i = 0; i < blackWindows_.size(); ++i) {
            const SDL_Rect& bounds = blackWindows_[i]->Bounds();
            if (SDL_PointInRect(&desktop, &bounds)) {
                Push(kind, 0, shift, button, in.rootX - bounds.x, in.rootY - bounds.y, static_cast<int>(i) + 1);
                return;
            }
        }
        Push(kind, 0, shift, button, std::clamp(in.x, 0, std::max(WidthPx() - 1, 0)),
             std::clamp(in.y, 0, std::max(HeightPx() - 1, 0)));
    }

    void Translate(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT: Push(InputEvent::Kind::Quit, 0, 0, 0, 0, 0); break;
            case SDL_WINDOWEVENT:
                if (int monitor = MonitorOf(e.window.windowID)) {
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                        blackWindows_[static_cast<std::size_t>(monitor - 1)]->Repaint();
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    AttachSurface();
                    Push(InputEvent::Kind::Expose, 0, 0, 0, 0, 0);
                } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    Push(InputEvent::Kind::Expose, 0, 0, 0, 0, 0);
                }
                break;
            case SDL_KEYDOWN: {
                int shift = ShiftState(static_cast<SDL_Keymod>(e.key.keysym.mod));
                Push(InputEvent::Kind::KeyDown, KeyCodeOf(e.key.keysym.sym), shift, 0, 0, 0);
                if (int ch = ControlCharOf(e.key.keysym.sym, shift))
                    Push(InputEvent::Kind::KeyPress, ch, shift, 0, 0, 0);
                break;
            }
            case SDL_TEXTINPUT:
                for (std::size_t i = 0; e.text.text[i] != '\0';) {
                    int cp = NextCodePoint(e.text.text, i);
                    Push(InputEvent::Kind::KeyPress, cp < 256 ? cp : '?', 0, 0, 0, 0);
                }
                break;
            case SDL_MOUSEMOTION:
                Push(InputEvent::Kind::MouseMove, 0, ShiftState(SDL_GetModState()), ButtonsHeld(e.motion.state),
                     e.motion.x, e.motion.y, MonitorOf(e.motion.windowID));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (int button = ButtonCode(e.button.button))
                    Push(e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp, 0,
                         ShiftState(SDL_GetModState()), button, e.button.x, e.button.y, MonitorOf(e.button.windowID));
                break;
            default: break;
        }
    }

    SDL_Window* window_ = nullptr;
    Uint32 fullScreen_ = SDL_WINDOW_FULLSCREEN_DESKTOP;
    std::unique_ptr<XBandBuffer> bands_;
    int widthPx_ = 0, heightPx_ = 0;
    int bandRows_ = 0;
    int bandTop_ = 0;
    SDL_Surface* surface_ = nullptr;
    SDL_Surface* shadow_ = nullptr;
    SDL_Surface* target_ = nullptr;
    int generation_ = 0;
    bool pointerVisible_ = true;
    std::deque<InputEvent> pending_;
    std::vector<std::unique_ptr<BlackWindow>> blackWindows_;
    std::unique_ptr<XInputGrab> grab_;  // released before the windows go
    // With full-screen windows of our own: what covers the monitors, and how it is decided.
    SaverCoverPlan planCover_;
    bool coverOthers_ = false;
    std::vector<MonitorRect> monitors_;
    SaverCover cover_;
    std::unique_ptr<XMonitorWatch> watch_;
    std::unique_ptr<XPowerWatch> power_;
};

}  // namespace

std::unique_ptr<Display> CreateSdlDisplay(const SdlDisplayOptions& options) {
    return std::make_unique<SdlDisplay>(options);
}

void PrepareSdlVideo() {
    if (g_videoPrepared) return;
    SetDisplayHints();
    TolerateGoneWindows(0);
    try {
        InitVideo();
        g_videoPrepared = true;
    } catch (const std::runtime_error&) {
        // The display made later connects, and says why it cannot.
    }
    // SDL keeps an error buffer for every thread that calls it, and frees it by itself only
    // for threads it started: this one is the caller's.
    SDL_TLSCleanup();
}

}  // namespace hs

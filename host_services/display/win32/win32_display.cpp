// The Win32 display. The back buffer is ours (32-bit, rows top-down, B,G,R,X as the
// engine draws); Present copies the changed rows to the window with SetDIBitsToDevice.
// Window messages are turned into the engine's input events by the window procedure and
// queued until the message loop polls for them.
#include "host_services/display/win32/win32_display.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <stdexcept>
#include <vector>

#include "host_services/values/text.h"

#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>

namespace hs {
namespace {

constexpr wchar_t kWindowClass[] = L"AnigifDisplay";
constexpr wchar_t kBlackWindowClass[] = L"AnigifBlack";
// Work posted by other threads does not wake a message wait, so waits are kept short
// enough for such results to arrive promptly.
constexpr DWORD kMaxMessageWaitMs = 50;
// The power setting whose changes say the console's monitors went off, dimmed or back on
// (Data: 0, 2 or 1), spelled out here for want of a library that defines it.
constexpr GUID kConsoleDisplayState{0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr DWORD kConsoleDisplayOff = 0;
// Posted to the saver's window after a change of activation, to see once the change has
// settled whether a window holds the foreground.
constexpr UINT kCheckForeground = WM_APP + 1;

// No window of any program holds the foreground: the keyboard then reaches nobody's window.
bool ForegroundIsNobodys() {
    const HWND foreground = GetForegroundWindow();
    return !foreground || foreground == GetDesktopWindow() || foreground == GetShellWindow();
}

int ShiftState() {
    int shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= vbShiftMask;
    if (GetKeyState(VK_CONTROL) < 0) shift |= vbCtrlMask;
    if (GetKeyState(VK_MENU) < 0) shift |= vbAltMask;
    return shift;
}

int ButtonsHeld(WPARAM keys) {
    int buttons = 0;
    if (keys & MK_LBUTTON) buttons |= vbLeftButton;
    if (keys & MK_RBUTTON) buttons |= vbRightButton;
    if (keys & MK_MBUTTON) buttons |= vbMiddleButton;
    return buttons;
}

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcMonitor;
        reinterpret_cast<std::vector<MonitorRect>*>(list)->push_back(
            MonitorRect{r.left, r.top, r.right - r.left, r.bottom - r.top, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    }
    return TRUE;
}

// Every monitor of the desktop in virtual-screen pixels; one left of or above the primary
// one has negative coordinates.
std::vector<MonitorRect> ListMonitors() {
    std::vector<MonitorRect> monitors;
    EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

class Win32Display;

// Messages go to the object that created the window (its creation parameter), kept in the
// window's user data; none arrive for it once that is cleared.
template <class Owner>
LRESULT CALLBACK RouteToOwner(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_NCCREATE) {
        auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        owner->Attach(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return owner ? owner->Handle(message, wp, lp) : DefWindowProcW(hwnd, message, wp, lp);
}

// A black topmost window over a monitor that shows no form: the pointer stays hidden over
// it, and its input goes to the display tagged with the monitor.
class BlackWindow {
public:
    BlackWindow(Win32Display& owner, int monitor, const MonitorRect& area);
    ~BlackWindow() {
        if (window_ && IsWindow(window_)) {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
    }
    BlackWindow(const BlackWindow&) = delete;
    BlackWindow& operator=(const BlackWindow&) = delete;

    void Attach(HWND window) { window_ = window; }
    LRESULT Handle(UINT message, WPARAM wp, LPARAM lp);
    const MonitorRect& Area() const { return area_; }
    // Its place in the display's list of black windows changes as other monitors come and go.
    void SetMonitor(int monitor) { monitor_ = monitor; }

private:
    Win32Display& owner_;
    int monitor_;
    MonitorRect area_;
    HWND window_ = nullptr;
};

class Win32Display : public Display {
public:
    explicit Win32Display(const Win32DisplayOptions& options)
        : preview_(options.previewParent != 0) {
        RegisterWindowClass();
        CreateTheWindow(options);
        ResizeBuffer();
        if (!preview_ && window_)
            powerNotice_ = RegisterPowerSettingNotification(window_, &kConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
    }

    ~Win32Display() override {
        if (powerNotice_) UnregisterPowerSettingNotification(powerNotice_);
        blackWindows_.clear();
        if (window_ && IsWindow(window_)) {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
    }

    int WidthPx() const override { return width_; }
    int HeightPx() const override { return height_; }
    void* Pixels() override { return pixels_.data(); }
    int PitchBytes() const override { return width_ * 4; }
    int SurfaceGeneration() const override { return generation_; }

    void Present(const plat::RECT& area) override {
        const int left = std::clamp(static_cast<int>(area.left), 0, width_);
        const int top = std::clamp(static_cast<int>(area.top), 0, height_);
        const int right = std::clamp(static_cast<int>(area.right), left, width_);
        const int bottom = std::clamp(static_cast<int>(area.bottom), top, height_);
        if (right <= left || bottom <= top || !window_) return;
        // The rows of the area as a top-down strip of their own: scan 0 is row `top`.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -(bottom - top);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const auto* strip = pixels_.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(width_);
        HDC dc = GetDC(window_);
        SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(right - left), static_cast<DWORD>(bottom - top), left, 0, 0,
                          static_cast<UINT>(bottom - top), strip, &info, DIB_RGB_COLORS);
        ReleaseDC(window_, dc);
    }

    bool PollInput(InputEvent& event) override {
        // The settings dialog may go without telling a child of another process: a preview
        // ends when its parent is no longer a window.
        if (preview_ && !parentGone_ && !IsWindow(parent_)) {
            parentGone_ = true;
            Push(InputEvent::Kind::Quit);
        }
        MSG msg;
        while (pending_.empty() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                Push(InputEvent::Kind::Quit);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (pending_.empty()) return false;
        event = pending_.front();
        pending_.pop_front();
        return true;
    }

    void WaitForInput(int timeoutMs) override {
        if (!pending_.empty()) return;
        const DWORD wait = static_cast<DWORD>(std::clamp<int>(timeoutMs, 0, static_cast<int>(kMaxMessageWaitMs)));
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }

    void SetTitle(const std::string& title) override {
        if (!preview_) SetWindowTextW(window_, WideFromUtf8(title).c_str());
    }

    // A preview shares the pointer with the settings dialog around it: never hidden there.
    void SetPointerVisible(bool visible) override {
        pointerVisible_ = visible;
        if (!preview_) SetCursor(visible ? LoadCursorW(nullptr, IDC_ARROW) : nullptr);
    }
    bool PointerVisible() const override { return pointerVisible_; }

    int ShowMessageBox(const std::string& prompt, int buttons, const std::string& title) override {
        UINT kind = (buttons & 0x70) == 16 ? MB_ICONERROR : (buttons & 0x70) == 48 ? MB_ICONWARNING : MB_ICONINFORMATION;
        // A topmost full-screen window would hide the box: it goes under while the box is up.
        if (!preview_) SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        MessageBoxW(preview_ ? nullptr : window_, WideFromUtf8(prompt).c_str(), WideFromUtf8(title).c_str(),
                    MB_OK | kind | MB_TOPMOST);
        SetPointerVisible(pointerVisible_);
        return 1;
    }

    HWND Window() const { return window_; }

    // Input of a black window over monitor `monitor` (1 and up); false when the message is
    // not input, for the window to handle itself.
    bool TakeInput(UINT message, WPARAM wp, LPARAM lp, int monitor) {
        return TranslateInput(message, wp, lp, monitor);
    }
    bool PointerHidden() const { return !pointerVisible_; }

    void Attach(HWND window) { window_ = window; }

private:
    static void RegisterWindowClass() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &RouteToOwner<Win32Display>;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = nullptr;  // WM_SETCURSOR decides
        wc.hbrBackground = nullptr;  // every pixel comes from the back buffer
        wc.lpszClassName = kWindowClass;
        RegisterClassExW(&wc);  // a second display in the process finds it registered
    }

    // The saver's full-screen window: over what the plan gives it, else the primary monitor.
    void CreateSaverWindows(const std::wstring& title, const Win32DisplayOptions& options) {
        // Physical pixels, whatever the desktop's scaling.
        SetProcessDPIAware();
        planCover_ = options.planCover;
        monitors_ = ListMonitors();
        cover_ = planCover_ ? planCover_(monitors_) : SaverCover{};
        const SaverCover& cover = cover_;
        MonitorRect area = cover.formArea;
        if (area.width <= 0 || area.height <= 0)
            area = MonitorRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), true};
        window_ = CreateWindowExW(WS_EX_TOPMOST, kWindowClass, title.c_str(), WS_POPUP | WS_VISIBLE, area.x, area.y,
                                  area.width, area.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        if (!window_) return;
        coversScreen_ = true;
        for (std::size_t i = 0; i < cover.blackAreas.size(); ++i)
            blackWindows_.push_back(std::make_unique<BlackWindow>(*this, static_cast<int>(i) + 1, cover.blackAreas[i]));
    }

    void CreateTheWindow(const Win32DisplayOptions& options) {
        const std::wstring title = WideFromUtf8(options.title);
        HINSTANCE instance = GetModuleHandleW(nullptr);
        if (preview_) {
            HWND parent = reinterpret_cast<HWND>(options.previewParent);
            parent_ = parent;
            RECT client{};
            if (!IsWindow(parent) || !GetClientRect(parent, &client))
                throw std::runtime_error("the preview window does not exist");
            window_ = CreateWindowExW(0, kWindowClass, title.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                      client.right, client.bottom, parent, nullptr, instance, this);
        } else if (options.widthPx > 0 && options.heightPx > 0) {
            const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
            RECT frame{0, 0, options.widthPx, options.heightPx};
            AdjustWindowRectEx(&frame, style, FALSE, 0);
            window_ = CreateWindowExW(0, kWindowClass, title.c_str(), style | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
        } else {
            CreateSaverWindows(title, options);
        }
        if (!window_) throw std::runtime_error("cannot create the window (error " + std::to_string(GetLastError()) + ")");
        if (!preview_) SetForegroundWindow(window_);
    }

    void ResizeBuffer() {
        RECT client{};
        GetClientRect(window_, &client);
        width_ = std::max<int>(1, client.right - client.left);
        height_ = std::max<int>(1, client.bottom - client.top);
        pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
        ++generation_;
    }

    // Windows tells every top-level window when monitors come, go or change: the monitors are
    // listed again and covered as the plan, asked again, says. The form's window moves over
    // its new area (its WM_SIZE brings the new back buffer), a black window stays where its
    // monitor stays, and the others come and go with theirs. The forms hear of it when the
    // monitors or what covers them changed: a new primary monitor may leave the windows as
    // they were and still move the form's labels.
    void FollowMonitors() {
        if (preview_ || !planCover_) return;
        std::vector<MonitorRect> monitors = ListMonitors();
        if (monitors.empty()) return;
        SaverCover cover = planCover_(monitors);
        const bool changed = monitors != monitors_ || !(cover.formArea == cover_.formArea) ||
                             cover.blackAreas != cover_.blackAreas;
        monitors_ = std::move(monitors);
        if (!changed) return;
        const MonitorRect& area = cover.formArea;
        if (area.width > 0 && area.height > 0 && !(area == cover_.formArea))
            SetWindowPos(window_, HWND_TOPMOST, area.x, area.y, area.width, area.height, SWP_NOACTIVATE);
        CoverBlackAreasAgain(cover.blackAreas);
        cover_ = std::move(cover);
        Push(InputEvent::Kind::MonitorsChanged);
    }

    void CoverBlackAreasAgain(const std::vector<MonitorRect>& areas) {
        std::vector<MonitorRect> before;
        for (const auto& black : blackWindows_) before.push_back(black->Area());
        const AreaMatch match = MatchAreas(before, areas);
        std::vector<std::unique_ptr<BlackWindow>> after;
        for (std::size_t i = 0; i < areas.size(); ++i) {
            const int monitor = static_cast<int>(i) + 1;
            if (match.from[i] == AreaMatch::kNew) {
                after.push_back(std::make_unique<BlackWindow>(*this, monitor, areas[i]));
                continue;
            }
            after.push_back(std::move(blackWindows_[match.from[i]]));
            after.back()->SetMonitor(monitor);
        }
        blackWindows_ = std::move(after);
    }

    // The saver's window lies over everything, so a foreground that no window holds is
    // one only it can use: a key then ends the saver instead of going to the desktop
    // beneath it. Windows gives the foreground to the topmost window when the one that had
    // it closes; Wine may not: its X11 driver, handling late the focus-out of the moment
    // another program's window took the focus, finds X's focus on the root window once
    // that window has closed, and hands the foreground to the desktop, where it stays.
    // Checked on a posted message, after whatever changed the activation has done so.
    void FollowActivation() {
        if (coversScreen_ && !foregroundCheckPosted_ && PostMessageW(window_, kCheckForeground, 0, 0))
            foregroundCheckPosted_ = true;
    }

    void TakeAbandonedForeground() {
        foregroundCheckPosted_ = false;
        if (ForegroundIsNobodys()) SetForegroundWindow(window_);
    }

    void Push(InputEvent::Kind kind, int keyCode = 0, int shift = 0, int button = 0, int x = 0, int y = 0,
              int monitor = 0) {
        pending_.push_back(InputEvent{kind, keyCode, shift, button, x, y, monitor});
    }

    // Input reaches the forms only from the saver's own windows: in a preview the settings
    // dialog owns the keyboard and the pointer.
    void PushInput(InputEvent::Kind kind, int keyCode, int shift, int button, LPARAM lp, int monitor) {
        if (!preview_) Push(kind, keyCode, shift, button, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), monitor);
    }

    void PushButton(bool down, int button, LPARAM lp, int monitor) {
        PushInput(down ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp, 0, ShiftState(), button, lp, monitor);
    }

    // Keys and the mouse, from the form's window (monitor 0) or a black one.
    bool TranslateInput(UINT message, WPARAM wp, LPARAM lp, int monitor) {
        switch (message) {
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                // Virtual-key codes are the engine's key codes.
                PushInput(InputEvent::Kind::KeyDown, static_cast<int>(wp & 0xFF), ShiftState(), 0, 0, monitor);
                return true;
            case WM_CHAR:
            case WM_SYSCHAR:
                PushInput(InputEvent::Kind::KeyPress, wp < 256 ? static_cast<int>(wp) : '?', 0, 0, 0, monitor);
                return true;
            case WM_MOUSEMOVE:
                PushInput(InputEvent::Kind::MouseMove, 0, ShiftState(), ButtonsHeld(wp), lp, monitor);
                return true;
            case WM_LBUTTONDOWN: PushButton(true, vbLeftButton, lp, monitor); return true;
            case WM_LBUTTONUP: PushButton(false, vbLeftButton, lp, monitor); return true;
            case WM_RBUTTONDOWN: PushButton(true, vbRightButton, lp, monitor); return true;
            case WM_RBUTTONUP: PushButton(false, vbRightButton, lp, monitor); return true;
            case WM_MBUTTONDOWN: PushButton(true, vbMiddleButton, lp, monitor); return true;
            case WM_MBUTTONUP: PushButton(false, vbMiddleButton, lp, monitor); return true;
            default: return false;
        }
    }

    // Windows says the console's state when asked to and whenever it changes; a dimmed
    // monitor still shows what is drawn.
    void FollowDisplayPower(const POWERBROADCAST_SETTING& setting) {
        if (!IsEqualGUID(setting.PowerSetting, kConsoleDisplayState) || setting.DataLength < sizeof(DWORD)) return;
        DWORD state = 0;
        std::memcpy(&state, setting.Data, sizeof state);
        Push(InputEvent::Kind::DisplayPower, 0, 0, 0, state == kConsoleDisplayOff ? 0 : 1);
    }

public:
    LRESULT Handle(UINT message, WPARAM wp, LPARAM lp) {
        switch (message) {
            case WM_PAINT: {
                PAINTSTRUCT ps;
                BeginPaint(window_, &ps);
                EndPaint(window_, &ps);
                Push(InputEvent::Kind::Expose);
                return 0;
            }
            case WM_ERASEBKGND: return 1;
            case WM_SIZE:
                if (LOWORD(lp) > 0 && HIWORD(lp) > 0 && (LOWORD(lp) != width_ || HIWORD(lp) != height_)) {
                    ResizeBuffer();
                    Push(InputEvent::Kind::Expose);
                }
                return 0;
            case WM_SETCURSOR:
                if (!preview_ && LOWORD(lp) == HTCLIENT) {
                    SetCursor(pointerVisible_ ? LoadCursorW(nullptr, IDC_ARROW) : nullptr);
                    return TRUE;
                }
                break;
            case WM_DISPLAYCHANGE:
                FollowMonitors();
                break;
            case WM_ACTIVATE:
                FollowActivation();
                break;
            case kCheckForeground:
                TakeAbandonedForeground();
                return 0;
            case WM_POWERBROADCAST:
                if (wp == PBT_POWERSETTINGCHANGE) {
                    FollowDisplayPower(*reinterpret_cast<const POWERBROADCAST_SETTING*>(lp));
                    return TRUE;
                }
                break;
            case WM_CLOSE:
                // The forms decide; a Quit unloads them and the display goes with them.
                Push(InputEvent::Kind::Quit);
                return 0;
            case WM_DESTROY:
                // A preview's window is destroyed with the dialog that holds it.
                window_ = nullptr;
                Push(InputEvent::Kind::Quit);
                return 0;
            default:
                if (TranslateInput(message, wp, lp, 0)) return 0;
                break;
        }
        return DefWindowProcW(window_, message, wp, lp);
    }

private:
    HWND window_ = nullptr;
    HWND parent_ = nullptr;
    bool parentGone_ = false;
    bool preview_ = false;
    // The saver's full-screen window, not a preview or a player's window among others.
    bool coversScreen_ = false;
    bool foregroundCheckPosted_ = false;
    HPOWERNOTIFY powerNotice_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
    int generation_ = 0;
    bool pointerVisible_ = true;
    std::deque<InputEvent> pending_;
    std::vector<std::unique_ptr<BlackWindow>> blackWindows_;
    // The saver's own windows: what covers the monitors, and how it is decided.
    SaverCoverPlan planCover_;
    std::vector<MonitorRect> monitors_;
    SaverCover cover_;
};

BlackWindow::BlackWindow(Win32Display& owner, int monitor, const MonitorRect& area)
    : owner_(owner), monitor_(monitor), area_(area) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &RouteToOwner<BlackWindow>;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kBlackWindowClass;
    RegisterClassExW(&wc);  // the second black window finds it registered
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kBlackWindowClass, L"", WS_POPUP | WS_VISIBLE, area.x,
                              area.y, area.width, area.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) throw std::runtime_error("cannot cover a monitor (error " + std::to_string(GetLastError()) + ")");
}

LRESULT BlackWindow::Handle(UINT message, WPARAM wp, LPARAM lp) {
    if (owner_.TakeInput(message, wp, lp, monitor_)) return 0;
    if (message == WM_SETCURSOR && LOWORD(lp) == HTCLIENT) {
        SetCursor(owner_.PointerHidden() ? nullptr : LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
    }
    return DefWindowProcW(window_, message, wp, lp);
}

}  // namespace

std::unique_ptr<Display> CreateWin32Display(const Win32DisplayOptions& options) {
    return std::make_unique<Win32Display>(options);
}

std::uintptr_t Win32WindowHandle(const Display& display) {
    const auto* win32 = dynamic_cast<const Win32Display*>(&display);
    return win32 ? reinterpret_cast<std::uintptr_t>(win32->Window()) : 0;
}

}  // namespace hs

namespace hs {

std::vector<std::string> Win32Arguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(argv[i]));
    LocalFree(argv);
    return args;
}

void ShowWin32MessageBox(std::uintptr_t owner, const std::string& prompt, const std::string& title) {
    HWND window = reinterpret_cast<HWND>(owner);
    MessageBoxW(IsWindow(window) ? window : nullptr, WideFromUtf8(prompt).c_str(), WideFromUtf8(title).c_str(),
                MB_OK | MB_ICONINFORMATION);
}

}  // namespace hs

// Who holds the foreground, and so the keyboard, while the saver's window is up. Windows gives
// a key to the window that holds the foreground, wherever the pointer is: a saver that lets
// it rest on the desktop beneath it does not end on a key. Wine's X11 driver hands the
// foreground to the desktop when it handles a focus-out late, as SetForegroundWindow of the
// desktop window does here.
#include <gtest/gtest.h>

#include <memory>

#include "host_services/display/win32/win32_display.h"

// After the engine's headers, whose names the Windows headers' macros would take over.
#include <windows.h>

namespace {

HWND WindowOf(const hs::Display& display) {
    return reinterpret_cast<HWND>(hs::Win32WindowHandle(display));
}

// Runs the display's message loop until nothing is left in it.
void Drain(hs::Display& display) {
    hs::InputEvent event;
    while (display.PollInput(event)) {
    }
}

// A window not the saver's, as another program's notice would be.
class OtherWindow {
public:
    OtherWindow()
        : window_(CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 10, 10, 80, 60, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr)) {}
    ~OtherWindow() {
        if (window_) DestroyWindow(window_);
    }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    HWND Handle() const { return window_; }

private:
    HWND window_;
};

// The saver's full-screen window takes back a foreground left to the desktop; the tool's
// player, a window among others, leaves it where the user put it.
TEST(Win32Foreground, OnlyTheSaversWindowTakesBackAForegroundLeftToTheDesktop) {
    struct Case {
        const char* name;
        hs::Win32DisplayOptions options;
        bool takesItBack;
    };
    hs::Win32DisplayOptions player;
    player.widthPx = 200;
    player.heightPx = 100;
    const Case cases[] = {{"the saver's window", hs::Win32DisplayOptions{}, true}, {"a player's window", player, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<hs::Display> display = hs::CreateWin32Display(c.options);
        Drain(*display);
        ASSERT_EQ(GetForegroundWindow(), WindowOf(*display));
        SetForegroundWindow(GetDesktopWindow());
        ASSERT_NE(GetForegroundWindow(), WindowOf(*display));
        Drain(*display);
        EXPECT_EQ(GetForegroundWindow() == WindowOf(*display), c.takesItBack);
    }
}

// A window not the saver's that takes the foreground keeps it: the saver waits for a key
// until that window closes.
TEST(Win32Foreground, AnotherWindowThatTakesTheForegroundKeepsIt) {
    const std::unique_ptr<hs::Display> display = hs::CreateWin32Display(hs::Win32DisplayOptions{});
    Drain(*display);
    const OtherWindow other;
    ASSERT_NE(other.Handle(), nullptr);
    SetForegroundWindow(other.Handle());
    Drain(*display);
    EXPECT_EQ(GetForegroundWindow(), other.Handle());
}

}  // namespace

// The Win32 display: the saver's own topmost window over the primary monitor (and black ones
// over the others), a child of the screen-saver preview window, or a normal window of a
// given size (the tool's player).
// Declared without <windows.h>, which stays inside win32_display.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_services/display/display.h"

namespace hs {

struct Win32DisplayOptions {
    std::string title = "anigif";
    // 0 x 0 and no preview parent: a borderless topmost window covering the primary monitor.
    int widthPx = 0;
    int heightPx = 0;
    // The preview window (a HWND as a number) to draw into: a child window of its client
    // size that shows no input to the forms, never hides the pointer, and quits when the
    // parent goes away.
    std::uintptr_t previewParent = 0;
    // The saver's own windows only: decides, from the monitors Windows reports, the window's
    // rectangle and the black ones. Unset: the primary monitor alone.
    SaverCoverPlan planCover;
};

// Opens the window. Throws std::runtime_error when it cannot be created (for a preview,
// when the parent is not a window).
std::unique_ptr<Display> CreateWin32Display(const Win32DisplayOptions& options = {});

// The handle of the display's window as a number, for tests and the preview protocol.
std::uintptr_t Win32WindowHandle(const Display& display);

// The program's arguments in UTF-8, without the program's name (the narrow argv of a
// Windows program is in the ANSI code page).
std::vector<std::string> Win32Arguments();

// A modal message box owned by `owner` (a HWND as a number, 0 for none); returns when the
// user closes it.
void ShowWin32MessageBox(std::uintptr_t owner, const std::string& prompt, const std::string& title);

}  // namespace hs

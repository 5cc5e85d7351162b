// Stands in for the screen-saver settings dialog: a window with a small client area
// whose handle goes to the saver as "/p <hwnd>". Prints the handle, then closes the window
// when asked to (or when its input ends); on request it reports the first child window.
// It also stands in for any other program's window: on closing it says how many key
// messages reached it. And it stands in for Windows telling programs the monitors changed,
// and says which window holds the foreground.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(hwnd, message, wp, lp);
}

// One line per report, so the reader never waits for a line that does not come.
void ReportFirstChild(HWND parent) {
    if (HWND child = GetWindow(parent, GW_CHILD)) {
        RECT r{};
        GetClientRect(child, &r);
        std::printf("child %ld %ld %s\n", r.right, r.bottom, IsWindowVisible(child) ? "visible" : "hidden");
    } else {
        std::printf("no child\n");
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // "hidden": no window of its own, only a hold on the desktop until the input ends. It
    // keeps Wine's desktop up for a whole test session (cmake/wine-session.sh).
    if (argc > 1 && std::strcmp(argv[1], "hidden") == 0) {
        const HWND desktop = GetDesktopWindow();
        std::printf("hwnd %llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(desktop)));
        std::fflush(stdout);
        while (std::fgetc(stdin) != EOF) {
        }
        return 0;
    }
    // "displaychange": tells every top-level window that the monitors changed, as Windows
    // does when one comes or goes, and says whether each took the message.
    if (argc > 1 && std::strcmp(argv[1], "displaychange") == 0) {
        DWORD_PTR result = 0;
        const LRESULT sent = SendMessageTimeoutW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32,
                                                 MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)),
                                                 SMTO_ABORTIFHUNG, 5000, &result);
        std::printf("displaychange %s\n", sent ? "sent" : "failed");
        std::fflush(stdout);
        return sent ? 0 : 1;
    }
    // "foreground": says which window holds the foreground, by its title, so that a check
    // can wait for a window to have the keyboard again.
    if (argc > 1 && std::strcmp(argv[1], "foreground") == 0) {
        char title[256] = "(none)";
        const HWND foreground = GetForegroundWindow();
        if (foreground == GetDesktopWindow())
            std::snprintf(title, sizeof title, "(the desktop)");
        else if (foreground)
            GetWindowTextA(foreground, title, sizeof title);
        std::printf("foreground %s\n", title);
        std::fflush(stdout);
        return 0;
    }
    const int width = argc > 2 ? std::atoi(argv[1]) : 152;
    const int height = argc > 2 ? std::atoi(argv[2]) : 112;
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PreviewHost";
    RegisterClassW(&wc);
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND host = CreateWindowW(L"PreviewHost", L"Preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 40,
                              40, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              wc.hInstance, nullptr);
    std::printf("hwnd %llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(host)));
    std::fflush(stdout);
    // "report" describes the first child; "foreground" takes the focus as a program that
    // opens a notice would; "close" (or the end of input) destroys the window.
    std::thread commands([host] {
        char line[64];
        while (std::fgets(line, sizeof line, stdin)) {
            if (line[0] == 'r') PostMessageW(host, WM_APP, 0, 0);
            if (line[0] == 'f') PostMessageW(host, WM_APP + 1, 0, 0);
            if (line[0] == 'c') break;
        }
        PostMessageW(host, WM_CLOSE, 0, 0);
    });
    MSG msg;
    int keys = 0;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_APP) ReportFirstChild(host);
        if (msg.message == WM_APP + 1) {
            SetForegroundWindow(host);
            std::printf("foreground %s\n", GetForegroundWindow() == host ? "yes" : "no");
            std::fflush(stdout);
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_KEYUP) ++keys;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::printf("closed, %d keys\n", keys);
    std::fflush(stdout);
    commands.join();
    return 0;
}

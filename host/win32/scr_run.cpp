/*
 * Turns a parsed launch into a running saver: the monitor plan decides what the display covers,
 * the application takes over the display, and the loaded form runs in it until the application
 * returns its exit code.
 */
#include "host/win32/scr_run.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "host/Form2.h"
#include "host_services/display/win32/win32_display.h"

namespace saver {

int RunScr(const char* program, const SaverLaunch& launch, MonitorMode mode, const SaverFormLoader& load) {
    // Declared before the display and the application, so it is destroyed after them: the cover
    // callback keeps a reference to it.
    SaverMonitors monitors(mode);
    hs::Win32DisplayOptions options;
    options.title = "Form2";
    if (launch.mode == SaverLaunch::Mode::Preview) options.previewParent = launch.window;
    options.planCover = [&monitors](const std::vector<hs::MonitorRect>& found) { return monitors.Cover(found); };
    std::unique_ptr<hs::Display> display;
    try {
        display = hs::CreateWin32Display(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot open the screen: %s\n", program, e.what());
        return 1;
    }
    hs::Application app(std::move(display));
    app.SetTitle(program);
    Form2* form = load(app, monitors.Latest());
    // A loader that returns no form ends the saver here, without entering the message loop.
    if (!form) return app.ExitCode();
    form->FollowMonitorChanges(monitors);
    return app.Run();
}

}  // namespace saver

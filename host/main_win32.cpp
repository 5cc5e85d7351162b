// anigif-saver.scr: the saver as Windows starts it. Unlike the Linux saver it reads its
// command line, because Windows runs every screen saver with "/p" as soon as its settings
// dialog opens: ignoring it would take over the whole screen there.
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "host/Form2.h"
#include "host/monitor_plan.h"
#include "host/saver_launch.h"
#include "host_services/forms/application.h"
#include "host_services/display/win32/win32_display.h"

namespace {

constexpr char kProgram[] = "anigif-saver";

std::unique_ptr<hs::Display> OpenDisplay(const SaverLaunch& launch) {
    hs::Win32DisplayOptions options;
    options.title = "Form2";
    if (launch.mode == SaverLaunch::Mode::Preview) options.previewParent = launch.window;
    // The form on the primary monitor, black over every other one.
    options.planCover = [](const std::vector<hs::MonitorRect>& monitors) {
        return saver::PlanMonitors(monitors, saver::MonitorMode::Primary).cover;
    };
    return hs::CreateWin32Display(options);
}

}  // namespace

int main() {
    const SaverLaunch launch = ParseSaverLaunch(hs::Win32Arguments());
    if (launch.mode == SaverLaunch::Mode::Configure) {
        hs::ShowWin32MessageBox(launch.window, "This screen saver has no settings.", kProgram);
        return 0;
    }
    std::unique_ptr<hs::Display> display;
    try {
        display = OpenDisplay(launch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot open the screen: %s\n", kProgram, e.what());
        return 1;
    }
    hs::Application app(std::move(display));
    app.SetTitle(kProgram);
    if (!app.Load<Form2>()) return app.ExitCode();
    return app.Run();
}

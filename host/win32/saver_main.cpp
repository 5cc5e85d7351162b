// anigif-saver.scr: the saver as Windows starts it. Unlike the Linux saver it reads its
// command line, because Windows runs every screen saver with "/p" as soon as its settings
// dialog opens: ignoring it would take over the whole screen there.
#include "host/Form2.h"
#include "host/saver_launch.h"
#include "host/win32/scr_run.h"
#include "host_services/display/win32/win32_display.h"

namespace {

constexpr char kProgram[] = "anigif-saver";

}  // namespace

int main() {
    const SaverLaunch launch = ParseSaverLaunch(hs::Win32Arguments());
    if (launch.mode == SaverLaunch::Mode::Configure) {
        hs::ShowWin32MessageBox(launch.window, "This screen saver has no settings.", kProgram);
        return 0;
    }
    // The form on the primary monitor, black over every other one.
    return saver::RunScr(kProgram, launch, saver::MonitorMode::Primary,
                         [](hs::Application& app, const saver::MonitorPlan&) { return app.Load<Form2>(); });
}

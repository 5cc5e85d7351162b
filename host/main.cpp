// anigif-saver: the full-screen saver. Every start is the same: the command line is not
// read, and the whole design travels inside the program. Where it draws comes from the
// desktop it runs on (see OpenSaverDisplay).
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <memory>
#include <vector>

#include "host/Form2.h"
#include "host/monitor_plan.h"
#include "host_services/forms/application.h"
#include "host_services/display/display.h"

int main(int /*argc*/, char** /*argv*/) {
    std::unique_ptr<hs::Display> display;
    try {
        // The form on the primary monitor, black over the others, as on Windows.
        display = hs::OpenSaverDisplay("Form2", [](const std::vector<hs::MonitorRect>& monitors) {
            return saver::PlanMonitors(monitors, saver::MonitorMode::Primary).cover;
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "anigif-saver: cannot open the screen: %s\n", e.what());
        return 1;
    }
    hs::Application app(std::move(display));
    app.SetTitle("anigif-saver");
    app.EndOnTerminationSignals();
    if (!app.Load<Form2>()) return app.ExitCode();
    // A display server gone leaves nothing to show on: end with its message.
    try {
        return app.Run();
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "anigif-saver: %s\n", e.what());
        return 1;
    }
}

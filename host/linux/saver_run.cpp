#include "host/linux/saver_run.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host_services/display/display.h"

namespace saver {

int RunLinuxSaver(const char* program, MonitorMode mode, const SaverFormLoader& load) {
    MonitorPlan plan;
    std::unique_ptr<hs::Display> screen;
    try {
        screen = hs::OpenSaverDisplay("Form2", [&plan, mode](const std::vector<hs::MonitorRect>& monitors) {
            plan = PlanMonitors(monitors, mode);
            return plan.cover;
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot open the screen: %s\n", program, e.what());
        return 1;
    }
    hs::Application app(std::move(screen));
    app.SetTitle(program);
    app.EndOnTerminationSignals();
    if (!load(app, plan)) return app.ExitCode();
    // A display server gone leaves nothing to show on: end with its message.
    try {
        return app.Run();
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
}

}  // namespace saver

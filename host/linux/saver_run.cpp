/*
 * Opens the display, loads a form on it and runs the event loop, turning the outcome into an exit
 * code. The monitor plan is made in the callback while the display opens, so the form can only be
 * loaded afterwards, on the latest plan.
 */
#include "host/linux/saver_run.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/Form2.h"
#include "host_services/display/display.h"

namespace saver {

int RunLinuxSaver(const char* program, MonitorMode mode, std::unique_ptr<hs::TextRenderer> text,
                  const SaverFormLoader& load) {
    // Declared before the screen and the application so that it outlives both: the display's
    // callback holds a reference to it.
    SaverMonitors monitors(mode);
    std::unique_ptr<hs::Display> screen;
    try {
        screen = hs::OpenSaverDisplay("Form2", [&monitors](const std::vector<hs::MonitorRect>& found) {
            return monitors.Cover(found);
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot open the screen: %s\n", program, e.what());
        return 1;
    }
    if (hs::TerminationSignalled()) return 0;
    hs::Application app(std::move(screen));
    app.SetText(std::move(text));
    app.SetTitle(program);
    app.EndOnTerminationSignals();
    Form2* form = load(app, monitors.Latest());
    if (!form) return app.ExitCode();
    form->FollowMonitorChanges(monitors);
    // A display server gone leaves nothing to show on: end with its message.
    try {
        return app.Run();
    } catch (const std::runtime_error& e) {
        // Only runtime errors end in this message and code 1; an exception of another type leaves
        // the function.
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
}

}  // namespace saver

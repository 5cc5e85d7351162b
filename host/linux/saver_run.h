// What both Linux savers (anigif-saver, and anigif saver with the user's GIF) do once they
// know what to show: open the screen the desktop gives them (the window a screen-saver daemon
// names, else their own windows or surfaces over every monitor as the mode plans them), load
// their form and run it until an exit rule or a termination signal ends it.
#pragma once

#include "host/monitor_plan.h"
#include "host_services/forms/application.h"

namespace saver {

// The saver's exit code; messages on stderr start with `program`.
int RunLinuxSaver(const char* program, MonitorMode mode, const SaverFormLoader& load);

}  // namespace saver

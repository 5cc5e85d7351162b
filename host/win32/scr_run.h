// What both Windows savers do once they know how Windows started them: open the window
// they draw in (a child of the preview window for "/p", else their own windows over every
// monitor as the mode plans them), load their form and run it.
#pragma once

#include "host/monitor_plan.h"
#include "host/saver_launch.h"
#include "host_services/display/display.h"
#include "host_services/forms/application.h"

namespace saver {

// The saver's exit code.
int RunScr(const char* program, const SaverLaunch& launch, MonitorMode mode, const SaverFormLoader& load);

}  // namespace saver

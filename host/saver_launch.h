// How Windows starts a screen saver: "/s" (or nothing) to show it, "/p <hwnd>" or
// "/p:<hwnd>" to draw a preview into the settings dialog's little monitor, "/c" or
// "/c:<hwnd>" when the user presses Settings. The Linux saver reads no arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SaverLaunch {
    enum class Mode { Show, Preview, Configure };
    Mode mode = Mode::Show;
    std::uintptr_t window = 0;  // the preview's parent, or the settings dialog's owner (0: none)
    bool operator==(const SaverLaunch&) const = default;
};

// args excludes the program name. Anything it does not recognise shows the saver.
SaverLaunch ParseSaverLaunch(const std::vector<std::string>& args);

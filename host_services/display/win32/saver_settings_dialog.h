// The settings dialog of the saver that plays the user's own GIF: the GIF file or folder
// (typed, or picked with the system's file and folder pickers), how it is sized, the back
// colour (the system's colour picker), the speed, how often a folder's GIF changes, in
// which order and whether from its subfolders too, and the monitors.
// Made of the system's own controls in its dialog font. Declared without <windows.h>.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace hs {

struct SaverDialogValues {
    std::string path;
    int stretch = 1;              // 0 own size, 1 fit, 2 fill, 3 fit without enlarging
    std::int32_t backColor = 0;   // 0xBBGGRR
    long changeAfterSeconds = 0;  // 0: never
    int monitors = 0;             // 0 one on each, 1 across all, 2 the primary only
    long speedPercent = 100;      // of the GIF's own pace
    int order = 0;                // a folder's: 0 shuffled, 1 by name
    bool subfolders = false;      // a folder's subfolders too
};

// What is wrong with the values, for the dialog to show; empty when they may be kept.
using SaverDialogCheck = std::function<std::string(const SaverDialogValues&)>;

// Modal, owned by `owner` (a HWND as a number, 0 for none). True when the user pressed OK
// and `check` accepted the values, which `values` then holds; false on Cancel, with `values`
// as they were.
bool ShowSaverSettingsDialog(std::uintptr_t owner, SaverDialogValues& values, const SaverDialogCheck& check);

}  // namespace hs

// The settings dialog of the saver that plays the user's own GIF: the GIF file or folder
// (typed, or picked with the system's file and folder pickers), how it fits the screen, the
// back colour (the system's colour picker), the speed, how often a folder's GIF changes, in
// which order and whether from its subfolders too, how the next one comes on, the clock,
// and the monitors; each as its one definition (host/saver_options.h) says.
// Made of the system's own controls in its dialog font. Declared without <windows.h>.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/saver_settings.h"

namespace saver {

// What is wrong with the settings, for the dialog to show; empty when they may be kept.
using SettingsCheck = std::function<std::string(const SaverSettings&)>;

// Modal, owned by `owner` (a HWND as a number, 0 for none). True when the user pressed OK
// and `check` accepted the settings, which `settings` then holds; false on Cancel, with
// `settings` as they were. The frame memory budget is not the dialog's and stays.
bool ShowSettingsDialog(std::uintptr_t owner, SaverSettings& settings, const SettingsCheck& check);

}  // namespace saver

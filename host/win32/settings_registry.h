// The own-GIF saver's settings in the current user's registry: a string for the path and a
// number for each of the rest, under the names and in the units its one definition gives
// (host/saver_options.h). Declared without <windows.h>.
#pragma once

#include <string>

#include "host/saver_settings.h"

namespace saver {

inline constexpr char kSettingsKey[] = "Software\\anigif\\Saver";

// The stored settings under HKEY_CURRENT_USER\`key`; defaults for whatever is missing or
// out of range, so a damaged value never stops the saver.
SaverSettings ReadSaverSettings(const std::string& key = kSettingsKey);
// Throws std::runtime_error with the system's reason when the key cannot be written.
void WriteSaverSettings(const SaverSettings& settings, const std::string& key = kSettingsKey);

}  // namespace saver

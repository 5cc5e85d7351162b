// What the user chose for the saver that plays their own GIF on Windows, and the check
// that a path would play, the same as `anigif saver` makes before it opens a window.
#pragma once

#include <cstdint>
#include <string>

#include "host/gif_saver_form.h"
#include "host/monitor_plan.h"

namespace saver {

struct SaverSettings {
    std::string path;  // a GIF file or a folder of them; empty: the built-in animation
    GifSaverSettings gif;
    FolderOptions folder;
    MonitorMode monitors = MonitorMode::Each;
    bool operator==(const SaverSettings&) const = default;
};

// The longest wait between a folder's GIFs that the settings accept, in seconds.
constexpr long kMostSecondsBetweenChanges = 86400;

// Empty when `path` plays as the saver's GIF (a GIF that loads, or a folder with one, where
// `folder` says to look); otherwise the reason, for the user.
std::string WhyPathWillNotPlay(const std::string& path, const FolderOptions& folder);

// The speeds the settings accept, in percent of a GIF's own pace.
constexpr std::int32_t kSlowestSpeed = ucAniGIF::kSlowestSpeed;
constexpr std::int32_t kFastestSpeed = ucAniGIF::kFastestSpeed;

}  // namespace saver

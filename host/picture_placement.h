// Where a picture lands in its part of the screen for each way of fitting it, as desktops
// place their wallpaper. A pure decider, shared by both systems and tested alone: the form
// moves the picture's control to the rectangle decided here, with the control's own Stretch
// mode Fill (control/modes.h), so the rectangle alone decides the scale, the same for a GIF,
// a WebP, an APNG and a second view of any on another monitor, and the control's published
// modes stay as they are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host_services/display/display.h"
#include "host_services/forms/forms.h"

namespace saver {

// The numbers are what the Windows saver's settings store under "Fit".
enum class FitMode {
    Fit = 0,      // the whole picture, keeping its aspect, centred on bars of the back colour
    Fill = 1,     // the whole area, keeping the aspect, cropped evenly on the long side
    Stretch = 2,  // the whole area, each axis its own factor
    Center = 3,   // own size, centred (cropped evenly when larger than the area)
    Tile = 4,     // own size, repeated from the area's top-left corner
    Shrink = 5,   // as Fit, but a picture that fits already stays at its own size, centred
};

// The modes' names, in the order of their numbers, as every command line and list writes them.
inline constexpr std::array<const char*, 6> kFitModeWords{"fit", "fill", "stretch", "center", "tile", "shrink"};
std::optional<FitMode> ParseFitMode(std::string_view word);

struct Placement {
    // The control's rectangle, in pixels of the form's display. Larger than the area for
    // Fill (and for Center with a larger picture): whatever lies outside the area is cropped.
    hs::MonitorRect control;
    bool tiled = false;  // the control's rectangle repeats over the whole area
    bool operator==(const Placement&) const = default;
};

// Where a picture of pictureWidthPx x pictureHeightPx goes in `area` (pixels of the form's
// display) under `mode`. A picture of no size yet (none loaded) takes the whole area.
Placement PlacePicture(FitMode mode, std::int32_t pictureWidthPx, std::int32_t pictureHeightPx,
                       const hs::MonitorRect& area);

// Puts the control at `place` where `placement` says within `area`: the area its own (the
// picture cropped to it, or tiled over it), the control's rectangle the picture's. The
// control's own Stretch mode must be Fill, so that the rectangle alone scales the picture.
void PutOnArea(hs::HostedControl& place, const Placement& placement, const hs::MonitorRect& area);

// How the control's Stretch numbers (the saver's --stretch and its older stored setting)
// read as fitting modes: 0 own size, 1 fit, 2 stretched, 3 shrunk to fit; nothing beyond.
std::optional<FitMode> FitFromStretch(std::int64_t stretch);

}  // namespace saver

#include "host/picture_placement.h"

#include "control/modes.h"
#include "host_services/forms/application.h"

namespace saver {
namespace {

// a * b / c to the nearest whole number, halves up; all positive.
std::int32_t ScaledRounded(std::int64_t a, std::int64_t b, std::int64_t c) {
    return static_cast<std::int32_t>((a * b * 2 + c) / (c * 2));
}

// A rectangle of width x height centred on `area`; an odd pixel left over (or cut off) goes
// to the right and the bottom, so a picture one pixel off the area's size never moves.
hs::MonitorRect Centred(std::int32_t width, std::int32_t height, const hs::MonitorRect& area) {
    return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

// The picture scaled by one factor for both axes: the smaller of the two area-to-picture
// ratios (`cover` false: it fits) or the larger (`cover` true: it covers). The axis that
// decides gets the area's own length, so a picture of the area's aspect fills it exactly.
hs::MonitorRect ScaledKeepingAspect(std::int32_t widthPx, std::int32_t heightPx, const hs::MonitorRect& area,
                                    bool cover) {
    const bool widthDecides =
        (std::int64_t{area.width} * heightPx <= std::int64_t{area.height} * widthPx) != cover;
    if (widthDecides) return Centred(area.width, ScaledRounded(heightPx, area.width, widthPx), area);
    return Centred(ScaledRounded(widthPx, area.height, heightPx), area.height, area);
}

}  // namespace

Placement PlacePicture(FitMode mode, std::int32_t pictureWidthPx, std::int32_t pictureHeightPx,
                       const hs::MonitorRect& area) {
    const hs::MonitorRect whole{area.x, area.y, area.width, area.height};
    if (pictureWidthPx <= 0 || pictureHeightPx <= 0 || area.width <= 0 || area.height <= 0)
        return {whole, false};
    const bool fitsAsItIs = pictureWidthPx <= area.width && pictureHeightPx <= area.height;
    switch (mode) {
        case FitMode::Stretch: return {whole, false};
        case FitMode::Fill:
            return {ScaledKeepingAspect(pictureWidthPx, pictureHeightPx, area, true), false};
        case FitMode::Center:
            return {Centred(pictureWidthPx, pictureHeightPx, area), false};
        case FitMode::Tile:
            return {{area.x, area.y, pictureWidthPx, pictureHeightPx}, true};
        case FitMode::Shrink:
            if (fitsAsItIs) return {Centred(pictureWidthPx, pictureHeightPx, area), false};
            [[fallthrough]];
        case FitMode::Fit:
            break;
    }
    return {ScaledKeepingAspect(pictureWidthPx, pictureHeightPx, area, false), false};
}

std::optional<FitMode> ParseFitMode(std::string_view word) {
    for (std::size_t i = 0; i < kFitModeWords.size(); ++i)
        if (word == kFitModeWords[i]) return static_cast<FitMode>(i);
    return std::nullopt;
}

std::optional<FitMode> FitFromStretch(std::int64_t stretch) {
    switch (stretch) {
        case ucStretch::Unscaled: return FitMode::Center;
        case ucStretch::Fit: return FitMode::Fit;
        case ucStretch::Fill: return FitMode::Stretch;
        case ucStretch::ShrinkToFit: return FitMode::Shrink;
        default: return std::nullopt;
    }
}

void PutOnArea(hs::HostedControl& place, const Placement& placement, const hs::MonitorRect& area) {
    place.SetArea(plat::RECT{area.x, area.y, area.x + area.width, area.y + area.height}, placement.tiled);
    const float x = hs::Screen().TwipsPerPixelX(), y = hs::Screen().TwipsPerPixelY();
    place.Move(static_cast<float>(placement.control.x) * x, static_cast<float>(placement.control.y) * y,
               static_cast<float>(placement.control.width) * x, static_cast<float>(placement.control.height) * y);
}

}  // namespace saver

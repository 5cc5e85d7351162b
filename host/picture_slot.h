// A place of the saver's form that shows the user's pictures, whatever their format: the GIF
// control plays a GIF, the player every other format, and the place takes the control its
// next picture needs. What the form asks of a picture (play, pause, the frame on show) is
// answered here for both, so the form holds a picture rather than a GIF.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "control/prepared_picture.h"
#include "control/ucAniGIF.h"
#include "host/picture_placement.h"
#include "host_services/forms/forms.h"
#include "platform/gdi.h"

namespace saver {

// How a picture sits on its place and keeps time, the same for every format.
struct PictureLook {
    std::int32_t stretch = ucStretch::Fit;  // one of the control's Stretch modes
    // Set: the form places each picture's control over its area this way (PlacePicture), and
    // the control takes the Stretch mode Fill in place of the one above, so that its
    // rectangle alone scales the picture; none: the control covers its area in that mode.
    std::optional<saver::FitMode> fit;
    std::int32_t backColor = 0;             // 0xBBGGRR around and behind the picture
    std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes;
    ucAniGIF::FrameTiming timing = ucAniGIF::FrameTiming::MinFrameDelayFloor;  // a GIF's; others play as browsers do
    std::int32_t speedPercent = 100;
    bool operator==(const PictureLook&) const = default;
};

// Sets the look of whichever control `object` is.
void ApplyLook(hs::UserControl& object, const PictureLook& look);
// Plays `picture` at `place`, looping without end, with the control of its format put in
// place first when the one there is of the other (it takes the look; a GIF control is
// created from `gifDesign`). False when it does not play: the place then shows its back
// colour alone.
bool PlayPictureAt(hs::HostedControl& place, PreparedPicture picture, const PictureLook& look,
                   hs::PropertyBag* gifDesign);

// Whether a picture is playing there now (not paused, stopped or still).
bool PicturePlaying(hs::UserControl& object);
void PausePicture(hs::UserControl& object);
// Plays on from where a pause left it; a picture not paused is left as it is.
void ResumePicture(hs::UserControl& object);
// Called at the end of each repaint that drew a frame, while DrawShownPicture can draw it.
void OnPictureShown(hs::UserControl& object, std::function<void()> shown);
// The size of the picture the control plays, in pixels (a GIF's logical screen, a full-colour
// picture's canvas); 0 x 0 while it has none.
std::pair<std::int32_t, std::int32_t> PictureSizePx(hs::UserControl& object);
// The frame on show drawn into `hdc` as the control would at a client of this size.
void DrawShownPicture(hs::UserControl& object, plat::HDC hdc, std::int32_t widthPx, std::int32_t heightPx);
// The frame `place` shows on screen now, drawn into `hdc` at a client of this size, from
// outside a repaint: the GIF control disposes of a frame once it has shown it, so its frame
// is taken from a repaint of the place (which draws on screen what is there already).
void CaptureShownPicture(hs::HostedControl& place, plat::HDC hdc, std::int32_t widthPx, std::int32_t heightPx);

}  // namespace saver

/*
 * Each function here finds out with dynamic_cast which of the two picture controls it was given
 * and passes the request on, so callers need not know the format. PlayPictureAt is the way in: the
 * picture's content chooses the control type, ControlOfKind keeps or replaces the object at the
 * place, and PlayOn moves the prepared data into it. Callbacks set by OnPictureShown belong to the
 * control object, so a replacement does not inherit them here. For an object of neither kind the
 * functions do nothing, or answer false or 0 x 0.
 */
#include "host/picture_slot.h"

#include <memory>
#include <utility>

#include "control/picture_player.h"

namespace saver {
namespace {

// Each control loops without end, as the built-in animation does.
bool PlayOn(ucAniGIF& gif, PreparedPicture& picture) {
    PreparedGif* prepared = picture.Gif();
    // The prepared data is handed over as an rvalue, so the picture must not be played a second
    // time, whatever the load answers.
    if (!prepared || !gif.LoadPreparedGif(std::move(*prepared))) return false;
    // The load takes the GIF's own loop count.
    gif.Loops(0);
    return true;
}

bool PlayOn(PicturePlayer& player, PreparedPicture& picture) {
    PreparedFullColour* prepared = picture.FullColour();
    if (!prepared || !player.Play(std::move(*prepared))) return false;
    player.SetLoops(0);
    return true;
}

// The place's control when it is of the kind wanted, else a new one of that kind in its place.
template <class Control>
Control& ControlOfKind(hs::HostedControl& place, const PictureLook& look, hs::PropertyBag* design) {
    // A control kept here keeps the look it has: `look` is not applied to it, so a changed look
    // reaches it through ApplyLook alone.
    if (auto* control = dynamic_cast<Control*>(&place.Object())) return *control;
    place.ReplaceObject(std::make_unique<Control>(), design);
    // Applied before PlayOn loads the picture, so that the frame memory budget is already in force
    // during the load.
    ApplyLook(place.Object(), look);
    return place.ObjectAs<Control>();
}

}  // namespace

void ApplyLook(hs::UserControl& object, const PictureLook& look) {
    const std::int32_t stretch = look.fit ? ucStretch::Fill : look.stretch;
    if (auto* gif = dynamic_cast<ucAniGIF*>(&object)) {
        gif->BackColor(look.backColor);
        gif->Stretch(stretch);
        gif->SetFrameMemoryBudget(look.frameMemoryBytes);
        gif->SetFrameTiming(look.timing);
        gif->SetSpeedPercent(look.speedPercent);
    } else if (auto* player = dynamic_cast<PicturePlayer*>(&object)) {
        player->SetBackColor(look.backColor);
        player->SetStretch(stretch);
        player->SetFrameMemoryBudget(look.frameMemoryBytes);
        player->SetSpeedPercent(look.speedPercent);
    }
}

bool PlayPictureAt(hs::HostedControl& place, PreparedPicture picture, const PictureLook& look,
                   hs::PropertyBag* gifDesign) {
    // A picture without full-colour data takes the GIF path, where PlayOn answers false if it
    // holds no GIF either.
    if (picture.FullColour()) return PlayOn(ControlOfKind<PicturePlayer>(place, look, nullptr), picture);
    return PlayOn(ControlOfKind<ucAniGIF>(place, look, gifDesign), picture);
}

bool PicturePlaying(hs::UserControl& object) {
    if (auto* gif = dynamic_cast<ucAniGIF*>(&object)) return gif->Action() == ucAnimation::Playing;
    if (auto* player = dynamic_cast<PicturePlayer*>(&object)) return player->Playing();
    return false;
}

void PausePicture(hs::UserControl& object) {
    if (auto* gif = dynamic_cast<ucAniGIF*>(&object)) gif->Action(ucAction::Pause);
    if (auto* player = dynamic_cast<PicturePlayer*>(&object)) player->Pause();
}

void ResumePicture(hs::UserControl& object) {
    if (auto* gif = dynamic_cast<ucAniGIF*>(&object)) {
        if (gif->Action() == ucAnimation::Paused) gif->Action(ucAction::Start);
    } else if (auto* player = dynamic_cast<PicturePlayer*>(&object)) {
        player->Resume();
    }
}

void OnPictureShown(hs::UserControl& object, std::function<void()> shown) {
    if (auto* gif = dynamic_cast<ucAniGIF*>(&object))
        gif->FrameShown = [shown = std::move(shown)](std::int32_t) { shown(); };
    else if (auto* player = dynamic_cast<PicturePlayer*>(&object))
        player->FrameShown = std::move(shown);
}

std::pair<std::int32_t, std::int32_t> PictureSizePx(hs::UserControl& object) {
    // A GIF control without frames fails this test, is no player either, and so ends at 0 x 0.
    if (auto* gif = dynamic_cast<ucAniGIF*>(&object); gif && gif->FrameCount() > 0) return {gif->GifWidth(), gif->GifHeight()};
    if (auto* player = dynamic_cast<PicturePlayer*>(&object)) return {player->CanvasWidth(), player->CanvasHeight()};
    return {0, 0};
}

void DrawShownPicture(hs::UserControl& object, plat::HDC hdc, std::int32_t widthPx, std::int32_t heightPx) {
    if (auto* gif = dynamic_cast<ucAniGIF*>(&object)) gif->DrawShownFrame(hdc, widthPx, heightPx);
    if (auto* player = dynamic_cast<PicturePlayer*>(&object)) player->DrawShownFrame(hdc, widthPx, heightPx);
}

void CaptureShownPicture(hs::HostedControl& place, plat::HDC hdc, std::int32_t widthPx, std::int32_t heightPx) {
    auto* gif = dynamic_cast<ucAniGIF*>(&place.Object());
    if (!gif) {
        DrawShownPicture(place.Object(), hdc, widthPx, heightPx);
        return;
    }
    bool drawn = false;
    // The control's own callback is set aside for this one repaint, so its owner is not told of a
    // picture shown because of the capture.
    auto own = std::exchange(gif->FrameShown, [&](std::int32_t) {
        gif->DrawShownFrame(hdc, widthPx, heightPx);
        drawn = true;
    });
    // The temporary callback refers to locals of this function, so it must be gone on every way
    // out, a throw from PaintNow included. Declared after `own` and `drawn`, this guard is
    // destroyed before them.
    struct Restore {
        ucAniGIF& gif;
        std::function<void(std::int32_t)>& own;
        ~Restore() { gif.FrameShown = std::move(own); }
    } restore{*gif, own};
    place.PaintNow();
    // No frame to show, or a form not on screen yet: what the control would draw is all there is.
    if (!drawn) gif->DrawShownFrame(hdc, widthPx, heightPx);
}

}  // namespace saver

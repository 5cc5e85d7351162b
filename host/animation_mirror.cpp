#include "host/animation_mirror.h"

#include <array>
#include <utility>

#include "control/ucAniGIF.h"
#include "host/picture_slot.h"
#include "host_services/values/variant.h"

AnimationMirror::AnimationMirror() { SetBackStyle(1); }

// 32 bits a pixel, as the screen is: the copy to it is a plain row copy.
void AnimationMirror::MakeFrameSurface(std::int32_t widthPx, std::int32_t heightPx) {
    frame_.reset();
    auto frame = std::make_unique<plat::MemorySurface>(widthPx, heightPx);
    if (!frame->Made()) return;
    // Until the control shows its first frame: the back colour, as the control starts.
    const plat::RECT all{0, 0, widthPx, heightPx};
    const plat::HBRUSH brush = plat::CreateSolidBrush(BackColor());
    plat::FillRect(frame->dc(), &all, brush);
    plat::DeleteObject(brush);
    frame_ = std::move(frame);
}

void AnimationMirror::UserControl_Resize() {
    if (!Site()) return;
    MakeFrameSurface(Site()->ClientWidthPx(), Site()->ClientHeightPx());
}

// A view whose screen is off skips the frame: drawing it at the view's size is most of what
// a view costs. Once the screen is on again the view shows what it took last until the next
// frame it takes.
void AnimationMirror::TakeShownFrame(hs::UserControl& source) {
    if (!frame_ || !Site() || !Site()->WillBeSeen()) return;
    saver::DrawShownPicture(source, frame_->dc(), frame_->WidthPx(), frame_->HeightPx());
    // From inside the control's paint this only marks the view for the next paint.
    Refresh();
}

void AnimationMirror::UserControl_Paint() {
    if (!frame_ || !Site()) return;
    plat::BitBlt(Site()->ControlDC(), 0, 0, frame_->WidthPx(), frame_->HeightPx(), frame_->dc(), 0, 0, plat::SRCCOPY);
}

plat::RECT AnimationMirror::OpaquePaintRect() {
    if (!frame_) return {};
    return {0, 0, frame_->WidthPx(), frame_->HeightPx()};
}

void AnimationMirror::UserControl_Click() {
    if (Site()) Site()->RaiseEvent(evClick, {});
}

void AnimationMirror::UserControl_MouseMove(std::int16_t button, std::int16_t shift, float x, float y) {
    if (!Site()) return;
    std::array<hs::Variant, 4> args{hs::Variant::Integer(button), hs::Variant::Integer(shift), hs::Variant::Single(x),
                                    hs::Variant::Single(y)};
    Site()->RaiseEvent(evMouseMove, args);
}

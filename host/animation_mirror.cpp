#include "host/animation_mirror.h"

#include <array>

#include "control/ucAniGIF.h"
#include "host/picture_slot.h"
#include "host_services/values/variant.h"

AnimationMirror::AnimationMirror() { SetBackStyle(1); }

AnimationMirror::~AnimationMirror() { DeleteFrameSurface(); }

void AnimationMirror::DeleteFrameSurface() {
    if (frameDC_ != 0 && oldBitmap_ != 0) plat::SelectObject(frameDC_, oldBitmap_);
    if (frameDib_ != 0) plat::DeleteObject(frameDib_);
    if (frameDC_ != 0) plat::DeleteDC(frameDC_);
    frameDC_ = 0;
    frameDib_ = 0;
    oldBitmap_ = 0;
    widthPx_ = heightPx_ = 0;
}

// 32 bits a pixel, as the screen is: the copy to it is a plain row copy.
void AnimationMirror::MakeFrameSurface(std::int32_t widthPx, std::int32_t heightPx) {
    DeleteFrameSurface();
    if (widthPx <= 0 || heightPx <= 0) return;
    plat::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = widthPx;
    info.bmiHeader.biHeight = heightPx;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = plat::BI_RGB;
    frameDC_ = plat::CreateCompatibleDC(0);
    void* bits = nullptr;
    frameDib_ = plat::CreateDIBSection(frameDC_, &info, plat::DIB_RGB_COLORS, &bits, 0, 0);
    if (frameDC_ == 0 || frameDib_ == 0) {
        DeleteFrameSurface();
        return;
    }
    oldBitmap_ = plat::SelectObject(frameDC_, frameDib_);
    widthPx_ = widthPx;
    heightPx_ = heightPx;
    // Until the control shows its first frame: the back colour, as the control starts.
    const plat::RECT all{0, 0, widthPx, heightPx};
    const plat::HBRUSH brush = plat::CreateSolidBrush(BackColor());
    plat::FillRect(frameDC_, &all, brush);
    plat::DeleteObject(brush);
}

void AnimationMirror::UserControl_Resize() {
    if (!Site()) return;
    MakeFrameSurface(Site()->ClientWidthPx(), Site()->ClientHeightPx());
}

// A view whose screen is off skips the frame: drawing it at the view's size is most of what
// a view costs. Once the screen is on again the view shows what it took last until the next
// frame it takes.
void AnimationMirror::TakeShownFrame(hs::UserControl& source) {
    if (frameDC_ == 0 || !Site() || !Site()->WillBeSeen()) return;
    saver::DrawShownPicture(source, frameDC_, widthPx_, heightPx_);
    // From inside the control's paint this only marks the view for the next paint.
    Refresh();
}

void AnimationMirror::UserControl_Paint() {
    if (frameDC_ == 0 || !Site()) return;
    plat::BitBlt(Site()->ControlDC(), 0, 0, widthPx_, heightPx_, frameDC_, 0, 0, plat::SRCCOPY);
}

plat::RECT AnimationMirror::OpaquePaintRect() {
    if (frameDC_ == 0) return {};
    return {0, 0, widthPx_, heightPx_};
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

#include "host/picture_fade.h"

#include <algorithm>

#include "host/picture_slot.h"
#include "platform/surface.h"

namespace saver {

// The leaving picture at the size of the place's area, 32 bits a pixel as the screen is, so
// that laying it over the place is one plain row loop.
class PictureFade::Frame : public plat::MemorySurface {
public:
    using MemorySurface::MemorySurface;
};

namespace {

void Blend(plat::HDC to, plat::HDC from, std::int32_t widthPx, std::int32_t heightPx, std::uint8_t opacity) {
    plat::AlphaBlend(to, 0, 0, widthPx, heightPx, from, 0, 0, widthPx, heightPx,
                     plat::BLENDFUNCTION{plat::AC_SRC_OVER, 0, opacity, 0});
}

}  // namespace

PictureFade::PictureFade(hs::HostedControl& place, std::int32_t backColor, std::int64_t startMs,
                         std::int32_t durationMs, std::unique_ptr<PictureFade> under)
    : place_(place), startMs_(startMs), durationMs_(std::max(durationMs, 1)) {
    const plat::RECT area = place.AreaRect();
    const std::int32_t widthPx = area.right - area.left, heightPx = area.bottom - area.top;
    if (widthPx <= 0 || heightPx <= 0 || place.ClientWidthPx() <= 0 || place.ClientHeightPx() <= 0) return;
    auto frame = std::make_unique<Frame>(widthPx, heightPx);
    if (!frame->Made()) return;
    KeepArea(*frame, backColor);
    if (under) under->LayOver(frame->dc());
    under.reset();  // before this one covers the place: its end uncovers it
    leaving_ = std::move(frame);
    place_.SetPaintOver([this](plat::HDC hdc) { LayOver(hdc); });
}

// The picture as its control draws it, then where the place puts it in its area: once, with
// the back colour around it or cropped by the area's edges, or at every tile.
void PictureFade::KeepArea(Frame& frame, std::int32_t backColor) const {
    const plat::RECT area = place_.AreaRect(), own = place_.PixelRect();
    const std::int32_t widthPx = place_.ClientWidthPx(), heightPx = place_.ClientHeightPx();
    const bool ownIsArea = own.left == area.left && own.top == area.top && own.right == area.right &&
                           own.bottom == area.bottom && !place_.Tiled();
    if (ownIsArea) {
        CaptureShownPicture(place_, frame.dc(), widthPx, heightPx);
        return;
    }
    Frame picture(widthPx, heightPx);
    if (!picture.Made()) return;
    CaptureShownPicture(place_, picture.dc(), widthPx, heightPx);
    const plat::RECT all{0, 0, frame.WidthPx(), frame.HeightPx()};
    const plat::HBRUSH brush = plat::CreateSolidBrush(static_cast<plat::COLORREF>(backColor));
    plat::FillRect(frame.dc(), &all, brush);
    plat::DeleteObject(brush);
    for (const plat::RECT& at : place_.PlacesIn(area))
        plat::BitBlt(frame.dc(), at.left - area.left, at.top - area.top, widthPx, heightPx, picture.dc(), 0, 0,
                     plat::SRCCOPY);
}

PictureFade::~PictureFade() {
    if (leaving_) place_.SetPaintOver({});
}

// The opacity only changes here, with a repaint of the whole place: a paint of part of it in
// between (a frame that changes a few rows, a label's new caption) lays the leaving picture
// over that part as it lies over the rest.
bool PictureFade::Step(std::int64_t nowMs) {
    if (!leaving_) return false;
    const std::int64_t elapsedMs = std::clamp<std::int64_t>(nowMs - startMs_, 0, durationMs_);
    opacity_ = static_cast<std::uint8_t>((255 * (durationMs_ - elapsedMs) + durationMs_ / 2) / durationMs_);
    const bool over = opacity_ == 0;
    if (over) place_.SetPaintOver({});
    place_.PaintNow();
    if (over) leaving_.reset();
    return !over;
}

void PictureFade::LayOver(plat::HDC hdc) const {
    if (opacity_ == 0 || !leaving_) return;
    Blend(hdc, leaving_->dc(), leaving_->WidthPx(), leaving_->HeightPx(), opacity_);
}

}  // namespace saver

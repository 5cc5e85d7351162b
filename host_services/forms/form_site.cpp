// A user control sited on a form. Its surface is a child of the form's: a window handle of
// its own (timers are keyed on it) and a DC over the form's back buffer whose origin is the
// control's top left and whose clip is the control's rectangle, so the control draws
// straight where it is shown, with no copy in between.
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host_services/forms/application.h"
#include "host_services/read/async_read.h"
#include "host_services/forms/forms.h"
#include "host_services/forms/paint_buffer.h"

namespace hs {
namespace {

// Hit-test results that count as over the control (close or hit); "transparent" lets the
// pointer through to what lies below.
constexpr int vbHitResultClose = 2;

}  // namespace

HostedControl::HostedControl(Form& parent, std::string name, std::unique_ptr<UserControl> object)
    : Control(parent, std::move(name), Layer::Windowed), object_(std::move(object)) {
    if (!object_) throw std::invalid_argument("a hosted control needs a control object");
    hwnd_ = plat::CreateWindowHandle();
    object_->AttachSite(this);
    AttachSurface();
}

HostedControl::~HostedControl() {
    try {
        Destroy();
    } catch (...) {
        // Nothing can be reported from here; Terminate has had its chance.
    }
    reader_.reset();
    object_.reset();
    if (hdc_) plat::DeleteDC(hdc_);
    plat::DestroyWindowHandle(hwnd_);
}

void HostedControl::On(int index, std::function<void(std::span<Variant>)> handler) {
    for (auto& entry : handlers_)
        if (entry.first == index) {
            entry.second = std::move(handler);
            return;
        }
    handlers_.emplace_back(index, std::move(handler));
}

void HostedControl::Create(PropertyBag* bag) {
    object_->UserControl_Initialize();
    created_ = true;
    if (bag) object_->UserControl_ReadProperties(*bag);
    object_->UserControl_Resize();
}

void HostedControl::ReplaceObject(std::unique_ptr<UserControl> object, PropertyBag* bag) {
    if (!object) throw std::invalid_argument("a hosted control needs a control object");
    const bool wasCreated = created_;
    const bool wasShown = shown_;
    Destroy();
    std::unique_ptr<UserControl> old = std::exchange(object_, std::move(object));
    object_->AttachSite(this);
    created_ = terminated_ = false;
    if (!wasCreated) return;
    Create(bag);
    if (wasShown) ShowObject();
    PaintNow();
}

void HostedControl::AttachSurface() {
    if (hdc_) plat::DeleteDC(hdc_);
    Display& display = Parent().App().GetDisplay();
    hdc_ = plat::CreateBufferDC(display.Pixels(), display.WidthPx(), display.BufferRows(), display.PitchBytes());
    ClipTo(PixelRect());
}

void HostedControl::ClipTo(const plat::RECT& clip) {
    const Display& display = Parent().App().GetDisplay();
    plat::RECT r = PixelRect();
    plat::RECT visible = Intersect(Intersect(clip, r), {0, 0, display.WidthPx(), display.BufferRows()});
    if (area_ && !tiled_) visible = Intersect(visible, *area_);
    plat::SetDCOriginAndClip(hdc_, r.left, r.top, &visible);
}

void HostedControl::SetArea(std::optional<plat::RECT> areaPx, bool tiled) {
    const auto same = [](const plat::RECT& a, const plat::RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    if (area_.has_value() == areaPx.has_value() && (!area_ || same(*area_, *areaPx)) && tiled_ == tiled) return;
    if (Visible()) Parent().Invalidate(AreaRect());
    area_ = areaPx;
    tiled_ = tiled;
    if (Visible()) Parent().Invalidate(AreaRect());
    if (hdc_) ClipTo(PixelRect());
}

plat::RECT HostedControl::AreaRect() const { return area_ ? *area_ : PixelRect(); }

// Where the control's rectangle is drawn within `part` of its area: once, or at every tile
// that meets it, left to right and top to bottom from the rectangle on.
std::vector<plat::RECT> HostedControl::PlacesIn(const plat::RECT& part) const {
    const plat::RECT own = PixelRect();
    if (!Tiled()) return {own};
    const int width = own.right - own.left, height = own.bottom - own.top;
    std::vector<plat::RECT> places;
    if (width <= 0 || height <= 0) return places;
    const int firstColumn = std::max(0, (part.left - own.left) / width);
    const int firstRow = std::max(0, (part.top - own.top) / height);
    for (int top = own.top + firstRow * height; top < part.bottom; top += height)
        for (int left = own.left + firstColumn * width; left < part.right; left += width)
            places.push_back({left, top, left + width, top + height});
    return places;
}

int HostedControl::ClientWidthPx() {
    plat::RECT r = PixelRect();
    return r.right - r.left;
}

int HostedControl::ClientHeightPx() {
    plat::RECT r = PixelRect();
    return r.bottom - r.top;
}

void HostedControl::SetExtenderSize(float width, float height) { Move(Left(), Top(), width, height); }

void HostedControl::Moved(const plat::RECT& /*oldRect*/, bool resized) {
    ClipTo(PixelRect());
    if (resized && created_ && !terminated_) object_->UserControl_Resize();
}

// Before its form is shown nothing of a control is on screen, and the form's first paint
// draws all of it: painting it then only delays that first picture, by one paint of the
// control for each of its sizes as the form lays itself out.
void HostedControl::PaintNow() {
    if (!created_ || terminated_ || !Visible() || !Parent().Loaded()) return;
    if (!Parent().Shown()) {
        Parent().Invalidate(AreaRect());
        return;
    }
    Parent().PaintArea(AreaRect());
}

// Only the parts asked for are painted; a paint that changes nothing on the screen still runs
// the control's Paint, clipped to nothing, as a control whose picture builds on the last
// one needs.
void HostedControl::PaintPartsNow(std::span<const plat::RECT> parts) {
    if (!paintsInParts_) return PaintNow();
    if (!created_ || terminated_ || !Visible() || !Parent().Loaded()) return;
    if (!Parent().Shown()) {
        Parent().Invalidate(AreaRect());
        return;
    }
    const plat::RECT area = AreaRect();
    std::vector<plat::RECT> onForm;
    for (const plat::RECT& at : PlacesIn(area)) {
        for (const plat::RECT& part : parts) {
            const plat::RECT r = Intersect(Intersect(at, area), {at.left + part.left, at.top + part.top,
                                                                 at.left + part.right, at.top + part.bottom});
            if (!IsEmpty(r)) onForm.push_back(r);
        }
    }
    if (onForm.empty())
        DrawUnseen();
    else
        Parent().PaintAreas(onForm);
}

bool HostedControl::Opaque() const { return object_->BackStyle() == 1; }

plat::RECT HostedControl::OpaquePaintArea() {
    const plat::RECT own = object_->OpaquePaintRect();
    if (IsEmpty(own)) return {};
    const plat::RECT at = PixelRect();
    return {at.left + own.left, at.top + own.top, at.left + own.right, at.top + own.bottom};
}

// Tiles are one repaint of the control, banded as a paint in bands is: it composes its
// frame for the first and reports it shown after the last.
void HostedControl::Draw(PaintBuffer& buffer, const plat::RECT& area) {
    if (!created_ || terminated_) return;
    const plat::RECT whole = AreaRect();
    const plat::RECT part = Intersect(whole, area);
    if (IsEmpty(part)) return;
    const plat::RECT opaque = OpaquePaintArea();
    const bool covered = Tiled() ? Contains(opaque, PixelRect()) : Contains(opaque, part);
    if (Opaque() && !covered) buffer.Fill(part, PixelOf(object_->BackColor()));
    struct Restore {
        HostedControl* self;
        ~Restore() {
            self->ClipTo(self->PixelRect());
            self->startsRepaint_ = self->endsRepaint_ = true;
        }
    } restore{this};
    std::vector<plat::RECT> pieces, places;
    for (const plat::RECT& at : PlacesIn(part)) {
        const plat::RECT piece = Intersect(at, part);
        if (IsEmpty(piece)) continue;
        pieces.push_back(piece);
        places.push_back(at);
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
        buffer.Aim(hdc_, places[i].left, places[i].top, pieces[i]);
        startsRepaint_ = i == 0 && buffer.StartsRepaintOf(whole, part);
        endsRepaint_ = i + 1 == places.size() && buffer.EndsRepaintOf(whole, part);
        ++paintCount_;
        object_->UserControl_Paint();
    }
    if (paintOver_) {
        // Over the whole area as it now stands: bars, crops and tiles included.
        buffer.Aim(hdc_, whole.left, whole.top, part);
        paintOver_(hdc_);
    }
}

void HostedControl::DrawUnseen() {
    if (!created_ || terminated_) return;
    const plat::RECT own = PixelRect();
    const plat::RECT nothing{own.left, own.top, own.left, own.top};
    plat::SetDCOriginAndClip(hdc_, own.left, own.top, &nothing);
    struct Restore {
        HostedControl* self;
        ~Restore() { self->ClipTo(self->PixelRect()); }
    } restore{this};
    object_->UserControl_Paint();
}

bool HostedControl::WillBeSeen() { return Parent().WillBeSeen(AreaRect()); }

void HostedControl::ShowObject() {
    if (shown_ || !Visible() || !created_ || terminated_) return;
    shown_ = true;
    object_->UserControl_Show();
}

void HostedControl::VisibilityChanged() {
    if (!Parent().Shown() || terminated_) return;
    if (Visible()) {
        ShowObject();
    } else if (shown_) {
        shown_ = false;
        object_->UserControl_Hide();
    }
}

void HostedControl::Destroy() {
    if (terminated_ || !created_) return;
    terminated_ = true;
    reader_.reset();
    bool wasShown = shown_;
    shown_ = false;
    try {
        if (wasShown) object_->UserControl_Hide();
    } catch (...) {
        object_->UserControl_Terminate();
        throw;
    }
    object_->UserControl_Terminate();
}

void HostedControl::RaiseEvent(int index, std::span<Variant> args) {
    if (!Parent().Loaded()) return;
    for (auto& [i, handler] : handlers_)
        if (i == index && handler) {
            auto& call = handler;
            Parent().App().Guard([&] { call(args); });
            return;
        }
}

float HostedControl::ToScaleX(int px) const {
    return object_->ScaleX(static_cast<float>(px), vbPixels, object_->ScaleMode());
}

float HostedControl::ToScaleY(int px) const {
    return object_->ScaleY(static_cast<float>(px), vbPixels, object_->ScaleMode());
}

bool HostedControl::TakesPointer(int xPx, int yPx) {
    if (!created_ || terminated_ || !object_->Enabled()) return false;
    plat::RECT r = PixelRect();
    // Around the rectangle, in the control's own area, is still the control.
    if (!Contains(r, xPx, yPx)) return true;
    int result = 0;
    object_->UserControl_HitTest(ToScaleX(xPx - r.left), ToScaleY(yPx - r.top), result);
    return result >= vbHitResultClose;
}

void HostedControl::PointerEvent(InputEvent::Kind kind, int button, int shift, int xPx, int yPx) {
    if (!created_ || terminated_ || !object_->Enabled()) return;
    plat::RECT r = PixelRect();
    auto b = static_cast<std::int16_t>(button), s = static_cast<std::int16_t>(shift);
    float x = ToScaleX(xPx - r.left), y = ToScaleY(yPx - r.top);
    switch (kind) {
        case InputEvent::Kind::MouseDown: object_->UserControl_MouseDown(b, s, x, y); break;
        case InputEvent::Kind::MouseUp: object_->UserControl_MouseUp(b, s, x, y); break;
        default: object_->UserControl_MouseMove(b, s, x, y); break;
    }
}

void HostedControl::Clicked() {
    if (created_ && !terminated_ && object_->Enabled()) object_->UserControl_Click();
}

// Results arrive through the message loop; a control destroyed meanwhile hears nothing.
void HostedControl::AsyncRead(const std::string& target, long asyncType, const std::string& propertyName,
                              long options) {
    if (!reader_) {
        auto deliver = [this](void (UserControl::*notify)(AsyncProperty&)) {
            return [this, notify](AsyncProperty& prop) {
                if (!created_ || terminated_ || !Parent().Loaded()) return;
                Parent().App().Guard([&] { (object_.get()->*notify)(prop); });
            };
        };
        reader_ = std::make_unique<AsyncReader>(deliver(&UserControl::UserControl_AsyncReadProgress),
                                                deliver(&UserControl::UserControl_AsyncReadComplete));
    }
    reader_->Start(target, asyncType, propertyName, options);
}

void HostedControl::CancelAsyncRead(const std::string& propertyName) {
    if (reader_) reader_->Cancel(propertyName);
}

}  // namespace hs

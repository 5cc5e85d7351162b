// User-control hosting: the base class a user control derives from, with the surface
// the container gives it, and the site interface through which a container serves it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host_services/read/async_property.h"
#include "host_services/values/property_bag.h"
#include "host_services/values/variant.h"
#include "platform/gdi.h"
#include "platform/picture.h"

namespace hs {

// Scale units (ScaleMode / ScaleX / ScaleY).
enum ScaleUnit : int {
    vbUser = 0,
    vbTwips = 1,
    vbPoints = 2,
    vbPixels = 3,
    vbCharacters = 4,
    vbInches = 5,
    vbMillimeters = 6,
    vbCentimeters = 7,
    vbHimetric = 8,
    vbContainerPosition = 9,
    vbContainerSize = 10,
};

constexpr int kTwipsPerPixel = 15;

// Converts a horizontal (or vertical) length between scale units. containerUnit stands in
// for vbContainerSize / vbContainerPosition. vbUser has no fixed size and raises error 5,
// as does an unknown unit.
float ConvertScaleUnits(double value, int fromUnit, int toUnit, bool horizontal, int containerUnit);

// Valid MousePointer values: 0..15 and 99 (custom icon).
bool IsValidMousePointer(int pointer);

// An OLE colour: 0x00BBGGRR, or with the top bit set a system colour index in the low byte.
using OLE_COLOR = std::uint32_t;

class UserControl;

// What a container provides to one sited user control. The forms engine implements it
// for controls on a Form; ControlHost (control_host.h) implements it for a control alone
// on a surface (tools and tests).
class ControlSite {
public:
    virtual ~ControlSite() = default;
    // The control's window (a child surface) and a DC drawing into its client area.
    virtual plat::HWND ControlWindow() = 0;
    virtual plat::HDC ControlDC() = 0;
    // Client size in pixels.
    virtual int ClientWidthPx() = 0;
    virtual int ClientHeightPx() = 0;
    // The container's own scale unit (for vbContainerSize / vbContainerPosition).
    virtual int ContainerScaleMode() = 0;
    // Outer size in the container's units (twips on a form).
    virtual float ExtenderWidth() = 0;
    virtual float ExtenderHeight() = 0;
    virtual void SetExtenderSize(float width, float height) = 0;  // resizes: calls Resize
    // Paint the control now (runs its Paint handler and presents the area).
    virtual void PaintNow() = 0;
    // Paint only `parts` of the control now (its own pixels), in one repaint: the caller
    // knows that a paint would draw elsewhere just what is there already. A container that
    // cannot paint in parts paints it all.
    virtual void PaintPartsNow(std::span<const plat::RECT> /*parts*/) { PaintNow(); }
    // While Paint runs: whether this call paints the first, and the last, of the bands one
    // repaint of the control is split into. A container that paints whole says yes to both.
    virtual bool PaintStartsRepaint() { return true; }
    virtual bool PaintEndsRepaint() { return true; }
    // Whether what the control paints now would be seen: false where no screen shows the
    // control, or the screens that do are off, when work for its next paint can wait.
    virtual bool WillBeSeen() { return true; }
    // Ambient UserMode; may raise RuntimeError when the container cannot answer.
    virtual bool AmbientUserMode() = 0;
    virtual void PropertyChanged(std::string_view name) = 0;
    // Events raised by index; handlers run synchronously and may change by-ref args.
    virtual void RaiseEvent(int index, std::span<Variant> args) = 0;
    // Asynchronous read; may raise RuntimeError when refused.
    virtual void AsyncRead(const std::string& target, long asyncType, const std::string& propertyName,
                           long options) = 0;
    virtual void CancelAsyncRead(const std::string& propertyName) = 0;
};

class UserControl {
public:
    UserControl() = default;
    virtual ~UserControl() = default;
    UserControl(const UserControl&) = delete;
    UserControl& operator=(const UserControl&) = delete;

    // ---- lifecycle and events, called by the container ----
    virtual void UserControl_Initialize() {}
    virtual void UserControl_ReadProperties(PropertyBag& /*bag*/) {}
    virtual void UserControl_WriteProperties(PropertyBag& /*bag*/) {}
    virtual void UserControl_Show() {}
    virtual void UserControl_Hide() {}
    virtual void UserControl_Resize() {}
    virtual void UserControl_Paint() {}
    // The part of the control (its own pixels) that the next UserControl_Paint is certain to
    // cover with opaque pixels, so the container need not erase it first; empty when unsure.
    virtual plat::RECT OpaquePaintRect() { return {}; }
    virtual void UserControl_Terminate() {}
    virtual void UserControl_Click() {}
    virtual void UserControl_MouseDown(std::int16_t /*button*/, std::int16_t /*shift*/, float /*x*/,
                                       float /*y*/) {}
    virtual void UserControl_MouseMove(std::int16_t /*button*/, std::int16_t /*shift*/, float /*x*/,
                                       float /*y*/) {}
    virtual void UserControl_MouseUp(std::int16_t /*button*/, std::int16_t /*shift*/, float /*x*/,
                                     float /*y*/) {}
    // hitResult: 0 outside, 3 hit (vbHitResultHit). Default: hit everywhere.
    virtual void UserControl_HitTest(float /*x*/, float /*y*/, int& hitResult) { hitResult = 3; }
    virtual void UserControl_AsyncReadComplete(AsyncProperty& /*prop*/) {}
    virtual void UserControl_AsyncReadProgress(AsyncProperty& /*prop*/) {}

    // ---- the container's side ----
    void AttachSite(ControlSite* site) { site_ = site; }
    ControlSite* Site() const { return site_; }

    // ---- the surface ----
    plat::HWND hWnd() const;  // 0 when not sited
    plat::HDC hDC() const;
    int ScaleMode() const { return scaleMode_; }
    void SetScaleMode(int mode) { scaleMode_ = mode; }
    // Client size in the control's scale units.
    float ScaleWidth() const;
    float ScaleHeight() const;
    // Converts a width/height between units (vbPixels, vbTwips, vbHimetric, vbContainerSize, ...).
    float ScaleX(float value, int fromUnit, int toUnit) const;
    float ScaleY(float value, int fromUnit, int toUnit) const;
    OLE_COLOR BackColor() const { return backColor_; }
    void SetBackColor(OLE_COLOR c) { backColor_ = c; }
    OLE_COLOR ForeColor() const { return foreColor_; }
    void SetForeColor(OLE_COLOR c) { foreColor_ = c; }
    int BackStyle() const { return backStyle_; }  // 0 transparent, 1 opaque
    void SetBackStyle(int s) { backStyle_ = s; }
    int DrawStyle() const { return drawStyle_; }  // 0 solid, 2 dot
    void SetDrawStyle(int s) { drawStyle_ = s; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e) { enabled_ = e; }
    std::int16_t MousePointer() const { return mousePointer_; }
    // Valid pointers are 0..15 and 99; others raise error 380 (invalid property value).
    void SetMousePointer(std::int16_t p);
    plat::PicturePtr MouseIcon() const { return mouseIcon_; }
    void SetMouseIcon(plat::PicturePtr p) { mouseIcon_ = std::move(p); }
    void Refresh();  // paints at once
    // Paints only `parts` of the control (its own pixels) at once: what changed since the
    // last paint lies inside them, and a paint would draw the same pixels elsewhere.
    void RefreshParts(std::span<const plat::RECT> parts);
    // A display with less memory than the whole screen is painted band by band, and Paint
    // then runs once per band of the control, each clipped to its band. Work a repaint does
    // once (advancing a picture) belongs to its first band; what follows the drawing, to
    // its last. Both are true when the repaint comes whole.
    bool PaintStartsRepaint() const { return site_ ? site_->PaintStartsRepaint() : true; }
    bool PaintEndsRepaint() const { return site_ ? site_->PaintEndsRepaint() : true; }
    // The size method: outer size in the container's units.
    void Size(float width, float height);

    // ---- ambient, extender, notifications ----
    bool AmbientUserMode() const;  // raises RuntimeError when not sited or not answerable
    float ExtenderWidth() const;
    float ExtenderHeight() const;
    void SetExtenderWidth(float w);
    void SetExtenderHeight(float h);
    void PropertyChanged(std::string_view name);
    void RaiseEvent(int index, std::span<Variant> args);
    void AsyncRead(const std::string& target, long asyncType, const std::string& propertyName,
                   long options);
    void CancelAsyncRead(const std::string& propertyName);

private:
    ControlSite* site_ = nullptr;
    int scaleMode_ = vbTwips;
    OLE_COLOR backColor_ = 0x8000000F;
    OLE_COLOR foreColor_ = 0x80000012;
    int backStyle_ = 1;
    int drawStyle_ = 0;
    bool enabled_ = true;
    std::int16_t mousePointer_ = 0;
    plat::PicturePtr mouseIcon_;
};

}  // namespace hs

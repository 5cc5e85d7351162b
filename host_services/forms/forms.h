// Forms and their standard controls. Positions and sizes are in twips (15 per pixel).
// A form covers its display; its controls are kept in stored order, which is also their
// stacking order within a layer. Windowed controls (user controls, text boxes) lie below
// the lightweight ones (labels, images, shapes), which are drawn above them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_services/display/display.h"
#include "host_services/display/text.h"
#include "host_services/values/property_bag.h"
#include "host_services/forms/user_control.h"
#include "host_services/values/variant.h"
#include "platform/gdi.h"
#include "platform/picture.h"

namespace hs {

class Application;
class AsyncReader;
class Form;
struct PaintBuffer;

// Error 730: no control of that name on the form.
constexpr long kErrControlNotFound = 730;

// The colour an OLE colour stands for, as a back-buffer pixel (0x00RRGGBB).
std::uint32_t PixelOf(OLE_COLOR color);
// Twips to device pixels (rounded to the nearest pixel).
int TwipsToPixels(float twips);

using MouseHandler = std::function<void(std::int16_t Button, std::int16_t Shift, float X, float Y)>;

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    Form& Parent() const { return parent_; }

    float Left() const { return left_; }
    float Top() const { return top_; }
    float Width() const { return width_; }
    float Height() const { return height_; }
    void SetLeft(float twips) { Move(twips, top_, width_, height_); }
    void SetTop(float twips) { Move(left_, twips, width_, height_); }
    void SetWidth(float twips) { Move(left_, top_, twips, height_); }
    void SetHeight(float twips) { Move(left_, top_, width_, twips); }
    void Move(float left, float top, float width, float height);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    int TabIndex() const { return tabIndex_; }
    void SetTabIndex(int index) { tabIndex_ = index; }

    // The control's rectangle on the display, in pixels.
    plat::RECT PixelRect() const;
    // The part of the display the control covers, in pixels: its rectangle, unless it owns
    // an area of its own (HostedControl::SetArea).
    virtual plat::RECT AreaRect() const { return PixelRect(); }
    void Invalidate();

    // Pointer events, X and Y in twips from the control's top left.
    MouseHandler OnMouseDown, OnMouseMove, OnMouseUp;
    std::function<void()> OnClick;

protected:
    enum class Layer { None, Windowed, Lightweight };
    Control(Form& parent, std::string name, Layer layer);

    // ---- what the form asks of its controls ----
    friend class Form;
    virtual void Draw(PaintBuffer& /*buffer*/, const plat::RECT& /*area*/) {}
    // Whether the pointer at (xPx, yPx) inside PixelRect() stops at this control.
    virtual bool TakesPointer(int xPx, int yPx);
    virtual void PointerEvent(InputEvent::Kind kind, int button, int shift, int xPx, int yPx);
    virtual void Clicked();
    virtual bool CanTakeFocus() const { return false; }
    virtual void KeyDown(int /*keyCode*/, int /*shift*/) {}
    virtual void KeyPress(int /*charCode*/) {}
    virtual void Moved(const plat::RECT& /*oldRect*/, bool /*resized*/) {}
    virtual void VisibilityChanged() {}
    // Faces the text renderer was opening have come: text that waited for one draws now.
    virtual void FacesArrived() {}
    // Runs the control's own shutdown while the form can still be reached.
    virtual void Destroy() {}

    Layer layer_;

private:
    Form& parent_;
    std::string name_;
    float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    int tabIndex_ = 0;
};

class Timer : public Control {
public:
    Timer(Form& parent, std::string name);
    ~Timer() override;
    long Interval() const { return interval_; }
    void SetInterval(long ms);  // 0 stops the timer
    void SetEnabled(bool enabled) override;
    std::function<void()> OnTimer;

private:
    void Arm();
    void Disarm();
    void Destroy() override { Disarm(); }
    long interval_ = 0;
    bool armed_ = false;
    std::uintptr_t callbackEntry_ = 0;
    std::uintptr_t id_;
};

class Label : public Control {
public:
    Label(Form& parent, std::string name);
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    const FontSpec& Font() const { return font_; }
    void SetFont(const FontSpec& font);
    OLE_COLOR ForeColor() const { return foreColor_; }
    void SetForeColor(OLE_COLOR color);
    OLE_COLOR BackColor() const { return backColor_; }
    void SetBackColor(OLE_COLOR color);
    int BackStyle() const { return backStyle_; }  // 0 transparent, 1 opaque
    void SetBackStyle(int style);
    int Alignment() const { return alignment_; }  // 0 left, 1 right, 2 centre
    void SetAlignment(int alignment);

private:
    void Draw(PaintBuffer& buffer, const plat::RECT& area) override;
    void FacesArrived() override;
    std::string caption_;
    FontSpec font_;
    OLE_COLOR foreColor_ = 0x80000012;
    OLE_COLOR backColor_ = 0x8000000F;
    int backStyle_ = 1;
    int alignment_ = 0;
    // Rendered once per caption and font: a clock label repaints with every frame of the
    // animation below it but changes only once a second. Not valid while its face is on its
    // way: the label then draws no text until it has come.
    TextBitmap text_;
    bool textValid_ = false;
};

class TextBox : public Control {
public:
    TextBox(Form& parent, std::string name);
    const std::string& Text() const { return text_; }
    void SetText(std::string text);
    const FontSpec& Font() const { return font_; }
    void SetFont(const FontSpec& font);
    void SetFocus();
    std::function<void(std::int16_t& KeyCode, std::int16_t& Shift)> OnKeyDown;
    std::function<void(std::int16_t& KeyAscii)> OnKeyPress;

private:
    void Draw(PaintBuffer& buffer, const plat::RECT& area) override;
    bool CanTakeFocus() const override { return true; }
    void KeyDown(int keyCode, int shift) override;
    void KeyPress(int charCode) override;
    void FacesArrived() override;
    std::string text_;
    FontSpec font_;
    TextBitmap rendered_;
    bool renderedValid_ = false;
};

class Image : public Control {
public:
    Image(Form& parent, std::string name);
    const plat::PicturePtr& Picture() const { return picture_; }
    // Without Stretch the image takes the picture's size.
    void SetPicture(plat::PicturePtr picture);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);

private:
    void Draw(PaintBuffer& buffer, const plat::RECT& area) override;
    plat::PicturePtr picture_;
    bool stretch_ = false;
};

class Shape : public Control {
public:
    Shape(Form& parent, std::string name);
    OLE_COLOR BorderColor() const { return borderColor_; }
    void SetBorderColor(OLE_COLOR color);
    int BorderWidth() const { return borderWidth_; }  // pixels
    void SetBorderWidth(int px);
    int BorderStyle() const { return borderStyle_; }  // 0 none, 1 solid
    void SetBorderStyle(int style);
    OLE_COLOR BackColor() const { return backColor_; }
    void SetBackColor(OLE_COLOR color);
    int BackStyle() const { return backStyle_; }  // 0 hollow, 1 filled
    void SetBackStyle(int style);

private:
    void Draw(PaintBuffer& buffer, const plat::RECT& area) override;
    // The border stops the pointer; a hollow inside lets it through to what lies below.
    bool TakesPointer(int xPx, int yPx) override;
    OLE_COLOR borderColor_ = 0x80000008;
    int borderWidth_ = 1;
    int borderStyle_ = 1;
    OLE_COLOR backColor_ = 0x80000005;
    int backStyle_ = 0;
};

// A user control sited on a form: owns the control object, gives it a child surface (a
// window handle and a DC on the form's back buffer clipped to its rectangle), runs its
// lifecycle and passes its raised events to the form's handlers by event index.
class HostedControl : public Control, public ControlSite {
public:
    HostedControl(Form& parent, std::string name, std::unique_ptr<UserControl> object);
    ~HostedControl() override;

    UserControl& Object() { return *object_; }
    template <class T>
    T& ObjectAs() {
        return dynamic_cast<T&>(*object_);
    }
    // The form's handler for event `index`; arguments by reference.
    void On(int index, std::function<void(std::span<Variant> args)> handler);
    int PaintCount() const { return paintCount_; }
    // Whether a control's paint of some of its parts (UserControl::RefreshParts) paints those
    // alone, as it does unless told otherwise, or all of the control, as before there were parts.
    void SetPaintsInParts(bool inParts) { paintsInParts_ = inParts; }
    // Drawn over the control's area after each of its paints, through the control's DC (the
    // area's coordinates, from its top-left corner, clipped to what that paint covers), before
    // the lightweight controls above it: how the host lays a picture of its own over a control
    // that knows nothing of it. It stays with the place when the object is replaced. None: the
    // paint alone.
    void SetPaintOver(std::function<void(plat::HDC hdc)> over) { paintOver_ = std::move(over); }

    // Initialize, then ReadProperties(bag) when restoring, then Resize.
    void Create(PropertyBag* bag);
    // Puts `object` in the place of the control object, with the same name, rectangle and
    // event handlers: the old one is hidden and terminated as at its unload, and goes when
    // this call returns; the new one is created from `bag` and shown when the old one was.
    // Not from inside a call into the old object, which would return into a freed object.
    void ReplaceObject(std::unique_ptr<UserControl> object, PropertyBag* bag = nullptr);
    // An area of the display, in pixels, that the control owns besides its rectangle: it is
    // drawn cropped to the area, or, `tiled`, repeated over all of it from its rectangle on
    // (the rectangle then is the first tile, at the area's top-left corner). The rest of
    // the area shows the control's back colour, and the pointer anywhere in it reaches the
    // control. None: its rectangle alone, as for any control.
    void SetArea(std::optional<plat::RECT> areaPx, bool tiled = false);
    // Where the control's rectangle is drawn within `part` of its area, in display pixels:
    // once, or at every tile that meets it.
    std::vector<plat::RECT> PlacesIn(const plat::RECT& part) const;
    plat::RECT AreaRect() const override;
    bool Tiled() const { return tiled_ && area_.has_value(); }

    // ---- ControlSite ----
    plat::HWND ControlWindow() override { return hwnd_; }
    plat::HDC ControlDC() override { return hdc_; }
    int ClientWidthPx() override;
    int ClientHeightPx() override;
    int ContainerScaleMode() override { return vbTwips; }
    float ExtenderWidth() override { return Width(); }
    float ExtenderHeight() override { return Height(); }
    void SetExtenderSize(float width, float height) override;
    void PaintNow() override;
    void PaintPartsNow(std::span<const plat::RECT> parts) override;
    bool PaintStartsRepaint() override { return startsRepaint_; }
    bool PaintEndsRepaint() override { return endsRepaint_; }
    bool WillBeSeen() override;
    bool AmbientUserMode() override { return true; }
    void PropertyChanged(std::string_view /*name*/) override {}
    void RaiseEvent(int index, std::span<Variant> args) override;
    void AsyncRead(const std::string& target, long asyncType, const std::string& propertyName,
                   long options) override;
    void CancelAsyncRead(const std::string& propertyName) override;

    // ---- for the form's paint ----
    bool Opaque() const;
    // Runs the control's Paint clipped to nothing: whatever its Paint keeps moves on.
    void DrawUnseen();
    void ShowObject();
    void AttachSurface();

private:
    // Erases the part of `area` it covers, unless the control's Paint covers it opaque, and
    // runs the control's Paint clipped to it.
    void Draw(PaintBuffer& buffer, const plat::RECT& area) override;
    plat::RECT OpaquePaintArea();  // form pixels
    bool TakesPointer(int xPx, int yPx) override;
    void PointerEvent(InputEvent::Kind kind, int button, int shift, int xPx, int yPx) override;
    void Clicked() override;
    void Moved(const plat::RECT& oldRect, bool resized) override;
    void VisibilityChanged() override;
    void Destroy() override;
    void ClipTo(const plat::RECT& clip);
    float ToScaleX(int px) const;
    float ToScaleY(int px) const;

    std::unique_ptr<UserControl> object_;
    std::unique_ptr<AsyncReader> reader_;
    std::vector<std::pair<int, std::function<void(std::span<Variant>)>>> handlers_;
    plat::HWND hwnd_ = 0;
    plat::HDC hdc_ = 0;
    bool created_ = false;
    bool shown_ = false;
    bool terminated_ = false;
    bool startsRepaint_ = true;
    std::optional<plat::RECT> area_;
    bool tiled_ = false;
    bool endsRepaint_ = true;
    bool paintsInParts_ = true;
    int paintCount_ = 0;
    std::function<void(plat::HDC)> paintOver_;
};

class Form {
public:
    // Needs a running Application: the form is shown on its display.
    explicit Form(std::string name);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    // The client area as designed; a shown form covers its whole display whatever it is.
    struct Area {
        float left = 0, top = 0, width = 0, height = 0;
    };
    void SetDesignClientArea(const Area& twips) { designArea_ = twips; }
    const Area& DesignClientArea() const { return designArea_; }
    float ScaleWidth() const;   // twips
    float ScaleHeight() const;  // twips
    OLE_COLOR BackColor() const { return backColor_; }
    void SetBackColor(OLE_COLOR color);

    // ---- the form's own events ----
    virtual void Form_Load() {}
    virtual void Form_Unload(std::int16_t& Cancel) { (void)Cancel; }
    // The display changed size while the form was loaded (a window it was given was
    // resized): the screen measures the new size.
    virtual void Form_Resize() {}

    void Unload();
    bool Loaded() const { return loaded_; }
    bool Shown() const { return shown_; }

    // ---- controls, in stored order ----
    template <class C>
    C& Add(std::string name) {
        auto control = std::make_unique<C>(*this, std::move(name));
        C& ref = *control;
        controls_.push_back(std::move(control));
        return ref;
    }
    Timer& AddTimer(std::string name, long intervalMs, bool enabled = true);
    Label& AddLabel(std::string name, float left, float top, float width, float height);
    TextBox& AddTextBox(std::string name, float left, float top, float width, float height, int tabIndex);
    Image& AddImage(std::string name, float left, float top, plat::PicturePtr picture);
    Shape& AddShape(std::string name, float left, float top, float width, float height);
    // Sites a user control at the given rectangle and creates it: Initialize, then
    // ReadProperties(*bag) when bag is given (restoring its stored state), then Resize.
    HostedControl& AddUserControl(std::string name, std::unique_ptr<UserControl> object, float left, float top,
                                  float width, float height, PropertyBag* bag = nullptr);

    // Runs the control's shutdown and takes it off the form, its area left to repaint: a
    // monitor gone takes its pane's controls with it. Never from one of its own handlers.
    void RemoveControl(Control& control);

    std::span<const std::unique_ptr<Control>> Controls() const { return controls_; }
    // By name, ignoring case; nullptr when absent.
    Control* FindControl(std::string_view name) const;
    // By name; raises error 730 when absent or of another kind.
    template <class C>
    C& Get(std::string_view name) const {
        auto* c = dynamic_cast<C*>(FindControl(name));
        if (!c) throw RuntimeError(kErrControlNotFound, name_, "Control '" + std::string(name) + "' not found");
        return *c;
    }
    Control* ActiveControl() const { return focus_; }

    // ---- for the controls and the application ----
    Application& App() const { return app_; }
    void Invalidate(const plat::RECT& pixels);
    void InvalidateAll();
    plat::HWND Window() const { return hwnd_; }
    plat::HDC BufferDC() const { return hdc_; }
    // Paints `area` now: background, windowed controls, lightweight controls; presents it
    // when the form is shown. Where the display's buffer holds fewer rows than the screen,
    // this runs band by band, top to bottom, each band presented once painted.
    // A display that holds back parts it cannot show yet (Display::SplitPaint) has them
    // painted by a later PaintInvalid; a control there that nothing shows now still runs its
    // Paint, clipped to nothing, so that a control whose picture builds on the last one (an
    // animation composing its frames) misses none.
    void PaintArea(const plat::RECT& area);
    // As PaintArea, for several areas at once in one repaint: a control over more than one
    // of them paints as it would for one area that covered them all, starting in the first
    // and ending in the last.
    void PaintAreas(std::span<const plat::RECT> areas);
    // Paints what was invalidated, and what the display held back and can show now.
    void PaintInvalid();
    // Whether a paint of `pixels` now would be seen, at once or at the screen's next picture.
    bool WillBeSeen(const plat::RECT& pixels);
    void SetFocusTo(Control* control) { focus_ = control; }
    void DispatchInput(const InputEvent& event);
    // Tells the controls that faces they may have waited for have come.
    void FacesArrived();
    void AttachSurface();  // (re)binds the DCs to the display's back buffer

private:
    friend class Application;
    void Show();
    void MarkUnloaded();
    void DestroyControls();
    Control* ControlAt(int xPx, int yPx) const;
    void DispatchPointer(const InputEvent& event);
    bool CoveredByOpaqueControl(const plat::RECT& area) const;
    void PaintBand(PaintBuffer& buffer, const plat::RECT& band);
    // Paints the parts of `areas` the display can show now, in one repaint; returns them, and
    // keeps the rest.
    std::vector<plat::RECT> PaintShowable(std::span<const plat::RECT> areas);
    void PaintParts(std::span<const plat::RECT> parts);
    void PaintUnseenControls(std::span<const plat::RECT> areas, const std::vector<plat::RECT>& painted);

    Application& app_;
    std::string name_;
    std::string caption_;
    Area designArea_;
    OLE_COLOR backColor_ = 0x8000000F;
    std::vector<std::unique_ptr<Control>> controls_;
    plat::HWND hwnd_ = 0;
    plat::HDC hdc_ = 0;
    bool loaded_ = true;
    bool unloading_ = false;
    bool shown_ = false;
    bool painting_ = false;
    plat::RECT dirty_{};
    plat::RECT held_{};  // what the display could not show yet
    Control* focus_ = nullptr;
    Control* capture_ = nullptr;
    int captureButtons_ = 0;
    Control* pressed_ = nullptr;
};

}  // namespace hs

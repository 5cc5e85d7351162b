/*
 * Carries out the forms' painting, input routing and control state. Property setters mostly just
 * record a value and mark a pixel rectangle dirty on the form; PaintInvalid later takes what has
 * gathered and paints it. Painting runs from PaintInvalid or PaintAreas through PaintShowable,
 * PaintParts and PaintBand to the Draw of the controls, with painting_ guarding against nested
 * paints. DispatchInput sends keys to the focused control and pointer events to the topmost
 * control hit or to the one holding the capture. The form owns its controls, and they reach back
 * to it for its window, display and load state, so it must outlive them.
 */
#include "host_services/forms/forms.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "host_services/forms/application.h"
#include "host_services/forms/paint_buffer.h"
#include "platform/timers.h"

namespace hs {
namespace {

// The size test must come first: std::equal is given no end for b and would read past a shorter
// one. The casts matter because std::tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Writes one or two bytes, so it holds for code points up to 0x7FF; its caller passes at most
// 0xFF. For example 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& text, int codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Removes a whole UTF-8 character: first the trailing bytes of the form 10xxxxxx, then the lead
// byte. For C3 A9 that drops A9 and then C3; an empty string stays as it is.
void EraseLastCharacter(std::string& text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
}

}  // namespace

std::uint32_t PixelOf(OLE_COLOR color) {
    // With the high bit set the low byte is a system colour index, so 0x80000005 asks for system
    // colour 5; otherwise the low 24 bits are the colour itself, red in the lowest byte.
    plat::COLORREF ref = (color & 0x80000000u) ? plat::GetSysColor(static_cast<int>(color & 0xFF)) : color & 0xFFFFFFu;
    // Swaps red and blue for the back buffer: 0x0000FF becomes 0xFF0000, while green stays in the
    // middle.
    return ((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
}

int TwipsToPixels(float twips) {
    // In the default rounding mode halves go to the even pixel: 22.5 twips is 1.5 and gives 2,
    // 37.5 is 2.5 and also gives 2.
    double px = std::nearbyint(static_cast<double>(twips) / kTwipsPerPixel);
    // Converting a double outside the range of int is undefined, hence the clamp first. The limit
    // also leaves room for PixelRect to add two results: 2e9 still fits in a 32-bit int.
    return static_cast<int>(std::clamp(px, -1e9, 1e9));
}

// ---------------------------------------------------------------- Control

Control::Control(Form& parent, std::string name, Layer layer)
    : layer_(layer), parent_(parent), name_(std::move(name)) {}

Control::~Control() = default;

void Control::Move(float left, float top, float width, float height) {
    // Thrown before anything is stored, so a refused size leaves the control as it was.
    if (width < 0 || height < 0) throw RuntimeError(kErrInvalidPropertyValue, name_, "Invalid property value");
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    // Must be read before the fields change, since the rectangle is computed from them. Both the
    // old and the new place are invalidated: the first to uncover what lay beneath, the second to
    // draw the control there.
    plat::RECT old = AreaRect();
    bool resized = width != width_ || height != height_;
    if (layer_ != Layer::None && visible_) parent_.Invalidate(old);
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (layer_ != Layer::None && visible_) Invalidate();
    // Runs for hidden controls too, so an override sees each real change of position or size; an
    // unchanged rectangle returned above.
    Moved(old, resized);
}

void Control::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // Needed for hiding as much as for showing: what lies under a control that has just vanished
    // has to be painted again.
    if (layer_ != Layer::None) parent_.Invalidate(AreaRect());
    VisibilityChanged();
}

void Control::SetEnabled(bool enabled) { enabled_ = enabled; }

plat::RECT Control::PixelRect() const {
    int l = TwipsToPixels(left_), t = TwipsToPixels(top_);
    // Position and size are rounded separately, so the pixel size does not change as a control
    // moves. The right edge can then differ from the rounded twips edge: left 8 and width 8 give 1
    // + 1 = 2, though 16 twips alone round to 1.
    return {l, t, l + TwipsToPixels(width_), t + TwipsToPixels(height_)};
}

void Control::Invalidate() {
    if (layer_ != Layer::None) parent_.Invalidate(AreaRect());
}

bool Control::TakesPointer(int /*xPx*/, int /*yPx*/) { return layer_ != Layer::None; }

void Control::PointerEvent(InputEvent::Kind kind, int button, int shift, int xPx, int yPx) {
    // Any kind other than a press or a release ends up at OnMouseMove.
    const MouseHandler* handler = kind == InputEvent::Kind::MouseDown ? &OnMouseDown
                                  : kind == InputEvent::Kind::MouseUp ? &OnMouseUp
                                                                      : &OnMouseMove;
    if (!*handler) return;
    // Coordinates are made relative to the control. While it holds the capture the pointer may be
    // outside, so handlers can get negative values or values beyond its size.
    plat::RECT r = PixelRect();
    (*handler)(static_cast<std::int16_t>(button), static_cast<std::int16_t>(shift),
               static_cast<float>((xPx - r.left) * kTwipsPerPixel), static_cast<float>((yPx - r.top) * kTwipsPerPixel));
}

void Control::Clicked() {
    if (OnClick) OnClick();
}

// ---------------------------------------------------------------- Timer

Timer::Timer(Form& parent, std::string name)
    : Control(parent, std::move(name), Layer::None), id_(reinterpret_cast<std::uintptr_t>(this)) {
    // The entry lives as long as the timer, whatever its armed state. The checks inside drop a
    // tick that comes after the form was unloaded or the timer disarmed, and a timer without a
    // handler does nothing.
    callbackEntry_ = plat::RegisterCallbackEntry([this](plat::HWND, plat::UINT, plat::UINT_PTR, plat::DWORD) {
        if (!Parent().Loaded() || !armed_ || !OnTimer) return;
        Parent().App().Guard([this] { OnTimer(); });
    });
}

Timer::~Timer() {
    // The timer is killed before its callback entry goes, so that no running timer refers to a
    // removed entry. This uses the form's window, which must therefore still exist.
    Disarm();
    plat::UnregisterCallbackEntry(callbackEntry_);
}

void Timer::SetInterval(long ms) {
    if (ms < 0 || ms > 65535) throw RuntimeError(kErrInvalidPropertyValue, Name(), "Invalid property value");
    if (ms == interval_) return;
    interval_ = ms;
    // Makes Arm go past its early return, so that a running timer is set again with the new
    // period. An interval of 0 makes Arm disarm instead.
    armed_ = false;
    Arm();
}

void Timer::SetEnabled(bool enabled) {
    Control::SetEnabled(enabled);
    // Enabling a running timer leaves its countdown alone: a handler that re-enables it on
    // every mouse movement must not keep it from ever firing.
    if (enabled) {
        Arm();
    } else {
        Disarm();
    }
}

// May be called at any time: it starts the timer only if it is enabled, has a positive interval
// and its form is loaded, and disarms it otherwise. An already running timer is left untouched.
void Timer::Arm() {
    if (armed_ && interval_ > 0) return;
    if (!Enabled() || interval_ <= 0 || !Parent().Loaded()) {
        Disarm();
        return;
    }
    // A failed SetTimer leaves armed_ false, so a later Arm tries again.
    armed_ = plat::SetTimer(Parent().Window(), id_, static_cast<plat::UINT>(interval_), callbackEntry_) != 0;
}

void Timer::Disarm() {
    plat::KillTimer(Parent().Window(), id_);
    armed_ = false;
}

// ---------------------------------------------------------------- Label

Label::Label(Form& parent, std::string name) : Control(parent, std::move(name), Layer::Lightweight) {}

void Label::SetCaption(std::string caption) {
    // Setting the same caption again keeps the rendered bitmap and causes no repaint.
    if (caption == caption_) return;
    caption_ = std::move(caption);
    textValid_ = false;
    Invalidate();
}

void Label::SetFont(const FontSpec& font) {
    if (font == font_) return;
    font_ = font;
    textValid_ = false;
    Invalidate();
}

void Label::SetForeColor(OLE_COLOR color) {
    // The rendered text stays valid, because the colour is applied only when Draw blends it.
    foreColor_ = color;
    Invalidate();
}

void Label::SetBackColor(OLE_COLOR color) {
    backColor_ = color;
    Invalidate();
}

void Label::SetBackStyle(int style) {
    if (style != 0 && style != 1) throw RuntimeError(kErrInvalidPropertyValue, Name(), "Invalid property value");
    backStyle_ = style;
    Invalidate();
}

void Label::SetAlignment(int alignment) {
    if (alignment < 0 || alignment > 2) throw RuntimeError(kErrInvalidPropertyValue, Name(), "Invalid property value");
    alignment_ = alignment;
    Invalidate();
}

void Label::Draw(PaintBuffer& buffer, const plat::RECT& area) {
    plat::RECT r = PixelRect();
    plat::RECT clip = Intersect(r, area);
    if (IsEmpty(clip)) return;
    if (backStyle_ == 1) buffer.Fill(clip, PixelOf(backColor_));
    if (!textValid_) {
        std::optional<TextBitmap> rendered = buffer.text->Render(caption_, font_);
        // The background is already painted by now. textValid_ stays false, so each later Draw
        // asks for the text again and FacesArrived knows to invalidate the label.
        if (!rendered) return;
        text_ = std::move(*rendered);
        textValid_ = true;
    }
    // In a box from 100 to 200, text 40 wide starts at 100, 160 or 130 for alignments 0, 1 and 2.
    // Centred text 120 wide starts at 90 and the clip cuts it on both sides.
    int x = r.left;
    if (alignment_ == 1) x = r.right - text_.width;
    if (alignment_ == 2) x = r.left + ((r.right - r.left) - text_.width) / 2;
    buffer.Blend(text_, x, r.top, PixelOf(foreColor_), clip);
}

void Label::FacesArrived() {
    if (!textValid_) Invalidate();
}

// ---------------------------------------------------------------- TextBox

TextBox::TextBox(Form& parent, std::string name) : Control(parent, std::move(name), Layer::Windowed) {}

void TextBox::SetText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    renderedValid_ = false;
    Invalidate();
}

void TextBox::SetFont(const FontSpec& font) {
    font_ = font;
    renderedValid_ = false;
    Invalidate();
}

void TextBox::SetFocus() {
    // Focus is refused to a hidden or disabled box by raising an error, not by ignoring the call.
    if (!Visible() || !Enabled()) throw RuntimeError(5, Name(), "Invalid procedure call or argument");
    Parent().SetFocusTo(this);
}

void TextBox::KeyDown(int keyCode, int shift) {
    // The handler gets references to these local copies, so what it writes there changes nothing
    // further. Text is edited in KeyPress alone.
    std::int16_t code = static_cast<std::int16_t>(keyCode), state = static_cast<std::int16_t>(shift);
    if (OnKeyDown) OnKeyDown(code, state);
}

void TextBox::KeyPress(int charCode) {
    // Passed by reference: the handler can replace the character, and the value it leaves is the
    // one used below.
    std::int16_t ascii = static_cast<std::int16_t>(charCode);
    if (OnKeyPress) OnKeyPress(ascii);
    // The handler may have unloaded the form or swallowed the character.
    if (!Parent().Loaded() || ascii == 0) return;
    // Copied only after the handler has run, so a text the handler set itself is the one that gets
    // edited.
    std::string text = text_;
    if (ascii == 8) {
        EraseLastCharacter(text);
    } else if (ascii >= 32) {
        AppendUtf8(text, ascii & 0xFF);
    }
    // Control codes other than backspace leave the copy unchanged, and SetText then returns
    // without a repaint.
    SetText(std::move(text));
}

void TextBox::Draw(PaintBuffer& buffer, const plat::RECT& area) {
    plat::RECT r = PixelRect();
    plat::RECT clip = Intersect(r, area);
    if (IsEmpty(clip)) return;
    buffer.Fill(clip, PixelOf(0x80000005));
    buffer.Frame(r, 1, PixelOf(0x80000006), clip);
    if (!renderedValid_) {
        std::optional<TextBitmap> rendered = buffer.text->Render(text_, font_);
        if (!rendered) return;
        rendered_ = std::move(*rendered);
        renderedValid_ = true;
    }
    // Keeps the text off the one-pixel frame: text longer than the box is cut at the frame's inner
    // edge.
    plat::RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    buffer.Blend(rendered_, r.left + 2, r.top + 1, 0, Intersect(inside, clip));
}

void TextBox::FacesArrived() {
    if (!renderedValid_) Invalidate();
}

// ---------------------------------------------------------------- Image

Image::Image(Form& parent, std::string name) : Control(parent, std::move(name), Layer::Lightweight) {}

void Image::SetPicture(plat::PicturePtr picture) {
    picture_ = std::move(picture);
    // Not made redundant by the Move below: a new picture of the same size leaves the rectangle
    // unchanged, Move returns early, and without this nothing would be repainted. A null picture
    // keeps the current size.
    Invalidate();
    if (picture_ && !stretch_)
        Move(Left(), Top(), static_cast<float>(picture_->PixelWidth() * kTwipsPerPixel),
             static_cast<float>(picture_->PixelHeight() * kTwipsPerPixel));
}

void Image::SetStretch(bool stretch) {
    stretch_ = stretch;
    Invalidate();
}

void Image::Draw(PaintBuffer& buffer, const plat::RECT& area) {
    if (!picture_) return;
    plat::RECT r = PixelRect();
    plat::RECT clip = Intersect(r, area);
    if (IsEmpty(clip)) return;
    int w = stretch_ ? r.right - r.left : picture_->PixelWidth();
    int h = stretch_ ? r.bottom - r.top : picture_->PixelHeight();
    // Render draws through the DC and takes no clip argument, unlike Fill and Blend, so the clip
    // is handed to the DC beforehand.
    buffer.Aim(buffer.dc, 0, 0, clip);
    // A picture's own vertical axis runs upwards, so the source starts at its full height and has
    // a negative extent; otherwise the image would come out upside down.
    picture_->Render(buffer.dc, r.left, r.top, w, h, 0, picture_->Height(), picture_->Width(), -picture_->Height());
}

// ---------------------------------------------------------------- Shape

Shape::Shape(Form& parent, std::string name) : Control(parent, std::move(name), Layer::Lightweight) {}

void Shape::SetBorderColor(OLE_COLOR color) {
    borderColor_ = color;
    Invalidate();
}

void Shape::SetBorderWidth(int px) {
    if (px < 1 || px > 8192) throw RuntimeError(kErrInvalidPropertyValue, Name(), "Invalid property value");
    borderWidth_ = px;
    Invalidate();
}

void Shape::SetBorderStyle(int style) {
    if (style != 0 && style != 1) throw RuntimeError(kErrInvalidPropertyValue, Name(), "Invalid property value");
    borderStyle_ = style;
    Invalidate();
}

void Shape::SetBackColor(OLE_COLOR color) {
    backColor_ = color;
    Invalidate();
}

void Shape::SetBackStyle(int style) {
    if (style != 0 && style != 1) throw RuntimeError(kErrInvalidPropertyValue, Name(), "Invalid property value");
    backStyle_ = style;
    Invalidate();
}

void Shape::Draw(PaintBuffer& buffer, const plat::RECT& area) {
    plat::RECT r = PixelRect();
    plat::RECT clip = Intersect(r, area);
    if (IsEmpty(clip)) return;
    // Without a border the inset is 0 and the fill takes the whole rectangle. With a border of 3,
    // a 100 by 50 shape is filled over 94 by 44.
    int border = borderStyle_ ? borderWidth_ : 0;
    if (backStyle_ == 1)
        buffer.Fill(Intersect({r.left + border, r.top + border, r.right - border, r.bottom - border}, clip),
                    PixelOf(backColor_));
    if (border > 0) buffer.Frame(r, border, PixelOf(borderColor_), clip);
}

bool Shape::TakesPointer(int xPx, int yPx) {
    // ControlAt has already found the point within the control's area, so only fill and border
    // need deciding. A hollow shape without a border has an inside equal to its rectangle and
    // never stops the pointer.
    if (backStyle_ == 1) return true;
    int border = borderStyle_ ? borderWidth_ : 0;
    plat::RECT r = PixelRect();
    plat::RECT inside{r.left + border, r.top + border, r.right - border, r.bottom - border};
    return !Contains(inside, xPx, yPx);
}

// ---------------------------------------------------------------- Form

namespace {
// Called while the form's first member is initialised, so a form made without an Application
// throws before it has any window or DC to release.
Application& RunningApplication() {
    Application* app = Application::Current();
    if (!app) throw std::logic_error("a form needs a running Application");
    return *app;
}
}  // namespace

Form::Form(std::string name) : app_(RunningApplication()), name_(std::move(name)), caption_(name_) {
    hwnd_ = plat::CreateWindowHandle();
    AttachSurface();
}

Form::~Form() {
    try {
        // Shutdown runs while all controls are still in the list; they are freed only afterwards,
        // last one first. The window handle goes last of all because Timer's destructor still
        // kills its timer on it.
        DestroyControls();
    } catch (...) {
        // Torn down after the program ended: nothing is left to report to.
    }
    while (!controls_.empty()) controls_.pop_back();
    if (hdc_) plat::DeleteDC(hdc_);
    plat::DestroyWindowHandle(hwnd_);
}

void Form::AttachSurface() {
    if (hdc_) plat::DeleteDC(hdc_);
    Display& display = app_.GetDisplay();
    // The DC draws straight into the display's pixels, so it has to be made anew when that buffer
    // changes. Hosted controls rebind only after this, once hdc_ refers to the new buffer.
    hdc_ = plat::CreateBufferDC(display.Pixels(), display.WidthPx(), display.BufferRows(), display.PitchBytes());
    for (auto& c : controls_)
        if (auto* hosted = dynamic_cast<HostedControl*>(c.get())) hosted->AttachSurface();
}

float Form::ScaleWidth() const { return static_cast<float>(app_.GetDisplay().WidthPx() * kTwipsPerPixel); }
float Form::ScaleHeight() const { return static_cast<float>(app_.GetDisplay().HeightPx() * kTwipsPerPixel); }

void Form::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    if (shown_) app_.GetDisplay().SetTitle(caption_);
}

void Form::SetBackColor(OLE_COLOR color) {
    backColor_ = color;
    InvalidateAll();
}

void Form::Unload() { app_.Unload(*this); }

Timer& Form::AddTimer(std::string name, long intervalMs, bool enabled) {
    Timer& t = Add<Timer>(std::move(name));
    // The interval is still 0 here, so this arms nothing; SetInterval then starts the timer once,
    // with its proper period.
    t.SetEnabled(enabled);
    t.SetInterval(intervalMs);
    return t;
}

Label& Form::AddLabel(std::string name, float left, float top, float width, float height) {
    Label& l = Add<Label>(std::move(name));
    l.Move(left, top, width, height);
    return l;
}

TextBox& Form::AddTextBox(std::string name, float left, float top, float width, float height, int tabIndex) {
    TextBox& t = Add<TextBox>(std::move(name));
    t.Move(left, top, width, height);
    t.SetTabIndex(tabIndex);
    return t;
}

Image& Form::AddImage(std::string name, float left, float top, plat::PicturePtr picture) {
    Image& i = Add<Image>(std::move(name));
    // Only the position counts: SetPicture supplies the size, and without a picture the image
    // stays 0 by 0.
    i.Move(left, top, 0, 0);
    i.SetPicture(std::move(picture));
    return i;
}

Shape& Form::AddShape(std::string name, float left, float top, float width, float height) {
    Shape& s = Add<Shape>(std::move(name));
    s.Move(left, top, width, height);
    return s;
}

HostedControl& Form::AddUserControl(std::string name, std::unique_ptr<UserControl> object, float left, float top,
                                    float width, float height, PropertyBag* bag) {
    auto control = std::make_unique<HostedControl>(*this, std::move(name), std::move(object));
    HostedControl& ref = *control;
    // Listed and placed before Create, so that code run by the control's creation finds it on the
    // form with its final rectangle.
    controls_.push_back(std::move(control));
    ref.Move(left, top, width, height);
    ref.Create(bag);
    return ref;
}

Control* Form::FindControl(std::string_view name) const {
    // If names repeat, the one added first is found.
    for (const auto& c : controls_)
        if (SameName(c->Name(), name)) return c.get();
    return nullptr;
}

void Form::Invalidate(const plat::RECT& pixels) {
    const Display& d = app_.GetDisplay();
    // One rectangle holds all pending damage, so it may grow well beyond its parts: 10 by 10 areas
    // at (0,0) and (100,100) make a repaint of 110 by 110.
    dirty_ = Union(dirty_, Intersect(pixels, {0, 0, d.WidthPx(), d.HeightPx()}));
}

void Form::InvalidateAll() {
    const Display& d = app_.GetDisplay();
    dirty_ = {0, 0, d.WidthPx(), d.HeightPx()};
    // The dirty rectangle now covers everything, so a separate repaint of the held part would be
    // wasted.
    held_ = {};
}

void Form::PaintInvalid() {
    if (!shown_ || painting_ || !loaded_) return;
    // Both are emptied before painting starts: what is invalidated or held back during the paint
    // then lands in fresh rectangles and waits for the next call, instead of being wiped
    // afterwards.
    const plat::RECT dirty = std::exchange(dirty_, {});
    const plat::RECT held = std::exchange(held_, {});
    if (!IsEmpty(dirty)) PaintShowable({&dirty, 1});
    if (!IsEmpty(held)) PaintShowable({&held, 1});
}

bool Form::WillBeSeen(const plat::RECT& pixels) {
    Display& display = app_.GetDisplay();
    const plat::RECT area = Intersect(pixels, {0, 0, display.WidthPx(), display.HeightPx()});
    return !IsEmpty(area) && display.WillBeSeen(area);
}

bool Form::CoveredByOpaqueControl(const plat::RECT& area) const {
    for (const auto& c : controls_) {
        auto* hosted = dynamic_cast<const HostedControl*>(c.get());
        // One control has to cover the whole area by itself; two that cover half each do not
        // count.
        if (hosted && hosted->Visible() && hosted->Opaque() && Contains(hosted->AreaRect(), area)) return true;
    }
    return false;
}

void Form::PaintArea(const plat::RECT& requested) { PaintAreas({&requested, 1}); }

void Form::PaintAreas(std::span<const plat::RECT> requested) {
    if (!loaded_) return;
    // A paint requested from inside a paint (a control refreshing itself from its own
    // Paint handler) is deferred rather than run re-entrantly.
    if (painting_) {
        for (const plat::RECT& area : requested) Invalidate(area);
        return;
    }
    const Display& display = app_.GetDisplay();
    std::vector<plat::RECT> areas;
    for (const plat::RECT& area : requested) {
        const plat::RECT onDisplay = Intersect(area, {0, 0, display.WidthPx(), display.HeightPx()});
        if (!IsEmpty(onDisplay)) areas.push_back(onDisplay);
    }
    if (areas.empty()) return;
    const std::vector<plat::RECT> painted = PaintShowable(areas);
    PaintUnseenControls(areas, painted);
}

std::vector<plat::RECT> Form::PaintShowable(std::span<const plat::RECT> requested) {
    Display& display = app_.GetDisplay();
    std::vector<plat::RECT> now;
    for (const plat::RECT& area : requested) {
        const plat::RECT onDisplay = Intersect(area, {0, 0, display.WidthPx(), display.HeightPx()});
        if (IsEmpty(onDisplay)) continue;
        Display::PaintSplit split = display.SplitPaint(onDisplay);
        // The held-back part is kept for a later PaintInvalid. Only the parts in `now` are painted
        // and returned, which tells PaintAreas where controls have had no paint yet.
        held_ = Union(held_, split.later);
        now.insert(now.end(), split.now.begin(), split.now.end());
    }
    if (!now.empty()) PaintParts(now);
    return now;
}

void Form::PaintUnseenControls(std::span<const plat::RECT> areas, const std::vector<plat::RECT>& painted) {
    auto over = [](const plat::RECT& r, std::span<const plat::RECT> parts) {
        return std::any_of(parts.begin(), parts.end(), [&](const plat::RECT& part) { return !IsEmpty(Intersect(r, part)); });
    };
    // What a display shows at once, as all but a paced one do, left nothing unpainted.
    const bool allPainted = std::all_of(areas.begin(), areas.end(), [&](const plat::RECT& area) {
        return std::any_of(painted.begin(), painted.end(), [&](const plat::RECT& part) { return Contains(part, area); });
    });
    if (painting_ || allPainted) return;
    painting_ = true;
    // Resets the flag even when a control's Paint throws; left set, it would block every later
    // paint of the form.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{painting_};
    for (const auto& c : controls_) {
        auto* hosted = dynamic_cast<HostedControl*>(c.get());
        if (!hosted || !hosted->Visible() || !over(hosted->AreaRect(), areas)) continue;
        // A control touched by a painted part has already run its Paint in this repaint. Running
        // it again would move its animation on twice.
        if (!over(hosted->AreaRect(), painted)) hosted->DrawUnseen();
    }
}

void Form::PaintParts(std::span<const plat::RECT> parts) {
    Display& display = app_.GetDisplay();
    painting_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{painting_};

    // Top to bottom: a buffer of fewer rows than the display then moves down the parts band
    // by band, each band holding what it can of every part, presented once it is painted.
    std::vector<plat::RECT> sorted(parts.begin(), parts.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const plat::RECT& a, const plat::RECT& b) { return a.top < b.top; });
    PaintBuffer buffer{static_cast<std::uint8_t*>(display.Pixels()), display.WidthPx(), display.BufferRows(),
                       display.PitchBytes(), hdc_, &app_.Text(), 0, sorted};
    std::vector<plat::RECT> inBand;
    auto paintBand = [&] {
        inBand.clear();
        for (buffer.part = 0; buffer.part < sorted.size(); ++buffer.part) {
            const plat::RECT piece = Intersect(sorted[buffer.part], buffer.Bounds());
            if (IsEmpty(piece)) continue;
            PaintBand(buffer, piece);
            inBand.push_back(piece);
        }
        // All pieces of a band are presented in one call, after the last of them is painted. A
        // form not yet shown still paints into the buffer but presents nothing.
        if (shown_ && !inBand.empty()) display.PresentAll(inBand);
    };
    if (buffer.height >= display.HeightPx()) {
        paintBand();
        return;
    }
    int bottom = 0;
    for (const plat::RECT& part : sorted) bottom = std::max(bottom, part.bottom);
    // With a buffer of 100 rows and parts at rows 0-50, 80-260 and 400-450, the bands start at 0,
    // 100, 200 and 400. The empty stretch from 300 to 400 is skipped.
    for (int top = sorted.front().top; top < bottom;) {
        display.MoveBuffer(top);
        buffer.top = top;
        paintBand();
        // The next band starts at the next row a part still holds below this band.
        const int below = top + buffer.height;
        // The value that ends the loop, kept when no part reaches below this band. Otherwise the
        // nearest remaining row replaces it, which is never above `below`, so the loop always
        // moves on.
        top = bottom;
        for (const plat::RECT& part : sorted)
            if (part.bottom > below) top = std::min(top, std::max(part.top, below));
    }
}

void Form::PaintBand(PaintBuffer& buffer, const plat::RECT& band) {
    // The background is left out where one opaque control will paint over the whole band anyway.
    if (!CoveredByOpaqueControl(band)) buffer.Fill(band, PixelOf(backColor_));
    // Draws from back to front: windowed before lightweight, and within a layer in stored order,
    // so later controls cover earlier ones. ControlAt searches in exactly the reverse order and
    // must be kept in step.
    for (Control::Layer layer : {Control::Layer::Windowed, Control::Layer::Lightweight})
        for (const auto& c : controls_)
            if (c->layer_ == layer && c->Visible() && !IsEmpty(Intersect(c->AreaRect(), band))) c->Draw(buffer, band);
}

void Form::Show() {
    shown_ = true;
    app_.GetDisplay().SetTitle(caption_);
    // The lowest tab index wins, and the strict comparison gives a tie to the control added first.
    // A focus set before the form was shown is kept.
    Control* best = nullptr;
    for (const auto& c : controls_)
        if (c->CanTakeFocus() && c->Visible() && c->Enabled() && (!best || c->TabIndex() < best->TabIndex()))
            best = c.get();
    if (!focus_) focus_ = best;
    for (const auto& c : controls_)
        if (auto* hosted = dynamic_cast<HostedControl*>(c.get())) hosted->ShowObject();
    InvalidateAll();
}

void Form::MarkUnloaded() {
    // Cleared before the timers are destroyed, so that Arm refuses to start any of them again.
    // Only controls without a layer shut down here; the others wait for DestroyControls.
    loaded_ = false;
    shown_ = false;
    capture_ = pressed_ = nullptr;
    for (const auto& c : controls_)
        if (c->layer_ == Control::Layer::None) c->Destroy();
}

void Form::RemoveControl(Control& control) {
    const auto it = std::find_if(controls_.begin(), controls_.end(), [&](const auto& c) { return c.get() == &control; });
    if (it == controls_.end()) return;
    // Done while the control still knows its area, so that what lay beneath is repainted.
    control.Invalidate();
    // These are plain pointers and would dangle once the control is freed at the end of this
    // function.
    for (Control** held : {&focus_, &capture_, &pressed_})
        if (*held == &control) *held = nullptr;
    // Out of the list before its shutdown, which may raise events to the form.
    std::unique_ptr<Control> removed = std::move(*it);
    controls_.erase(it);
    removed->Destroy();
}

void Form::DestroyControls() {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) (*it)->Destroy();
}

Control* Form::ControlAt(int xPx, int yPx) const {
    for (Control::Layer layer : {Control::Layer::Lightweight, Control::Layer::Windowed})
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
            Control* c = it->get();
            // Disabled and hidden controls are passed over rather than blocking, so the pointer
            // reaches whatever lies below them.
            if (c->layer_ == layer && c->Visible() && c->Enabled() && Contains(c->AreaRect(), xPx, yPx) &&
                c->TakesPointer(xPx, yPx))
                return c;
        }
    return nullptr;
}

void Form::FacesArrived() {
    for (const auto& control : controls_) control->FacesArrived();
}

void Form::DispatchInput(const InputEvent& event) {
    if (!loaded_) return;
    switch (event.kind) {
        case InputEvent::Kind::KeyDown:
            if (focus_) focus_->KeyDown(event.keyCode, event.shift);
            break;
        case InputEvent::Kind::KeyPress:
            if (focus_) focus_->KeyPress(event.keyCode);
            break;
        case InputEvent::Kind::MouseMove:
        case InputEvent::Kind::MouseDown:
        case InputEvent::Kind::MouseUp: DispatchPointer(event); break;
        default: break;
    }
}

// A control that takes a button press keeps the pointer until every button is up, so
// its Up arrives even when released elsewhere; a Click needs press and release over it.
void Form::DispatchPointer(const InputEvent& event) {
    Control* hit = ControlAt(event.x, event.y);
    // Chosen before the capture changes below, so the release that ends a capture still goes to
    // the control that held it.
    Control* target = capture_ ? capture_ : hit;
    switch (event.kind) {
        case InputEvent::Kind::MouseDown:
            // Only the first press takes the capture; further buttons pressed meanwhile go to the
            // same control and prolong it.
            if (!capture_) capture_ = hit;
            captureButtons_ |= event.button;
            if (event.button == vbLeftButton) pressed_ = target;
            break;
        case InputEvent::Kind::MouseUp:
            captureButtons_ &= ~event.button;
            if (captureButtons_ == 0) capture_ = nullptr;
            break;
        default: break;
    }
    if (!target) return;
    target->PointerEvent(event.kind, event.button, event.shift, event.x, event.y);
    if (event.kind == InputEvent::Kind::MouseUp && event.button == vbLeftButton) {
        // Taken and cleared before Clicked runs. Pressing on A and releasing over B gives A the
        // MouseUp, but no click, as hit is B. If the MouseUp handler unloaded the form, loaded_ is
        // false and the click is dropped.
        Control* pressed = pressed_;
        pressed_ = nullptr;
        if (loaded_ && pressed == target && hit == target) target->Clicked();
    }
}

}  // namespace hs

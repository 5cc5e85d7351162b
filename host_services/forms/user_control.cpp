/*
 * Converts lengths between scale units and forwards a user control's requests to the site its
 * container attached. Conversions go through twips, and the control's scale methods supply the
 * container's unit from the site. Everything else hangs on the site pointer, which is not owned
 * here and may be null. Without a site, handle and size queries give 0 and notifications are
 * dropped, while ambient, extender and AsyncRead calls raise an error.
 */
#include "host_services/forms/user_control.h"

#include "host_services/values/runtime_error.h"

namespace hs {

namespace {

constexpr double kTwipsPerInch = 1440.0;
// A character cell of the system font: 120 twips wide, 240 twips high.
constexpr double kTwipsPerCharX = 120.0;
constexpr double kTwipsPerCharY = 240.0;

// Callers dereference site_ right after their null check, so this must never return.
[[noreturn]] void RaiseNoSite() { RaiseError(kErrNoClientSite, "UserControl", "Client site not available"); }

double TwipsPerUnit(int unit, bool horizontal, int containerUnit) {
    switch (unit) {
        case vbTwips: return 1.0;
        case vbPoints: return 20.0;
        case vbPixels: return kTwipsPerPixel;
        // The only unit that depends on direction: 240 twips make 2 characters across but 1 down.
        case vbCharacters: return horizontal ? kTwipsPerCharX : kTwipsPerCharY;
        case vbInches: return kTwipsPerInch;
        case vbMillimeters: return kTwipsPerInch / 25.4;
        case vbCentimeters: return kTwipsPerInch / 2.54;
        case vbHimetric: return kTwipsPerInch / 2540.0;
        case vbContainerPosition:
        case vbContainerSize:
            // A container measured in container units would never resolve; it is a form: twips.
            if (containerUnit == vbContainerPosition || containerUnit == vbContainerSize) return 1.0;
            // Recurses at most once, because containerUnit is known here not to be a container
            // unit itself.
            return TwipsPerUnit(containerUnit, horizontal, vbTwips);
        default:
            RaiseError(kErrInvalidCall, "ScaleX", "Invalid procedure call or argument");
    }
}

}  // namespace

// For example, 2540 himetric become 1440 twips, then 1440 / 15 = 96 pixels. The arithmetic stays
// in double and narrows to float only at the end.
float ConvertScaleUnits(double value, int fromUnit, int toUnit, bool horizontal, int containerUnit) {
    const double twips = value * TwipsPerUnit(fromUnit, horizontal, containerUnit);
    return static_cast<float>(twips / TwipsPerUnit(toUnit, horizontal, containerUnit));
}

bool IsValidMousePointer(int pointer) { return (pointer >= 0 && pointer <= 15) || pointer == 99; }

plat::HWND UserControl::hWnd() const { return site_ ? site_->ControlWindow() : 0; }

plat::HDC UserControl::hDC() const { return site_ ? site_->ControlDC() : 0; }

float UserControl::ScaleWidth() const {
    // A 200 pixel client area gives 3000 in the default twips mode.
    return site_ ? ScaleX(static_cast<float>(site_->ClientWidthPx()), vbPixels, scaleMode_) : 0.0f;
}

float UserControl::ScaleHeight() const {
    return site_ ? ScaleY(static_cast<float>(site_->ClientHeightPx()), vbPixels, scaleMode_) : 0.0f;
}

float UserControl::ScaleX(float value, int fromUnit, int toUnit) const {
    // Unsited, container units count as twips, so conversions still work before a site is
    // attached.
    const int container = site_ ? site_->ContainerScaleMode() : vbTwips;
    return ConvertScaleUnits(value, fromUnit, toUnit, true, container);
}

float UserControl::ScaleY(float value, int fromUnit, int toUnit) const {
    const int container = site_ ? site_->ContainerScaleMode() : vbTwips;
    return ConvertScaleUnits(value, fromUnit, toUnit, false, container);
}

void UserControl::SetMousePointer(std::int16_t p) {
    // Checked before the assignment, so a rejected value leaves the old pointer in place.
    if (!IsValidMousePointer(p)) RaiseError(kErrInvalidPropertyValue, "UserControl", "Invalid property value");
    mousePointer_ = p;
}

void UserControl::Refresh() {
    if (site_) site_->PaintNow();
}

void UserControl::RefreshParts(std::span<const plat::RECT> parts) {
    if (site_) site_->PaintPartsNow(parts);
}

void UserControl::Size(float width, float height) {
    if (site_) site_->SetExtenderSize(width, height);
}

bool UserControl::AmbientUserMode() const {
    if (!site_) RaiseNoSite();
    return site_->AmbientUserMode();
}

float UserControl::ExtenderWidth() const {
    if (!site_) RaiseNoSite();
    return site_->ExtenderWidth();
}

float UserControl::ExtenderHeight() const {
    if (!site_) RaiseNoSite();
    return site_->ExtenderHeight();
}

void UserControl::SetExtenderWidth(float w) {
    if (!site_) RaiseNoSite();
    // The site takes both dimensions together, so the current height is read back and passed
    // along. Changing width and height separately makes two resize requests, where Size makes one.
    site_->SetExtenderSize(w, site_->ExtenderHeight());
}

void UserControl::SetExtenderHeight(float h) {
    if (!site_) RaiseNoSite();
    site_->SetExtenderSize(site_->ExtenderWidth(), h);
}

void UserControl::PropertyChanged(std::string_view name) {
    if (site_) site_->PropertyChanged(name);
}

void UserControl::RaiseEvent(int index, std::span<Variant> args) {
    // Handlers work on the caller's own elements, so by-ref changes are visible after the call;
    // unsited, args stay untouched.
    if (site_) site_->RaiseEvent(index, args);
}

void UserControl::AsyncRead(const std::string& target, long asyncType, const std::string& propertyName,
                            long options) {
    if (!site_) RaiseNoSite();
    site_->AsyncRead(target, asyncType, propertyName, options);
}

void UserControl::CancelAsyncRead(const std::string& propertyName) {
    // Does nothing when unsited, so callers can cancel without checking first.
    if (site_) site_->CancelAsyncRead(propertyName);
}

}  // namespace hs

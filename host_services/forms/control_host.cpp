/*
 * Runs one user control by acting as its site: it gives the control a window handle and a DC over
 * a pixel buffer, and drives the control's lifecycle, painting and pointer handlers by direct
 * calls. Calls from the control come back through the site methods, which record what it raises
 * and read or change the same surface size. The created flag gates hit tests and the Resize and
 * paint that follow a new size, so a control sees neither until Create. Timers, posted work and
 * thus asynchronous results move on when a caller pumps them.
 */
#include "host_services/forms/control_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "host_services/read/async_read.h"
#include "host_services/values/png_file.h"
#include "host_services/values/runtime_error.h"
#include "platform/timers.h"

namespace hs {

namespace {

// The surface holds its own pixels, so a size far beyond any screen (a control sizing
// itself to a huge GIF) is refused before memory is taken for it.
constexpr std::int64_t kMaxSurfacePixels = std::int64_t{1} << 24;

[[noreturn]] void RaiseInvalidValue() {
    RaiseError(kErrInvalidPropertyValue, "ControlHost", "Invalid property value");
}

// The product is taken in 64 bits so that two large ints cannot overflow before the comparison.
// Zero sizes pass; 4096 x 4096 is exactly 2^24 and passes, 4097 x 4096 does not.
void CheckSurfaceSize(int widthPx, int heightPx) {
    if (widthPx < 0 || heightPx < 0 || std::int64_t{widthPx} * heightPx > kMaxSurfacePixels) RaiseInvalidValue();
}

}  // namespace

ControlHost::ControlHost(UserControl& control, int widthPx, int heightPx, bool userMode)
    : control_(control), width_(0), height_(0), userMode_(userMode) {
    // Comes before the window handle is made: a constructor that throws never reaches its
    // destructor, so nothing may be held yet.
    CheckSurfaceSize(widthPx, heightPx);
    hwnd_ = plat::CreateWindowHandle();
    CreateSurface(widthPx, heightPx);
    control_.AttachSite(this);
}

ControlHost::~ControlHost() {
    try {
        Destroy();
    } catch (const RuntimeError&) {
        // A destructor cannot report it; the control is gone either way.
    }
    // Destroy returns early for a control that was never created, yet such a control may have
    // started a read, so the reader is dropped here too.
    reader_.reset();
    // Another host may have attached itself to the control since; its site must stay.
    if (control_.Site() == this) control_.AttachSite(nullptr);
    ReleaseSurface();
    if (hwnd_) plat::DestroyWindowHandle(hwnd_);
}

void ControlHost::CreateSurface(int widthPx, int heightPx) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(widthPx) * static_cast<std::size_t>(heightPx), 0u);
    const plat::HDC dc = plat::CreateBufferDC(pixels.data(), widthPx, heightPx, widthPx * 4);
    // The old DC draws into the old buffer, so it goes before the assignment below frees that
    // buffer. The new buffer is allocated first, so a failed allocation leaves the old surface in
    // use. Old pixels are not carried over.
    ReleaseSurface();
    pixels_ = std::move(pixels);  // moving a vector keeps its buffer, so the DC stays valid
    hdc_ = dc;
    width_ = widthPx;
    height_ = heightPx;
}

void ControlHost::ReleaseSurface() {
    if (hdc_) plat::DeleteDC(hdc_);
    hdc_ = 0;
}

void ControlHost::Create(PropertyBag* bag) {
    if (created_) return;
    // Set before the control runs, so a nested Create does nothing, and a control that raises an
    // error halfway still gets its Hide and Terminate from Destroy.
    created_ = true;
    control_.UserControl_Initialize();
    if (bag) control_.UserControl_ReadProperties(*bag);
    control_.UserControl_Resize();
    control_.UserControl_Show();
    PaintNow();
}

void ControlHost::Destroy() {
    if (!created_) return;
    created_ = false;
    // Goes before Hide and Terminate so that no read reports to a control that is shutting down.
    reader_.reset();
    control_.UserControl_Hide();
    control_.UserControl_Terminate();
}

PropertyBag ControlHost::WriteDesign() {
    PropertyBag bag;
    bag.WriteProperty("_extentx", Variant::Long(plat::PixelsToHimetric(width_)));
    bag.WriteProperty("_extenty", Variant::Long(plat::PixelsToHimetric(height_)));
    control_.UserControl_WriteProperties(bag);
    return bag;
}

plat::HWND ControlHost::ControlWindow() { return hwnd_; }
plat::HDC ControlHost::ControlDC() { return hdc_; }
int ControlHost::ClientWidthPx() { return width_; }
int ControlHost::ClientHeightPx() { return height_; }
int ControlHost::ContainerScaleMode() { return containerScale_; }

float ControlHost::ExtenderWidth() {
    return ConvertScaleUnits(width_, vbPixels, vbContainerSize, true, containerScale_);
}

float ControlHost::ExtenderHeight() {
    return ConvertScaleUnits(height_, vbPixels, vbContainerSize, false, containerScale_);
}

// Rounds to whole pixels: in twips, 1510 / 15 = 100.67 becomes 101. An unchanged pixel size causes
// no Resize or paint.
void ControlHost::SetExtenderSize(float width, float height) {
    const double widthPx = std::round(ConvertScaleUnits(width, vbContainerSize, vbPixels, true, containerScale_));
    const double heightPx = std::round(ConvertScaleUnits(height, vbContainerSize, vbPixels, false, containerScale_));
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // The upper bound keeps the casts to int in range.
    if (!(widthPx >= 0 && heightPx >= 0 && widthPx <= 1 << 15 && heightPx <= 1 << 15)) RaiseInvalidValue();
    if (static_cast<int>(widthPx) == width_ && static_cast<int>(heightPx) == height_) return;
    ResizeSurfacePx(static_cast<int>(widthPx), static_cast<int>(heightPx));
}

void ControlHost::ResizeSurfacePx(int widthPx, int heightPx) {
    CheckSurfaceSize(widthPx, heightPx);
    CreateSurface(widthPx, heightPx);
    if (!created_) return;
    control_.UserControl_Resize();
    PaintNow();
}

void ControlHost::PaintNow() {
    ++paintCount;
    control_.UserControl_Paint();
}

bool ControlHost::AmbientUserMode() {
    if (ambientFails_) RaiseError(kErrNoClientSite, "ControlHost", "Ambient properties not available");
    return userMode_;
}

void ControlHost::PropertyChanged(std::string_view name) { propertyChanges.emplace_back(name); }

void ControlHost::RaiseEvent(int index, std::span<Variant> args) {
    // The arguments are copied before onEvent runs, so the record keeps them as raised, while what
    // onEvent changes reaches the caller through the span.
    events.push_back(RaisedEvent{index, std::vector<Variant>(args.begin(), args.end())});
    if (onEvent) onEvent(index, args);
}

AsyncReader& ControlHost::Reader() {
    if (!reader_) {
        reader_ = std::make_unique<AsyncReader>(
            [this](AsyncProperty& prop) { control_.UserControl_AsyncReadProgress(prop); },
            [this](AsyncProperty& prop) { control_.UserControl_AsyncReadComplete(prop); });
    }
    return *reader_;
}

void ControlHost::AsyncRead(const std::string& target, long asyncType, const std::string& propertyName,
                            long options) {
    Reader().Start(target, asyncType, propertyName, options);
}

void ControlHost::CancelAsyncRead(const std::string& propertyName) {
    if (reader_) reader_->Cancel(propertyName);
}

float ControlHost::ToControlX(int xPx) const {
    return control_.ScaleX(static_cast<float>(xPx), vbPixels, control_.ScaleMode());
}

float ControlHost::ToControlY(int yPx) const {
    return control_.ScaleY(static_cast<float>(yPx), vbPixels, control_.ScaleMode());
}

// A disabled control, a point off the surface and a point the control's hit test
// declines all miss the control.
bool ControlHost::IsOverControl(int xPx, int yPx) {
    if (!created_ || !control_.Enabled()) return false;
    if (xPx < 0 || yPx < 0 || xPx >= width_ || yPx >= height_) return false;
    // Starts at zero, so a control that leaves the result alone counts as missed.
    int hit = 0;
    control_.UserControl_HitTest(ToControlX(xPx), ToControlY(yPx), hit);
    return hit != 0;
}

void ControlHost::MouseDown(int button, int xPx, int yPx) {
    if (!IsOverControl(xPx, yPx)) return;
    pressed_ = true;
    control_.UserControl_MouseDown(static_cast<std::int16_t>(button), 0, ToControlX(xPx), ToControlY(yPx));
}

void ControlHost::MouseMove(int button, int xPx, int yPx) {
    // While a button is held the control keeps the pointer (capture), as a window does.
    if (!pressed_ && !IsOverControl(xPx, yPx)) return;
    control_.UserControl_MouseMove(static_cast<std::int16_t>(button), 0, ToControlX(xPx), ToControlY(yPx));
}

void ControlHost::MouseUp(int button, int xPx, int yPx) {
    // A release goes to the control wherever the pointer is, provided the press landed on it.
    if (!pressed_) return;
    pressed_ = false;
    control_.UserControl_MouseUp(static_cast<std::int16_t>(button), 0, ToControlX(xPx), ToControlY(yPx));
    // Tested after MouseUp has run, so a control that disables itself there gets no click.
    if (IsOverControl(xPx, yPx)) control_.UserControl_Click();
}

bool ControlHost::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        plat::RunPostedTasks();
        plat::RunDueTimers();
        // Checked after a round of work and before the deadline, so even a timeout of 0 runs what
        // is due once.
        if (done()) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // done() may turn true without anything being posted (state changed by another
        // thread), so it is looked at again at least every few milliseconds.
        constexpr std::int64_t kRecheckMs = 10;
        // The cast drops fractions, so 1 is added: with 0.4 ms left it waits 1 ms instead of
        // spinning on 0.
        auto waitMs = std::min<std::int64_t>(
            kRecheckMs, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);
        // A virtual due time says nothing about real waiting. On the real clock, a timer due in 4
        // ms shortens the wait to 4, and an overdue one to 0.
        if (!plat::IsVirtualClock()) {
            if (const auto due = plat::NextTimerDueMs())
                waitMs = std::clamp<std::int64_t>(*due - plat::NowMs(), 0, waitMs);
        }
        plat::WaitForPostedTask(waitMs);
    }
}

std::uint32_t ControlHost::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        RaiseError(kErrSubscript, "ControlHost", "Subscript out of range");
    // Rows lie end to end without padding: on a surface 10 wide, (3, 2) is element 23. The mask
    // drops the top byte, which is not part of the colour.
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] &
           0x00FFFFFFu;
}

void ControlHost::FillSurface(std::uint32_t rgb) { std::fill(pixels_.begin(), pixels_.end(), rgb & 0x00FFFFFFu); }

bool ControlHost::WritePng(const std::string& path) const {
    return WriteRgbPng(path, width_, height_, pixels_.data());
}

}  // namespace hs

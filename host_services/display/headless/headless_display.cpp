/*
 * Keeps a display wholly in memory: painting lands in a pixel array, input comes from a queue the
 * caller fills, and what was presented is counted for later inspection. Without banding the back
 * buffer and the shown picture are the same array, so Present only records. With banding the
 * painter fills a smaller buffer, MoveBuffer says which rows it stands for, and Present copies
 * them into the full picture that PixelAt and WritePng read.
 */
#include "host_services/display/headless/headless_display.h"

#include <algorithm>
#include <stdexcept>

#include "host_services/values/png_file.h"
#include "platform/timers.h"

namespace hs {

namespace {
// Marks band pixels not painted since the last move, so an area presented without a full repaint
// shows in the picture instead of passing for old content.
constexpr std::uint32_t kStaleBufferPixel = 0x00C0FFEE;
}

HeadlessDisplay::HeadlessDisplay(int widthPx, int heightPx, int bufferRows)
    : width_(widthPx), height_(heightPx), bufferRows_(bufferRows) {
    if (widthPx <= 0 || heightPx <= 0) throw std::invalid_argument("headless display size must be positive");
    if (bufferRows < 0) throw std::invalid_argument("a band cannot have a negative height");
    AllocatePixels();
}

// Sizes both buffers from the current fields, so those must be set first. At 100 x 50 with 20
// buffer rows the picture has 5000 pixels and the band 2000; unbanded, the band is empty.
void HeadlessDisplay::AllocatePixels() {
    const std::size_t width = static_cast<std::size_t>(width_);
    pixels_.assign(width * static_cast<std::size_t>(height_), 0);
    band_.assign(Banded() ? width * static_cast<std::size_t>(bufferRows_) : 0, kStaleBufferPixel);
    bufferTop_ = 0;
}

void HeadlessDisplay::Resize(int widthPx, int heightPx) {
    if (widthPx <= 0 || heightPx <= 0) throw std::invalid_argument("headless display size must be positive");
    width_ = widthPx;
    height_ = heightPx;
    AllocatePixels();
    // Pixels() may return another address after the reallocation; the new generation tells callers
    // to fetch it again.
    ++generation_;
    Inject(InputEvent{InputEvent::Kind::Expose});
}

int HeadlessDisplay::AddOtherMonitor(int widthPx, int heightPx) {
    if (widthPx <= 0 || heightPx <= 0) throw std::invalid_argument("monitor size must be positive");
    otherMonitors_.push_back({widthPx, heightPx});
    // The new count serves as the number, so numbering starts at 1 and 0 stays the forms' display.
    return static_cast<int>(otherMonitors_.size());
}

void HeadlessDisplay::InjectOn(int monitor, InputEvent event) {
    if (monitor < 1 || monitor > static_cast<int>(otherMonitors_.size()))
        throw std::out_of_range("no such monitor");
    const Size& size = otherMonitors_[static_cast<std::size_t>(monitor - 1)];
    if (event.x < 0 || event.y < 0 || event.x >= size.widthPx || event.y >= size.heightPx)
        throw std::out_of_range("input outside its monitor");
    event.monitor = monitor;
    Inject(event);
}

void HeadlessDisplay::MoveBuffer(int top) {
    if (!Banded()) return;
    // Only the top row must lie on the display. With 50 rows and a band of 20, top 40 is valid
    // though the band reaches past the end; Present then accepts rows 40 to 49 only.
    if (top < 0 || top >= height_) throw std::out_of_range("band outside the display");
    bufferTop_ = top;
    ++bufferMoves;
    std::fill(band_.begin(), band_.end(), kStaleBufferPixel);
}

void HeadlessDisplay::Present(const plat::RECT& area) {
    ++presentCount;
    lastPresented = area;
    // An inverted area counts as 0 pixels, and the product is taken in 64 bits. These counters
    // move before the range check, so a refused banded present is counted too.
    presentedPx += std::int64_t{std::max(area.right - area.left, 0)} * std::max(area.bottom - area.top, 0);
    if (!Banded()) return;
    if (area.left < 0 || area.right > width_ || area.top < bufferTop_ || area.bottom > bufferTop_ + bufferRows_ ||
        area.bottom > height_)
        throw std::out_of_range("presented rows the buffer does not hold");
    const std::size_t width = static_cast<std::size_t>(width_);
    for (int y = area.top; y < area.bottom; ++y) {
        // Band rows count from bufferTop_, picture rows from 0: with width 100 and bufferTop_ 20,
        // row 23 is read from offset 300 and written to offset 2300.
        const auto from = band_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y - bufferTop_) * width);
        std::copy(from + area.left, from + area.right,
                  pixels_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width) + area.left);
    }
}

bool HeadlessDisplay::PollInput(InputEvent& event) {
    if (input_.empty()) return false;
    event = input_.front();
    input_.pop_front();
    return true;
}

void HeadlessDisplay::WaitForInput(int timeoutMs) {
    // Injected input only arrives from the UI thread itself, so the one thing worth
    // waking for is work posted by another thread.
    if (input_.empty()) plat::WaitForPostedTask(timeoutMs);
}

int HeadlessDisplay::ShowMessageBox(const std::string& prompt, int /*buttons*/, const std::string& title) {
    messages.push_back(title + ": " + prompt);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), prompt.c_str());
    // Answers OK at once without blocking, whichever buttons were asked for.
    return 1;
}

void HeadlessDisplay::KeyDown(int keyCode, int shift) {
    // The values follow InputEvent's field order: kind, keyCode, shift, button, x, y. The monitor
    // is left at 0, the forms' display. No KeyPress follows by itself; it has to be injected
    // separately.
    Inject({InputEvent::Kind::KeyDown, keyCode, shift, 0, 0, 0});
}

void HeadlessDisplay::KeyPress(int charCode) { Inject({InputEvent::Kind::KeyPress, charCode, 0, 0, 0, 0}); }

void HeadlessDisplay::MouseMove(int x, int y, int buttons, int shift) {
    Inject({InputEvent::Kind::MouseMove, 0, shift, buttons, x, y});
}

void HeadlessDisplay::MouseDown(int button, int x, int y, int shift) {
    Inject({InputEvent::Kind::MouseDown, 0, shift, button, x, y});
}

void HeadlessDisplay::MouseUp(int button, int x, int y, int shift) {
    Inject({InputEvent::Kind::MouseUp, 0, shift, button, x, y});
}

std::uint32_t HeadlessDisplay::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("pixel outside the display");
    // The mask drops the unused top byte, so painters may leave anything there.
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] &
           0x00FFFFFFu;
}

bool HeadlessDisplay::WritePng(const std::string& path) const {
    return WriteRgbPng(path, width_, height_, pixels_.data());
}

}  // namespace hs

/*
 * Keeps a display wholly in memory: a zeroed pixel buffer, a queue of injected input, and a record
 * of presented areas and shown messages. The key and mouse helpers pack their arguments into
 * events for Inject, and PollInput hands events out from the front of the queue. What the buffer
 * holds can be read back with PixelAt or saved with WritePng, which reads through PixelAt too.
 */
#include "host_services/display_headless.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/timers.h"

namespace hs {

HeadlessDisplay::HeadlessDisplay(int widthPx, int heightPx)
    : width_(widthPx), height_(heightPx) {
    // Checked before the allocation, because a negative size cast to size_t would ask for an
    // enormous buffer.
    if (widthPx <= 0 || heightPx <= 0) throw std::invalid_argument("headless display size must be positive");
    pixels_.assign(static_cast<std::size_t>(widthPx) * static_cast<std::size_t>(heightPx), 0);
}

void HeadlessDisplay::Present(const plat::RECT& area) {
    ++presentCount;
    lastPresented = area;
}

bool HeadlessDisplay::PollInput(InputEvent& event) {
    // With nothing queued the event is left untouched, and false ends a caller's polling loop.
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
    // Answers 1 at once whatever buttons were asked for, so a message cannot stall the run.
    return 1;
}

void HeadlessDisplay::KeyDown(int keyCode, int shift) {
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
    // Rows follow each other without padding: at width 320, pixel (5, 2) is entry 2 * 320 + 5 =
    // 645. The mask clears the top byte.
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] &
           0x00FFFFFFu;
}

bool HeadlessDisplay::WritePng(const std::string& path) const {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Holds the addresses of both pointers, so it copes with a null info and frees libpng's
    // structures on each return below, before the file closes.
    struct Cleanup {
        png_structp* png;
        png_infop* info;
        ~Cleanup() { png_destroy_write_struct(png, info); }
    } cleanup{&png, &info};
    if (!info) return false;
    // Allocated before setjmp: a libpng error jumps back there, and an object built later could
    // miss its destructor.
    std::vector<png_byte> row(static_cast<std::size_t>(width_) * 3);
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            std::uint32_t p = PixelAt(x, y);
            // The casts keep the low byte, so 0x00112233 is written as 0x11, 0x22, 0x33.
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<png_byte>(p >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace hs

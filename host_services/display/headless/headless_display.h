// An off-screen display: a back buffer of a given size, input that a test or tool injects,
// and a PNG screenshot. Message boxes go to stderr.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host_services/display/display.h"

namespace hs {

class HeadlessDisplay : public Display {
public:
    // bufferRows above 0 and below heightPx: a back buffer of that many rows, painted band
    // by band and copied to the shown picture on Present, as a display short of memory is.
    HeadlessDisplay(int widthPx, int heightPx, int bufferRows = 0);

    int WidthPx() const override { return width_; }
    int HeightPx() const override { return height_; }
    void* Pixels() override { return Banded() ? band_.data() : pixels_.data(); }
    int PitchBytes() const override { return width_ * 4; }
    int SurfaceGeneration() const override { return generation_; }
    int BufferRows() const override { return Banded() ? bufferRows_ : height_; }
    // The rows the buffer held before are gone: it is filled with a colour no test paints.
    void MoveBuffer(int top) override;
    void Present(const plat::RECT& area) override;
    bool PollInput(InputEvent& event) override;
    void WaitForInput(int timeoutMs) override;
    void SetPointerVisible(bool visible) override { pointerVisible_ = visible; }
    bool PointerVisible() const override { return pointerVisible_; }
    int ShowMessageBox(const std::string& prompt, int buttons, const std::string& title) override;

    // As a window handed to the program changes size: a new, black back buffer and an
    // Expose event.
    void Resize(int widthPx, int heightPx);

    // Another monitor beside the one the forms are shown on, blacked out as the SDL
    // display does it; returns its number for InjectOn.
    int AddOtherMonitor(int widthPx, int heightPx);

    // ---- injected input ----
    void Inject(const InputEvent& event) { input_.push_back(event); }
    // Input on one of the other monitors, at x, y of that monitor.
    void InjectOn(int monitor, InputEvent event);
    void KeyDown(int keyCode, int shift = 0);
    void KeyPress(int charCode);
    void MouseMove(int x, int y, int buttons = 0, int shift = 0);
    void MouseDown(int button, int x, int y, int shift = 0);
    void MouseUp(int button, int x, int y, int shift = 0);

    // ---- what was shown ----
    std::uint32_t PixelAt(int x, int y) const;  // 0x00RRGGBB, as presented when banded
    int bufferMoves = 0;
    int presentCount = 0;
    plat::RECT lastPresented{};
    std::int64_t presentedPx = 0;  // all presents together
    std::vector<std::string> messages;  // "title: prompt" of every message box
    // RGB, 8 bits per channel.
    bool WritePng(const std::string& path) const;

private:
    bool Banded() const { return bufferRows_ > 0 && bufferRows_ < height_; }
    void AllocatePixels();

    int width_, height_;
    int bufferRows_;
    int bufferTop_ = 0;
    int generation_ = 0;
    std::vector<std::uint32_t> pixels_;  // the back buffer, or when banded the shown picture
    std::vector<std::uint32_t> band_;
    struct Size {
        int widthPx, heightPx;
    };
    std::vector<Size> otherMonitors_;
    std::deque<InputEvent> input_;
    bool pointerVisible_ = true;
};

}  // namespace hs

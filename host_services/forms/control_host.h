// A container for one user control alone on a headless surface: what the tools and the
// tests use to run a control outside a form. Records property-change notifications and
// raised events; lets a test inject mouse input and read the pixels back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_services/forms/user_control.h"

namespace hs {

struct RaisedEvent {
    int index;
    std::vector<Variant> args;
};

class AsyncReader;

class ControlHost : public ControlSite {
public:
    // The surface is widthPx x heightPx, 32-bit, starting black; a surface of more than
    // 2^24 pixels is refused (error 380), here and when resized. userMode: the ambient
    // flag (true = live program, false = design surface). The container's scale unit is
    // twips, 15 per pixel, as on a form.
    ControlHost(UserControl& control, int widthPx, int heightPx, bool userMode = true);
    ~ControlHost() override;  // runs Terminate if still created

    // Initialize; then ReadProperties(bag) when a bag is given; then Resize, Show, Paint.
    void Create(PropertyBag* bag = nullptr);
    void Destroy();  // Hide, Terminate (once); pending async reads are cancelled
    bool IsCreated() const { return created_; }
    // Saves the control's design as a container does: the host's own keys "_extentx" and
    // "_extenty" (the surface size in HIMETRIC), then the control's WriteProperties.
    PropertyBag WriteDesign();

    // ---- ControlSite ----
    plat::HWND ControlWindow() override;
    plat::HDC ControlDC() override;
    int ClientWidthPx() override;
    int ClientHeightPx() override;
    int ContainerScaleMode() override;
    float ExtenderWidth() override;
    float ExtenderHeight() override;
    void SetExtenderSize(float width, float height) override;
    void PaintNow() override;
    bool AmbientUserMode() override;
    void PropertyChanged(std::string_view name) override;
    void RaiseEvent(int index, std::span<Variant> args) override;
    void AsyncRead(const std::string& target, long asyncType, const std::string& propertyName,
                   long options) override;
    void CancelAsyncRead(const std::string& propertyName) override;

    // ---- test and tool controls ----
    void SetUserMode(bool userMode) { userMode_ = userMode; }
    void SetAmbientFails(bool fails) { ambientFails_ = fails; }
    void SetContainerScaleMode(int unit) { containerScale_ = unit; }
    // Resize the surface (pixels): the control gets Resize and a paint.
    void ResizeSurfacePx(int widthPx, int heightPx);
    // Pointer input in surface pixels: runs HitTest, then the control's Mouse*/Click.
    void MouseDown(int button, int xPx, int yPx);
    void MouseMove(int button, int xPx, int yPx);
    void MouseUp(int button, int xPx, int yPx);  // a Down then Up over the control also clicks
    // Runs due timers and posted work until done() or timeoutMs of real time pass.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
    // The reader behind AsyncRead (tests shorten its timeout and size cap).
    AsyncReader& Reader();

    std::vector<std::string> propertyChanges;
    std::vector<RaisedEvent> events;
    // Called synchronously for every raised event, after it is recorded; may change args.
    std::function<void(int index, std::span<Variant> args)> onEvent;
    int paintCount = 0;

    // The surface: 32-bit pixels, top-down, 0x00RRGGBB.
    std::uint32_t PixelAt(int x, int y) const;
    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }
    void FillSurface(std::uint32_t rgb);
    bool WritePng(const std::string& path) const;

private:
    UserControl& control_;
    int width_, height_;
    bool userMode_;
    bool ambientFails_ = false;
    int containerScale_ = vbTwips;
    bool created_ = false;
    bool pressed_ = false;
    std::vector<std::uint32_t> pixels_;
    plat::HWND hwnd_ = 0;
    plat::HDC hdc_ = 0;
    std::unique_ptr<AsyncReader> reader_;

    void CreateSurface(int widthPx, int heightPx);
    void ReleaseSurface();
    bool IsOverControl(int xPx, int yPx);
    float ToControlX(int xPx) const;
    float ToControlY(int yPx) const;
};

}  // namespace hs

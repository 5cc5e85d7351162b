// libFuzzer entry: arbitrary bytes handed to a fresh live control through
// LoadAnimatedGIF_Array, then one full pass of play on the virtual clock: every frame is
// painted, a snapshot is taken of it, and its palette is read and written back.
//
// The input's last byte picks the drawing settings (stretch, mirror, delayed build,
// background), so one corpus covers every drawing path. Each input gets a control and a
// surface of its own, so a finding reproduces from its bytes alone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "control/ucAniGIF.h"
#include "fuzz/fuzz_support.h"
#include "host_services/forms/control_host.h"
#include "platform/timers.h"

namespace {

using fuzz::Check;

// Frames advance this often, whatever the GIF asks for.
constexpr std::int32_t kStepMs = 10;

struct Settings {
    std::int32_t stretch, mirror, delayMode, backStyle;
    explicit Settings(std::uint8_t b)
        : stretch(b % 5), mirror((b / 5) % 4), delayMode((b / 20) % 4), backStyle((b / 80) % 2) {}
};

// Shows every frame once: the snapshot and the palette of the frame on display, then
// one step of the clock to the next.
void PlayOnePass(ucAniGIF& control) {
    if (control.DelayAnimation() & 1) plat::AdvanceVirtualClock(20);  // the delayed build
    if (control.DelayAnimation() & 2) control.Action(1);              // held: start it
    const std::int32_t frames = control.FrameCount();
    for (std::int32_t i = 0; i < frames && control.CurrentFrame() != 0; ++i) {
        const std::int32_t shown = control.CurrentFrame();
        if (const plat::PicturePtr snapshot = control.AnimatedGIF()) {
            const FrameInfo& frame = control.Frames()(shown);
            Check(snapshot->PixelWidth() == frame.Width && snapshot->PixelHeight() == frame.Height);
        }
        hs::LongArray palette;
        if (control.GetPalette(shown, palette)) Check(control.SetPalette(shown, palette));
        plat::AdvanceVirtualClock(kStepMs);
    }
}

void LoadAndPlay(const std::uint8_t* data, std::size_t size) {
    const Settings settings(size > 0 ? data[size - 1] : 0);
    ucAniGIF control;
    hs::ControlHost host{control, 48, 32, /*userMode=*/true};
    host.Create();
    control.SteppedDelay(kStepMs);
    control.Stretch(settings.stretch);
    control.Mirrored(settings.mirror);
    control.DelayAnimation(settings.delayMode);
    control.BackStyle(settings.backStyle);

    const auto bytes = hs::ByteArray::FromVector(std::vector<std::uint8_t>(data, data + size), 1);
    const bool loaded = control.LoadAnimatedGIF_Array(bytes);
    Check(loaded == (control.FrameCount() > 0));
    if (loaded && fuzz::WorthPlaying(control)) PlayOnePass(control);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunReleasingEverything([&] { LoadAndPlay(data, size); });
    return 0;
}

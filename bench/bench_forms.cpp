// One painted frame of the built-in animation as the saver shows it: the control on a
// full-screen form, with the two clock labels and the hollow shape drawn above it, against
// the same control painting alone on a surface of the same size, and a memcpy of the
// screen, all in the same run. Prints form / alone and form / memcpy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"
#include "control/ucAniGIF.h"
#include "host_services/forms/application.h"
#include "host_services/forms/control_host.h"
#include "host_services/display/headless/headless_display.h"
#include "host_services/forms/forms.h"
#include "platform/timers.h"
#include "resources/assets.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

hs::ByteArray BuiltIn() {
    const auto gif = BuiltInAnimationGif();
    return hs::ByteArray::FromVector(std::vector<std::uint8_t>(gif.begin(), gif.end()), 0);
}

class SaverLayout : public hs::Form {
public:
    // Positions count 15 units to the pixel: the control spans 1920 * 15 = 28800 by 16200, and the
    // shape stops one pixel short at 28785 by 16185.
    SaverLayout()
        : Form("Form2"),
          label1(Clock("Label1", 11600)),
          label2(Clock("Label2", 14900)),
          shape(AddShape("Shape1", 0, 0, kWidth * 15 - 15, kHeight * 15 - 15)),
          animation(AddUserControl("ucAniGIF1", std::make_unique<ucAniGIF>(), 0, 0, kWidth * 15, kHeight * 15)) {
        shape.SetBorderColor(0x0000C0C0);
        shape.SetBorderWidth(15);
        label1.SetCaption("23:59:59");
        label2.SetCaption("31/12/2024");
    }
    hs::Label& label1;
    hs::Label& label2;
    hs::Shape& shape;
    hs::HostedControl& animation;

private:
    // Called from the initialiser list before shape and animation are bound, so it may use only
    // the Form base. Both labels sit at 15600 / 15 = pixel row 1040; the first ends at 11600 +
    // 2300 = 13900, clear of the second at 14900.
    hs::Label& Clock(const char* name, float left) {
        hs::Label& l = AddLabel(name, left, 15600, 2300, 500);
        l.SetFont({"Arial", 20.25f, true, false, false, 178});
        l.SetForeColor(0x0000C0C0);
        l.SetBackStyle(0);
        return l;
    }
};

void BM_FrameOnForm(benchmark::State& state) {
    hs::Application app(std::make_unique<hs::HeadlessDisplay>(kWidth, kHeight), hs::ClockMode::Virtual);
    SaverLayout* form = app.Load<SaverLayout>();
    auto& control = form->animation.ObjectAs<ucAniGIF>();
    control.DelayAnimation(0);
    if (!control.LoadAnimatedGIF_Array(BuiltIn())) {
        state.SkipWithError("load failed");
        return;
    }
    control.Action(2);  // paused: each step below is one paint of the next frame
    app.Advance(0);
    // Every frame measured draws the labels over it, as the saver's do once their faces have come.
    if (!app.Text().AwaitFaces(std::chrono::seconds(30))) {
        state.SkipWithError("the labels' fonts did not open");
        return;
    }
    app.Advance(0);
    for (auto _ : state) control.Action(3);
    state.counters["paints"] = static_cast<double>(form->animation.PaintCount());
}

void BM_FrameAlone(benchmark::State& state) {
    // No Application is here to choose the clock, so it is made virtual directly, before the
    // control exists.
    plat::UseVirtualClock();
    ucAniGIF control;
    hs::ControlHost host(control, kWidth, kHeight);
    host.Create();
    control.DelayAnimation(0);
    if (!control.LoadAnimatedGIF_Array(BuiltIn())) {
        state.SkipWithError("load failed");
        return;
    }
    control.Action(2);
    for (auto _ : state) {
        control.Action(3);
        // The host's event list is emptied at each step so that it does not grow with the
        // iteration count.
        host.events.clear();
    }
}

void BM_MemcpyScreen(benchmark::State& state) {
    const std::size_t pixels = static_cast<std::size_t>(kWidth) * kHeight;
    // Both buffers are written here, so their pages are already in memory when timing starts.
    std::vector<std::uint32_t> from(pixels, 0x00336699), to(pixels, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MemcpyScreen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FrameAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FrameOnForm)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions. Real time is compared, and only this first
    // ratio carries a goal.
    reporter.PrintRatio("frame on the form / control alone", "BM_FrameOnForm", "BM_FrameAlone", bench::TimeKind::Real,
                        "at most 1.5");
    reporter.PrintRatio("frame on the form / memcpy of the screen", "BM_FrameOnForm", "BM_MemcpyScreen",
                        bench::TimeKind::Real);
    benchmark::Shutdown();
    return 0;
}

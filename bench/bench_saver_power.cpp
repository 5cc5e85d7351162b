// What a second of the saver costs with its monitors on and with them powered off: the saver
// form at 1920x1080 on the headless display, its clock moved a second per step. Off, only the
// clock's tick should remain. Prints off / on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/ratio_reporter.h"
#include "host/Form2.h"
#include "host_services/display/headless/headless_display.h"
#include "host_services/forms/application.h"
#include "host_services/values/values.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The calendar moves a second with every step, so the clock's label changes each time as it
// would; a day without a notice (the 1st).
struct SteppedCalendar {
    int seconds = 0;
    SteppedCalendar() {
        hs::SetNowSource([this] { return hs::DateTime{2024, 3, 1, 12, seconds / 60 % 60, seconds % 60}; });
    }
    ~SteppedCalendar() { hs::SetNowSource(nullptr); }
    SteppedCalendar(const SteppedCalendar&) = delete;
    SteppedCalendar& operator=(const SteppedCalendar&) = delete;
};

void BM_SaverSecond(benchmark::State& state) {
    SteppedCalendar calendar;
    auto display = std::make_unique<hs::HeadlessDisplay>(kWidth, kHeight);
    hs::HeadlessDisplay& screen = *display;
    hs::Application app(std::move(display), hs::ClockMode::Virtual);
    // Every second measured draws the labels, as the saver's do once their faces have come.
    app.SetText(Form2::PrepareLabelFaces());
    if (!app.Text().AwaitFaces(std::chrono::seconds(30))) {
        state.SkipWithError("the labels' fonts did not open");
        return;
    }
    if (!app.Load<Form2>()) {
        state.SkipWithError("the saver form did not load");
        return;
    }
    app.Advance(1000);  // the first frames painted, the clock set
    hs::InputEvent power;
    power.kind = hs::InputEvent::Kind::DisplayPower;
    power.x = static_cast<int>(state.range(0));
    screen.Inject(power);
    app.Advance(0);
    for (auto _ : state) {
        ++calendar.seconds;
        app.Advance(1000);
    }
}

BENCHMARK(BM_SaverSecond)->ArgName("powered")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("a second with the monitors off / on", "BM_SaverSecond/powered:0", "BM_SaverSecond/powered:1",
                        bench::TimeKind::Cpu);
    benchmark::Shutdown();
    return 0;
}

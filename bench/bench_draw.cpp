// One painted frame of the built-in animation (compose on the canvas, then the canvas
// stretched onto the surface over the background), on full-HD and 4K headless surfaces,
// against a memcpy of the same surface in the same run. Prints paint / memcpy per size.
//
// The built-in animation has an opaque first frame as large as the screen, so it draws
// without a mask. The "Masked" variant marks frame 1's index 255 transparent, which
// brings in the mask surface and the two-operation canvas copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "platform/timers.h"
#include "resources/assets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BuiltIn() {
    const auto gif = BuiltInAnimationGif();
    return Bytes(gif.begin(), gif.end());
}

// The built-in animation with frame 1 given a transparent index (255).
Bytes BuiltInMasked() {
    Bytes gif = BuiltIn();
    const std::size_t globalTable = (gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0;
    for (std::size_t i = 13 + globalTable; i + 7 < gif.size(); ++i) {
        if (gif[i] == 0x21 && gif[i + 1] == 0xF9 && gif[i + 2] == 4) {
            gif[i + 3] |= 1;
            gif[i + 6] = 255;
            return gif;
        }
    }
    throw std::runtime_error("the built-in animation has no graphic control extension");
}

void PaintFrames(benchmark::State& state, const Bytes& gif, bool expectMask) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    plat::UseVirtualClock();
    ucAniGIF control;
    hs::ControlHost host(control, width, height);
    host.Create();
    control.DelayAnimation(0);
    if (!control.LoadAnimatedGIF_Array(hs::ByteArray::FromVector(gif, 0))) {
        state.SkipWithError("load failed");
        return;
    }
    if (control.CanvasDib() == 0 || (control.MaskDib() != 0) != expectMask) {
        state.SkipWithError("not the surfaces this case is about");
        return;
    }
    control.Action(2);  // paused: each step below is one paint of the next frame
    for (auto _ : state) {
        control.Action(3);
        host.events.clear();
    }
    state.counters["scale"] = control.ScaleFactorX();
}

void BM_Paint(benchmark::State& state) {
    static const Bytes gif = BuiltIn();
    PaintFrames(state, gif, false);
}

void BM_PaintMasked(benchmark::State& state) {
    static const Bytes gif = BuiltInMasked();
    PaintFrames(state, gif, true);
}

void BM_MemcpySurface(benchmark::State& state) {
    const std::size_t pixels = static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(1));
    std::vector<std::uint32_t> from(pixels, 0x00336699), to(pixels, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels * sizeof(std::uint32_t)));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

BENCHMARK(BM_MemcpySurface)->Apply(Sizes);
BENCHMARK(BM_Paint)->Apply(Sizes);
BENCHMARK(BM_PaintMasked)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string size : {"1920/1080", "3840/2160"})
        for (const std::string paint : {"BM_Paint", "BM_PaintMasked"})
            for (const auto kind : {bench::TimeKind::Real, bench::TimeKind::Cpu})
                reporter.PrintRatio(paint + " " + size + ": paint / memcpy of the surface", paint + "/" + size,
                                    "BM_MemcpySurface/" + size, kind, "at most 8");
    benchmark::Shutdown();
    return 0;
}

// The control's full load (parse, every frame decoded into the frame strip, the clock started)
// against giflib's DGifSlurp of the same bytes, in the same run: the built-in animation
// (480x270, 21 frames) and a large sample made on the spot (1920x1080, 10 full frames).
// Prints the ratios control / DGifSlurp at the end.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/sample_gif.h"
#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "platform/timers.h"
#include "resources/assets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
    Bytes bytes;
    int frames;
    int width;
    int height;
};

const Sample& BuiltIn() {
    static const Sample sample = [] {
        const std::span<const std::uint8_t> gif = BuiltInAnimationGif();
        return Sample{Bytes(gif.begin(), gif.end()), 21, 480, 270};
    }();
    return sample;
}

constexpr int kLargeWidth = 1920, kLargeHeight = 1080, kLargeFrames = 10;

const Sample& Large() {
    static const Sample sample{bench::MakeSampleGif(kLargeWidth, kLargeHeight, kLargeFrames), kLargeFrames,
                               kLargeWidth, kLargeHeight};
    return sample;
}

struct MemoryReader {
    const Bytes* bytes;
    std::size_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), r->bytes->size() - r->position);
    std::memcpy(out, r->bytes->data() + r->position, n);
    r->position += n;
    return static_cast<int>(n);
}

void DGifSlurpOf(benchmark::State& state, const Sample& sample) {
    for (auto _ : state) {
        MemoryReader reader{&sample.bytes, 0};
        int error = 0;
        GifFileType* file = DGifOpen(&reader, ReadFromMemory, &error);
        if (!file || DGifSlurp(file) != GIF_OK || file->ImageCount != sample.frames)
            state.SkipWithError("DGifSlurp failed");
        benchmark::DoNotOptimize(file->SavedImages);
        DGifCloseFile(file, &error);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes.size()));
}

void ControlLoadOf(benchmark::State& state, const Sample& sample) {
    plat::UseVirtualClock();
    ucAniGIF control;
    hs::ControlHost host(control, sample.width, sample.height);
    host.Create();
    control.DelayAnimation(0);  // every frame is built before the load returns
    const hs::ByteArray bytes = hs::ByteArray::FromVector(sample.bytes, 0);
    for (auto _ : state) {
        if (!control.LoadAnimatedGIF_Array(bytes) || control.FrameCount() != sample.frames)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes.size()));
}

void BM_DGifSlurp(benchmark::State& state) { DGifSlurpOf(state, BuiltIn()); }
void BM_ControlLoad(benchmark::State& state) { ControlLoadOf(state, BuiltIn()); }
void BM_DGifSlurp1080p(benchmark::State& state) { DGifSlurpOf(state, Large()); }
void BM_ControlLoad1080p(benchmark::State& state) { ControlLoadOf(state, Large()); }

// The load decodes frames on several threads: CPU time is the whole process's, and the
// figure to compare is the real time.
BENCHMARK(BM_DGifSlurp)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ControlLoad)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_DGifSlurp1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ControlLoad1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("built-in animation: %d frames, %zu bytes\n", BuiltIn().frames, BuiltIn().bytes.size());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("control load / DGifSlurp", "BM_ControlLoad", "BM_DGifSlurp", bench::TimeKind::Real,
                        "at most 1.25");
    reporter.PrintRatio("control load / DGifSlurp", "BM_ControlLoad", "BM_DGifSlurp", bench::TimeKind::Cpu);
    // Made only when its benchmarks run, so that a filtered run starts with a fresh heap.
    std::printf("large sample: %dx%d, %d frames\n", kLargeWidth, kLargeHeight, kLargeFrames);
    reporter.PrintRatio("control load / DGifSlurp, 1920x1080", "BM_ControlLoad1080p", "BM_DGifSlurp1080p",
                        bench::TimeKind::Real, "at most 0.9");
    reporter.PrintRatio("control load / DGifSlurp, 1920x1080", "BM_ControlLoad1080p", "BM_DGifSlurp1080p",
                        bench::TimeKind::Cpu);
    benchmark::Shutdown();
    return 0;
}

// The control's full load of the built-in animation (parse, all 21 frames decoded into the
// frame strip, the clock started) against giflib's DGifSlurp of the same bytes, in the same run.
// Prints the ratio control / DGifSlurp at the end.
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
#include "control/ucAniGIF.h"
#include "host_services/control_host.h"
#include "platform/timers.h"
#include "resources/assets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kFrames = 21;

const Bytes& Animation() {
    static const Bytes bytes = [] {
        const std::span<const std::uint8_t> gif = BuiltInAnimationGif();
        return Bytes(gif.begin(), gif.end());
    }();
    return bytes;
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

void BM_DGifSlurp(benchmark::State& state) {
    const Bytes& gif = Animation();
    for (auto _ : state) {
        MemoryReader reader{&gif, 0};
        int error = 0;
        GifFileType* file = DGifOpen(&reader, ReadFromMemory, &error);
        if (!file || DGifSlurp(file) != GIF_OK || file->ImageCount != kFrames) state.SkipWithError("DGifSlurp failed");
        benchmark::DoNotOptimize(file->SavedImages);
        DGifCloseFile(file, &error);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gif.size()));
}

void BM_ControlLoad(benchmark::State& state) {
    const Bytes& gif = Animation();
    plat::UseVirtualClock();
    ucAniGIF control;
    hs::ControlHost host(control, 480, 270);
    host.Create();
    control.DelayAnimation(0);  // every frame is built before the load returns
    const hs::ByteArray bytes = hs::ByteArray::FromVector(gif, 0);
    for (auto _ : state) {
        if (!control.LoadAnimatedGIF_Array(bytes) || control.FrameCount() != kFrames)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gif.size()));
}

BENCHMARK(BM_DGifSlurp)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ControlLoad)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("built-in animation: %d frames, %zu bytes\n", kFrames, Animation().size());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("control load / DGifSlurp", "BM_ControlLoad", "BM_DGifSlurp", bench::TimeKind::Cpu,
                        "at most 1.25");
    benchmark::Shutdown();
    return 0;
}

// The control's full load of an animation (parse, every frame decoded into the frame strip,
// the clock started) against giflib's DGifSlurp of the same bytes, in the same run.
// Prints the ratio control / DGifSlurp at the end.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/control_host.h"
#include "platform/timers.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- a stand-in for the built-in animation: 480 x 270, 21 frames, each with its own
// 256-colour table, full-frame images of busy content (about as compressible as video
// stills), 10 frames a second, endless loop ----

constexpr int kWidth = 480, kHeight = 270, kFrames = 21;

int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

Bytes GenerateAnimation() {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, nullptr);
    const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType loops[] = {1, 0, 0};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, sizeof netscape, netscape);
    EGifPutExtensionBlock(gif, sizeof loops, loops);
    EGifPutExtensionTrailer(gif);

    std::mt19937 random(12345);
    std::vector<GifPixelType> row(kWidth);
    for (int f = 0; f < kFrames; ++f) {
        GifColorType colors[256];
        for (int i = 0; i < 256; ++i)
            colors[i] = {static_cast<GifByteType>((i * 7 + f * 11) & 255), static_cast<GifByteType>((i * 3) & 255),
                         static_cast<GifByteType>(255 - i)};
        ColorMapObject* map = GifMakeMapObject(256, colors);
        const GifByteType control[] = {0x04, 10, 0, 0};  // disposal 1, 10 cs
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control);
        EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, map);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                row[x] = static_cast<GifPixelType>((x / 3 + y / 2 + f * 9 + static_cast<int>(random() % 40)) & 255);
            EGifPutLine(gif, row.data(), kWidth);
        }
        GifFreeMapObject(map);
    }
    EGifCloseFile(gif, &error);
    return out;
}

const Bytes& Animation() {
    static const Bytes bytes = GenerateAnimation();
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
    hs::ControlHost host(control, kWidth, kHeight);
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

// Keeps each benchmark's real time per iteration so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("animation: %d x %d, %d frames, %zu bytes\n", kWidth, kHeight, kFrames, Animation().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto slurp = reporter.times.find("BM_DGifSlurp");
    const auto load = reporter.times.find("BM_ControlLoad");
    if (slurp != reporter.times.end() && load != reporter.times.end() && slurp->second > 0)
        std::printf("control load / DGifSlurp = %.2f (goal: at most 1.25)\n", load->second / slurp->second);
    benchmark::Shutdown();
    return 0;
}

// The snapshot encoder against giflib's encoder (EGifPutLine) on the same 480x270 frame of
// the built-in animation, in the same run. Counter "bytes": the stream each one produced.
// Prints the ratio snapshot encoder / giflib of CPU time per frame at the end.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "gif/frame_encoder.h"
#include "resources/assets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 480;
constexpr int kHeight = 270;

// BuiltInFrame pads the colours to 256 entries, and GiflibEncode relies on that when it reads all
// 256 unchecked. The indices carry no row padding.
struct Frame {
    std::vector<std::int32_t> colours;  // 0x00RRGGBB
    Bytes indices;                      // top row first
};

// The first full-size frame of the built-in animation: its indices and its own colours.
Frame BuiltInFrame() {
    const std::span<const std::uint8_t> gifBytes = BuiltInAnimationGif();
    const Bytes bytes(gifBytes.begin(), gifBytes.end());
    // giflib hands this back through UserData, so pos carries the read position from one callback
    // to the next.
    struct Reader {
        const Bytes* data;
        std::size_t pos = 0;
    } reader{&bytes};
    auto read = [](GifFileType* gif, GifByteType* buf, int n) -> int {
        auto* r = static_cast<Reader*>(gif->UserData);
        // Clamped to the bytes left, so a read past the end comes back short, which giflib takes
        // as a failed read, instead of running off the buffer.
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), r->data->size() - r->pos);
        std::memcpy(buf, r->data->data() + r->pos, take);
        r->pos += take;
        return static_cast<int>(take);
    };
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, read, &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) throw std::runtime_error("the built-in animation does not decode");
    Frame f;
    for (int i = 0; i < gif->ImageCount && f.indices.empty(); ++i) {
        const SavedImage& image = gif->SavedImages[i];
        if (image.ImageDesc.Width != kWidth || image.ImageDesc.Height != kHeight) continue;
        // An image's own colour map takes precedence over the global one. With neither, map is
        // null and the resize below leaves 256 zero entries.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        for (int c = 0; map && c < map->ColorCount; ++c)
            f.colours.push_back(map->Colors[c].Red << 16 | map->Colors[c].Green << 8 | map->Colors[c].Blue);
        f.colours.resize(256, 0);
        // RasterBits belongs to gif and is freed by DGifCloseFile, so the indices are copied out
        // first.
        f.indices.assign(image.RasterBits, image.RasterBits + kWidth * kHeight);
    }
    DGifCloseFile(gif, &error);
    if (f.indices.empty()) throw std::runtime_error("the built-in animation has no full-size frame");
    return f;
}

// The frame laid into an 8-bit bottom-up strip, as the control holds it.
struct Strip {
    // Rounded up to a multiple of 4: 480 stays 480, and 478 would become 480 too. Declared before
    // bits, whose initialiser reads it.
    int stride = (kWidth + 3) & ~3;
    Bytes bits;
    explicit Strip(const Frame& f) : bits(static_cast<std::size_t>(stride) * kHeight) {
        // Rows are flipped: picture row 0 goes to strip row 269, and picture row 269 to offset 0.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(bits.data() + static_cast<std::size_t>(kHeight - 1 - y) * stride,
                        f.indices.data() + static_cast<std::size_t>(y) * kWidth, kWidth);
    }
};

Bytes GiflibEncode(const Frame& f) {
    Bytes out;
    auto write = [](GifFileType* gif, const GifByteType* data, int n) -> int {
        auto* sink = static_cast<Bytes*>(gif->UserData);
        sink->insert(sink->end(), data, data + n);
        return n;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        // 0x00336699 splits into red 0x33, green 0x66 and blue 0x99, each cast keeping the low
        // byte.
        const auto c = static_cast<std::uint32_t>(f.colours[static_cast<std::size_t>(i)]);
        map->Colors[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                          static_cast<GifByteType>(c)};
    }
    // Must precede EGifPutScreenDesc, which writes the version into the header.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    Bytes line(kWidth);
    for (int y = 0; y < kHeight; ++y) {
        // EGifPutLine takes a writable pointer, so it gets a scratch copy and the shared frame
        // stays unchanged.
        std::memcpy(line.data(), f.indices.data() + static_cast<std::size_t>(y) * kWidth, kWidth);
        EGifPutLine(gif, line.data(), kWidth);
    }
    // Closing writes the trailer, so out is complete only after this. giflib keeps its own copy of
    // the map, and this one is still ours to free.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

const Frame& TheFrame() {
    // Decoded once, on the first call, before either timed loop starts, so both encoders get the
    // same pixels.
    static const Frame frame = BuiltInFrame();
    return frame;
}

void BM_SnapshotEncoder(benchmark::State& state) {
    const Frame& f = TheFrame();
    const Strip strip(f);
    const gif::StripFrame frame{strip.bits.data(), strip.stride, kWidth, kHeight, 0, kWidth, kHeight};
    std::size_t size = 0;
    for (auto _ : state) {
        Bytes out = gif::EncodeGifFrame(frame, {f.colours, false, 0});
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_GiflibEncoder(benchmark::State& state) {
    const Frame& f = TheFrame();
    std::size_t size = 0;
    for (auto _ : state) {
        Bytes out = GiflibEncode(f);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_SnapshotEncoder)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_GiflibEncoder)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looked up by the registered names; below 1 means the snapshot encoder spent less CPU time
    // per frame.
    reporter.PrintRatio("snapshot encoder / giflib", "BM_SnapshotEncoder", "BM_GiflibEncoder", bench::TimeKind::Cpu,
                        "at most 1.00");
    benchmark::Shutdown();
    return 0;
}

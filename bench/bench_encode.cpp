// The snapshot encoder against giflib's encoder on the same 480x270 frame of indices, in
// the same run. Counters: the stream sizes each one produced.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "control/gif_encoder_core.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 480;
constexpr int kHeight = 270;

struct Frame {
    std::vector<std::int32_t> colours;  // 0x00RRGGBB
    Bytes indices;                      // top row first
};

// Cartoon-like content: a dithered sky gradient, flat shapes with outlines, a textured
// ground and a few sprites, the mix that animated GIFs of scenes carry.
Frame SceneFrame() {
    Frame f;
    for (int i = 0; i < 256; ++i)
        f.colours.push_back(((i * 37) & 255) << 16 | ((i * 91) & 255) << 8 | ((i * 13) & 255));
    f.indices.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
    std::mt19937 rng(1234);
    const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t v;
            if (y < 170) {
                const int level = y * 32 * 16 / 170 + bayer[y & 3][x & 3];
                v = static_cast<std::uint8_t>(level / 16);  // sky: 32 dithered bands
            } else {
                v = static_cast<std::uint8_t>(64 + rng() % 6);  // ground texture
            }
            f.indices[static_cast<std::size_t>(y) * kWidth + x] = v;
        }
    }
    auto disc = [&](int cx, int cy, int r, std::uint8_t fill, std::uint8_t edge) {
        for (int y = std::max(0, cy - r - 1); y <= std::min(kHeight - 1, cy + r + 1); ++y)
            for (int x = std::max(0, cx - r - 1); x <= std::min(kWidth - 1, cx + r + 1); ++x) {
                const double d = std::hypot(x - cx, y - cy);
                if (d <= r) f.indices[static_cast<std::size_t>(y) * kWidth + x] = d > r - 1.5 ? edge : fill;
            }
    };
    disc(400, 50, 30, 200, 201);
    for (int i = 0; i < 12; ++i)
        disc(static_cast<int>(rng() % kWidth), 150 + static_cast<int>(rng() % 100), 8 + static_cast<int>(rng() % 20),
             static_cast<std::uint8_t>(100 + i * 5), static_cast<std::uint8_t>(99));
    for (int y = 120; y < 190; ++y)  // a house
        for (int x = 60; x < 180; ++x)
            f.indices[static_cast<std::size_t>(y) * kWidth + x] =
                (x == 60 || x == 179 || y == 120 || y == 189) ? 99 : ((x / 20 + y / 20) % 3 == 0 ? 150 : 151);
    return f;
}

// The frame laid into an 8-bit bottom-up strip, as the control holds it.
struct Strip {
    int stride = (kWidth + 3) & ~3;
    Bytes bits;
    explicit Strip(const Frame& f) : bits(static_cast<std::size_t>(stride) * kHeight) {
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
        const auto c = static_cast<std::uint32_t>(f.colours[static_cast<std::size_t>(i)]);
        map->Colors[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                          static_cast<GifByteType>(c)};
    }
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    Bytes line(kWidth);
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(line.data(), f.indices.data() + static_cast<std::size_t>(y) * kWidth, kWidth);
        EGifPutLine(gif, line.data(), kWidth);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

const Frame& TheFrame() {
    static const Frame frame = SceneFrame();
    return frame;
}

void BM_SnapshotEncoder(benchmark::State& state) {
    const Frame& f = TheFrame();
    const Strip strip(f);
    const gifenc::StripFrame frame{strip.bits.data(), strip.stride, kWidth, kHeight, 0, kWidth, kHeight};
    std::size_t size = 0;
    for (auto _ : state) {
        Bytes out = gifenc::EncodeGifFrame(frame, {f.colours, false, 0});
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

BENCHMARK(BM_SnapshotEncoder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GiflibEncoder)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

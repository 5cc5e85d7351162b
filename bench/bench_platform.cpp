// One painted frame's worth of platform work at 1920x1080, against a memcpy of the same
// 32-bit target measured in the same run: fill the target, then put a 480x270 canvas on
// it through its 1-bit mask (SRCAND) and itself (SRCPAINT), both stretched with HALFTONE.
// The goal is the three steps within 8x the memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/gdi.h"
#include "platform/picture.h"
#include "tests/support/gif_builder.h"

namespace {

using namespace plat;

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr int kCanvasWidth = 480, kCanvasHeight = 270;

struct Dib {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ displaced = 0;
    void* bits = nullptr;

    Dib(int width, int height, int bpp, const std::vector<RGBQUAD>& table = {}) {
        BITMAPINFO info{};
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biBitCount = static_cast<WORD>(bpp);
        info.bmiHeader.biClrUsed = static_cast<DWORD>(table.size());
        for (std::size_t i = 0; i < table.size(); ++i) info.bmiColors[i] = table[i];
        dc = CreateCompatibleDC(0);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
        displaced = SelectObject(dc, bitmap);
    }
    ~Dib() {
        SelectObject(dc, displaced);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// The screen as the display gives it: a top-down 32-bit buffer.
struct Screen {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    HDC dc = CreateBufferDC(pixels.data(), kScreenWidth, kScreenHeight, kScreenWidth * 4);
    ~Screen() { DeleteDC(dc); }
};

// A canvas with a picture in it and a mask that is transparent in a band, as composition
// leaves them: black canvas wherever the mask is white.
struct Composed {
    Dib canvas{kCanvasWidth, kCanvasHeight, 24};
    Dib mask{kCanvasWidth, kCanvasHeight, 1, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}}};
    HBITMAP maskBitmap = mask.bitmap;

    Composed() {
        const int canvasStride = kCanvasWidth * 3, maskStride = ((kCanvasWidth + 31) / 32) * 4;
        auto* c = static_cast<std::uint8_t*>(canvas.bits);
        auto* m = static_cast<std::uint8_t*>(mask.bits);
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int x = 0; x < kCanvasWidth; ++x) {
                const bool transparent = (x / 40 + y / 30) % 5 == 0;
                std::uint8_t* p = c + y * canvasStride + 3 * x;
                p[0] = transparent ? 0 : static_cast<std::uint8_t>(x);
                p[1] = transparent ? 0 : static_cast<std::uint8_t>(y);
                p[2] = transparent ? 0 : static_cast<std::uint8_t>(x ^ y);
                if (transparent) m[y * maskStride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        // The mask is lent to the canvas DC for the AND pass, as the control does.
        SelectObject(mask.dc, mask.displaced);
    }
};

void FillTarget(HDC target, HBRUSH brush) {
    const RECT all{0, 0, kScreenWidth, kScreenHeight};
    FillRect(target, &all, brush);
}

void StretchMaskAnd(HDC target, Composed& f) {
    SelectObject(f.canvas.dc, f.maskBitmap);
    StretchBlt(target, 0, 0, kScreenWidth, kScreenHeight, f.canvas.dc, 0, 0, kCanvasWidth, kCanvasHeight, SRCAND);
    SelectObject(f.canvas.dc, f.canvas.bitmap);
}

void StretchCanvasOr(HDC target, Composed& f) {
    StretchBlt(target, 0, 0, kScreenWidth, kScreenHeight, f.canvas.dc, 0, 0, kCanvasWidth, kCanvasHeight, SRCPAINT);
}

void BM_MemcpyTarget(benchmark::State& state) {
    Screen screen;
    std::vector<std::uint32_t> copy(screen.pixels.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), screen.pixels.data(), screen.pixels.size() * 4);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

void BM_PaintedFrame(benchmark::State& state) {
    Screen screen;
    Composed frame;
    const HBRUSH brush = CreateSolidBrush(0x00C8D0D4);
    SetStretchBltMode(screen.dc, HALFTONE);
    for (auto _ : state) {
        FillTarget(screen.dc, brush);
        StretchMaskAnd(screen.dc, frame);
        StretchCanvasOr(screen.dc, frame);
        benchmark::DoNotOptimize(screen.pixels.data());
        benchmark::ClobberMemory();
    }
    DeleteObject(brush);
}

void BM_Fill(benchmark::State& state) {
    Screen screen;
    const HBRUSH brush = CreateSolidBrush(0x00C8D0D4);
    for (auto _ : state) {
        FillTarget(screen.dc, brush);
        benchmark::ClobberMemory();
    }
    DeleteObject(brush);
}

void BM_StretchMaskAnd(benchmark::State& state) {
    Screen screen;
    Composed frame;
    SetStretchBltMode(screen.dc, HALFTONE);
    for (auto _ : state) {
        StretchMaskAnd(screen.dc, frame);
        benchmark::ClobberMemory();
    }
}

void BM_StretchCanvasOr(benchmark::State& state) {
    Screen screen;
    Composed frame;
    SetStretchBltMode(screen.dc, HALFTONE);
    for (auto _ : state) {
        StretchCanvasOr(screen.dc, frame);
        benchmark::ClobberMemory();
    }
}

// Decoding one 480x270 frame into the 8-bit strip through the index ramp, as frame
// extraction does for every frame of a load.
void BM_DecodeFrameIntoStrip(benchmark::State& state) {
    std::vector<std::uint32_t> ramp(256);
    std::vector<RGBQUAD> quads(256);
    for (std::uint32_t i = 0; i < 256; ++i) ramp[i] = i, quads[i] = RGBQUAD{static_cast<BYTE>(i), 0, 0, 0};
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>((i / 7) % 256);
    const auto gif = testgif::GifBuilder().Header(kCanvasWidth, kCanvasHeight, ramp).Image(0, 0, kCanvasWidth, kCanvasHeight, indices).Trailer().bytes();
    Dib strip(kCanvasWidth * 2, kCanvasHeight, 8, quads);
    for (auto _ : state) {
        const PicturePtr pic = LoadPicture(gif);
        pic->Render(strip.dc, kCanvasWidth, 0, kCanvasWidth, kCanvasHeight, 0, pic->Height(), pic->Width(), -pic->Height());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MemcpyTarget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintedFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchMaskAnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchCanvasOr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFrameIntoStrip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto kind : {bench::TimeKind::Real, bench::TimeKind::Cpu})
        reporter.PrintRatio("painted frame / memcpy of the target", "BM_PaintedFrame", "BM_MemcpyTarget", kind,
                            "within 8x");
    benchmark::Shutdown();
    return 0;
}

// anigif frames: plays one pass of a GIF in a live control on a headless surface, on the
// virtual clock, and writes what the surface shows after the first paint of each frame,
// plus the composed canvas (RGBA, alpha 0 where nothing opaque was composed).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "host_services/values/file_names.h"
#include "host_services/values/png_file.h"
#include "platform/timers.h"
#include "tools/anigif/command.h"

namespace anigif {
namespace {

struct FramesOptions {
    std::string file;
    std::string outDir;
    std::optional<std::pair<std::int32_t, std::int32_t>> sizePx, offset;
    std::int32_t stretch = ucStretch::Unscaled;
    std::int32_t mirror = ucMirror::Unmirrored;
    std::optional<std::int32_t> backStyle;
    std::optional<std::int32_t> backColor;
    std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes;
};

constexpr PairOption kSizeOption{"--size", "WxH", 'x', 1, 16384};
constexpr PairOption kOffsetOption{"--offset", "X,Y", ',', -(1 << 20), 1 << 20};
constexpr NumberOption kBackStyleOption{"--backstyle", "N", ucBackStyle::Transparent, ucBackStyle::Opaque};

void DeclareFramesOptions(OptionReader& reader, FramesOptions& o) {
    reader.Positional("FILE", o.file);
    reader.Positional("OUTDIR", o.outDir);
    reader.Pair(kSizeOption, o.sizePx);
    reader.Number(kStretchOption, o.stretch);
    reader.Number(kMirrorOption, o.mirror);
    reader.Pair(kOffsetOption, o.offset);
    reader.Number(kBackStyleOption, o.backStyle);
    // The control's own BackColor, which also takes its system colours.
    reader.Colour(kBackColorOption, ColourForms::PlainOrSystemColour, o.backColor);
    reader.FrameMemory(o.frameMemoryBytes);
}

std::string NumberedPath(const std::string& dir, const char* stem, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%03d.png", stem, n);
    return hs::Utf8FromPath(hs::PathFromUtf8(dir) / name);
}

// The canvas (24-bit, bottom-up) and its mask (1-bit, 1 = transparent) as a top-down RGBA PNG.
bool WriteCanvasPng(const ucAniGIF& c, const std::string& path) {
    const int width = c.GifWidth(), height = c.GifHeight();
    const std::size_t canvasRowBytes = static_cast<std::size_t>(width * 24 + 31) / 32 * 4;
    const std::size_t maskRowBytes = static_cast<std::size_t>(width + 31) / 32 * 4;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int imageRow = 0; imageRow < height; ++imageRow) {
        const int memoryRow = height - 1 - imageRow;
        const std::uint8_t* canvas = c.CanvasBits() + memoryRow * canvasRowBytes;
        const std::uint8_t* mask = c.MaskBits() ? c.MaskBits() + memoryRow * maskRowBytes : nullptr;
        std::uint8_t* out = rgba.data() + static_cast<std::size_t>(imageRow) * width * 4;
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = canvas[3 * x + 2];
            out[1] = canvas[3 * x + 1];
            out[2] = canvas[3 * x];
            const bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
            out[3] = transparent ? 0 : 255;
        }
    }
    return hs::WriteRgbaPng(path, width, height, rgba.data());
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "anigif frames: %s\n", message.c_str());
    return 1;
}

int RunFrames(const FramesOptions& o) {
    plat::UseVirtualClock();
    ucAniGIF control;
    hs::ControlHost host(control, o.sizePx ? o.sizePx->first : 0, o.sizePx ? o.sizePx->second : 0);
    host.Create();
    control.DelayAnimation(ucDelayAnimation::BuildAtOnce);
    control.SetFrameMemoryBudget(o.frameMemoryBytes);
    control.Stretch(o.stretch);
    control.Mirrored(o.mirror);
    const auto [offsetX, offsetY] = o.offset.value_or(std::pair<std::int32_t, std::int32_t>{0, 0});
    control.OffsetX(offsetX);
    control.OffsetY(offsetY);
    if (o.backStyle) control.BackStyle(*o.backStyle);
    if (o.backColor) control.BackColor(*o.backColor);
    if (!control.LoadAnimatedGIF_File(o.file)) return Fail("cannot load " + o.file);
    if (!o.sizePx) host.ResizeSurfacePx(control.GifWidth(), control.GifHeight());
    std::error_code ec;
    std::filesystem::create_directories(hs::PathFromUtf8(o.outDir), ec);
    if (ec) return Fail("cannot create " + o.outDir + ": " + ec.message());

    // The canvas as each frame was shown, before its disposal changes it.
    bool canvasWritten = true;
    std::int32_t composedFrame = 0;
    control.FrameComposed = [&](std::int32_t nFrame) {
        if (nFrame != composedFrame) return;  // only the first paint of the frame
        composedFrame = 0;
        canvasWritten = WriteCanvasPng(control, NumberedPath(o.outDir, "canvas", nFrame));
    };

    const std::int32_t frameCount = control.FrameCount();
    for (std::int32_t n = 1; n <= frameCount; ++n) {
        composedFrame = n;
        if (n == 1) {
            // The load showed frame 1 already, possibly before mirroring was applied; the
            // pass starts over from a black surface. Frame 1 resets the canvas, so painting
            // it again is its first paint.
            host.FillSurface(0x000000);
            control.Refresh();
        } else {
            const std::optional<std::int64_t> due = plat::NextTimerDueMs();
            if (!due) return Fail("the animation stopped at frame " + std::to_string(control.CurrentFrame()));
            plat::AdvanceVirtualClock(*due - plat::NowMs());
        }
        if (control.CurrentFrame() != n)
            return Fail("expected frame " + std::to_string(n) + ", the control shows " +
                        std::to_string(control.CurrentFrame()));
        if (!canvasWritten) return Fail("cannot write " + NumberedPath(o.outDir, "canvas", n));
        if (!host.WritePng(NumberedPath(o.outDir, "frame", n)))
            return Fail("cannot write " + NumberedPath(o.outDir, "frame", n));
    }
    control.FrameComposed = nullptr;
    return 0;
}

const Register kRegisterFrames{MakeCommand<FramesOptions>("frames", DeclareFramesOptions, RunFrames)};

}  // namespace
}  // namespace anigif

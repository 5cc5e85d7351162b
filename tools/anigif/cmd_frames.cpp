// anigif frames: plays one pass of a GIF in a live control on a headless surface, on the
// virtual clock, and writes what the surface shows after the first paint of each frame,
// plus the composed canvas (RGBA, alpha 0 where nothing opaque was composed).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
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
    std::optional<std::pair<int, int>> sizePx;
    std::int32_t stretch = ucStretch::Unscaled;
    std::int32_t mirror = ucMirror::Unmirrored;
    std::int32_t offsetX = 0, offsetY = 0;
    std::optional<std::int32_t> backStyle;
    std::optional<std::int32_t> backColor;
    std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes;
};

// A whole decimal or 0x-prefixed hexadecimal number, nothing after it.
bool ParseNumber(const std::string& text, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return end && *end == '\0';
}

bool ParsePair(const std::string& text, char separator, long long& a, long long& b) {
    const auto at = text.find(separator);
    return at != std::string::npos && ParseNumber(text.substr(0, at), a) && ParseNumber(text.substr(at + 1), b);
}

// Returns an error message, empty when the arguments are good.
std::string ParseFramesArgs(const std::vector<std::string>& args, FramesOptions& o) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) {
            positional.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) return "missing value after " + a;
        const std::string& v = args[++i];
        long long n = 0, m = 0;
        if (a == "--size") {
            if (!ParsePair(v, 'x', n, m) || n < 1 || m < 1 || n > 16384 || m > 16384) return "bad --size " + v;
            o.sizePx = std::make_pair(static_cast<int>(n), static_cast<int>(m));
        } else if (a == "--stretch") {
            if (!ParseNumber(v, n) || n < ucStretch::Unscaled || n > ucStretch::Last)
                return "bad --stretch " + v;
            o.stretch = static_cast<std::int32_t>(n);
        } else if (a == "--mirror") {
            if (!ParseNumber(v, n) || n < ucMirror::Unmirrored || n > ucMirror::Both)
                return "bad --mirror " + v;
            o.mirror = static_cast<std::int32_t>(n);
        } else if (a == "--offset") {
            if (!ParsePair(v, ',', n, m) || std::llabs(n) > 1 << 20 || std::llabs(m) > 1 << 20) return "bad --offset " + v;
            o.offsetX = static_cast<std::int32_t>(n);
            o.offsetY = static_cast<std::int32_t>(m);
        } else if (a == "--backstyle") {
            if (!ParseNumber(v, n) || n < ucBackStyle::Transparent || n > ucBackStyle::Opaque)
                return "bad --backstyle " + v;
            o.backStyle = static_cast<std::int32_t>(n);
        } else if (a == "--backcolor") {
            if (!ParseNumber(v, n) || n < 0 || n > 0xFFFFFFFFLL) return "bad --backcolor " + v;
            o.backColor = static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
        } else if (a == "--frame-memory") {
            if (!ParseFrameMemory(v, o.frameMemoryBytes)) return "bad --frame-memory " + v + " (0 to 65536 MB)";
        } else {
            return "unknown option " + a;
        }
    }
    if (positional.size() != 2) return "expected FILE and OUTDIR";
    o.file = positional[0];
    o.outDir = positional[1];
    return {};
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

int RunFrames(const std::vector<std::string>& args);

const Command kFramesCommand{
    "frames",
    "frames FILE OUTDIR [--size WxH] [--stretch N] [--mirror N] [--offset X,Y] [--backstyle N] [--backcolor 0xBBGGRR] "
    "[--frame-memory MB]",
    RunFrames};
const Register kRegisterFrames{kFramesCommand};

int RunFrames(const std::vector<std::string>& args) {
    FramesOptions o;
    if (const std::string error = ParseFramesArgs(args, o); !error.empty()) return UsageError(kFramesCommand, error);
    plat::UseVirtualClock();
    ucAniGIF control;
    hs::ControlHost host(control, o.sizePx ? o.sizePx->first : 0, o.sizePx ? o.sizePx->second : 0);
    host.Create();
    control.DelayAnimation(ucDelayAnimation::BuildAtOnce);
    control.SetFrameMemoryBudget(o.frameMemoryBytes);
    control.Stretch(o.stretch);
    control.Mirrored(o.mirror);
    control.OffsetX(o.offsetX);
    control.OffsetY(o.offsetY);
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

}  // namespace
}  // namespace anigif

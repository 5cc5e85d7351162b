// anigif frames: plays one pass of a GIF in a live control (a WebP or an APNG in the picture player) on
// a headless surface, on the virtual clock, and writes what the surface shows after the first
// paint of each frame, plus the composed canvas (RGBA, alpha 0 where nothing opaque was
// composed; a full-colour picture's alpha as it decodes).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/picture_player.h"
#include "control/prepared_picture.h"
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

// The composed canvas on show (B, G, R, A rows, top-down) as an RGBA PNG.
bool WriteCanvasPng(const PicturePlayer& player, const std::string& path) {
    const PicturePlayer::Canvas canvas = player.ShownCanvas();
    if (canvas.bgra.empty()) return false;
    std::vector<std::uint8_t> rgba(canvas.bgra.size());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        rgba[i] = canvas.bgra[i + 2];
        rgba[i + 1] = canvas.bgra[i + 1];
        rgba[i + 2] = canvas.bgra[i];
        rgba[i + 3] = canvas.bgra[i + 3];
    }
    return hs::WriteRgbaPng(path, canvas.widthPx, canvas.heightPx, rgba.data());
}

bool MakeOutDir(const FramesOptions& o) {
    std::error_code ec;
    std::filesystem::create_directories(hs::PathFromUtf8(o.outDir), ec);
    if (ec) Fail("cannot create " + o.outDir + ": " + ec.message());
    return !ec;
}

// Frame n on show, after the first pass's first paint of it: frame 1 again from a black
// surface (the load showed it already), each later one when the clock reaches it.
template <class Control>
int ShowFrame(hs::ControlHost& host, Control& control, std::int32_t n) {
    if (n == 1) {
        host.FillSurface(0x000000);
        control.Refresh();
    } else {
        const std::optional<std::int64_t> due = plat::NextTimerDueMs();
        if (!due) return Fail("the animation stopped at frame " + std::to_string(control.CurrentFrame()));
        plat::AdvanceVirtualClock(*due - plat::NowMs());
    }
    if (control.CurrentFrame() != n)
        return Fail("expected frame " + std::to_string(n) + ", the control shows " + std::to_string(control.CurrentFrame()));
    return 0;
}

int WriteShownFrame(hs::ControlHost& host, const FramesOptions& o, std::int32_t n) {
    if (!host.WritePng(NumberedPath(o.outDir, "frame", n))) return Fail("cannot write " + NumberedPath(o.outDir, "frame", n));
    return 0;
}

// The player has the GIF control's look where a full-colour picture has one: no mirroring, offsets or
// transparent back style, which only the GIF control's 8-bit road has.
int RunFullColourFrames(const FramesOptions& o, PreparedFullColour picture) {
    if (o.mirror != ucMirror::Unmirrored || o.offset || o.backStyle)
        return Fail("--mirror, --offset and --backstyle apply to GIFs only");
    PicturePlayer player;
    hs::ControlHost host(player, o.sizePx ? o.sizePx->first : picture.info.canvasWidth,
                         o.sizePx ? o.sizePx->second : picture.info.canvasHeight);
    host.Create();
    player.SetFrameMemoryBudget(o.frameMemoryBytes);
    player.SetStretch(o.stretch);
    if (o.backColor) player.SetBackColor(*o.backColor);
    if (!player.Play(std::move(picture))) return Fail("cannot play " + o.file);
    if (!MakeOutDir(o)) return 1;
    for (std::int32_t n = 1; n <= player.FrameCount(); ++n) {
        if (const int failed = ShowFrame(host, player, n)) return failed;
        if (!WriteCanvasPng(player, NumberedPath(o.outDir, "canvas", n)))
            return Fail("cannot write " + NumberedPath(o.outDir, "canvas", n));
        if (const int failed = WriteShownFrame(host, o, n)) return failed;
    }
    return 0;
}

int RunGifFrames(const FramesOptions& o, PreparedGif gif) {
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
    if (!control.LoadPreparedGif(std::move(gif))) return Fail("cannot load " + o.file);
    if (!o.sizePx) host.ResizeSurfacePx(control.GifWidth(), control.GifHeight());
    if (!MakeOutDir(o)) return 1;

    // The canvas as each frame was shown, before its disposal changes it.
    bool canvasWritten = true;
    std::int32_t composedFrame = 0;
    control.FrameComposed = [&](std::int32_t nFrame) {
        if (nFrame != composedFrame) return;  // only the first paint of the frame
        composedFrame = 0;
        canvasWritten = WriteCanvasPng(control, NumberedPath(o.outDir, "canvas", nFrame));
    };
    struct Unhook {
        ucAniGIF& control;
        ~Unhook() { control.FrameComposed = nullptr; }
    } unhook{control};

    const std::int32_t frameCount = control.FrameCount();
    for (std::int32_t n = 1; n <= frameCount; ++n) {
        // Frame 1 resets the canvas, so painting it again is its first paint.
        composedFrame = n;
        if (const int failed = ShowFrame(host, control, n)) return failed;
        if (!canvasWritten) return Fail("cannot write " + NumberedPath(o.outDir, "canvas", n));
        if (const int failed = WriteShownFrame(host, o, n)) return failed;
    }
    return 0;
}

int RunFrames(const FramesOptions& o) {
    std::optional<PreparedPicture> picture = OpenPlayablePicture("frames", o.file, o.frameMemoryBytes);
    if (!picture) return 1;
    plat::UseVirtualClock();
    if (PreparedFullColour* full = picture->FullColour()) return RunFullColourFrames(o, std::move(*full));
    return RunGifFrames(o, std::move(*picture->Gif()));
}

}  // namespace

constinit const Command kFramesCommand = MakeCommand<FramesOptions, DeclareFramesOptions, RunFrames>("frames");

}  // namespace anigif

// anigif info FILE: what a live control holds once FILE is loaded (every frame built at
// once), as one line of JSON. A WebP or a PNG gives the same keys where they apply (its canvas size
// as the GIF's, each frame's duration as its delay), every frame decoded as for a GIF. A
// file that cannot be read or does not load is an error: scripts can tell.
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "control/prepared_picture.h"
#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "platform/timers.h"
#include "tools/anigif/command.h"

namespace {

struct InfoOptions {
    std::string file;
    std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes;
};

void DeclareInfoOptions(anigif::OptionReader& reader, InfoOptions& o) {
    reader.Positional("FILE", o.file);
    reader.FrameMemory(o.frameMemoryBytes);
}

void AppendField(std::string& json, const char* name, long value, bool first = false) {
    if (!first) json += ',';
    json += '"';
    json += name;
    json += "\":";
    json += std::to_string(value);
}

std::string FrameJson(const FrameInfo& f) {
    std::string json = "{";
    AppendField(json, "left", f.Left, true);
    AppendField(json, "top", f.Top);
    AppendField(json, "width", f.Width);
    AppendField(json, "height", f.Height);
    AppendField(json, "delay", f.Delay);
    AppendField(json, "tableIndex", f.TableIndex);
    AppendField(json, "transIndex", f.TransIndex);
    AppendField(json, "transFlag", f.TransFlag);
    AppendField(json, "disposal", f.Disposal);
    return json + "}";
}

// Tables 0..T, each with its colour count and its colours as 0xRRGGBB numbers.
std::string TablesJson(const hs::LongArray& tables) {
    std::string json = "[";
    const long last = tables.IsDimensioned() && tables.Dims() == 2 ? tables.UBound(2) : -1;
    for (long t = 0; t <= last; ++t) {
        if (t > 0) json += ',';
        const std::int32_t count = tables(ucAniGIF::kColorCountEntry, t);
        json += "{\"count\":" + std::to_string(count) + ",\"colors\":[";
        for (std::int32_t i = 0; i < count && i < 256; ++i) {
            if (i > 0) json += ',';
            json += std::to_string(tables(i, t));
        }
        json += "]}";
    }
    return json + "]";
}

std::string InfoJson(const ucAniGIF& control) {
    const std::int32_t frameCount = control.FrameCount();
    std::string json = "{\"format\":\"gif\"";
    AppendField(json, "frameCount", frameCount);
    AppendField(json, "gifWidth", control.GifWidth());
    AppendField(json, "gifHeight", control.GifHeight());
    AppendField(json, "loops", control.Loops());
    json += ",\"frames\":[";
    for (std::int32_t i = 1; i <= frameCount; ++i) {
        if (i > 1) json += ',';
        json += FrameJson(control.Frames()(i));
    }
    json += "],\"tables\":";
    json += frameCount > 0 ? TablesJson(control.ColorTables()) : "[]";
    return json + "}\n";
}

// The name the JSON gives a full-colour picture's format.
const char* FormatName(const PreparedFullColour& picture) {
    switch (picture.format) {
        case FullColourFormat::WebP: return "webp";
        case FullColourFormat::Png: return picture.info.animated ? "apng" : "png";
    }
    return "";
}

std::string InfoJson(const PreparedFullColour& picture) {
    const FullColourInfo& info = picture.info;
    std::string json = std::string("{\"format\":\"") + FormatName(picture) + '"';
    AppendField(json, "frameCount", info.FrameCount());
    AppendField(json, "gifWidth", info.canvasWidth);
    AppendField(json, "gifHeight", info.canvasHeight);
    AppendField(json, "loops", info.loopCount);
    json += ",\"frames\":[";
    for (std::size_t i = 0; i < info.durationsMs.size(); ++i) {
        json += i > 0 ? ",{" : "{";
        AppendField(json, "delay", info.durationsMs[i], true);
        json += '}';
    }
    return json + "],\"tables\":[]}\n";
}

int Fail(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "anigif info: %s %s\n", file.c_str(), why.c_str());
    return 1;
}

// Every frame decoded, as a GIF's are: info is how a load is timed.
int RunFullColourInfo(const std::string& file, const std::string& playedAs, const PreparedFullColour& picture) {
    const std::unique_ptr<CanvasDecoder> decoder = picture.Decoder(picture.bytes);
    const std::int32_t frameCount = picture.info.FrameCount();
    for (std::int32_t n = 0; n < frameCount; ++n)
        if (decoder->Next().empty())
            return Fail(file, "does not play as " + playedAs + ": frame " + std::to_string(n + 1) + " does not decode");
    std::fputs(InfoJson(picture).c_str(), stdout);
    return 0;
}

int RunGifInfo(const std::string& file, PreparedGif gif, std::int64_t frameMemoryBytes) {
    plat::UseVirtualClock();  // nothing here waits for a frame timer
    ucAniGIF control;
    hs::ControlHost host(control, 64, 64, /*userMode=*/true);
    host.Create();
    control.DelayAnimation(ucDelayAnimation::BuildAtOnce);
    control.SetFrameMemoryBudget(frameMemoryBytes);
    if (!control.LoadPreparedGif(std::move(gif))) return Fail(file, "does not load as a GIF");
    // A whole load, every frame decoded as before a play: info is how a load is timed
    // (bench/compare_processes.py), and the control no longer finishes a decode it is dropped in.
    control.WaitForFrames();
    const std::string json = InfoJson(control);
    host.Destroy();
    std::fputs(json.c_str(), stdout);
    return 0;
}

int RunInfo(const InfoOptions& o) {
    std::optional<PreparedPicture> picture = anigif::OpenPlayablePicture("info", o.file, o.frameMemoryBytes);
    if (!picture) return 1;
    const std::string playedAs = DescribeFormat(picture->format);
    try {
        if (const PreparedFullColour* full = picture->FullColour()) return RunFullColourInfo(o.file, playedAs, *full);
    } catch (const std::runtime_error& e) {
        return Fail(o.file, "does not play as " + playedAs + ": " + e.what());
    }
    return RunGifInfo(o.file, std::move(*picture->Gif()), o.frameMemoryBytes);
}

}  // namespace

constinit const anigif::Command anigif::kInfoCommand = anigif::MakeCommand<InfoOptions, DeclareInfoOptions, RunInfo>("info");

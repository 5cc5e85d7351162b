// anigif info FILE: what a live control holds once FILE is loaded (every frame built at
// once), as one line of JSON. A file that cannot be read is an error; a readable file that
// does not load gives frameCount 0 (scripts take that as "not an animation") and a note.
#include <cstdio>
#include <string>
#include <vector>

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
    std::string json = "{";
    AppendField(json, "frameCount", frameCount, true);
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

int RunInfo(const InfoOptions& o) {
    const std::string& file = o.file;
    if (const std::string reason = anigif::CannotReadReason(file); !reason.empty()) {
        std::fprintf(stderr, "anigif info: cannot read %s: %s\n", file.c_str(), reason.c_str());
        return 1;
    }
    plat::UseVirtualClock();  // nothing here waits for a frame timer
    ucAniGIF control;
    hs::ControlHost host(control, 64, 64, /*userMode=*/true);
    host.Create();
    control.DelayAnimation(ucDelayAnimation::BuildAtOnce);
    control.SetFrameMemoryBudget(o.frameMemoryBytes);
    if (!control.LoadAnimatedGIF_File(file)) std::fprintf(stderr, "anigif info: %s does not load as a GIF\n", file.c_str());
    // A whole load, every frame decoded as before a play: info is how a load is timed
    // (bench/compare_processes.py), and the control no longer finishes a decode it is dropped in.
    control.WaitForFrames();
    const std::string json = InfoJson(control);
    host.Destroy();
    std::fputs(json.c_str(), stdout);
    return 0;
}

const anigif::Register kInfo{anigif::MakeCommand<InfoOptions>("info", DeclareInfoOptions, RunInfo)};

}  // namespace

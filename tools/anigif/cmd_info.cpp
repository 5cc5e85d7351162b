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

constexpr const char* kUsage = "info FILE [--frame-memory MB]";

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

int RunInfo(const std::vector<std::string>& args) {
    const anigif::Command usage{"info", kUsage, nullptr};
    std::vector<std::string> positional;
    std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--frame-memory") {
            positional.push_back(args[i]);
        } else if (i + 1 >= args.size() || !anigif::ParseFrameMemory(args[++i], frameMemoryBytes)) {
            return anigif::UsageError(usage, "bad --frame-memory (0 to 65536 MB)");
        }
    }
    if (positional.size() != 1) return anigif::UsageError(usage, "expected one FILE");
    const std::string& file = positional[0];
    if (const std::string reason = anigif::CannotReadReason(file); !reason.empty()) {
        std::fprintf(stderr, "anigif info: cannot read %s: %s\n", file.c_str(), reason.c_str());
        return 1;
    }
    plat::UseVirtualClock();  // nothing here waits for a frame timer
    ucAniGIF control;
    hs::ControlHost host(control, 64, 64, /*userMode=*/true);
    host.Create();
    control.DelayAnimation(ucDelayAnimation::BuildAtOnce);
    control.SetFrameMemoryBudget(frameMemoryBytes);
    if (!control.LoadAnimatedGIF_File(file)) std::fprintf(stderr, "anigif info: %s does not load as a GIF\n", file.c_str());
    const std::string json = InfoJson(control);
    host.Destroy();
    std::fputs(json.c_str(), stdout);
    return 0;
}

const anigif::Register kInfo{{"info", kUsage, RunInfo}};

}  // namespace

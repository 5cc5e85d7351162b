// anigif saver: the saver form as the saver shows it, playing the user's GIF, or a folder's
// GIFs in turn. Everything the user names is checked before any window
// opens.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/gif_saver_form.h"
#include "host/gif_source.h"
#include "host/linux/saver_run.h"
#include "host/monitor_plan.h"
#include "host/saver_settings.h"
#include "host_services/forms/application.h"
#include "host_services/display/display.h"
#include "tools/anigif/command.h"

namespace anigif {
namespace {

struct SaverOptions {
    std::string path;
    saver::GifSaverSettings settings;
    saver::FolderOptions folder;
    saver::MonitorMode monitors = saver::MonitorMode::Each;
};

// 0x-prefixed hexadecimal, or decimal: a colour as 0xBBGGRR.
bool ParseColour(const std::string& text, std::int32_t& colour) {
    long value = 0;
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data() + 2, end, value, 16);
        if (text.size() == 2 || ec != std::errc() || ptr != end) return false;
    } else if (!ParseDecimal(text, value)) {
        return false;
    }
    if (value < 0 || value > 0xFFFFFF) return false;
    colour = static_cast<std::int32_t>(value);
    return true;
}

// Returns an error message, empty when the arguments are good.
std::string ParseSaverArgs(const std::vector<std::string>& args, SaverOptions& o) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) {
            positional.push_back(a);
            continue;
        }
        if (a == "--recursive") {
            o.folder.recursive = true;
            continue;
        }
        if (i + 1 >= args.size()) return "missing value after " + a;
        const std::string& v = args[++i];
        long n = 0;
        if (a == "--stretch") {
            // Mode 4 sizes the control to the GIF, and the form would show around it
            // instead of the back colour: the saver keeps the control on the whole screen.
            if (!ParseDecimal(v, n) || n < ucStretch::Unscaled || n > ucStretch::ShrinkToFit)
                return "bad --stretch " + v + " (0 to 3)";
            o.settings.stretch = static_cast<std::int32_t>(n);
        } else if (a == "--backcolor") {
            if (!ParseColour(v, o.settings.backColor)) return "bad --backcolor " + v + " (0xBBGGRR)";
        } else if (a == "--change-after") {
            if (!ParseDecimal(v, n) || n < 1 || n > saver::kMostSecondsBetweenChanges)
                return "bad --change-after " + v + " (1 to " + std::to_string(saver::kMostSecondsBetweenChanges) + " seconds)";
            o.settings.changeAfterSeconds = n;
        } else if (a == "--frame-memory") {
            if (!ParseFrameMemory(v, o.settings.frameMemoryBytes)) return "bad --frame-memory " + v + " (0 to 65536 MB)";
        } else if (a == "--speed") {
            if (!ParseSpeed(v, o.settings.speedPercent)) return BadSpeed(v);
        } else if (a == "--order") {
            const std::optional<saver::FolderOrder> order = saver::ParseFolderOrder(v);
            if (!order) return "bad --order " + v + " (shuffle or name)";
            o.folder.order = *order;
        } else if (a == "--monitors") {
            const std::optional<saver::MonitorMode> mode = saver::ParseMonitorMode(v);
            if (!mode) return "bad --monitors " + v + " (each, span or primary)";
            o.monitors = *mode;
        } else {
            return "unknown option " + a;
        }
    }
    if (positional.size() != 1) return "expected one PATH (a GIF or a folder)";
    o.path = positional[0];
    return {};
}

int RunSaver(const std::vector<std::string>& args);

const Command kSaverCommand{
    "saver", "saver PATH [--stretch N] [--backcolor 0xBBGGRR] [--speed PERCENT] [--change-after SECONDS] "
    "[--order shuffle|name] [--recursive] [--monitors each|span|primary] [--frame-memory MB]",
    RunSaver};
const Register kRegisterSaver{kSaverCommand};

int RunSaver(const std::vector<std::string>& args) {
    SaverOptions o;
    if (const std::string error = ParseSaverArgs(args, o); !error.empty()) return UsageError(kSaverCommand, error);
    // The display's libraries load while the GIF is read: neither waits for the other, and
    // a GIF of hundreds of megabytes takes longer than they do.
    std::jthread displayStack([] { hs::LoadSaverDisplayStack(); });
    // Throws, with the message the user sees, before any window opens.
    saver::GifSource source = saver::GifSource::Open(o.path, o.folder, saver::SystemRandomIndex(), o.settings.frameMemoryBytes);
    displayStack.join();

    return saver::RunLinuxSaver("anigif saver", o.monitors, [&](hs::Application& app, const saver::MonitorPlan& plan) {
        if (plan.labelArea.width > 0) o.settings.labelArea = plan.labelArea;
        o.settings.panes = plan.panes;
        return app.Load<saver::GifSaverForm>(std::move(source), o.settings);
    });
}

}  // namespace
}  // namespace anigif

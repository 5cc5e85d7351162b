// anigif design FILE OUT.bag [options]: a control's persisted bag built from a GIF through
// the design-time path (the picture assigned to AnimatedGIF on a design surface), written
// as a container's design data stores it: the 32-bit length, then the bag stream.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "host_services/values/file_names.h"
#include "platform/picture.h"
#include "tools/anigif/command.h"

namespace {

constexpr const char* kUsage =
    "design FILE OUT.bag [--delay-animation N] [--stretch N] [--mirror N] [--loops N] "
    "[--min-delay MS] [--stepped-delay MS]";

struct DesignOptions {
    std::string input;
    std::string output;
    std::optional<long> delayAnimation, stretch, mirror, loops, minDelay, steppedDelay;
};

std::optional<long> ParseLong(const std::string& text) {
    try {
        std::size_t used = 0;
        long v = std::stol(text, &used, 0);
        if (used == text.size()) return v;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Returns an error message, or "" when the arguments were understood.
std::string ParseArgs(const std::vector<std::string>& args, DesignOptions& o) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<long>* target = nullptr;
        if (a == "--delay-animation") target = &o.delayAnimation;
        else if (a == "--stretch") target = &o.stretch;
        else if (a == "--mirror") target = &o.mirror;
        else if (a == "--loops") target = &o.loops;
        else if (a == "--min-delay") target = &o.minDelay;
        else if (a == "--stepped-delay") target = &o.steppedDelay;
        if (!target) {
            if (a.rfind("--", 0) == 0) return "unknown option " + a;
            positional.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) return a + " needs a value";
        *target = ParseLong(args[++i]);
        if (!*target) return "bad number for " + a + ": " + args[i];
    }
    if (positional.size() != 2) return "expected FILE and OUT.bag";
    o.input = positional[0];
    o.output = positional[1];
    return "";
}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
    std::ifstream in(hs::PathFromUtf8(path), std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ApplySettings(ucAniGIF& control, const DesignOptions& o) {
    if (o.delayAnimation) control.DelayAnimation(static_cast<std::int32_t>(*o.delayAnimation));
    if (o.stretch) control.Stretch(static_cast<std::int32_t>(*o.stretch));
    if (o.mirror) control.Mirrored(static_cast<std::int32_t>(*o.mirror));
    if (o.loops) control.Loops(static_cast<std::int32_t>(*o.loops));
    if (o.minDelay) control.MinFrameDelay(static_cast<std::int32_t>(*o.minDelay));
    if (o.steppedDelay) control.SteppedDelay(static_cast<std::int32_t>(*o.steppedDelay));
}

int RunDesign(const std::vector<std::string>& args) {
    static const anigif::Command self{"design", kUsage, nullptr};
    DesignOptions o;
    if (std::string err = ParseArgs(args, o); !err.empty()) return anigif::UsageError(self, err);

    auto bytes = ReadFile(o.input);
    if (!bytes) {
        std::fprintf(stderr, "anigif design: cannot read %s\n", o.input.c_str());
        return 1;
    }
    plat::PicturePtr picture = plat::LoadPicture(*bytes);
    if (!picture || picture->Type() != plat::PictureType::Gif) {
        std::fprintf(stderr, "anigif design: %s is not a GIF picture\n", o.input.c_str());
        return 1;
    }

    ucAniGIF control;
    hs::ControlHost host(control, 87, 82, /*userMode=*/false);
    host.Create();
    control.AnimatedGIF(picture);
    if (control.FrameCount() == 0) {
        std::fprintf(stderr, "anigif design: the control could not load %s\n", o.input.c_str());
        return 1;
    }
    ApplySettings(control, o);

    const std::vector<std::uint8_t> data = host.WriteDesign().DesignData();

    std::ofstream out(hs::PathFromUtf8(o.output), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) {
        std::fprintf(stderr, "anigif design: cannot write %s\n", o.output.c_str());
        return 1;
    }
    return 0;
}

const anigif::Register kDesign({"design", kUsage, RunDesign});

}  // namespace

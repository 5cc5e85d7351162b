// anigif design FILE OUT.bag [options]: a control's persisted bag built from a GIF through
// the design-time path (the picture assigned to AnimatedGIF on a design surface), written
// as a container's design data stores it: the 32-bit length, then the bag stream.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "control/prepared_picture.h"
#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "host_services/values/file_names.h"
#include "platform/picture.h"
#include "tools/anigif/command.h"

namespace {

// Turns parsed options into one output file in a single pass through RunDesign. The input is read
// and checked, the picture is given to a control hosted with user mode off, and the options that
// were given are set on it before the host serialises it. A failed step reports to stderr and
// returns 1, and the output is opened only after the input has loaded, so a rejected input leaves
// an existing output file as it was.
struct DesignOptions {
    std::string input;
    std::string output;
    // Empty means the option was not given, which keeps an explicit 0 distinct from no setting at
    // all.
    std::optional<std::int32_t> delayAnimation, stretch, mirror, loops, minDelay, steppedDelay;
};

constexpr anigif::NumberOption kDelayAnimationOption{"--delay-animation", "N", ucDelayAnimation::BuildAtOnce,
                                                     ucDelayAnimation::Last};

void DeclareDesignOptions(anigif::OptionReader& reader, DesignOptions& o) {
    reader.Positional("FILE", o.input);
    reader.Positional("OUT.bag", o.output);
    reader.Number(kDelayAnimationOption, o.delayAnimation);
    reader.Number(anigif::kStretchOption, o.stretch);
    reader.Number(anigif::kMirrorOption, o.mirror);
    reader.Number(anigif::kLoopsOption, o.loops);
    reader.Number(anigif::kMinDelayOption, o.minDelay);
    reader.Number(anigif::kSteppedDelayOption, o.steppedDelay);
}

// Gives nullopt only when the file does not open; an empty file yields an empty vector, left for
// the picture checks to judge.
std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
    std::ifstream in(hs::PathFromUtf8(path), std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ApplySettings(ucAniGIF& control, const DesignOptions& o) {
    if (o.delayAnimation) control.DelayAnimation(*o.delayAnimation);
    if (o.stretch) control.Stretch(*o.stretch);
    if (o.mirror) control.Mirrored(*o.mirror);
    if (o.loops) control.Loops(*o.loops);
    if (o.minDelay) control.MinFrameDelay(*o.minDelay);
    if (o.steppedDelay) control.SteppedDelay(*o.steppedDelay);
}

int RunDesign(const DesignOptions& o) {
    auto bytes = ReadFile(o.input);
    if (!bytes) {
        std::fprintf(stderr, "anigif design: cannot read %s\n", o.input.c_str());
        return 1;
    }
    // Unknown passes this test so that LoadPicture has the last word; only a format recognised as
    // something else is refused by name.
    if (const PictureFormat format = SniffPicture(*bytes); format != PictureFormat::Gif && format != PictureFormat::Unknown)
        return anigif::RefuseAsNotGif("design", o.input, format);
    plat::PicturePtr picture = plat::LoadPicture(*bytes);
    if (!picture || picture->Type() != plat::PictureType::Gif) {
        std::fprintf(stderr, "anigif design: %s is not a GIF picture\n", o.input.c_str());
        return 1;
    }

    ucAniGIF control;
    hs::ControlHost host(control, 87, 82, /*userMode=*/false);
    host.Create();
    control.AnimatedGIF(picture);
    // The assignment returns nothing that is tested here, so a frame count of 0 is the sign that
    // the load failed.
    if (control.FrameCount() == 0) {
        std::fprintf(stderr, "anigif design: the control could not load %s\n", o.input.c_str());
        return 1;
    }
    // Must follow the picture: loading a GIF takes its own loop count, which would replace an
    // earlier --loops.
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

}  // namespace

constinit const anigif::Command anigif::kDesignCommand = anigif::MakeCommand<DesignOptions, DeclareDesignOptions, RunDesign>("design");

// anigif snapshot FILE OUT.gif [--frame N] [--mirror N]: the GIF stream that the control's
// AnimatedGIF property makes for frame N (default 1), written byte for byte.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "host_services/values/file_names.h"
#include "platform/timers.h"
#include "tools/anigif/command.h"

namespace {

int RunSnapshot(const std::vector<std::string>& args);

const anigif::Command kSnapshot{"snapshot", "snapshot FILE OUT.gif [--frame N] [--mirror N]", RunSnapshot};
const anigif::Register kRegister(kSnapshot);

struct SnapshotArgs {
    std::string file;
    std::string out;
    long frame = 1;
    long mirror = 0;
};

// Returns an empty string when the arguments are good, else what is wrong with them.
std::string ParseArgs(const std::vector<std::string>& args, SnapshotArgs& parsed) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--frame" || a == "--mirror") {
            if (i + 1 >= args.size()) return a + " needs a value";
            long& target = a == "--frame" ? parsed.frame : parsed.mirror;
            if (!anigif::ParseDecimal(args[++i], target)) return a + " needs a whole number";
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return "expected FILE and OUT.gif";
    if (parsed.frame < 1) return "--frame counts from 1";
    if (parsed.mirror < ucMirror::Unmirrored || parsed.mirror > ucMirror::Both) return "--mirror is 0 to 3";
    parsed.file = positional[0];
    parsed.out = positional[1];
    return {};
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "anigif snapshot: %s\n", message.c_str());
    return 1;
}

int RunSnapshot(const std::vector<std::string>& args) {
    SnapshotArgs a;
    if (const std::string problem = ParseArgs(args, a); !problem.empty())
        return anigif::UsageError(kSnapshot, problem);

    // Nothing may tick on its own while frames are stepped through: the virtual clock only
    // moves when told to.
    plat::UseVirtualClock();
    ucAniGIF control;
    hs::ControlHost host(control, 64, 64, true);
    host.Create();
    control.DelayAnimation(ucDelayAnimation::BuildAtOnce);  // every frame is built when the load returns
    control.Mirrored(static_cast<std::int32_t>(a.mirror));
    if (!control.LoadAnimatedGIF_File(a.file)) return Fail("cannot load " + a.file);
    if (a.frame > control.FrameCount())
        return Fail("frame " + std::to_string(a.frame) + " of " + std::to_string(control.FrameCount()));
    for (long steps = control.FrameCount(); control.CurrentFrame() != a.frame && steps > 0; --steps)
        control.Action(ucAction::Step);  // to the next frame, paused
    if (control.CurrentFrame() != a.frame) return Fail("cannot step to frame " + std::to_string(a.frame));

    const plat::PicturePtr picture = control.AnimatedGIF();
    if (!picture) return Fail("no picture for frame " + std::to_string(a.frame));
    const std::vector<std::uint8_t>& bytes = picture->SourceBytes();
    std::ofstream out(hs::PathFromUtf8(a.out), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return Fail("cannot write " + a.out);
    return 0;
}

}  // namespace

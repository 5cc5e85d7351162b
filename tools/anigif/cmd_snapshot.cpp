// anigif snapshot FILE OUT.gif [--frame N] [--mirror N]: the GIF stream that the control's
// AnimatedGIF property makes for frame N (default 1), written byte for byte.
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/prepared_picture.h"
#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "host_services/values/file_names.h"
#include "platform/timers.h"
#include "tools/anigif/command.h"

namespace {

struct SnapshotOptions {
    std::string file;
    std::string out;
    std::int32_t frame = 1;
    std::int32_t mirror = ucMirror::Unmirrored;
};

// Frames count from 1; one beyond the GIF's last is an error once the GIF is loaded.
constexpr anigif::NumberOption kFrameOption{"--frame", "N", 1, std::numeric_limits<std::int32_t>::max()};

void DeclareSnapshotOptions(anigif::OptionReader& reader, SnapshotOptions& o) {
    reader.Positional("FILE", o.file);
    reader.Positional("OUT.gif", o.out);
    reader.Number(kFrameOption, o.frame);
    reader.Number(anigif::kMirrorOption, o.mirror);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "anigif snapshot: %s\n", message.c_str());
    return 1;
}

int RunSnapshot(const SnapshotOptions& a) {
    std::optional<PreparedPicture> file = anigif::OpenPlayablePicture("snapshot", a.file, ucAniGIF::kDefaultFrameMemoryBytes);
    if (!file) return 1;
    if (!file->Gif()) return anigif::RefuseAsNotGif("snapshot", a.file, file->format);
    // Nothing may tick on its own while frames are stepped through: the virtual clock only
    // moves when told to.
    plat::UseVirtualClock();
    ucAniGIF control;
    hs::ControlHost host(control, 64, 64, true);
    host.Create();
    control.DelayAnimation(ucDelayAnimation::BuildAtOnce);  // every frame is built when the load returns
    control.Mirrored(a.mirror);
    if (!control.LoadPreparedGif(std::move(*file->Gif()))) return Fail("cannot load " + a.file);
    if (a.frame > control.FrameCount())
        return Fail("frame " + std::to_string(a.frame) + " of " + std::to_string(control.FrameCount()));
    for (std::int32_t steps = control.FrameCount(); control.CurrentFrame() != a.frame && steps > 0; --steps)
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

constinit const anigif::Command anigif::kSnapshotCommand = anigif::MakeCommand<SnapshotOptions, DeclareSnapshotOptions, RunSnapshot>("snapshot");

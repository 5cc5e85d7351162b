// anigif saver: the saver form as the saver shows it, playing the user's GIF, or a folder's
// GIFs in turn. Everything the user names is checked before any window
// opens.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/gif_saver_form.h"
#include "host/picture_source.h"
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

// Mode 4 sizes the control to the GIF, and the form would show around it instead of the back
// colour: the saver keeps the control on the whole screen.
constexpr NumberOption kSaverStretchOption{"--stretch", "N", ucStretch::Unscaled, ucStretch::ShrinkToFit};
constexpr NumberOption kChangeAfterOption{"--change-after", "SECONDS", 1, saver::kMostSecondsBetweenChanges, "seconds"};

void DeclareSaverOptions(OptionReader& reader, SaverOptions& o) {
    reader.Positional("PATH", o.path);
    reader.Number(kSaverStretchOption, o.settings.stretch);
    // A plain colour only: the saver's setting is 0xBBGGRR, as its Windows dialog keeps it,
    // and the monitors that mirror the animation fill with it as it is.
    reader.Colour(kBackColorOption, ColourForms::Plain, o.settings.backColor);
    reader.Number(kSpeedOption, o.settings.speedPercent);
    reader.Number(kChangeAfterOption, o.settings.changeAfterSeconds);
    reader.Choice("--order", "shuffle|name", saver::ParseFolderOrder, o.folder.order);
    reader.Flag("--recursive", o.folder.recursive);
    reader.Choice("--monitors", "each|span|primary", saver::ParseMonitorMode, o.monitors);
    reader.FrameMemory(o.settings.frameMemoryBytes);
}

int RunSaver(SaverOptions& o) {
    // A daemon may end the saver while it reads a GIF of hundreds of megabytes.
    hs::RecordTerminationSignals();
    const hs::TerminationDeadline deadline(saver::kOrderlyEnd);
    // The display's libraries load, and the labels' faces open, while the GIF is read:
    // none waits for another, and a GIF of hundreds of megabytes takes longer than they do.
    std::unique_ptr<hs::TextRenderer> labelFonts = Form2::PrepareLabelFaces();
    std::jthread displayStack([] { hs::LoadSaverDisplayStack(); });
    // Throws, with the message the user sees, before any window opens.
    std::optional<saver::PictureSource> opened = saver::UnlessTerminated<saver::PictureSource>([&o](std::stop_token stop) {
        return saver::PictureSource::Open(o.path, o.folder, saver::SystemRandomIndex(), o.settings.frameMemoryBytes, stop);
    });
    if (!opened) return 0;
    saver::PictureSource source = std::move(*opened);
    displayStack.join();

    return saver::RunLinuxSaver("anigif saver", o.monitors, std::move(labelFonts),
                                [&](hs::Application& app, const saver::MonitorPlan& plan) {
        if (plan.labelArea.width > 0) o.settings.labelArea = plan.labelArea;
        o.settings.panes = plan.panes;
        return app.Load<saver::GifSaverForm>(std::move(source), o.settings);
    });
}

}  // namespace

constinit const Command kSaverCommand = MakeCommand<SaverOptions, DeclareSaverOptions, RunSaver>("saver");

}  // namespace anigif

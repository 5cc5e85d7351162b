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
#include "host/saver_options.h"
#include "host/saver_settings.h"
#include "host_services/forms/application.h"
#include "host_services/display/display.h"
#include "tools/anigif/command.h"

namespace anigif {
namespace {

struct SaverOptions {
    std::string path;
    saver::SaverSettings settings;  // all but the path, which is the argument above
};

// The control's Stretch number, as scripts of old give it: 4 would size the control to the
// GIF, which the saver never does, so it is not one of them.
void DeclareLegacyStretch(OptionReader& reader, saver::SaverSettings& settings) {
    using saver::LegacyStretch;
    const std::string range = std::to_string(LegacyStretch::least) + " to " + std::to_string(LegacyStretch::most);
    reader.Custom(LegacyStretch::option, "N", range, [&settings](const std::string& text) {
        const std::optional<std::int64_t> number = ParseWholeNumber(text, LegacyStretch::least, LegacyStretch::most);
        if (number) settings.gif.fit = *saver::FitFromStretch(*number);
        return number.has_value();
    });
}

void DeclareSetting(OptionReader& reader, const saver::SettingDefinition& setting, saver::SaverSettings& settings) {
    if (setting.form == saver::SettingForm::Flag) {
        reader.Flag(setting.option, [&setting, &settings] { setting.set(settings, 1); });
        return;
    }
    reader.Custom(setting.option, saver::SettingPlaceholder(setting), saver::SettingRange(setting),
                 [&setting, &settings](const std::string& text) {
                     const std::optional<std::int64_t> value = saver::ParseSetting(setting, text);
                     if (value) setting.set(settings, *value);
                     return value.has_value();
                 });
}

// Declared before the settings, so that --fit, given too, has the last word.
void DeclareSaverOptions(OptionReader& reader, SaverOptions& o) {
    reader.Positional("PATH", o.path);
    DeclareLegacyStretch(reader, o.settings);
    for (const saver::SettingDefinition& setting : saver::SaverSettingDefinitions())
        DeclareSetting(reader, setting, o.settings);
}

int RunSaver(SaverOptions& o) {
    saver::GifSaverSettings& settings = o.settings.gif;
    // A daemon may end the saver while it reads a GIF of hundreds of megabytes.
    hs::RecordTerminationSignals();
    const hs::TerminationDeadline deadline(saver::kOrderlyEnd);
    // The display's libraries load, and the labels' faces open, while the GIF is read:
    // none waits for another, and a GIF of hundreds of megabytes takes longer than they do.
    std::unique_ptr<hs::TextRenderer> labelFonts = Form2::PrepareLabelFaces();
    std::jthread displayStack([] { hs::LoadSaverDisplayStack(); });
    // Throws, with the message the user sees, before any window opens.
    std::optional<saver::PictureSource> opened = saver::UnlessTerminated<saver::PictureSource>([&](std::stop_token stop) {
        return saver::PictureSource::Open(o.path, o.settings.folder, saver::SystemRandomIndex(),
                                          settings.frameMemoryBytes, stop);
    });
    if (!opened) return 0;
    saver::PictureSource source = std::move(*opened);
    displayStack.join();

    return saver::RunLinuxSaver("anigif saver", o.settings.monitors, std::move(labelFonts),
                                [&](hs::Application& app, const saver::MonitorPlan& plan) {
        if (plan.labelArea.width > 0) settings.labelArea = plan.labelArea;
        settings.panes = plan.panes;
        return app.Load<saver::GifSaverForm>(std::move(source), settings);
    });
}

}  // namespace

constinit const Command kSaverCommand = MakeCommand<SaverOptions, DeclareSaverOptions, RunSaver>("saver");

}  // namespace anigif

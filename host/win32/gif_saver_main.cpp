// anigif-gif.scr: the user's own GIF or folder as the Windows screen saver, with the same
// form and rules as `anigif saver` on Linux. Settings come from the registry and are made in
// its own dialog ("/c"). A saver that the system starts while nobody is there must show
// something and must not stop at an error, so a missing or broken choice plays the
// built-in animation instead.
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "host/Form2.h"
#include "host/gif_saver_form.h"
#include "host/gif_source.h"
#include "host/saver_launch.h"
#include "host/saver_settings.h"
#include "host/win32/settings_registry.h"
#include "host_services/display/win32/saver_settings_dialog.h"
#include "host_services/display/win32/win32_display.h"
#include "host_services/forms/application.h"

namespace {

constexpr char kProgram[] = "anigif-gif";

hs::SaverDialogValues DialogValuesOf(const saver::SaverSettings& settings) {
    return {settings.path, settings.gif.stretch, settings.gif.backColor, settings.gif.changeAfterSeconds,
            static_cast<int>(settings.monitors)};
}

saver::SaverSettings SettingsOf(const hs::SaverDialogValues& values) {
    saver::SaverSettings settings;
    settings.path = values.path;
    settings.gif = {values.stretch, values.backColor, values.changeAfterSeconds};
    settings.monitors = static_cast<saver::MonitorChoice>(values.monitors);
    return settings;
}

std::string WhyNotKept(const hs::SaverDialogValues& values) {
    if (values.changeAfterSeconds > saver::kMostSecondsBetweenChanges)
        return "A folder's GIF changes at most every " + std::to_string(saver::kMostSecondsBetweenChanges) +
               " seconds.";
    return saver::WhyPathWillNotPlay(values.path);
}

int Configure(std::uintptr_t owner) {
    hs::SaverDialogValues values = DialogValuesOf(saver::ReadSaverSettings());
    if (!hs::ShowSaverSettingsDialog(owner, values, &WhyNotKept)) return 0;
    try {
        saver::WriteSaverSettings(SettingsOf(values));
    } catch (const std::exception& e) {
        hs::ShowWin32MessageBox(owner, e.what(), kProgram);
        return 1;
    }
    return 0;
}

std::optional<saver::GifSource> UsersGif(const saver::SaverSettings& settings) {
    if (settings.path.empty()) return std::nullopt;
    try {
        return saver::GifSource::Open(settings.path, saver::SystemRandomIndex());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::unique_ptr<hs::Display> OpenDisplay(const SaverLaunch& launch) {
    hs::Win32DisplayOptions options;
    options.title = "Form2";
    if (launch.mode == SaverLaunch::Mode::Preview) options.previewParent = launch.window;
    return hs::CreateWin32Display(options);
}

}  // namespace

int main() {
    const SaverLaunch launch = ParseSaverLaunch(hs::Win32Arguments());
    if (launch.mode == SaverLaunch::Mode::Configure) return Configure(launch.window);
    const saver::SaverSettings settings = saver::ReadSaverSettings();
    std::optional<saver::GifSource> source = UsersGif(settings);
    std::unique_ptr<hs::Display> display;
    try {
        display = OpenDisplay(launch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot open the screen: %s\n", kProgram, e.what());
        return 1;
    }
    hs::Application app(std::move(display));
    app.SetTitle(kProgram);
    const bool loaded = source ? app.Load<saver::GifSaverForm>(std::move(*source), settings.gif) : app.Load<Form2>();
    if (!loaded) return app.ExitCode();
    return app.Run();
}

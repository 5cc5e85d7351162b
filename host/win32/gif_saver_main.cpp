// anigif-gif.scr: the user's own GIF, WebP or APNG, or a folder of them, as the Windows screen saver, with the same
// form and rules as `anigif saver` on Linux. Settings come from the registry and are made in
// its own dialog ("/c"). A saver that the system starts while nobody is there must show
// something and must not stop at an error, so a missing or broken choice plays the
// built-in animation instead.
#include <exception>
#include <optional>
#include <string>

#include "host/Form2.h"
#include "host/gif_saver_form.h"
#include "host/picture_source.h"
#include "host/saver_launch.h"
#include "host/saver_options.h"
#include "host/saver_settings.h"
#include "host/win32/scr_run.h"
#include "host/win32/settings_dialog.h"
#include "host/win32/settings_registry.h"
#include "host_services/display/win32/win32_display.h"

namespace {

constexpr char kProgram[] = "anigif-gif";

std::string WhyNotKept(const saver::SaverSettings& settings) {
    if (std::string why = saver::WhyOutOfRange(settings); !why.empty()) return why;
    return saver::WhyPathWillNotPlay(settings.path, settings.folder);
}

int Configure(std::uintptr_t owner) {
    saver::SaverSettings settings = saver::ReadSaverSettings();
    if (!saver::ShowSettingsDialog(owner, settings, &WhyNotKept)) return 0;
    try {
        saver::WriteSaverSettings(settings);
    } catch (const std::exception& e) {
        hs::ShowWin32MessageBox(owner, e.what(), kProgram);
        return 1;
    }
    return 0;
}

std::optional<saver::PictureSource> UsersGif(const saver::SaverSettings& settings) {
    if (settings.path.empty()) return std::nullopt;
    try {
        return saver::PictureSource::Open(settings.path, settings.folder, saver::SystemRandomIndex());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

int main() {
    const SaverLaunch launch = ParseSaverLaunch(hs::Win32Arguments());
    if (launch.mode == SaverLaunch::Mode::Configure) return Configure(launch.window);
    saver::SaverSettings settings = saver::ReadSaverSettings();
    std::optional<saver::PictureSource> source = UsersGif(settings);
    return saver::RunScr(kProgram, launch, settings.monitors,
                         [&](hs::Application& app, const saver::MonitorPlan& plan) -> Form2* {
                             if (!source) return app.Load<Form2>();
                             if (plan.labelArea.width > 0) settings.gif.labelArea = plan.labelArea;
                             settings.gif.panes = plan.panes;
                             return app.Load<saver::GifSaverForm>(std::move(*source), settings.gif);
                         });
}

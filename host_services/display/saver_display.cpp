// Where the saver draws on a Linux desktop: the chooser above the X11 (SDL2) and Wayland
// backends. A screen saver daemon starts its display programs with the window to draw on in
// $XSCREENSAVER_WINDOW (one process per monitor, and a small window for its settings
// preview); started any other way (by an idle daemon, a screen locker, or by hand) the saver
// covers every monitor itself: natively on a Wayland compositor that answers at
// $WAYLAND_DISPLAY, else with X11 windows of its own. The environment is read here alone.
#include "host_services/display/display.h"
#include "host_services/display/sdl/backend.h"
#include "host_services/display/wayland/backend.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hs {
namespace {

constexpr const char* kWindowVariable = "XSCREENSAVER_WINDOW";

// What the desktop says of where the saver draws.
struct SaverDesktop {
    std::string givenWindow;    // $XSCREENSAVER_WINDOW; empty when unset
    bool waylandNamed = false;  // $WAYLAND_DISPLAY names a compositor to try
};

SaverDesktop ReadSaverDesktop() {
    const char* given = std::getenv(kWindowVariable);
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return {given ? given : "", wayland && *wayland};
}

// The daemon writes the id in hex with a 0x prefix; people setting it by hand often use
// the decimal form that other X tools print.
std::optional<std::uint64_t> ParseWindowId(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
    if (error != std::errc() || end != text.data() + text.size() || id == 0) return std::nullopt;
    return id;
}

// The window check needs X11, which lives in the display module with the rest of the
// display stack.
bool IsWindow(std::uint64_t id) {
    std::string why;
    const SdlBackend* backend = LoadSdlBackend(&why);
    if (!backend) throw std::runtime_error("cannot open the display: " + why);
    return CallModule(backend->isWindow, id);
}

std::uint64_t GivenWindow(const std::string& text) {
    std::optional<std::uint64_t> id = ParseWindowId(text);
    if (!id || !IsWindow(*id))
        throw std::runtime_error(std::string(kWindowVariable) + "=" + text + " does not name a window");
    return *id;
}

}  // namespace

std::unique_ptr<Display> OpenSaverDisplay(const std::string& title, const SaverCoverPlan& plan) {
    const SaverDesktop desktop = ReadSaverDesktop();
    SdlDisplayOptions options;
    options.title = title;
    if (!desktop.givenWindow.empty()) {
        options.foreignWindow = GivenWindow(desktop.givenWindow);
    } else if (std::unique_ptr<Display> wayland = desktop.waylandNamed ? OpenWaylandSaverDisplay(title, plan) : nullptr) {
        return wayland;
    } else {
        options.coverOtherMonitors = true;
        options.planCover = plan;
        options.grabInput = true;
    }
    return CreateSdlDisplay(options);
}

// Where the saver will draw on X (its own windows, with no Wayland compositor named, or the
// window it is given), the connection to the X server is made meanwhile too.
void LoadSaverDisplayStack() {
    const SdlBackend* backend = LoadSdlBackend();
    if (!backend) return;
    const SaverDesktop desktop = ReadSaverDesktop();
    if (!desktop.givenWindow.empty() || !desktop.waylandNamed) CallModule(backend->prepareVideo);
}

}  // namespace hs

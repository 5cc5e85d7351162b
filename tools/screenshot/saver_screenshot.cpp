// Draws the saver as a person sees it into a PNG, for the README: the saver form on the
// headless display, at a fixed date and time that is not a notice day, after the animation
// has played for a moment. Everything it draws is the saver's own code; only the screen
// and the calendar are stand-ins, so the picture is the same on every machine with the
// same fonts.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "host/Form2.h"
#include "host_services/display/headless/headless_display.h"
#include "host_services/forms/application.h"
#include "host_services/values/values.h"

namespace {

constexpr int kWidthPx = 1920;
constexpr int kHeightPx = 1080;
// Far enough into the animation that the picture is not its first frame.
constexpr int kPlayedMs = 1500;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: saver_screenshot OUT.png\n");
        return 2;
    }
    hs::SetNowSource([] { return hs::DateTime{2026, 6, 14, 21, 45, 0}; });
    auto display = std::make_unique<hs::HeadlessDisplay>(kWidthPx, kHeightPx);
    const hs::HeadlessDisplay& screen = *display;
    hs::Application app(std::move(display), hs::ClockMode::Virtual);
    // The labels' faces come in real time, while the virtual clock would run past the first
    // tick that writes the labels without waiting for them.
    app.SetText(Form2::PrepareLabelFaces());
    if (!app.Text().AwaitFaces(std::chrono::seconds(30))) {
        std::fprintf(stderr, "saver_screenshot: the labels' fonts did not open\n");
        return 1;
    }
    app.Load<Form2>();
    app.Advance(kPlayedMs);
    if (!screen.WritePng(argv[1])) {
        std::fprintf(stderr, "saver_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// anigif play: plays a GIF in a real window (or full screen) through the forms engine's
// SDL display, on the real clock. Esc or closing the window ends it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/forms/application.h"
#include "host_services/forms/control_host.h"
#include "host_services/display/display.h"
#if defined(_WIN32)
#include "host_services/display/win32/win32_display.h"
#endif
#include "host_services/forms/forms.h"
#include "tools/anigif/command.h"

namespace anigif {
namespace {

struct PlayOptions {
    std::string file;
    bool fullscreen = false;
    std::optional<std::int32_t> stretch, mirror, loops, minDelay, steppedDelay;
    std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes;
    std::int32_t speedPercent = 100;
};

void DeclarePlayOptions(OptionReader& reader, PlayOptions& o) {
    reader.Positional("FILE", o.file);
    reader.Flag("--fullscreen", o.fullscreen);
    reader.Number(kStretchOption, o.stretch);
    reader.Number(kMirrorOption, o.mirror);
    reader.Number(kLoopsOption, o.loops);
    reader.Number(kMinDelayOption, o.minDelay);
    reader.Number(kSteppedDelayOption, o.steppedDelay);
    reader.FrameMemory(o.frameMemoryBytes);
    reader.Number(kSpeedOption, o.speedPercent);
}

// The logical size the control derives for the GIF, so that a window can be made to fit
// it: a headless load that builds frame 1 only.
std::optional<std::pair<int, int>> ProbeSize(const std::string& file) {
    ucAniGIF probe;
    hs::ControlHost host(probe, 1, 1);
    host.Create();
    probe.DelayAnimation(ucDelayAnimation::BuildLaterHeld);
    if (!probe.LoadAnimatedGIF_File(file)) return std::nullopt;
    return std::make_pair(probe.GifWidth(), probe.GifHeight());
}

// The whole display is the animation; a text box below the visible area holds the focus
// and takes the keys.
class PlayForm : public hs::Form {
public:
    explicit PlayForm(const PlayOptions& options) : Form("PlayForm"), options_(options) {
        SetCaption("anigif play");
        SetBackColor(0);
        const float widthTwips = hs::Screen().Width(), heightTwips = hs::Screen().Height();
        keys_ = &AddTextBox("Keys", 0, heightTwips + 150, 150, 150, 0);
        keys_->OnKeyDown = [this](std::int16_t& KeyCode, std::int16_t&) {
            if (KeyCode == hs::vbKeyEscape) hs::Unload(*this);
        };
        animation_ = &AddUserControl("Animation", std::make_unique<ucAniGIF>(), 0, 0, widthTwips, heightTwips)
                          .ObjectAs<ucAniGIF>();
    }

    void Form_Load() override {
        ucAniGIF& c = *animation_;
        c.BackColor(0);
        if (options_.stretch) c.Stretch(*options_.stretch);
        if (options_.mirror) c.Mirrored(*options_.mirror);
        c.SetFrameMemoryBudget(options_.frameMemoryBytes);
        // A GIF plays as browsers show it, unless the user asks for the control's own floor.
        c.SetFrameTiming(options_.minDelay ? ucAniGIF::FrameTiming::MinFrameDelayFloor : ucAniGIF::FrameTiming::Web);
        c.SetSpeedPercent(options_.speedPercent);
        if (!c.LoadAnimatedGIF_File(options_.file)) {
            loadFailed = true;
            hs::Unload(*this);
            return;
        }
        // After the load, which takes the GIF's own loop count.
        if (options_.loops) c.Loops(*options_.loops);
        if (options_.minDelay) c.MinFrameDelay(*options_.minDelay);
        if (options_.steppedDelay) c.SteppedDelay(*options_.steppedDelay);
    }

    bool loadFailed = false;

private:
    const PlayOptions& options_;
    hs::TextBox* keys_ = nullptr;
    ucAniGIF* animation_ = nullptr;
};

int RunPlay(const PlayOptions& o) {
#if defined(_WIN32)
    hs::Win32DisplayOptions display;
#else
    hs::SdlDisplayOptions display;
#endif
    display.title = "anigif play";
    if (!o.fullscreen) {
        const auto size = ProbeSize(o.file);
        if (!size) {
            std::fprintf(stderr, "anigif play: cannot load %s\n", o.file.c_str());
            return 1;
        }
        display.widthPx = size->first;
        display.heightPx = size->second;
    }
#if defined(_WIN32)
    hs::Application app(hs::CreateWin32Display(display));
#else
    hs::Application app(hs::CreateSdlDisplay(display));
#endif
    PlayForm* form = app.Load<PlayForm>(o);
    if (form && form->loadFailed) {
        std::fprintf(stderr, "anigif play: cannot load %s\n", o.file.c_str());
        return 1;
    }
    return app.Run();
}

const Register kRegisterPlay{MakeCommand<PlayOptions>("play", DeclarePlayOptions, RunPlay)};

}  // namespace
}  // namespace anigif

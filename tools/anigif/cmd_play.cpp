// anigif play: plays a GIF, a WebP or an APNG in a real window (or full screen) through the forms
// engine's SDL display, on the real clock. Esc or closing the window ends it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "control/picture_player.h"
#include "control/prepared_picture.h"
#include "control/ucAniGIF.h"
#include "gif/index.h"
#include "host/picture_placement.h"
#include "host_services/forms/application.h"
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
    std::optional<saver::FitMode> fit;  // set: placed as the saver places it, over --stretch
    std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes;
    std::int32_t speedPercent = 100;
};

// The saver's six ways of fitting a picture on the screen, by name.
void DeclareFit(OptionReader& reader, std::optional<saver::FitMode>& fit) {
    std::string words, range;
    for (std::size_t i = 0; i < saver::kFitModeWords.size(); ++i) {
        if (i > 0) {
            words += '|';
            range += i + 1 == saver::kFitModeWords.size() ? " or " : ", ";
        }
        words += saver::kFitModeWords[i];
        range += saver::kFitModeWords[i];
    }
    reader.Custom("--fit", words, range, [&fit](const std::string& text) {
        fit = saver::ParseFitMode(text);
        return fit.has_value();
    });
}

void DeclarePlayOptions(OptionReader& reader, PlayOptions& o) {
    reader.Positional("FILE", o.file);
    reader.Flag("--fullscreen", o.fullscreen);
    reader.Number(kStretchOption, o.stretch);
    DeclareFit(reader, o.fit);
    reader.Number(kMirrorOption, o.mirror);
    reader.Number(kLoopsOption, o.loops);
    reader.Number(kMinDelayOption, o.minDelay);
    reader.Number(kSteppedDelayOption, o.steppedDelay);
    reader.FrameMemory(o.frameMemoryBytes);
    reader.Number(kSpeedOption, o.speedPercent);
}

// The size a window must have to show the picture whole: a GIF's logical size as the
// control derives it (its index's, the frames' extent), a full-colour picture's canvas.
std::pair<int, int> SizeOf(const PreparedPicture& picture) {
    if (const PreparedFullColour* full = picture.FullColour()) return {full->info.canvasWidth, full->info.canvasHeight};
    const gif::GifIndex& index = picture.Gif()->index;
    return {index.width, index.height};
}

// The whole display is the animation; a text box below the visible area holds the focus
// and takes the keys.
class PlayForm : public hs::Form {
public:
    PlayForm(const PlayOptions& options, PreparedPicture picture)
        : Form("PlayForm"), options_(options), picture_(std::move(picture)), size_(SizeOf(picture_)) {
        SetCaption("anigif play");
        SetBackColor(0);
        const float widthTwips = hs::Screen().Width(), heightTwips = hs::Screen().Height();
        keys_ = &AddTextBox("Keys", 0, heightTwips + 150, 150, 150, 0);
        keys_->OnKeyDown = [this](std::int16_t& KeyCode, std::int16_t&) {
            if (KeyCode == hs::vbKeyEscape) hs::Unload(*this);
        };
        std::unique_ptr<hs::UserControl> control;
        if (picture_.FullColour())
            control = std::make_unique<PicturePlayer>();
        else
            control = std::make_unique<ucAniGIF>();
        animation_ = &AddUserControl("Animation", std::move(control), 0, 0, widthTwips, heightTwips);
    }

    void Form_Load() override {
        const bool plays = picture_.FullColour() ? PlayFullColour(animation_->ObjectAs<PicturePlayer>())
                                           : PlayGif(animation_->ObjectAs<ucAniGIF>());
        if (!plays) {
            loadFailed = true;
            hs::Unload(*this);
            return;
        }
        if (options_.fit) PlaceAsTheSaverDoes(*options_.fit);
    }

    bool loadFailed = false;

private:
    // The control's rectangle is the picture's on the screen, in Fill mode, and the screen
    // its area: what lies outside is cropped, or, tiled, the rectangle repeats over it.
    void PlaceAsTheSaverDoes(saver::FitMode fit) {
        const hs::Display& display = App().GetDisplay();
        const hs::MonitorRect screen{0, 0, display.WidthPx(), display.HeightPx()};
        const auto [widthPx, heightPx] = size_;
        const saver::Placement placement = saver::PlacePicture(fit, widthPx, heightPx, screen);
        if (auto* gif = dynamic_cast<ucAniGIF*>(&animation_->Object())) gif->Stretch(ucStretch::Fill);
        if (auto* player = dynamic_cast<PicturePlayer*>(&animation_->Object())) player->SetStretch(ucStretch::Fill);
        saver::PutOnArea(*animation_, placement, screen);
    }

    bool PlayGif(ucAniGIF& c) {
        c.BackColor(0);
        if (options_.stretch) c.Stretch(*options_.stretch);
        if (options_.mirror) c.Mirrored(*options_.mirror);
        c.SetFrameMemoryBudget(options_.frameMemoryBytes);
        // A GIF plays as browsers show it, unless the user asks for the control's own floor.
        c.SetFrameTiming(options_.minDelay ? ucAniGIF::FrameTiming::MinFrameDelayFloor : ucAniGIF::FrameTiming::Web);
        c.SetSpeedPercent(options_.speedPercent);
        if (!c.LoadPreparedGif(std::move(*picture_.Gif()))) return false;
        // After the load, which takes the GIF's own loop count.
        if (options_.loops) c.Loops(*options_.loops);
        if (options_.minDelay) c.MinFrameDelay(*options_.minDelay);
        if (options_.steppedDelay) c.SteppedDelay(*options_.steppedDelay);
        return true;
    }

    bool PlayFullColour(PicturePlayer& player) {
        player.SetBackColor(0);
        if (options_.stretch) player.SetStretch(*options_.stretch);
        player.SetFrameMemoryBudget(options_.frameMemoryBytes);
        player.SetSpeedPercent(options_.speedPercent);
        if (!player.Play(std::move(*picture_.FullColour()))) return false;
        if (options_.loops) player.SetLoops(*options_.loops);
        return true;
    }

    const PlayOptions& options_;
    PreparedPicture picture_;
    std::pair<int, int> size_;  // the picture's, in pixels
    hs::TextBox* keys_ = nullptr;
    hs::HostedControl* animation_ = nullptr;
};

// The GIF control's own timing and mirroring have no counterpart for other formats.
bool AsksForGifOnly(const PlayOptions& o) { return o.mirror || o.minDelay || o.steppedDelay; }

int RunPlay(const PlayOptions& o) {
    std::optional<PreparedPicture> picture = OpenPlayablePicture("play", o.file, o.frameMemoryBytes);
    if (!picture) return 1;
    if (picture->FullColour() && AsksForGifOnly(o)) {
        std::fprintf(stderr, "anigif play: --mirror, --min-delay and --stepped-delay apply to GIFs only\n");
        return 1;
    }
#if defined(_WIN32)
    hs::Win32DisplayOptions display;
#else
    hs::SdlDisplayOptions display;
#endif
    display.title = "anigif play";
    if (!o.fullscreen) std::tie(display.widthPx, display.heightPx) = SizeOf(*picture);
#if defined(_WIN32)
    hs::Application app(hs::CreateWin32Display(display));
#else
    hs::Application app(hs::CreateSdlDisplay(display));
#endif
    PlayForm* form = app.Load<PlayForm>(o, std::move(*picture));
    if (form && form->loadFailed) {
        std::fprintf(stderr, "anigif play: cannot load %s\n", o.file.c_str());
        return 1;
    }
    return app.Run();
}

}  // namespace

constinit const Command kPlayCommand = MakeCommand<PlayOptions, DeclarePlayOptions, RunPlay>("play");

}  // namespace anigif

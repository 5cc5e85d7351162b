#include "host/gif_saver_form.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host_services/forms/application.h"

namespace saver {
namespace {

// The user's pictures play as browsers show them, at the user's speed. The first goes to
// the control as the source's check read it: a GIF of hundreds of megabytes is read and
// indexed once, and one beyond the frame memory budget is read back from its file a frame at
// a time instead of being kept.
Form2::Animation AnimationOf(const GifSaverSettings& settings, std::optional<PreparedPicture> picture) {
    Form2::Animation animation;
    animation.look.fit = settings.fit;
    animation.look.backColor = settings.backColor;
    animation.look.frameMemoryBytes = settings.frameMemoryBytes;
    animation.look.timing = ucAniGIF::FrameTiming::Web;
    animation.look.speedPercent = settings.speedPercent;
    animation.picture = std::move(picture);
    return animation;
}

// The timer's limit is about a minute, and changes are minutes apart: it ticks every second
// and each picture counts its own seconds down.
constexpr long kChangeTickMs = 1000;

}  // namespace

// The source is only bound here; it moves into the member after its first GIF is taken.
GifSaverForm::GifSaverForm(PictureSource source, const GifSaverSettings& settings, PictureReader read)
    : GifSaverForm(std::move(source), source.TakeFirst(), settings, std::move(read)) {}

GifSaverForm::GifSaverForm(PictureSource&& source, PictureSource::First first, const GifSaverSettings& settings,
                           PictureReader read)
    : Form2(AnimationOf(settings, std::move(first.picture))),
      source_(std::move(source)),
      read_(read ? std::move(read) : PictureSource::ReaderFor(settings.frameMemoryBytes)),
      settings_(settings) {
    if (settings.labelArea) SetLabelArea(*settings.labelArea);
    SetClockShown(settings.clock);
    pictures_.emplace_back().place = &ucAniGIF1();
    pictures_.front().current = source_.CurrentPath();
    if (settings.panes.size() > 1) AddPanes(settings.panes);
    if (source_.IsFolder() && settings.changeAfterSeconds > 0) StartTurns(settings.changeAfterSeconds);
}

const std::string& GifSaverForm::PicturePath(std::size_t picture) const {
    if (picture >= pictures_.size()) throw std::out_of_range("no such picture");
    return std::next(pictures_.begin(), static_cast<std::ptrdiff_t>(picture))->current;
}

// The form's own animation goes on the primary monitor.
void GifSaverForm::AddPanes(const std::vector<hs::MonitorRect>& panes) {
    SetAnimationArea(panes.front());
    for (std::size_t i = 1; i < panes.size(); ++i) AddPaneFor(panes[i]);
}

// A single file shows again from the frames it decoded; from a folder the pane gets a file
// that no other monitor shows, while the folder has one, and takes its turns from now on.
void GifSaverForm::AddPaneFor(const hs::MonitorRect& pixels) {
    if (!source_.IsFolder()) {
        AddMirrorPane(pixels);
        return;
    }
    std::vector<std::string> shown;
    for (const Picture& p : pictures_) shown.push_back(p.current);
    std::optional<PictureSource::First> first = source_.FirstBeside(shown);
    Pane& pane = AddPane(pixels, first ? std::optional(std::move(first->picture)) : std::nullopt);
    Picture& picture = pictures_.emplace_back();
    picture.place = pane.picture;
    picture.secondsToChange = changeAfterSeconds_;
    if (first) picture.current = std::move(first->path);
}

// Its read, if one is under way, is stopped and its result never delivered.
void GifSaverForm::ForgetPane(const Pane& pane) {
    std::erase_if(pictures_, [&](const Picture& p) { return p.place == pane.picture; });
}

// Picture i of n first changes after (i + 1) / n of the time, then after the whole time:
// the monitors take their turns one after another rather than all at once.
void GifSaverForm::StartTurns(long changeAfterSeconds) {
    changeAfterSeconds_ = changeAfterSeconds;
    const long count = static_cast<long>(pictures_.size());
    long i = 0;
    for (Picture& picture : pictures_) picture.secondsToChange = std::max(1L, changeAfterSeconds * ++i / count);
    changeTimer_ = &AddTimer("ChangeTimer", kChangeTickMs);
    changeTimer_->OnTimer = [this] { ChangeTimer_Timer(); };
}

// A fade under way goes with the form: nothing waits for it to end.
void GifSaverForm::Form_Unload(std::int16_t& Cancel) {
    Form2::Form_Unload(Cancel);
    if (Cancel != 0) return;
    if (fadeTimer_) fadeTimer_->SetEnabled(false);
    for (Picture& picture : pictures_) {
        picture.fade.reset();
        picture.readAhead.reset();
    }
}

// A fade that nobody sees is work for nothing: it ends when the monitors go off.
void GifSaverForm::FollowDisplayPower(bool on) {
    Form2::FollowDisplayPower(on);
    if (changeTimer_) changeTimer_->SetEnabled(on);
    if (!on) FinishFades();
}

bool GifSaverForm::ReadingNextGif() const {
    return std::any_of(pictures_.begin(), pictures_.end(), [](const Picture& p) { return p.readAhead != nullptr; });
}

void GifSaverForm::WaitForNextGifRead() {
    for (Picture& picture : pictures_)
        if (picture.readAhead) picture.readAhead->WaitUntilPosted();
}

void GifSaverForm::ChangeTimer_Timer() {
    for (Picture& picture : pictures_) {
        if (--picture.secondsToChange > 0) continue;
        picture.secondsToChange = changeAfterSeconds_;
        StartNextGifRead(picture);
    }
}

// The pick is read and checked on a worker while the animation plays on. A turn that comes
// while the last pick is still being read leaves it to finish: the picture changes a turn later.
void GifSaverForm::StartNextGifRead(Picture& picture) {
    if (picture.readAhead) return;
    std::optional<std::filesystem::path> pick = source_.PickNext(picture.current, ShownBesides(picture), picture.skipped);
    if (!pick) {
        picture.skipped.clear();
        return;
    }
    picture.reading = hs::Utf8FromPath(*pick);
    picture.readAhead = std::make_unique<PictureReadAhead>(
        *pick, read_, [this, &picture, path = *pick](std::optional<PreparedPicture> next) {
            NextGifRead(picture, path, std::move(next));
        });
}

// What the other pictures show or are about to.
std::vector<std::string> GifSaverForm::ShownBesides(const Picture& picture) const {
    std::vector<std::string> shown;
    for (const Picture& other : pictures_) {
        if (&other == &picture) continue;
        shown.push_back(other.current);
        if (other.readAhead) shown.push_back(other.reading);
    }
    return shown;
}

// The next file was checked before it reaches the control, so a file that does not play
// never interrupts the one on screen; the UI thread only loads it. A pick that does not
// play (or has gone meanwhile) gives way to the next at once, so the turn still changes.
void GifSaverForm::NextGifRead(Picture& picture, std::filesystem::path path, std::optional<PreparedPicture> next) {
    picture.readAhead.reset();
    if (!next) {
        picture.skipped.push_back(hs::Utf8FromPath(path));
        StartNextGifRead(picture);
        return;
    }
    picture.skipped.clear();
    picture.current = hs::Utf8FromPath(path);
    if (&picture == &pictures_.front()) source_.MakeCurrent(path);
    if (settings_.transition == Transition::Fade && picture.place->WillBeSeen()) StartFade(picture);
    PlayPictureOn(*picture.place, std::move(*next));
    HoldWhileDisplaysOff(picture.place->Object());  // read before the monitors went off
}

// The leaving picture is kept before the new one replaces it; a fade still under way at this
// place carries on from where it is, under the new one.
void GifSaverForm::StartFade(Picture& picture) {
    auto fade =
        std::make_unique<PictureFade>(*picture.place, settings_.backColor, App().NowMs(), settings_.transitionMs,
                                      std::move(picture.fade));
    if (!fade->Kept()) return;
    picture.fade = std::move(fade);
    if (!fadeTimer_) {
        fadeTimer_ = &AddTimer("FadeTimer", PictureFade::kStepMs, false);
        fadeTimer_->OnTimer = [this] { FadeTimer_Timer(); };
    }
    fadeTimer_->SetEnabled(true);
}

// Every fade under way takes its step on the same tick; the timer stops with the last.
void GifSaverForm::FadeTimer_Timer() {
    bool underWay = false;
    for (Picture& picture : pictures_) {
        if (!picture.fade) continue;
        if (picture.fade->Step(App().NowMs()))
            underWay = true;
        else
            picture.fade.reset();
    }
    if (!underWay) fadeTimer_->SetEnabled(false);
}

void GifSaverForm::FinishFades() {
    for (Picture& picture : pictures_)
        if (picture.fade) {
            picture.fade->Finish();
            picture.fade.reset();
        }
    if (fadeTimer_) fadeTimer_->SetEnabled(false);
}

}  // namespace saver

#include "host/gif_saver_form.h"

#include <filesystem>
#include <utility>


namespace saver {
namespace {

// The first GIF goes to the control as the source's check read and indexed it: a GIF of
// hundreds of megabytes is read and indexed once, and one beyond the frame memory budget is
// read back from its file a frame at a time instead of being kept.
Form2::Animation FirstAnimation(GifSource::First& first, const GifSaverSettings& settings) {
    return Form2::Animation{{}, settings.stretch, settings.backColor, settings.frameMemoryBytes,
                            std::move(first.gif)};
}

}  // namespace

// The source is only bound here; it moves into the member after its first GIF is taken.
GifSaverForm::GifSaverForm(GifSource source, const GifSaverSettings& settings, GifReader read)
    : GifSaverForm(std::move(source), source.TakeFirst(), settings, std::move(read)) {}

GifSaverForm::GifSaverForm(GifSource&& source, GifSource::First first, const GifSaverSettings& settings,
                           GifReader read)
    : Form2(FirstAnimation(first, settings)), source_(std::move(source)), read_(std::move(read)) {
    if (settings.labelArea) SetLabelArea(*settings.labelArea);
    if (!source_.IsFolder() || settings.changeAfterSeconds <= 0) return;
    changeTimer_ = &AddTimer("ChangeTimer", settings.changeAfterSeconds * 1000);
    changeTimer_->OnTimer = [this] { ChangeTimer_Timer(); };
}

void GifSaverForm::Form_Unload(std::int16_t& Cancel) {
    Form2::Form_Unload(Cancel);
    if (Cancel == 0) readAhead_.reset();
}

void GifSaverForm::WaitForNextGifRead() {
    if (readAhead_) readAhead_->WaitUntilPosted();
}

// The pick is read and checked on a worker while the animation plays on. A tick that comes
// while the last pick is still being read leaves it to finish: the GIF changes a turn later.
void GifSaverForm::ChangeTimer_Timer() {
    if (readAhead_) return;
    std::optional<std::filesystem::path> pick = source_.PickNext();
    if (!pick) return;
    readAhead_ = std::make_unique<GifReadAhead>(*pick, read_, [this, path = *pick](std::optional<std::vector<std::uint8_t>> gif) {
        NextGifRead(path, std::move(gif));
    });
}

// The next GIF was checked before it reaches the control, so a file that does not load
// never interrupts the one on screen; the UI thread only loads it.
void GifSaverForm::NextGifRead(std::filesystem::path path, std::optional<std::vector<std::uint8_t>> gif) {
    readAhead_.reset();
    if (!gif) return;
    source_.MakeCurrent(path);
    PlayAnimation(std::move(*gif));
}

}  // namespace saver

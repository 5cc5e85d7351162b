#include "host/gif_saver_form.h"

#include <utility>

namespace saver {
namespace {

Form2::Animation AnimationOf(std::vector<std::uint8_t> gif, const GifSaverSettings& settings) {
    return Form2::Animation{std::move(gif), settings.stretch, settings.backColor};
}

}  // namespace

// The source is only bound here; it moves into the member after its first GIF is taken.
GifSaverForm::GifSaverForm(GifSource source, const GifSaverSettings& settings)
    : GifSaverForm(std::move(source), source.TakeFirst(), settings) {}

GifSaverForm::GifSaverForm(GifSource&& source, GifSource::Gif first, const GifSaverSettings& settings)
    : Form2(AnimationOf(std::move(first.bytes), settings)), source_(std::move(source)) {
    if (!source_.IsFolder() || settings.changeAfterSeconds <= 0) return;
    changeTimer_ = &AddTimer("ChangeTimer", settings.changeAfterSeconds * 1000);
    changeTimer_->OnTimer = [this] { ChangeTimer_Timer(); };
}

// The next GIF was checked before it reaches the control, so a file that does not load
// never interrupts the one on screen.
void GifSaverForm::ChangeTimer_Timer() {
    if (auto next = source_.Next()) PlayAnimation(std::move(next->bytes));
}

}  // namespace saver

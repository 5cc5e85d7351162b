// The saver form playing the user's GIF: Form2 as the saver shows it (labels, notice,
// hidden pointer, exit rules), with the animation from a GifSource and, for a folder,
// another GIF of it every so often.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "host/Form2.h"
#include "host/gif_read_ahead.h"
#include "host/gif_source.h"

namespace saver {

struct GifSaverSettings {
    std::int32_t stretch = ucStretch::Fit;  // the control's Stretch modes 0 to 3
    std::int32_t backColor = 0;             // 0xBBGGRR
    long changeAfterSeconds = 0;            // 0: the first GIF stays
    std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes;  // the control's frame store budget
    // Pixels of the display that the labels keep to (see Form2::SetLabelArea); none: all of it.
    std::optional<hs::MonitorRect> labelArea;
    bool operator==(const GifSaverSettings&) const = default;
};

class GifSaverForm : public Form2 {
public:
    // `read` reads a folder's next GIF off the UI thread; tests hand in one they can hold up.
    GifSaverForm(GifSource source, const GifSaverSettings& settings, GifReader read = &GifSource::ReadLoadableGif);

    void Form_Unload(std::int16_t& Cancel) override;

    const GifSource& Source() const { return source_; }
    // Present only when a folder's GIFs take turns.
    hs::Timer* ChangeTimer() const { return changeTimer_; }
    // A folder's next GIF is being read and checked, or its result waits for the UI thread.
    bool ReadingNextGif() const { return readAhead_ != nullptr; }
    // Blocks until that read is done and its result waits in the UI thread's queue; the
    // message loop then delivers it. For tests, which must not race the worker.
    void WaitForNextGifRead();

private:
    GifSaverForm(GifSource&& source, GifSource::First first, const GifSaverSettings& settings, GifReader read);
    void ChangeTimer_Timer();
    void NextGifRead(std::filesystem::path path, std::optional<std::vector<std::uint8_t>> gif);

    GifSource source_;
    GifReader read_;
    hs::Timer* changeTimer_ = nullptr;
    std::unique_ptr<GifReadAhead> readAhead_;  // last: its worker is joined before the rest goes
};

}  // namespace saver

// The saver form playing the user's GIF: Form2 as the saver shows it (labels, notice,
// hidden pointer, exit rules), with the animation from a GifSource and, for a folder,
// another GIF of it every so often.
#pragma once

#include <cstdint>

#include "host/Form2.h"
#include "host/gif_source.h"

namespace saver {

struct GifSaverSettings {
    std::int32_t stretch = ucStretch::Fit;  // the control's Stretch modes 0 to 3
    std::int32_t backColor = 0;             // 0xBBGGRR
    long changeAfterSeconds = 0;            // 0: the first GIF stays
};

class GifSaverForm : public Form2 {
public:
    GifSaverForm(GifSource source, const GifSaverSettings& settings);

    const GifSource& Source() const { return source_; }
    // Present only when a folder's GIFs take turns.
    hs::Timer* ChangeTimer() const { return changeTimer_; }

private:
    GifSaverForm(GifSource&& source, GifSource::Gif first, const GifSaverSettings& settings);
    void ChangeTimer_Timer();

    GifSource source_;
    hs::Timer* changeTimer_ = nullptr;
};

}  // namespace saver

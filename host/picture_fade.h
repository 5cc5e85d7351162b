// The fade between two pictures at one place of the saver's form: the last frame of the
// picture leaving is kept, and laid over the picture that comes, less opaque at every step,
// while the new one plays from its first frame. It is drawn at the end of each paint of the
// place, so the labels and the frame above the place stay sharp, and it works alike for
// whichever control plays there, across a swap of one control for the other.
#pragma once

#include <cstdint>
#include <memory>

#include "host_services/forms/forms.h"

namespace saver {

class PictureFade {
public:
    // A step of the fade every so often: smooth to the eye, and each one costs a repaint of
    // the whole place.
    static constexpr std::int32_t kStepMs = 40;

    // Keeps what `place` shows now over its whole area (without the labels over it: the
    // picture, cropped or tiled as it is placed, and `backColor`, 0x00BBGGRR, around it) and
    // lays it, opaque, over every paint of the place from now on, for `durationMs` from
    // `startMs` on. It takes the place of `under`, a fade still under way there: the new fade
    // starts from what is on screen, both pictures as they are mixed now.
    PictureFade(hs::HostedControl& place, std::int32_t backColor, std::int64_t startMs, std::int32_t durationMs,
                std::unique_ptr<PictureFade> under = nullptr);
    // The place paints its own picture alone from its next paint on.
    ~PictureFade();
    PictureFade(const PictureFade&) = delete;
    PictureFade& operator=(const PictureFade&) = delete;

    // Whether the leaving picture was kept: a place of no size, or a platform that refuses
    // the memory, fades nothing.
    bool Kept() const { return leaving_ != nullptr; }
    // The fade as it stands at `nowMs`, repainted over the whole place; false once it has run
    // its time, when the place is repainted with its own picture alone.
    bool Step(std::int64_t nowMs);
    // Ends the fade now: the place is repainted with its own picture alone.
    void Finish() { Step(startMs_ + durationMs_); }
    hs::HostedControl& Place() const { return place_; }

private:
    class Frame;
    void KeepArea(Frame& frame, std::int32_t backColor) const;
    void LayOver(plat::HDC hdc) const;

    hs::HostedControl& place_;
    std::unique_ptr<Frame> leaving_;
    std::int64_t startMs_;
    std::int32_t durationMs_;
    std::uint8_t opacity_ = 255;  // of the leaving picture: 255 it alone, 0 the new one alone
};

}  // namespace saver

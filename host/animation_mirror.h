// A second view of the form's animation control, for another monitor of a form spanning
// several: each frame the control shows is drawn again here, at this view's size and by the
// control's own layout rules, from the frames the control decoded. A picture shown on every
// monitor is decoded once.
#pragma once

#include <cstdint>
#include <memory>

#include "host_services/forms/user_control.h"
#include "platform/gdi.h"
#include "platform/surface.h"

class AnimationMirror : public hs::UserControl {
public:
    AnimationMirror();

    // Takes the frame `source` (a GIF control or a picture player) shows now, from its
    // FrameShown, and repaints with it.
    void TakeShownFrame(hs::UserControl& source);

    void UserControl_Resize() override;
    void UserControl_Paint() override;
    plat::RECT OpaquePaintRect() override;
    // Raised to the form as the animation control raises them, so the exit rules hold here.
    void UserControl_Click() override;
    void UserControl_MouseMove(std::int16_t button, std::int16_t shift, float x, float y) override;

private:
    void MakeFrameSurface(std::int32_t widthPx, std::int32_t heightPx);

    // The last frame taken, at this view's size: the control's canvas moves on (its disposal)
    // before this view is painted. None while the view has no size.
    std::unique_ptr<plat::MemorySurface> frame_;
};

// How big a surface's buffer is so that the compositor shows it pixel for pixel, whatever
// the output's scale. Apart from the display so that tests check it without a compositor.
#pragma once

namespace hs {

struct SurfaceScaleFacts {
    int logicalWidth = 0, logicalHeight = 0;  // the surface's size, as the compositor configured it
    int preferredScale = 0;  // in 120ths, as a fractional-scale compositor tells it; 0 when untold
    int outputScale = 1;     // the output's whole-number scale
    int outputWidthPx = 0, outputHeightPx = 0;  // the output's pixels as its surfaces see them; 0 when untold
    bool viewports = false;  // whether a viewport can map the buffer onto the surface
};

struct Scaling {
    int widthPx = 0, heightPx = 0;
    int bufferScale = 1;  // 1 when a viewport maps the buffer onto the surface
};

// The scale the compositor prefers when it tells one; else, for a surface that covers its
// output, the output's own pixels (which also serves fractional scales on compositors that
// do not tell them); else the output's whole-number scale. Without viewports only the
// whole-number scale can be shown.
Scaling ScalingFor(const SurfaceScaleFacts& facts);

}  // namespace hs

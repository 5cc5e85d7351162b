// How a load holds its decoded frames: the strip of every frame side by side when it fits the
// frame memory budget (and a surface), else a store of a few slots as wide as the widest frame
// (frame_store.h). The one rule for the loads and for the hosts that ask beforehand whether a
// GIF would load, with the surface limits it stands on.
#pragma once

#include <cstdint>

#include "control/ucAniGIF.h"

// A surface beyond this many bytes is refused, and so is the GIF that needs it. The frames no
// longer need one so large (a store holds any number of them), but the canvas does: it is the
// logical screen at 24 bits, up to 12 GB for the 65535 x 65535 pixels a GIF may claim. 256 MB
// (a screen of about 9450 x 9450 pixels) is far beyond any real GIF, well within what this
// machine and a 32-bit Windows process can give, and a GIF asking for more fails its load
// cleanly instead of exhausting the machine's memory halfway through.
inline constexpr std::int64_t kMaxSurfaceBytes = std::int64_t{1} << 28;

std::int64_t DibBytes(std::int64_t widthPx, std::int64_t heightPx, int bitsPerPixel);
bool SurfaceSizeAllowed(std::int64_t widthPx, std::int64_t heightPx, int bitsPerPixel);

struct FrameSurvey {
    std::int32_t frameCount = 0;
    std::int64_t totalWidthPx = 0;
    std::int32_t widestPx = 0;
    std::int32_t tallestPx = 0;
    std::int32_t largestSpan = 0;
    bool anyTransparent = false;
    bool allRestoreBackground = true;
    bool anyRestore = false;  // disposal 2 or 3

    void Add(std::int32_t widthPx, std::int32_t heightPx, std::int32_t spanLength, bool transparent,
             std::int32_t disposal);
};

// Frames 1..frameCount of a parsed frame table and their spans.
FrameSurvey SurveyFrames(const hs::HostArray<FrameInfo>& frames, const hs::HostArray<FrameSpan>& spans,
                         std::int32_t frameCount);

struct StripPlan {
    std::int64_t widthPx = 0;
    std::int32_t heightPx = 0;
    std::int32_t slots = 0;  // 0: every frame in the strip
    bool fits = false;
};

StripPlan PlanStrip(const FrameSurvey& s, std::int64_t budgetBytes);

// A mask is needed where composed pixels can become transparent again (disposal 2 or 3),
// or where transparency can leave canvas areas that no frame has covered yet.
bool CanvasNeedsMask(const FrameSurvey& s, const FrameInfo& first, std::int32_t gifWidth, std::int32_t gifHeight);

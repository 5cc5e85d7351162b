// The rules a picture plays by whatever its format: how long a frame shows (as browsers time
// animations), how the speed setting scales that, the default frame memory, and where a
// picture lands in a client area under each Stretch mode (control/modes.h). The GIF control and the picture player both
// follow them, so a GIF and a WebP of the same frames show alike.
#pragma once

#include <algorithm>
#include <cstdint>

namespace picture_rules {

// ------------------------------------------------------------------ timing

// Browsers show a GIF frame whose delay is below 2 hundredths of a second (0 being common in
// GIFs made for the web) for 10 hundredths. delayMs: the GIF's delay in milliseconds.
std::int64_t WebGifDelayMs(std::int64_t delayMs);
// The same rule for the formats that count in milliseconds: a frame of 10 ms or less shows
// for 100 ms.
std::int64_t WebFrameDurationMs(std::int64_t durationMs);

// The speed setting, in percent of the timing's own pace.
constexpr std::int32_t kSlowestSpeedPercent = 25;
constexpr std::int32_t kFastestSpeedPercent = 400;
inline std::int32_t ClampSpeedPercent(std::int32_t percent) {
    return std::clamp(percent, kSlowestSpeedPercent, kFastestSpeedPercent);
}
// A delay at a speed: delayMs * 100 / speedPercent, to the nearest millisecond (halves up).
// speedPercent: within the range above.
std::int64_t AtSpeedMs(std::int64_t delayMs, std::int32_t speedPercent);

// The platform timers' minimum: a timer armed for less fires after this long, so a schedule
// that counts a frame as shorter would run ahead of what the screen shows.
constexpr std::int64_t kShortestTimerMs = 10;
// How long a frame of a millisecond format shows: web timing, then the speed, then never
// under the timers' minimum.
std::int64_t WebFrameShowMs(std::int64_t durationMs, std::int32_t speedPercent);

// ------------------------------------------------------------------ memory

// What the decoded frames of one picture may take at most by default, whichever control plays
// it; a host may set another budget.
constexpr std::int64_t kDefaultFrameMemoryBytes = std::int64_t{64} << 20;

// ------------------------------------------------------------------ placement

struct StretchFactors {
    float x = 1.0f, y = 1.0f;
    bool Stretches() const { return x != 1.0f || y != 1.0f; }
};

// The factors of Stretch mode `mode` (control/modes.h, without the AutoSize flag) for a picture
// of pictureWidthPx x pictureHeightPx, both positive, in a client of clientWidthPx x
// clientHeightPx. Unscaled and GifSize: 1. Fill: each axis its own. Fit: the smaller of the two
// for both, enlarging or reducing. ShrinkToFit: as Fit, but 1 when both axes would enlarge. The
// quotients are computed in double precision and kept as floats, so every caller gets the
// very same factors.
StretchFactors FactorsFor(std::int32_t mode, std::int32_t pictureWidthPx, std::int32_t pictureHeightPx,
                          std::int32_t clientWidthPx, std::int32_t clientHeightPx);

// A length times a factor, to the nearest pixel (halves to the even neighbour); a product beyond
// the int range lies far outside any surface, so it is held at the range's end.
std::int32_t ScaledLengthPx(float factor, double lengthPx);

// A rectangle of the client area as x, y, width, height, in pixels.
struct Block {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Block&) const = default;
};

// Where a composed canvas (an animation's picture) goes: stretched, it fills the whole client
// area from its top-left corner, also in the Fit modes whose factors keep the aspect ratio;
// unstretched, it is copied 1:1 from the top-left corner, cut to the client area.
Block CanvasBlock(StretchFactors factors, std::int32_t pictureWidthPx, std::int32_t pictureHeightPx,
                  std::int32_t clientWidthPx, std::int32_t clientHeightPx);
// Where a picture drawn alone goes (a single frame, which needs no canvas): from the top-left
// corner at its scaled size, so the Fit modes keep its aspect ratio.
Block FrameAloneBlock(StretchFactors factors, std::int32_t pictureWidthPx, std::int32_t pictureHeightPx);

}  // namespace picture_rules

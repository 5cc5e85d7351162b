/*
 * Turns a frame's stored duration into its time on screen, and a Stretch mode with the picture and
 * client sizes into a rectangle. WebFrameShowMs chains the timing steps, while placement takes two
 * calls: FactorsFor first, then its result goes to CanvasBlock or FrameAloneBlock. Nothing is kept
 * between calls.
 */
#include "control/picture_rules.h"

#include <cmath>
#include <limits>

#include "control/modes.h"

namespace picture_rules {

namespace {

constexpr std::int64_t kWebShortestGifDelayMs = 20;
constexpr std::int64_t kWebLongestStandInDurationMs = 10;
constexpr std::int64_t kWebStandInDelayMs = 100;

}  // namespace

std::int64_t WebGifDelayMs(std::int64_t delayMs) {
    return delayMs < kWebShortestGifDelayMs ? kWebStandInDelayMs : delayMs;
}

std::int64_t WebFrameDurationMs(std::int64_t durationMs) {
    return durationMs <= kWebLongestStandInDurationMs ? kWebStandInDelayMs : durationMs;
}

std::int64_t AtSpeedMs(std::int64_t delayMs, std::int32_t speedPercent) {
    // Adding half the divisor rounds the integer division: 50 ms at 300 gives 5150 / 300 = 17. A
    // zero speedPercent would divide by zero, so callers clamp first.
    return (delayMs * 100 + speedPercent / 2) / speedPercent;
}

std::int64_t WebFrameShowMs(std::int64_t durationMs, std::int32_t speedPercent) {
    return std::max(kShortestTimerMs, AtSpeedMs(WebFrameDurationMs(durationMs), ClampSpeedPercent(speedPercent)));
}

StretchFactors FactorsFor(std::int32_t mode, std::int32_t pictureWidthPx, std::int32_t pictureHeightPx,
                          std::int32_t clientWidthPx, std::int32_t clientHeightPx) {
    if (mode == ucStretch::Unscaled || mode == ucStretch::GifSize) return {};
    StretchFactors f{static_cast<float>(double{1.0} * clientWidthPx / pictureWidthPx),
                     static_cast<float>(double{1.0} * clientHeightPx / pictureHeightPx)};
    // One enlarging axis is not enough: 100x100 in 200x50 gives 2 and 0.5, falls through to Fit
    // and shrinks by 0.5.
    if (mode == ucStretch::ShrinkToFit && f.x > 1.0f && f.y > 1.0f) {
        f.x = f.y = 1.0f;
    } else if (mode != ucStretch::Fill) {
        // Fit: the smaller factor for both keeps the aspect ratio.
        if (f.x > f.y)
            f.x = f.y;
        else
            f.y = f.x;
    }
    return f;
}

std::int32_t ScaledLengthPx(float factor, double lengthPx) {
    const double v = double{factor} * lengthPx;
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(v)) return 0;
    constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(v), kLowest, kHighest));
}

Block CanvasBlock(StretchFactors factors, std::int32_t pictureWidthPx, std::int32_t pictureHeightPx,
                  std::int32_t clientWidthPx, std::int32_t clientHeightPx) {
    if (factors.Stretches()) return {0, 0, clientWidthPx, clientHeightPx};
    return {0, 0, std::min(clientWidthPx, pictureWidthPx), std::min(clientHeightPx, pictureHeightPx)};
}

Block FrameAloneBlock(StretchFactors factors, std::int32_t pictureWidthPx, std::int32_t pictureHeightPx) {
    return {0, 0, ScaledLengthPx(factors.x, pictureWidthPx), ScaledLengthPx(factors.y, pictureHeightPx)};
}

}  // namespace picture_rules

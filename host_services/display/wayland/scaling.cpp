#include "host_services/display/wayland/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hs {
namespace {

constexpr int kScaleDenominator = 120;

int Scaled(int logical, int scale120) {
    return static_cast<int>(std::lround(static_cast<double>(logical) * scale120 / kScaleDenominator));
}

// Only a surface of its output's shape covers it whole; one beside a panel the compositor
// keeps does not. A pixel of rounding either way is allowed.
bool CoversOutput(const SurfaceScaleFacts& f) {
    if (f.outputWidthPx <= 0 || f.outputHeightPx <= 0 || f.logicalWidth <= 0 || f.logicalHeight <= 0) return false;
    const long widthRatio = static_cast<long>(f.outputWidthPx) * f.logicalHeight;
    const long heightRatio = static_cast<long>(f.outputHeightPx) * f.logicalWidth;
    return std::labs(widthRatio - heightRatio) <= std::max(f.outputWidthPx, f.outputHeightPx);
}

}  // namespace

Scaling ScalingFor(const SurfaceScaleFacts& f) {
    const int whole = std::max(f.outputScale, 1);
    if (!f.viewports) return {f.logicalWidth * whole, f.logicalHeight * whole, whole};
    if (f.preferredScale > 0) return {Scaled(f.logicalWidth, f.preferredScale), Scaled(f.logicalHeight, f.preferredScale), 1};
    if (CoversOutput(f)) return {f.outputWidthPx, f.outputHeightPx, 1};
    return {f.logicalWidth * whole, f.logicalHeight * whole, 1};
}

}  // namespace hs

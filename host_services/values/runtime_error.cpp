/*
 * Turns run-time failures into thrown RuntimeError objects and narrows numbers to 16 or 32 bits. A
 * double is rounded first and then range-checked, while an integer goes straight to the range
 * check.
 */
#include "host_services/values/runtime_error.h"

#include <cmath>
#include <limits>

namespace hs {

void RaiseError(long number, const std::string& source, const std::string& description) {
    throw RuntimeError(number, source, description);
}

void RaiseOverflow() { RaiseError(kErrOverflow, "Conversion", "Overflow"); }

namespace {

// Half-way cases go to the even neighbour, whatever the FPU rounding mode is.
double RoundHalfEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5) return lower + 1.0;
    if (fraction < 0.5) return lower;
    // A tie keeps an even floor and otherwise steps up: 2.5 stays 2, 3.5 becomes 4, and -2.5 has
    // floor -3, so it becomes -2.
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

template <class Int>
Int CheckedFromDouble(double value) {
    // NaN would pass both range comparisons below, so it must be stopped before the cast.
    if (!std::isfinite(value)) RaiseOverflow();
    const double rounded = RoundHalfEven(value);
    // Tested after rounding: for 16 bits 32767.4 fits as 32767, but 32767.5 becomes 32768 and
    // raises.
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max()))
        RaiseOverflow();
    return static_cast<Int>(rounded);
}

template <class Int>
Int CheckedFromInt(std::int64_t value) {
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
        RaiseOverflow();
    return static_cast<Int>(value);
}

}  // namespace

std::int16_t CInt(double value) { return CheckedFromDouble<std::int16_t>(value); }
std::int16_t CInt(std::int64_t value) { return CheckedFromInt<std::int16_t>(value); }
std::int32_t CLng(double value) { return CheckedFromDouble<std::int32_t>(value); }
std::int32_t CLng(std::int64_t value) { return CheckedFromInt<std::int32_t>(value); }

}  // namespace hs

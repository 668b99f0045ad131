#pragma once
// Rounding half away from zero, as the value rule rounds choices and toggles.

#include <cmath>
#include <cstdint>

namespace loom {

// std::round without the library call, the same result for every float: halves away from
// zero, -0 and negative fractions above -0.5 give -0, NaN stays NaN. From 2^23 on every float
// is whole already. Not every C library gets the float just below a half right (Windows'
// msvcrt rounds 0.49999997 up), so nothing that rounds a value of a plug-in calls it.
inline float round_half_away(float v) noexcept {
    if (!(std::fabs(v) < 8388608.0f)) return v;
    const float whole = static_cast<float>(static_cast<std::int32_t>(v)); // toward zero, exactly
    const float rounded = std::fabs(v - whole) >= 0.5f ? whole + std::copysign(1.0f, v) : whole;
    return std::copysign(rounded, v);
}

} // namespace loom

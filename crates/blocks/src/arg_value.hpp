#pragma once
// What a block is given for one of its arguments: any number made safe for the argument's
// description. The compiler applies it once to constants, the run time at every period start
// to what expressions give.

#include "loom/blocks/block.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace loom {

// std::round without the library call, the same result for every float: halves away from
// zero, -0 and negative fractions above -0.5 give -0, NaN stays NaN. From 2^23 on every float
// is whole already.
inline float round_half_away(float v) noexcept {
    if (!(std::fabs(v) < 8388608.0f)) return v;
    const float whole = static_cast<float>(static_cast<std::int32_t>(v)); // toward zero, exactly
    const float rounded = std::fabs(v - whole) >= 0.5f ? whole + std::copysign(1.0f, v) : whole;
    return std::copysign(rounded, v);
}

// NaN becomes the default, then the range limits, and a choice is rounded half away from zero.
inline float safe_value(float v, const ArgInfo& info) noexcept {
    if (std::isnan(v)) return info.default_value;
    v = std::clamp(v, info.min, info.max);
    return info.choices.empty() ? v : round_half_away(v);
}

} // namespace loom

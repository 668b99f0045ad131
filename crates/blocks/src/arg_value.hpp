#pragma once
// What a block is given for one of its arguments: any number made safe for the argument's
// description. The compiler applies it once to constants, the run time at every period start
// to what expressions give.

#include "loom/blocks/block.hpp"
#include "loom/core/round.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace loom {

// NaN becomes the default, then the range limits, and a choice is rounded half away from zero.
inline float safe_value(float v, const ArgInfo& info) noexcept {
    if (std::isnan(v)) return info.default_value;
    v = std::clamp(v, info.min, info.max);
    return info.choices.empty() ? v : round_half_away(v);
}

} // namespace loom

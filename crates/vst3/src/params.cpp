/*
 * Maps a parameter's description onto VST 3 terms: its step count, its flags, and conversions
 * between plain values in [min, max] and normalized values in [0, 1]. Choice parameters are
 * stepped, log parameters follow an exponential curve when min is positive, and everything else is
 * linear. to_plain and to_normalized share step_count, so a choice round-trips: normalized 2/3 of
 * three steps maps to min + 2 and back.
 */
#include "loom/vst3/params.hpp"

#include "loom/core/param_address.hpp"

#include <algorithm>
#include <cmath>

namespace loom::vst3 {

// Toggles have one step. A choice has max - min rounded, so min 0 and max 3 give 3 steps, that is
// four choices. A span that rounds to zero or below gives 0, which the conversions treat as
// continuous.
int32 step_count(const ParamInfo& info) noexcept {
    switch (info.kind) {
    case ParamKind::Toggle: return 1;
    case ParamKind::Choice: {
        const double steps = std::round(static_cast<double>(info.max) - static_cast<double>(info.min));
        return steps > 0.0 ? static_cast<int32>(steps) : 0;
    }
    default: return 0;
    }
}

int32 param_flags(const ParamInfo& info) noexcept {
    switch (info.kind) {
    case ParamKind::ReadOnly: return ParameterInfo::kIsReadOnly;
    case ParamKind::Choice: return ParameterInfo::kCanAutomate | ParameterInfo::kIsList;
    case ParamKind::Toggle:
        return is_bypass(info) ? ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass : ParameterInfo::kCanAutomate;
    default: return ParameterInfo::kCanAutomate;
    }
}

// NaN reads as 0. Stepped values take floor(n * (steps + 1)) capped at steps, so each choice gets
// an equal slice. With 3 steps, n = 0.5 gives floor(2.0) = 2, so the result is min + 2; n = 1
// gives floor(4), capped to 3. The log case is min * (max/min)^n. n >= 1 returns max exactly, so
// no rounding error lands above or below it.
double to_plain(const ParamInfo& info, double normalized) noexcept {
    const double n = std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0);
    const double min = info.min;
    const double max = info.max;
    const int32 steps = step_count(info);
    if (steps > 0) return min + std::min(static_cast<double>(steps), std::floor(n * (steps + 1)));
    if (info.log && min > 0.0) return n >= 1.0 ? max : min * std::exp(n * std::log(max / min));
    return n >= 1.0 ? max : min + n * (max - min);
}

// The inverse of to_plain. A range where max is not above min gives 0. NaN takes the default
// value. Stepped values are the rounded distance from min over the step count: min 0, 3 steps and
// plain 2 give 2/3. The log case divides log(p/min) by log(max/min).
double to_normalized(const ParamInfo& info, double plain) noexcept {
    const double min = info.min;
    const double max = info.max;
    if (!(max > min)) return 0.0;
    const double p = std::isnan(plain) ? static_cast<double>(info.default_value) : std::clamp(plain, min, max);
    const int32 steps = step_count(info);
    if (steps > 0) return std::clamp(std::round(p - min), 0.0, static_cast<double>(steps)) / steps;
    if (info.log && min > 0.0) return std::log(p / min) / std::log(max / min);
    return (p - min) / (max - min);
}

} // namespace loom::vst3

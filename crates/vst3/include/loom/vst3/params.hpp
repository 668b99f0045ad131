#pragma once
// How a loom parameter looks to a VST 3 host: its flags and step count, and the mapping between
// the host's normalised values (0 to 1) and the parameter's own ("plain") values.
//
// Float and ReadOnly: continuous, linear from min to max, or logarithmic when the table says
// log. Choice: max - min steps, state = min(steps, floor(n × (steps + 1))), n = state / steps.
// Toggle: one step, on from n = 0.5. Host ids are the parameter addresses of every format
// (index × 128 + channel).

#include "loom/core/param.hpp"
#include "loom/vst3/abi.hpp"

namespace loom::vst3 {

// [any-thread] The step count: 0 for a continuous parameter, 1 for a toggle, the number of
// choices less one for a choice.
int32 step_count(const ParamInfo& info) noexcept;

// [any-thread] The `ParameterInfo` flags: kCanAutomate for every parameter a host may set,
// kIsList for a choice, kCanAutomate | kIsBypass for the bypass, kIsReadOnly for a read-only one.
int32 param_flags(const ParamInfo& info) noexcept;

// [any-thread] The plain value of a normalised one, which is limited to 0..1 first (NaN to 0).
double to_plain(const ParamInfo& info, double normalized) noexcept;

// [any-thread] The normalised value (0..1) of a plain one, which is limited to min..max first
// (NaN to the default).
double to_normalized(const ParamInfo& info, double plain) noexcept;

} // namespace loom::vst3

#pragma once
// Host-facing parameter addresses, the same in every wrapper: id = parameter index × 128 +
// channel (bits 0 to 6 the channel). A parameter that is not per-channel has only channel 0;
// a per-channel one has channels 0 up to the instance's channel count minus 1. Also the
// address-level reads and writes the wrappers share: display names, values, the bypass.
// Format-specific texts (a CLAP module name, say) stay with their wrapper.

#include "loom/core/param.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loom {

inline constexpr std::uint32_t CHANNELS_PER_ID = 128;

// One parameter, or one channel of a per-channel parameter.
struct ParamAddress {
    std::size_t index = 0;     // in the parameter set
    std::uint32_t channel = 0; // 0 for a parameter that is not per-channel
};

// [any-thread] The parameter and channel an id names, for an instance running `channel_count`
// channels; nothing for an id that names none (index past the end, a channel at or above the
// count, or any channel but 0 of a parameter that is not per-channel).
std::optional<ParamAddress> decode_param_id(const ParamSet& params, std::uint32_t channel_count,
                                            std::uint32_t id) noexcept;

// [any-thread] The id of a parameter at a channel.
std::uint32_t encode_param_id(std::size_t index, std::uint32_t channel) noexcept;

// [any-thread] How many ids the set offers: each per-channel parameter counts `channel_count`
// times, every other one once.
std::uint32_t param_id_count(const ParamSet& params, std::uint32_t channel_count) noexcept;

// [any-thread] The address of the `position`-th id of `param_ids`; nothing past the last.
std::optional<ParamAddress> param_address_at(const ParamSet& params, std::uint32_t channel_count,
                                             std::uint32_t position) noexcept;

// [main-thread] Every id, the parameters in set order, each per-channel parameter expanded in
// place, channel 0 first.
std::vector<std::uint32_t> param_ids(const ParamSet& params, std::uint32_t channel_count);

// [main-thread] The parameter's name; for a per-channel parameter the name, one space and the
// channel counted from 1 ("Gain 1" for channel 0).
std::string param_display_name(const ParamSet& params, ParamAddress address);

// [any-thread] The value at a valid address: `Param::get_ch` of the channel for a per-channel
// parameter, `Param::get` otherwise.
float param_value(const ParamSet& params, ParamAddress address) noexcept;

// [any-thread] Writes a valid address under the value rule: `Param::set_ch` of the channel for
// a per-channel parameter (that channel alone), `Param::set` (every cell) otherwise.
void set_param_value(ParamSet& params, ParamAddress address, float value) noexcept;

// [any-thread] Whether the parameter is the plug-in's bypass switch: a Toggle with id "bypass".
bool is_bypass(const ParamInfo& info) noexcept;

} // namespace loom

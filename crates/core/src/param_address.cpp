/*
 * Converts between host ids and parameter addresses and lists the ids in set order. An id packs
 * the set index above a low seven-bit channel. `decode_param_id` checks the unpacked pair against
 * the set and the running channel count. `param_address_at` and `param_ids` walk the parameters,
 * each parameter taking the number of id slots `ids_of` gives it. In the value reads and writes,
 * an index past the end still stops through `ParamSet::at`, and a channel past the cells is
 * clamped by `get_ch` or `set_ch`.
 */
#include "loom/core/param_address.hpp"

namespace loom {

namespace {

// The ids one parameter takes.
std::uint32_t ids_of(const ParamInfo& info, std::uint32_t channel_count) noexcept {
    // With a channel count of 0, a per-channel parameter takes no ids at all.
    return info.per_channel ? channel_count : 1;
}

} // namespace

std::optional<ParamAddress> decode_param_id(const ParamSet& params, std::uint32_t channel_count,
                                            std::uint32_t id) noexcept {
    // Id 259 gives index 2 and channel 3. That is an address only when parameter 2 is per-channel
    // and the count is above 3.
    const std::size_t index = id / CHANNELS_PER_ID;
    const std::uint32_t channel = id % CHANNELS_PER_ID;
    if (index >= params.size()) return std::nullopt;
    const bool per_channel = params.at(index).info().per_channel;
    if (per_channel ? channel >= channel_count : channel != 0) return std::nullopt;
    return ParamAddress{index, channel};
}

std::uint32_t encode_param_id(std::size_t index, std::uint32_t channel) noexcept {
    return static_cast<std::uint32_t>(index * CHANNELS_PER_ID + channel);
}

std::uint32_t param_id_count(const ParamSet& params, std::uint32_t channel_count) noexcept {
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < params.size(); ++i) count += ids_of(params.at(i).info(), channel_count);
    return count;
}

std::optional<ParamAddress> param_address_at(const ParamSet& params, std::uint32_t channel_count,
                                             std::uint32_t position) noexcept {
    // For a plain parameter followed by a per-channel one and a count of 2, positions 0, 1 and 2
    // give {0,0}, {1,0} and {1,1}; position 3 gives nothing.
    std::uint32_t remaining = position;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::uint32_t ids = ids_of(params.at(i).info(), channel_count);
        if (remaining < ids) return ParamAddress{i, remaining};
        remaining -= ids;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> param_ids(const ParamSet& params, std::uint32_t channel_count) {
    std::vector<std::uint32_t> ids;
    // Reserving the exact count avoids regrowth while pushing.
    ids.reserve(param_id_count(params, channel_count));
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::uint32_t channels = ids_of(params.at(i).info(), channel_count);
        for (std::uint32_t k = 0; k < channels; ++k) ids.push_back(encode_param_id(i, k));
    }
    return ids;
}

std::string param_display_name(const ParamSet& params, ParamAddress address) {
    const ParamInfo& info = params.at(address.index).info();
    std::string name(info.name);
    if (info.per_channel) {
        name += ' ';
        name += std::to_string(address.channel + 1);
    }
    return name;
}

float param_value(const ParamSet& params, ParamAddress address) noexcept {
    const Param& param = params.at(address.index);
    return param.info().per_channel ? param.get_ch(address.channel) : param.get();
}

void set_param_value(ParamSet& params, ParamAddress address, float value) noexcept {
    Param& param = params.at(address.index);
    if (param.info().per_channel)
        param.set_ch(address.channel, value);
    else
        param.set(value);
}

bool is_bypass(const ParamInfo& info) noexcept { return info.kind == ParamKind::Toggle && info.id == "bypass"; }

} // namespace loom

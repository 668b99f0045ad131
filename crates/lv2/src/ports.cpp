/*
 * Builds the one port list that both the instance and the Turtle writer use, and converts values
 * between ports and parameters. `ports` numbers ports by their position in the list: audio inputs,
 * then audio outputs, then one control port per parameter id, then latency. Each symbol is made
 * unique against the ports added before it. A bypass parameter that is not per channel appears
 * inverted as an Enabled port, and `to_param` and `to_port` translate its values in each
 * direction.
 */
#include "loom/lv2/ports.hpp"

#include <algorithm>

namespace loom::lv2 {

namespace {

bool is_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// An lv2:symbol from a parameter id: letters, digits and "_" kept, every other byte "_", and
// "_" in front of a leading digit or in place of an empty id.
std::string symbol_of(std::string_view id) {
    std::string out;
    for (const char c : id) out += is_letter(c) || is_digit(c) ? c : '_';
    // A leading digit gets "_" in front: id "2x gain" keeps letters and digits, turns the space
    // into "_" and gives "_2x_gain"; an empty id gives "_".
    if (out.empty() || is_digit(out.front())) out.insert(out.begin(), '_');
    return out;
}

// `symbol`, or with "_2", "_3"... added when an earlier port took it.
std::string unique_symbol(const std::vector<Port>& taken, const std::string& symbol) {
    const auto used = [&](const std::string& s) {
        return std::any_of(taken.begin(), taken.end(), [&](const Port& p) { return p.symbol == s; });
    };
    if (!used(symbol)) return symbol;
    // Suffixes are tried in order against every port already added: with "gain" and "gain_2"
    // taken, "gain" becomes "gain_3".
    for (std::uint32_t n = 2;; ++n) {
        std::string candidate = symbol + "_" + std::to_string(n);
        if (!used(candidate)) return candidate;
    }
}

Role role_of(const ParamInfo& info) noexcept {
    // The Enabled check comes before the kind, so a matching bypass parameter takes the Enabled
    // role whatever its kind.
    if (is_enabled_port(info)) return Role::Enabled;
    switch (info.kind) {
    case ParamKind::Choice: return Role::Choice;
    case ParamKind::Toggle: return Role::Toggle;
    case ParamKind::Float:
    case ParamKind::ReadOnly: break;
    }
    return Role::Value;
}

} // namespace

bool is_enabled_port(const ParamInfo& info) noexcept { return is_bypass(info) && !info.per_channel; }

float to_param(Role role, float port_value) noexcept {
    switch (role) {
    case Role::Toggle: return port_value > 0.0f ? 1.0f : 0.0f;
    // Inverted: a port value above 0 means running, so bypass 0; to_port maps back, a bypass of
    // 0.5 or more showing as 0.
    case Role::Enabled: return port_value > 0.0f ? 0.0f : 1.0f;
    case Role::Value:
    case Role::Choice: break;
    }
    return port_value;
}

float to_port(Role role, float param_value) noexcept {
    if (role == Role::Enabled) return param_value >= 0.5f ? 0.0f : 1.0f;
    return param_value;
}

std::vector<Port> ports(const ParamSet& params, std::uint32_t channels) {
    std::vector<Port> out;
    const auto add = [&](Port port, const std::string& symbol) {
        port.index = static_cast<std::uint32_t>(out.size());
        port.symbol = unique_symbol(out, symbol);
        out.push_back(std::move(port));
    };
    for (const PortKind kind : {PortKind::AudioIn, PortKind::AudioOut})
        for (std::uint32_t k = 0; k < channels; ++k) {
            const bool in = kind == PortKind::AudioIn;
            const std::string number = std::to_string(k + 1);
            // All audio inputs come before all outputs, so with 2 channels indices 0 to 3 are
            // in_1, in_2, out_1, out_2, each carrying its channel for the instance's slot table.
            add(Port{.kind = kind, .channel = k, .name = (in ? "In " : "Out ") + number},
                (in ? "in_" : "out_") + number);
        }
    for (const std::uint32_t id : param_ids(params, channels)) {
        const std::optional<ParamAddress> address = decode_param_id(params, channels, id);
        const ParamInfo& info = params.at(address->index).info();
        const Role role = role_of(info);
        // ReadOnly parameters become output control ports; the default passes through to_port, so
        // a bypass default of 0 shows as an Enabled default of 1.
        Port port{.kind = info.kind == ParamKind::ReadOnly ? PortKind::ControlOut : PortKind::ControlIn,
                  .role = role,
                  .address = *address,
                  .name = role == Role::Enabled ? std::string("Enabled") : param_display_name(params, *address),
                  .min = info.min,
                  .max = info.max,
                  .default_value = to_port(role, info.default_value)};
        std::string symbol = role == Role::Enabled ? std::string("enabled") : symbol_of(info.id);
        // Per-channel parameters take the 1-based channel as suffix: id "gain" on channel 0 gives
        // "gain_1", before the uniqueness check.
        if (info.per_channel) symbol += "_" + std::to_string(address->channel + 1);
        add(std::move(port), symbol);
    }
    add(Port{.kind = PortKind::Latency, .name = "Latency", .min = 0.0f, .max = 0.0f}, "latency");
    return out;
}

} // namespace loom::lv2

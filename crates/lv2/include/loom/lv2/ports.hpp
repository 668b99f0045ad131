#pragma once
// The ports of an LV2 plug-in at a fixed channel count, in index order: the audio inputs, the
// audio outputs, one control port per host-visible parameter address (an input, or an output
// for a ReadOnly parameter), then the latency output. The instance connects and runs them;
// the Turtle data describes them; both read this one list.

#include "loom/core/param.hpp"
#include "loom/core/param_address.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace loom::lv2 {

enum class PortKind : std::uint8_t {
    AudioIn,
    AudioOut,
    ControlIn,  // a parameter the host sets
    ControlOut, // a ReadOnly parameter the plug-in writes (a meter)
    Latency,    // the plug-in's latency in samples, written after each run
};

// How a control port's value stands for its parameter's.
enum class Role : std::uint8_t {
    Value,   // the parameter's own value (Float, ReadOnly)
    Choice,  // a choice index: lv2:integer, lv2:enumeration, a scale point per name
    Toggle,  // lv2:toggled: above 0 is on (1), 0 or below is off (0)
    Enabled, // the bypass, inverted and designated lv2:enabled: above 0 processes (bypass 0)
};

struct Port {
    PortKind kind = PortKind::AudioIn;
    Role role = Role::Value;
    std::uint32_t index = 0;   // the LV2 port index
    std::uint32_t channel = 0; // audio ports: the channel
    ParamAddress address = {}; // control ports: the parameter and channel
    std::string symbol = {};   // a valid lv2:symbol, unique among the ports
    std::string name = {};     // lv2:name
    float min = 0.0f;          // control ports, in the port's terms
    float max = 1.0f;
    float default_value = 0.0f;
};

// [main-thread] The ports of `params` at `channels` audio channels (1..64). Symbols: "in_1"...,
// "out_1"..., the parameter's id ("_" for bytes a symbol cannot hold, "_" before a leading
// digit) with "_" and the channel counted from 1 for a per-channel parameter, "enabled" for the
// bypass, "latency"; a symbol already taken gets "_2", "_3"... Names: "In 1"..., "Out 1"...,
// the parameter's display name ("Enabled" for the bypass), "Latency".
std::vector<Port> ports(const ParamSet& params, std::uint32_t channels);

// [any-thread] Whether the parameter is offered inverted as the lv2:enabled port: the bypass
// (loom::is_bypass) when it is not per-channel.
bool is_enabled_port(const ParamInfo& info) noexcept;

// [any-thread] The parameter value a control input's port value stands for, before the value
// rule: a toggle's and the enabled port's meaning as above, any other value unchanged.
float to_param(Role role, float port_value) noexcept;

// [any-thread] The port value a parameter value shows as: for the enabled port 0 when the
// bypass is on (0.5 or more) and 1 otherwise; v for any other role.
float to_port(Role role, float param_value) noexcept;

} // namespace loom::lv2

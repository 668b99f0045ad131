// The port list: order, symbols, names and ranges from the parameter table, and how a control
// port's value stands for its parameter's.

#include "loom/lv2/ports.hpp"
#include "test_plugin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>

namespace {

namespace lv2 = loom::lv2;
using lv2::PortKind;
using lv2::Role;

// Expected kind, role, symbol, display name and range of one port, in port-index order.
struct PortRow {
    PortKind kind;
    Role role;
    const char* symbol;
    const char* name;
    float min, max, def;
};

// The test plug-in at two channels, worked out from its table.
const PortRow STEREO[] = {
    {PortKind::AudioIn, Role::Value, "in_1", "In 1", 0, 1, 0},
    {PortKind::AudioIn, Role::Value, "in_2", "In 2", 0, 1, 0},
    {PortKind::AudioOut, Role::Value, "out_1", "Out 1", 0, 1, 0},
    {PortKind::AudioOut, Role::Value, "out_2", "Out 2", 0, 1, 0},
    {PortKind::ControlIn, Role::Value, "gain_1", "Gain 1", -60, 12, 0},
    {PortKind::ControlIn, Role::Value, "gain_2", "Gain 2", -60, 12, 0},
    {PortKind::ControlIn, Role::Value, "tone", "Tone", 20, 20000, 1000},
    {PortKind::ControlIn, Role::Choice, "latency", "Latency", 0, 2, 0},
    {PortKind::ControlIn, Role::Toggle, "invert", "Invert", 0, 1, 0},
    {PortKind::ControlIn, Role::Enabled, "enabled", "Enabled", 0, 1, 1},
    {PortKind::ControlOut, Role::Value, "peak", "Peak", 0, 16, 0},
    {PortKind::Latency, Role::Value, "latency_2", "Latency", 0, 0, 0}, // "latency" is the parameter's
};

// Ports come out as audio inputs, audio outputs, control inputs in table order, control outputs,
// then latency last. Per-channel parameters split into one port per channel with a suffix counted
// from 1.
TEST(Lv2Ports, FollowTheParameterTable) {
    const loom::test::GainPlugin plugin;
    const std::vector<lv2::Port> ports = lv2::ports(plugin.params(), 2);
    ASSERT_EQ(ports.size(), std::size(STEREO));
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const PortRow& row = STEREO[i];
        const lv2::Port& p = ports[i];
        SCOPED_TRACE(row.symbol);
        EXPECT_EQ(p.index, i);
        EXPECT_EQ(p.kind, row.kind);
        EXPECT_EQ(p.symbol, row.symbol);
        EXPECT_EQ(p.name, row.name);
        // Role and range are checked only for control ports; audio and latency rows carry
        // placeholders.
        if (row.kind == PortKind::ControlIn || row.kind == PortKind::ControlOut) {
            EXPECT_EQ(p.role, row.role);
            EXPECT_EQ(p.min, row.min);
            EXPECT_EQ(p.max, row.max);
            EXPECT_EQ(p.default_value, row.def);
        }
    }
    // The parameter and channel behind each control port, and the channel of each audio port.
    EXPECT_EQ(ports[1].channel, 1u);
    EXPECT_EQ(ports[3].channel, 1u);
    // gain_2 stands for the GAIN parameter at channel 1, and enabled stands for BYPASS, not a
    // parameter of its own.
    EXPECT_EQ(ports[5].address.index, loom::test::GainPlugin::GAIN);
    EXPECT_EQ(ports[5].address.channel, 1u);
    EXPECT_EQ(ports[9].address.index, loom::test::GainPlugin::BYPASS);
    EXPECT_EQ(ports[10].address.index, loom::test::GainPlugin::PEAK);
}

// Even with one channel, per-channel ports keep the _1 suffix, while shared ones such as tone have
// none.
TEST(Lv2Ports, MonoHasOneOfEachChannelPort) {
    const loom::test::GainPlugin plugin;
    const std::vector<lv2::Port> ports = lv2::ports(plugin.params(), 1);
    std::vector<std::string> symbols;
    for (const lv2::Port& p : ports) symbols.push_back(p.symbol);
    EXPECT_EQ(symbols, (std::vector<std::string>{"in_1", "out_1", "gain_1", "tone", "latency", "invert", "enabled",
                                                 "peak", "latency_2"}));
}

// Labels for the choice parameter in the odd table.
constexpr std::string_view TWO_CHOICES[] = {"A", "B"};

// Ids that are not symbols as they stand, one taken by an audio port, and a per-channel bypass
// (which stays a plain toggle: only one port may be designated lv2:enabled).
// clang-format off
constexpr loom::ParamInfo ODD_TABLE[] = {
    {.id = "in_1", .name = "In", .min = 0.0f, .max = 1.0f},
    {.id = "a-b.c", .name = "Dashes", .min = 0.0f, .max = 1.0f},
    {.id = "9lives", .name = "Digit", .choices = TWO_CHOICES, .min = 0.0f, .max = 1.0f,
     .kind = loom::ParamKind::Choice},
    {.id = "bypass", .name = "Bypass", .min = 0.0f, .max = 1.0f, .kind = loom::ParamKind::Toggle, .per_channel = true},
};
// clang-format on

TEST(Lv2Ports, SymbolsAreValidAndUnique) {
    // Two channels so the per-channel bypass splits into two ports.
    const loom::ParamSet params = loom::ParamSet::with_channels(ODD_TABLE, 2);
    const std::vector<lv2::Port> ports = lv2::ports(params, 2);
    std::vector<std::string> symbols;
    for (const lv2::Port& p : ports) symbols.push_back(p.symbol);
    // A parameter id already taken by an audio port gets _2 added. Dashes and dots become
    // underscores, a leading digit gets an underscore in front, and with no clash the latency port
    // is plain "latency".
    EXPECT_EQ(symbols, (std::vector<std::string>{"in_1", "in_2", "out_1", "out_2", "in_1_2", "a_b_c", "_9lives",
                                                 "bypass_1", "bypass_2", "latency"}));
    // Port 7 is bypass_1: per channel it stays a Toggle, not Enabled, and its name takes the
    // channel suffix.
    EXPECT_EQ(ports[7].role, Role::Toggle);
    EXPECT_EQ(ports[7].name, "Bypass 1");
}

// A role, a port value, and the parameter value to_param must give for it.
struct ValueCase {
    const char* name;
    Role role;
    float port, param;
};

// clang-format off
constexpr ValueCase TO_PARAM[] = {
    {"ValueUnchanged", Role::Value, -7.5f, -7.5f},  {"ChoiceUnchanged", Role::Choice, 1.4f, 1.4f},
    {"ToggleAboveZeroIsOn", Role::Toggle, 0.2f, 1.0f}, {"ToggleZeroIsOff", Role::Toggle, 0.0f, 0.0f},
    {"ToggleBelowZeroIsOff", Role::Toggle, -1.0f, 0.0f}, {"EnabledIsNotBypassed", Role::Enabled, 1.0f, 0.0f},
    {"EnabledAboveZero", Role::Enabled, 0.2f, 0.0f},     {"DisabledIsBypassed", Role::Enabled, 0.0f, 1.0f},
    {"BelowZeroIsBypassed", Role::Enabled, -1.0f, 1.0f},
};
// clang-format on

TEST(Lv2PortValues, StandForParameterValues) {
    // Value and Choice pass through unchanged, so the clamping and rounding the instance tests
    // show happen outside to_param. Toggles are on only above zero, and Enabled is inverted into a
    // bypass value.
    for (const ValueCase& row : TO_PARAM) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lv2::to_param(row.role, row.port), row.param);
    }
    // to_port inverts Enabled the other way, so bypass 0 reads as enabled 1.
    EXPECT_EQ(lv2::to_port(Role::Enabled, 0.0f), 1.0f);
    EXPECT_EQ(lv2::to_port(Role::Enabled, 1.0f), 0.0f);
    EXPECT_EQ(lv2::to_port(Role::Value, 3.25f), 3.25f);
    // NaN passes through to_param unchanged; skipping it is left to the caller.
    EXPECT_TRUE(std::isnan(lv2::to_param(Role::Value, std::numeric_limits<float>::quiet_NaN())));
}

} // namespace

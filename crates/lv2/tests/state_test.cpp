// The state interface: the parameter state bytes as one atom:Chunk property, saved plain and
// portable, restored whole or refused without changing anything.

#include "loom/core/param_address.hpp"
#include "loom/lv2/state.hpp"
#include "lv2_host.hpp"
#include "test_plugin.hpp"

#include <lv2/atom/atom.h>

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

namespace lv2 = loom::lv2;
using loom::test::GainPlugin;
using loom::test::Lv2Instance;
using loom::test::StateMap;
using loom::test::UridMap;

// The key of the plug-in's one stored property; the tests pass it through the host's urid:map, so
// it compares equal to the URID the plug-in stored under.
constexpr char STATE_KEY[] = "https://loom.invalid/plugins/test-gain#state";

// Writes v lowest byte first on any host, so 1 becomes 01 00 00 00 and the expected bytes are the
// same on every machine.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// A float goes in as its bit pattern: -6.0f is 0xC0C00000, written as 00 00 C0 C0.
void put_f32(std::vector<std::uint8_t>& out, float v) { put_u32(out, std::bit_cast<std::uint32_t>(v)); }

// "LOOM", version 1, six records: gain's 64 cells, then tone, latency, invert, bypass, peak.
std::vector<std::uint8_t> state_bytes(float gain0, float gain1, float tone, float latency, float invert, float bypass,
                                      float peak) {
    std::vector<std::uint8_t> out = {'L', 'O', 'O', 'M'};
    put_u32(out, 1);
    // The record count, followed by one length-prefixed record per parameter.
    put_u32(out, 6);
    // Gain's record holds 64 cells, more than the two channels any test instance has. The whole
    // state is 12 + 4 + 64×4 + 5×8 = 312 bytes.
    put_u32(out, 64);
    put_f32(out, gain0);
    put_f32(out, gain1);
    for (int c = 2; c < 64; ++c) put_f32(out, 0.0f);
    // Each single-valued parameter is a record of length 1 followed by its value, the same shape
    // as gain's record.
    for (const float v : {tone, latency, invert, bypass, peak}) {
        put_u32(out, 1);
        put_f32(out, v);
    }
    return out;
}

// One snapshot of every parameter; the defaulted == compares all seven fields, so a change to any
// one of them fails the test.
struct Values {
    float gain0, gain1, tone, latency, invert, bypass, peak;
    bool operator==(const Values&) const = default;
};

// Reads the wrapper's parameter set rather than the ports, so it shows what the plug-in itself
// holds. Parameters that are not per channel use channel 0.
Values values_of(const Lv2Instance& instance) {
    const loom::ParamSet& set = instance.wrapper().param_set;
    const auto v = [&](std::size_t index, std::uint32_t channel = 0) {
        return loom::param_value(set, {index, channel});
    };
    return {v(GainPlugin::GAIN, 0), v(GainPlugin::GAIN, 1), v(GainPlugin::TONE), v(GainPlugin::LATENCY),
            v(GainPlugin::INVERT),  v(GainPlugin::BYPASS),  v(GainPlugin::PEAK)};
}

// Bypass is 0 while the enabled port defaults to 1: the round-trip test shows enabled 0 coming
// back as bypass 1.
constexpr Values DEFAULTS = {0, 0, 1000, 0, 0, 0, 0};

// A stereo instance with the host's urid:map, and the state interface it offers.
class State : public ::testing::Test {
protected:
    // map is declared before instance, so it is built first and its features exist when the
    // instance is made.
    State() : instance(lv2_descriptor(0), map.features()) {}

    // Saves with the POD and portable flags; the first test expects these flags on the stored
    // value.
    LV2_State_Status save(StateMap& into) {
        return state().save(instance.get(), StateMap::store, &into, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                            loom::test::NO_FEATURES);
    }
    LV2_State_Status restore(StateMap& from) {
        return state().restore(instance.get(), StateMap::retrieve, &from, 0, loom::test::NO_FEATURES);
    }
    // Both instances are driven through the interface that descriptor 0 returns, including the
    // mono one in the round-trip test.
    static const LV2_State_Interface& state() {
        return *static_cast<const LV2_State_Interface*>(lv2_descriptor(0)->extension_data(LV2_STATE__interface));
    }

    UridMap map;
    Lv2Instance instance;
};

TEST_F(State, SavesTheParameterStateAsOneChunk) {
    StateMap saved;
    ASSERT_EQ(save(saved), LV2_STATE_SUCCESS);
    ASSERT_EQ(saved.properties.size(), 1u);
    const auto& [key, value] = *saved.properties.begin();
    EXPECT_EQ(key, map.map(STATE_KEY));
    EXPECT_EQ(value.type, map.map(LV2_ATOM__Chunk));
    EXPECT_EQ(value.flags, static_cast<std::uint32_t>(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
    // A fresh instance saves the defaults: every gain cell 0 and tone 1000.
    EXPECT_EQ(value.bytes, state_bytes(0, 0, 1000, 0, 0, 0, 0));
}

TEST_F(State, RoundTripsIntoAnotherInstance) {
    // Activates and runs one block so the port values reach the parameter set before it is saved.
    instance.activate();
    instance.control_of("gain_2") = -6.0f;
    instance.control_of("tone") = 440.0f;
    instance.control_of("latency") = 2.0f;
    instance.control_of("enabled") = 0.0f;
    instance.run(32);
    StateMap saved;
    ASSERT_EQ(save(saved), LV2_STATE_SUCCESS);

    // The mono variant has no gain_2 port, but the state carries all 64 cells.
    Lv2Instance other(lv2_descriptor(1), map.features()); // the mono plug-in reads the same state
    ASSERT_EQ(state().restore(other.get(), StateMap::retrieve, &saved, 0, loom::test::NO_FEATURES), LV2_STATE_SUCCESS);
    const Values restored = values_of(other);
    EXPECT_EQ(restored.gain0, 0.0f);
    EXPECT_EQ(restored.tone, 440.0f);
    EXPECT_EQ(restored.latency, 2.0f);
    EXPECT_EQ(restored.bypass, 1.0f);
    EXPECT_EQ(loom::param_value(other.wrapper().param_set, {GainPlugin::GAIN, 1}), -6.0f); // every cell is kept
}

TEST_F(State, RestoredValuesStandUntilAPortChanges) {
    instance.activate();
    StateMap saved;
    // Each property holds the bytes, the type URID and the flags, in that order.
    saved.properties[map.map(STATE_KEY)] = {state_bytes(-6, -3, 500, 1, 1, 0, 9), map.map(LV2_ATOM__Chunk),
                                            LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE};
    ASSERT_EQ(restore(saved), LV2_STATE_SUCCESS); // before the first run, the ports at their defaults
    // In this first run the ports still hold their defaults, and the restored values must win over
    // them.
    instance.run(32);
    // Peak is an output that depends on the audio, so the test expects the port's own value.
    EXPECT_EQ(values_of(instance), (Values{-6, -3, 500, 1, 1, 0, instance.control_of("peak")}));
    // Moving one port replaces only its own cell; gain channel 1 and the other parameters keep
    // their restored values.
    instance.control_of("gain_1") = -1.0f;
    instance.run(32);
    EXPECT_EQ(values_of(instance), (Values{-1, -3, 500, 1, 1, 0, instance.control_of("peak")}));
}

struct Refusal {
    const char* name;
    bool chunk; // stored as atom:Chunk, else as atom:String
    std::vector<std::uint8_t> bytes;
    LV2_State_Status status;
};

// WrongType stores valid bytes as atom:String. OtherMagic is a 12-byte header with the letters
// reordered. CutShort is 311 of the 312 bytes.
const Refusal REFUSALS[] = {
    {"WrongType", false, state_bytes(-6, -6, 500, 1, 1, 1, 0), LV2_STATE_ERR_BAD_TYPE},
    {"Empty", true, {}, LV2_STATE_ERR_UNKNOWN},
    {"OtherMagic", true, {'M', 'O', 'O', 'L', 1, 0, 0, 0, 0, 0, 0, 0}, LV2_STATE_ERR_UNKNOWN},
    {"CutShort", true,
     [] {
         std::vector<std::uint8_t> b = state_bytes(-6, -6, 500, 1, 1, 1, 0);
         // Dropping the last byte cuts peak's float short, so the first five records are complete
         // but the state as a whole is not.
         b.pop_back();
         return b;
     }(),
     LV2_STATE_ERR_UNKNOWN},
};

// All rows share one instance without activation, so a partial write left by one row would still
// show at the rows after it.
TEST_F(State, RefusesWhatIsNotAStateAndChangesNothing) {
    for (const Refusal& row : REFUSALS) {
        SCOPED_TRACE(row.name);
        StateMap saved;
        saved.properties[map.map(STATE_KEY)] = {row.bytes, map.map(row.chunk ? LV2_ATOM__Chunk : LV2_ATOM__String),
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE};
        EXPECT_EQ(restore(saved), row.status);
        EXPECT_EQ(values_of(instance), DEFAULTS);
    }
}

// With no property stored, restore succeeds and changes nothing.
TEST_F(State, NothingSavedLeavesThePortsInCharge) {
    StateMap empty;
    EXPECT_EQ(restore(empty), LV2_STATE_SUCCESS);
    EXPECT_EQ(values_of(instance), DEFAULTS);
}

// The store callback fails with NO_SPACE. Save returns that status after one call and does not try
// again.
TEST_F(State, PassesOnAStoreFailure) {
    StateMap full;
    full.store_status = LV2_STATE_ERR_NO_SPACE;
    EXPECT_EQ(save(full), LV2_STATE_ERR_NO_SPACE);
    EXPECT_EQ(full.stores, 1u);
}

// Without urid:map, save and restore both fail with NO_FEATURE, and save makes no store call.
TEST(Lv2StateWithoutMap, NeedsTheUridMap) {
    const Lv2Instance instance(lv2_descriptor(0), loom::test::NO_FEATURES);
    const auto& state =
        *static_cast<const LV2_State_Interface*>(lv2_descriptor(0)->extension_data(LV2_STATE__interface));
    StateMap saved;
    EXPECT_EQ(state.save(instance.get(), StateMap::store, &saved, LV2_STATE_IS_POD, loom::test::NO_FEATURES),
              LV2_STATE_ERR_NO_FEATURE);
    EXPECT_EQ(saved.stores, 0u);
    EXPECT_EQ(state.restore(instance.get(), StateMap::retrieve, &saved, 0, loom::test::NO_FEATURES),
              LV2_STATE_ERR_NO_FEATURE);
}

} // namespace

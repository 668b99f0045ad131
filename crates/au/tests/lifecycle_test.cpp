// The unit's factory, record, selector table, channel bounds, initialize, uninitialize, reset
// and the MIDI entry points.

#include "loom/au/instance.hpp"
#include "loom/au/wrapper.hpp"
#include "loom/test/row_name.hpp"
#include "test_units.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace {

using namespace loom::test;
using loom::au::Bounds;
using loom::au::Instance;

// A null description makes the factory return a null interface rather than build a unit.
TEST(Factory, NullDescriptionBuildsNothing) { EXPECT_EQ(loom::au::factory<TestEffect>(nullptr), nullptr); }

TEST(Factory, InterfaceIsTheFirstMemberAndSelf) {
    OpenUnit<TestEffect> unit;
    const AudioComponentPlugInInterface& interface = *unit.interface;
    // The interface pointer handed to the host and the Instance share one address, so a host's
    // self pointer can be cast straight back to the instance.
    EXPECT_EQ(static_cast<void*>(unit.interface), static_cast<void*>(&unit.instance()));
    EXPECT_EQ(interface.Open, &loom::au::au_open);
    EXPECT_EQ(interface.Close, &loom::au::au_close);
    EXPECT_EQ(interface.Lookup, &loom::au::au_lookup);
    EXPECT_EQ(interface.reserved, nullptr);
    EXPECT_EQ(unit.instance().component, unit.handle()); // stored by Open
}

// The description is copied field by field into the instance, and every other member holds its
// creation value before any host call.
TEST(Factory, FreshUnitHoldsTheValuesAtCreation) {
    const AudioComponentDescription description = {0x61756678, 0x4B696C6E, 0x56656C6C, 7, 9};
    OpenUnit<TestEffect> unit(description);
    const Instance& u = unit.instance();
    EXPECT_EQ(u.description.componentType, 0x61756678u);
    EXPECT_EQ(u.description.componentSubType, 0x4B696C6Eu);
    EXPECT_EQ(u.description.componentManufacturer, 0x56656C6Cu);
    EXPECT_EQ(u.description.componentFlags, 7u);
    EXPECT_EQ(u.description.componentFlagsMask, 9u);
    EXPECT_TRUE(u.scratch.empty());
    EXPECT_TRUE(u.buffers.empty());
    // Room for 64 buffers is reserved up front, matching the 64-channel upper bound checked two
    // lines below.
    EXPECT_GE(u.buffers.capacity(), 64u);
    EXPECT_EQ(u.min_channels, 1u);
    EXPECT_EQ(u.max_channels, 64u);
    EXPECT_EQ(u.input_channels, 2u);
    EXPECT_EQ(u.output_channels, 2u);
    EXPECT_EQ(u.param_set.channels(), 2u);
    EXPECT_EQ(u.sample_rate, 44100.0);
    EXPECT_EQ(u.max_frames, 1156u);
    EXPECT_FALSE(u.initialized.load());
    EXPECT_FALSE(u.bypass);
    EXPECT_EQ(u.last_render_error, 0);
    EXPECT_EQ(u.preset_number, -1);
    EXPECT_EQ(u.preset_name.value, "Untitled");
    // Latency 10 and tail 20 are read before prepare with MODE untouched; the tests below set MODE
    // to 1 and expect 20 and 40 instead.
    EXPECT_EQ(u.current_latency, 10u);
    EXPECT_EQ(u.current_tail, 20u);
    EXPECT_FALSE(u.render_input.value.has_value());
    EXPECT_FALSE(u.connection.value.has_value());
    EXPECT_FALSE(u.host_callbacks.value.has_value());
    EXPECT_TRUE(u.listeners.value.empty());
    EXPECT_TRUE(u.notifies.value.empty());
    EXPECT_TRUE(u.pending_params.value.empty());
    EXPECT_FALSE(u.instrument);
    EXPECT_TRUE(u.midi_events.value.empty());
    // The MIDI queue is reserved to its 1024-event limit at creation; the full-queue test below
    // relies on that capacity never changing.
    EXPECT_GE(u.midi_events.value.capacity(), 1024u);
    // Creating and opening a unit does not prepare the plugin.
    EXPECT_EQ(unit.plugin().prepare_calls, 0u);
}

// Whether the unit is an instrument comes from the plugin type, with TestInstrument setting it and
// TestEffect leaving it false.
TEST(Factory, InstrumentFlagComesFromThePlugin) {
    OpenUnit<TestInstrument> unit;
    EXPECT_TRUE(unit.instance().instrument);
}

// au_lookup must map each served selector to its exact entry point and return null for everything
// else.
TEST(Lookup, ServesExactlyTheListedSelectors) {
    struct Row {
        SInt16 selector;
        AudioComponentMethod method;
    };
    // The expected table pairs each selector with the wrapper function, cast to the generic method
    // type the host receives.
    const Row served[] = {
        {1, reinterpret_cast<AudioComponentMethod>(&loom::au::initialize)},
        {2, reinterpret_cast<AudioComponentMethod>(&loom::au::uninitialize)},
        {3, reinterpret_cast<AudioComponentMethod>(&loom::au::get_property_info)},
        {4, reinterpret_cast<AudioComponentMethod>(&loom::au::get_property)},
        {5, reinterpret_cast<AudioComponentMethod>(&loom::au::set_property)},
        {6, reinterpret_cast<AudioComponentMethod>(&loom::au::get_parameter)},
        {7, reinterpret_cast<AudioComponentMethod>(&loom::au::set_parameter)},
        {9, reinterpret_cast<AudioComponentMethod>(&loom::au::reset)},
        {10, reinterpret_cast<AudioComponentMethod>(&loom::au::add_property_listener)},
        {11, reinterpret_cast<AudioComponentMethod>(&loom::au::remove_property_listener)},
        {14, reinterpret_cast<AudioComponentMethod>(&loom::au::render)},
        {15, reinterpret_cast<AudioComponentMethod>(&loom::au::add_render_notify)},
        {16, reinterpret_cast<AudioComponentMethod>(&loom::au::remove_render_notify)},
        {17, reinterpret_cast<AudioComponentMethod>(&loom::au::schedule_parameters)},
        {18, reinterpret_cast<AudioComponentMethod>(&loom::au::remove_property_listener_with_user_data)},
        {257, reinterpret_cast<AudioComponentMethod>(&loom::au::midi_event)},
        {258, reinterpret_cast<AudioComponentMethod>(&loom::au::sysex)},
    };
    for (const Row& row : served) {
        SCOPED_TRACE(row.selector);
        EXPECT_EQ(loom::au::au_lookup(row.selector), row.method);
    }
    // These are the gaps inside the served range, the values just past each end and around the
    // MIDI pair, and the SInt16 extremes; each must give null.
    for (const SInt16 selector :
         {SInt16{0}, SInt16{8}, SInt16{12}, SInt16{13}, SInt16{19}, SInt16{20}, SInt16{21}, SInt16{22}, SInt16{256},
          SInt16{259}, SInt16{263}, SInt16{513}, SInt16{514}, SInt16{-1}, SInt16{-32768}, SInt16{32767}}) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(loom::au::au_lookup(selector), nullptr);
    }
}

// One row of the bounds table: a layout, the bounds expected from it and the default channel count
// expected for those bounds.
struct BoundsCase {
    const char* name;
    loom::Layout layout;
    Bounds bounds;
    std::uint32_t default_count;
};

// Gives googletest a printable form for a row, so a failing case shows its name.
std::ostream& operator<<(std::ostream& out, const BoundsCase& row) { return out << row.name; }

// Builds a bus named Main with the given channel rule, for use in the table rows.
loom::Bus main_bus(loom::Channels channels) { return {.name = "Main", .channels = channels}; }

// The first input bus decides, and the first output bus is used only when there are no inputs.
// Each end is clamped into 1..64, and max is never below min: Fixed{0} gives {1, 1}, Fixed{100}
// gives {64, 64}, and Range{8, 4} gives {8, 8}. The default is 2 clamped into the bounds, so {4,
// 8} gives 4 and {1, 1} gives 1.
const BoundsCase BOUNDS[] = {
    {"NoBuses", {}, {1, 64}, 2},
    {"FixedZero", {.inputs = {main_bus(loom::Fixed{0})}, .outputs = {}}, {1, 1}, 1},
    {"FixedTwo", {.inputs = {main_bus(loom::Fixed{2})}, .outputs = {}}, {2, 2}, 2},
    {"FixedHundred", {.inputs = {main_bus(loom::Fixed{100})}, .outputs = {}}, {64, 64}, 64},
    {"RangeZeroToHundred", {.inputs = {main_bus(loom::Range{0, 100})}, .outputs = {}}, {1, 64}, 2},
    {"RangeEightToFour", {.inputs = {main_bus(loom::Range{8, 4})}, .outputs = {}}, {8, 8}, 8},
    {"RangeFourToEight", {.inputs = {main_bus(loom::Range{4, 8})}, .outputs = {}}, {4, 8}, 4},
    {"RangeOneToOne", {.inputs = {main_bus(loom::Range{1, 1})}, .outputs = {}}, {1, 1}, 1},
    {"RangeHundredUp", {.inputs = {main_bus(loom::Range{100, 200})}, .outputs = {}}, {64, 64}, 64},
    {"Any", {.inputs = {main_bus(loom::Any{})}, .outputs = {}}, {1, 64}, 2},
    {"OutputsOnly", {.inputs = {}, .outputs = {main_bus(loom::Fixed{2})}}, {2, 2}, 2},
    {"FirstInputWins",
     {.inputs = {main_bus(loom::Fixed{3}), main_bus(loom::Fixed{5})}, .outputs = {main_bus(loom::Fixed{7})}},
     {3, 3},
     3},
};

class ChannelBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(ChannelBounds, FollowTheFirstBus) {
    const Bounds b = loom::au::bounds(GetParam().layout);
    EXPECT_EQ(b.min, GetParam().bounds.min);
    EXPECT_EQ(b.max, GetParam().bounds.max);
    EXPECT_EQ(loom::au::default_channel_count(b), GetParam().default_count);
}

// RowName is passed as the name generator, so each instance is named after its row.
INSTANTIATE_TEST_SUITE_P(All, ChannelBounds, ::testing::ValuesIn(BOUNDS), RowName{});

// A new unit starts its input, output and parameter channel counts at the default count of its
// layout's bounds.
TEST(ChannelBounds, UnitStartsWithTheDefaultCount) {
    OpenUnit<TestUnit<4, 8, false>> four;
    EXPECT_EQ(four.instance().input_channels, 4u);
    EXPECT_EQ(four.instance().output_channels, 4u);
    EXPECT_EQ(four.instance().param_set.channels(), 4u);
    OpenUnit<TestUnit<1, 1, false>> one;
    EXPECT_EQ(one.instance().output_channels, 1u);
    EXPECT_EQ(one.instance().param_set.channels(), 1u);
}

// initialize passes the unit's sample rate, max frames and output channel count to prepare. It
// then reads latency and tail back from the plugin.
TEST(Initialize, PreparesOnceWithTheUnitsSettings) {
    OpenUnit<TestEffect> unit;
    Instance& u = unit.instance();
    u.sample_rate = 48000.0;
    u.max_frames = 300;
    unit.plugin().params().at(TestEffect::MODE).set(1.0f); // latency 20, tail 40 after prepare
    EXPECT_EQ(loom::au::initialize(unit.self()), 0);
    // A second initialize while already initialized succeeds without preparing again.
    EXPECT_EQ(loom::au::initialize(unit.self()), 0);
    EXPECT_EQ(unit.plugin().prepare_calls, 1u);
    EXPECT_EQ(unit.plugin().prepared.max_frames, 300u);
    // The sample rate reaches the plugin as a float, and 48000 converts exactly.
    EXPECT_EQ(unit.plugin().prepared.sample_rate, 48000.0f);
    EXPECT_EQ(unit.plugin().prepared.channels, 2u);
    EXPECT_TRUE(u.initialized.load());
    ASSERT_EQ(u.scratch.size(), 2u);
    // Scratch holds one zeroed buffer per output channel, each max_frames long: 2 × 300 here.
    for (const std::vector<float>& v : u.scratch) EXPECT_EQ(v, std::vector<float>(300, 0.0f));
    EXPECT_EQ(u.current_latency, 20u);
    EXPECT_EQ(u.current_tail, 40u);
}

// An effect needs equal input and output counts within its 1..64 bounds. Each refused row must
// leave the unit uninitialized, without scratch and unprepared.
TEST(Initialize, RefusesMismatchedOrOutOfBoundsChannelsOfAnEffect) {
    struct Row {
        const char* name;
        std::uint32_t in, out;
    };
    for (const Row row :
         {Row{"OneInTwoOut", 1, 2}, Row{"TwoInOneOut", 2, 1}, Row{"Zero", 0, 0}, Row{"AboveMax", 65, 65}}) {
        SCOPED_TRACE(row.name);
        OpenUnit<TestEffect> unit;
        unit.instance().input_channels = row.in;
        unit.instance().output_channels = row.out;
        EXPECT_EQ(loom::au::initialize(unit.self()), kAudioUnitErr_FormatNotSupported);
        EXPECT_FALSE(unit.instance().initialized.load());
        EXPECT_TRUE(unit.instance().scratch.empty());
        EXPECT_EQ(unit.plugin().prepare_calls, 0u);
    }
}

// An instrument's input count is not checked against its output, so 1 in and 2 out succeeds.
// Scratch follows the 2 outputs.
TEST(Initialize, InstrumentIgnoresItsInputCount) {
    OpenUnit<TestInstrument> unit;
    unit.instance().input_channels = 1;
    unit.instance().output_channels = 2;
    EXPECT_EQ(loom::au::initialize(unit.self()), 0);
    EXPECT_EQ(unit.instance().scratch.size(), 2u);
}

// After initialize, both the parameter set and the prepared channel count take the output count of
// 6.
TEST(Initialize, ChannelCountOfTheParametersFollowsTheOutput) {
    OpenUnit<TestEffect> unit;
    unit.instance().input_channels = unit.instance().output_channels = 6;
    ASSERT_EQ(loom::au::initialize(unit.self()), 0);
    EXPECT_EQ(unit.instance().param_set.channels(), 6u);
    EXPECT_EQ(unit.plugin().prepared.channels, 6u);
}

// uninitialize only clears the flag, and scratch stays allocated. A later initialize prepares
// again, unlike the repeated initialize above, which ran while the unit was still initialized.
TEST(Uninitialize, KeepsThePreparedStateAndScratch) {
    OpenUnit<TestEffect> unit;
    ASSERT_EQ(loom::au::initialize(unit.self()), 0);
    EXPECT_EQ(loom::au::uninitialize(unit.self()), 0);
    EXPECT_FALSE(unit.instance().initialized.load());
    EXPECT_EQ(unit.instance().scratch.size(), 2u);
    EXPECT_EQ(unit.plugin().prepare_calls, 1u);
    EXPECT_EQ(loom::au::uninitialize(unit.self()), 0); // twice is fine
    ASSERT_EQ(loom::au::initialize(unit.self()), 0);   // and preparing again
    EXPECT_EQ(unit.plugin().prepare_calls, 2u);
}

// Before initialize, reset returns 0 for any scope and element and reaches neither prepare nor the
// plugin's reset.
TEST(Reset, DoesNothingWhileUninitialized) {
    OpenUnit<TestEffect> unit;
    EXPECT_EQ(loom::au::reset(unit.self(), kAudioUnitScope_Global, 0), 0);
    EXPECT_EQ(loom::au::reset(unit.self(), 77, 99), 0);
    EXPECT_EQ(unit.plugin().prepare_calls, 0u);
    EXPECT_EQ(unit.plugin().reset_calls, 0u);
}

// MODE changes after initialize, so only the reset can bring latency from 10 to 20 and tail to 40.
TEST(Reset, ClearsInPlaceAndRereadsLatencyWhileInitialized) {
    OpenUnit<TestEffect> unit;
    ASSERT_EQ(loom::au::initialize(unit.self()), 0);
    EXPECT_EQ(unit.instance().current_latency, 10u);
    unit.plugin().params().at(TestEffect::MODE).set(1.0f);
    // The buffer address is kept so the test can show that reset reuses scratch rather than
    // reallocating it.
    const float* scratch = unit.instance().scratch[0].data();
    EXPECT_EQ(loom::au::reset(unit.self(), 5, 3), 0); // scope and element are not looked at
    EXPECT_EQ(unit.plugin().reset_calls, 1u);
    EXPECT_EQ(unit.plugin().prepare_calls, 1u); // nothing is sized again
    EXPECT_EQ(unit.instance().current_latency, 20u);
    EXPECT_EQ(unit.instance().current_tail, 40u);
    EXPECT_EQ(unit.instance().scratch[0].data(), scratch); // not rebuilt
}

// An effect refuses both MIDI entry points with kAudioUnitErr_InvalidProperty, even a null,
// zero-length sysex, and queues nothing.
TEST(Midi, EffectRefusesMidiAndSysex) {
    OpenUnit<TestEffect> unit;
    EXPECT_EQ(loom::au::midi_event(unit.self(), 0x90, 60, 100, 0), kAudioUnitErr_InvalidProperty);
    const UInt8 data[] = {0xF0, 0x7E, 0xF7};
    EXPECT_EQ(loom::au::sysex(unit.self(), data, 3), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(loom::au::sysex(unit.self(), nullptr, 0), kAudioUnitErr_InvalidProperty);
    EXPECT_TRUE(unit.instance().midi_events.value.empty());
}

TEST(Midi, InstrumentQueuesWithDataBit7Cleared) {
    OpenUnit<TestInstrument> unit;
    // Data bytes are masked to 7 bits: 0xC5 becomes 0x45 and 0xFF becomes 0x7F. On the next call,
    // status 0x1B0 keeps only its low byte, 0xB0.
    EXPECT_EQ(loom::au::midi_event(unit.self(), 0x90, 0xC5, 0xFF, 7), 0);
    EXPECT_EQ(loom::au::midi_event(unit.self(), 0x1B0, 0x01, 0x02, 5000), 0); // status cut to its byte
    const std::vector<loom::au::MidiEvent>& queue = unit.instance().midi_events.value;
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].status, 0x90);
    EXPECT_EQ(queue[0].data1, 0x45);
    EXPECT_EQ(queue[0].data2, 0x7F);
    EXPECT_EQ(queue[0].offset, 7u);
    EXPECT_EQ(queue[1].status, 0xB0);
    EXPECT_EQ(queue[1].offset, 5000u);
    EXPECT_EQ(loom::au::sysex(unit.self(), nullptr, 12), 0); // the data is never read
}

// Once 1024 events are queued, a further event returns 0 but is dropped. The last queued event
// stays the one with offset 1023, and the capacity, and so the storage, is unchanged.
TEST(Midi, FullQueueDropsSilentlyWithoutGrowing) {
    OpenUnit<TestInstrument> unit;
    const std::vector<loom::au::MidiEvent>& queue = unit.instance().midi_events.value;
    const std::size_t room = queue.capacity();
    for (std::uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(loom::au::midi_event(unit.self(), 0x90, i % 128, 1, i), 0);
    EXPECT_EQ(loom::au::midi_event(unit.self(), 0x80, 1, 2, 3), 0); // the 1025th
    ASSERT_EQ(queue.size(), 1024u);
    EXPECT_EQ(queue.back().status, 0x90);
    EXPECT_EQ(queue.back().offset, 1023u);
    EXPECT_EQ(queue.capacity(), room);
}

} // namespace

// The CLAP instance: its record, activation, reset, the process call with its buffers,
// events and time information, the announcements it asks the main thread to make, the
// floating-point mode, and processing without allocation.

#include "test_module.hpp"
#include "local_instance.hpp"
#include "loom/test/allocation_counter.hpp"
#include "loom/test/fp_mode.hpp"
#include "loom/test/row_name.hpp"
#include "test_plugin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace loom::test;
using loom::ParamSet;

// CLAP ids of the test plug-in's parameters (index × 128 + channel).
constexpr lc::clap_id GAIN = 0;
constexpr lc::clap_id OFFSET = 128;
constexpr lc::clap_id LATENCY = 256;
constexpr lc::clap_id INVERT = 384;
constexpr lc::clap_id BYPASS = 512;
// PEAK is a read-only parameter that the plug-in writes; events aimed at it change nothing.
constexpr lc::clap_id PEAK = 640;

constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();

// Deterministic test signal: multiples of 1/65536 in [-1, 1), far from the denormal range.
std::vector<float> signal(std::uint32_t frames, std::uint32_t seed) {
    // Each sample is k / 65536 for an integer k in [-65536, 65535], so every value is exact in
    // float. Example: for i = 1 and seed 0, (7919 + 17) % 131072 is 7936, and 7936 - 65536 =
    // -57600, which gives -57600 / 65536 = -0.87890625.
    std::vector<float> out(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        out[i] = static_cast<float>(static_cast<std::int64_t>((i * 7919u + seed * 104729u + 17u) % 131072u) - 65536) /
                 65536.0f;
    return out;
}

std::vector<std::vector<float>> signals(std::uint32_t channels, std::uint32_t frames, std::uint32_t seed) {
    std::vector<std::vector<float>> out;
    // seed × 64 + c gives each channel of each call its own seed, as long as there are fewer than
    // 64 channels.
    for (std::uint32_t c = 0; c < channels; ++c) out.push_back(signal(frames, seed * 64 + c));
    return out;
}

// The record's plugin_data leads back to the record itself, and every function slot is filled.
// Start and stop processing also work on an instance that was never activated.
TEST(ClapInstance, RecordLeadsToItsOwnInstance) {
    FakeHost host;
    const Instance instance(host);
    const lc::clap_plugin_t* p = instance.plugin();
    EXPECT_EQ(p->plugin_data, static_cast<const void*>(p)); // the record is the instance's first member
    for (const void* slot :
         {reinterpret_cast<const void*>(p->init), reinterpret_cast<const void*>(p->destroy),
          reinterpret_cast<const void*>(p->activate), reinterpret_cast<const void*>(p->deactivate),
          reinterpret_cast<const void*>(p->start_processing), reinterpret_cast<const void*>(p->stop_processing),
          reinterpret_cast<const void*>(p->reset), reinterpret_cast<const void*>(p->process),
          reinterpret_cast<const void*>(p->get_extension), reinterpret_cast<const void*>(p->on_main_thread)})
        EXPECT_NE(slot, nullptr);
    EXPECT_TRUE(p->start_processing(p));
    p->stop_processing(p);
}

// Initialisation asks the host for exactly these two extensions, in this order, and for nothing
// else.
TEST(ClapInstance, InitAsksTheHostForParamsAndLatencyOnly) {
    FakeHost host;
    const Instance instance(host);
    EXPECT_EQ(host.extension_queries, (std::vector<std::string>{"clap.params", "clap.latency"}));
}

// A null plug-in record or a null process record makes process return the error status, and
// activate with a null record returns false.
TEST(ClapInstance, NullRecordsAreRefused) {
    FakeHost host;
    const Instance instance(host);
    const lc::clap_plugin_t* p = instance.plugin();
    ASSERT_TRUE(instance.activate());
    AudioBlock block({}, 2, 8);
    EXPECT_EQ(p->process(nullptr, &block.process), lc::CLAP_PROCESS_ERROR);
    EXPECT_EQ(p->process(p, nullptr), lc::CLAP_PROCESS_ERROR);
    EXPECT_FALSE(p->activate(nullptr, 48000.0, 1, 64));
}

// Zero, negative, NaN and infinite rates must fail, and so must any rate above 768000, even by the
// smallest step; 768000 itself activates at the end.
TEST(ClapActivate, RefusesSampleRatesThatAreNotPositiveOrAbove768kHz) {
    FakeHost host;
    const Instance instance(host);
    struct Row {
        const char* name;
        double rate;
    };
    const Row rows[] = {{"Zero", 0.0},
                        {"Negative", -44100.0},
                        {"NaN", std::numeric_limits<double>::quiet_NaN()},
                        {"Infinite", std::numeric_limits<double>::infinity()},
                        {"MinusInfinite", -std::numeric_limits<double>::infinity()},
                        {"JustAbove768kHz", std::nextafter(768000.0, 1e300)},
                        {"OneGigahertz", 1e9},
                        {"BeyondFloat", 1e300}};
    for (const Row& row : rows) EXPECT_FALSE(instance.activate(row.rate)) << row.name;
    AudioBlock block({}, 2, 8);
    // The failed activations leave the instance inactive, so processing is refused.
    EXPECT_EQ(instance.process(block.process), lc::CLAP_PROCESS_ERROR); // still inactive

    EXPECT_TRUE(instance.activate(44100.0));
    EXPECT_FALSE(instance.activate(44100.0)); // already active
    instance.plugin()->deactivate(instance.plugin());
    instance.plugin()->deactivate(instance.plugin()); // harmless when inactive
    EXPECT_TRUE(instance.activate(96000.0));
    instance.plugin()->deactivate(instance.plugin());
    EXPECT_TRUE(instance.activate(768000.0));
}

// LocalInstance drives the wrapper compiled into this executable, which lets the test read the
// plug-in object's counters.
TEST(ClapActivate, PreparesThePluginWithTheInstancesSettings) {
    FakeHost host;
    const LocalInstance<GainPlugin> local(host);
    const lc::clap_plugin_t* p = local.plugin();
    GainPlugin& object = local.plugin_object();
    EXPECT_EQ(object.prepare_calls, 0u);

    // A maximum of 0 frames is raised to 1 before prepare sees it.
    ASSERT_TRUE(p->activate(p, 44100.0, 1, 0)); // maximum 0: blocks of 1 frame
    EXPECT_EQ(object.prepare_calls, 1u);
    EXPECT_EQ(object.prepared.max_frames, 1u);
    EXPECT_EQ(object.prepared.sample_rate, 44100.0f);
    // Without any configuration the instance has two channels, and the parameter set follows that
    // count.
    EXPECT_EQ(object.prepared.channels, 2u);
    EXPECT_EQ(object.params().channels(), 2u);

    p->deactivate(p);
    // A request for the input port alone is enough for the next activation to prepare 6 channels
    // and to resize the parameter set to match.
    const lc::clap_audio_port_configuration_request_t six = {
        .is_input = true, .port_index = 0, .channel_count = 6, .port_type = nullptr, .port_details = nullptr};
    ASSERT_TRUE(local.configurable().apply_configuration(p, &six, 1));
    ASSERT_TRUE(p->activate(p, 48000.0, 32, 2048));
    EXPECT_EQ(object.prepared.max_frames, 2048u);
    EXPECT_EQ(object.prepared.channels, 6u);
    EXPECT_EQ(object.params().channels(), 6u);
}

// reset reaches the plug-in only between activate and deactivate, and it never prepares the
// plug-in again.
TEST(ClapReset, ClearsInPlaceOnlyWhileActive) {
    FakeHost host;
    const LocalInstance<GainPlugin> local(host);
    const lc::clap_plugin_t* p = local.plugin();
    GainPlugin& object = local.plugin_object();
    p->reset(p);
    EXPECT_EQ(object.reset_calls, 0u);
    ASSERT_TRUE(p->activate(p, 32000.0, 1, 300));
    p->reset(p);
    EXPECT_EQ(object.reset_calls, 1u);
    EXPECT_EQ(object.prepare_calls, 1u); // sized once, at activation
    p->deactivate(p);
    p->reset(p);
    EXPECT_EQ(object.reset_calls, 1u);
}

// A zero-frame block still applies its events and asks the host for one main-thread callback, but
// the plug-in's process is not called.
TEST(ClapProcess, ZeroFramesAppliesEventsWithoutCallingThePlugin) {
    FakeHost host;
    const LocalInstance<GainPlugin> local(host);
    const lc::clap_plugin_t* p = local.plugin();
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 64));
    AudioBlock block(signals(2, 0, 1), 2, 0);
    EventList events;
    events.value(GAIN + 1, -6.0);
    block.process.in_events = events.list();
    EXPECT_EQ(p->process(p, &block.process), lc::CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(local.plugin_object().process_calls, 0u);
    EXPECT_EQ(local.plugin_object().params().at(GainPlugin::GAIN).get_ch(1), -6.0f);
    EXPECT_EQ(host.callback_requests, 1);
}

// When there is no output buffer, either because the pointer is null or because the count is 0,
// there is nothing to write, so the call continues without running the plug-in.
TEST(ClapProcess, WithoutOutputBuffersContinuesWithoutCallingThePlugin) {
    FakeHost host;
    const LocalInstance<GainPlugin> local(host);
    const lc::clap_plugin_t* p = local.plugin();
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 64));
    AudioBlock block(signals(2, 16, 1), 2, 16);
    block.process.audio_outputs = nullptr;
    EXPECT_EQ(p->process(p, &block.process), lc::CLAP_PROCESS_CONTINUE);
    block.process.audio_outputs = &block.output;
    block.process.audio_outputs_count = 0;
    EXPECT_EQ(p->process(p, &block.process), lc::CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(local.plugin_object().process_calls, 0u);
}

// Each row spoils one part of an otherwise valid block with two inputs and two outputs.
struct RefusedBlock {
    const char* name;
    void (*spoil)(AudioBlock&);
};

// Lets gtest print a row by its name.
void PrintTo(const RefusedBlock& row, std::ostream* out) { *out << row.name; }

const RefusedBlock REFUSED_BLOCKS[] = {
    {"OnlySixtyFourBitBuffers",
     [](AudioBlock& b) {
         // The array is static so it outlives the lambda, while the block keeps pointing at it. A
         // lambda without captures converts to the function pointer stored in the row.
         static double* none[2] = {nullptr, nullptr};
         b.output.data32 = nullptr;
         b.output.data64 = none;
     }},
    {"MoreChannelsThanConfigured", [](AudioBlock& b) { b.output.channel_count = 3; }},
    {"FewerChannelsThanConfigured", [](AudioBlock& b) { b.output.channel_count = 1; }},
    {"NoChannels", [](AudioBlock& b) { b.output.channel_count = 0; }},
    {"SixtyFiveChannels", [](AudioBlock& b) { b.output.channel_count = 65; }},
};

class ClapProcessRefuses : public ::testing::TestWithParam<RefusedBlock> {};

// A refused block still has its events applied, so the latency becomes 1, while the marker values
// in the output stay untouched.
TEST_P(ClapProcessRefuses, WithTheErrorStatusButKeepsTheEvents) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    AudioBlock block(signals(2, 32, 1), 2, 32);
    EventList events;
    events.value(LATENCY, 1.0);
    block.process.in_events = events.list();
    GetParam().spoil(block);
    EXPECT_EQ(instance.process(block.process), lc::CLAP_PROCESS_ERROR);
    EXPECT_EQ(instance.value(LATENCY), 1.0);
    EXPECT_EQ(block.out[0], std::vector<float>(32, 123.0f)); // untouched
}

// RowName{} gives gtest the name of each instantiated row.
INSTANTIATE_TEST_SUITE_P(All, ClapProcessRefuses, ::testing::ValuesIn(REFUSED_BLOCKS), RowName{});

// Input is copied to output channel by channel before the plug-in runs. The null second output
// pointer is found only after channel 0 has been copied, and the plug-in is never called.
TEST(ClapProcess, RefusesANullChannelAfterHandlingTheOnesBefore) {
    FakeHost host;
    const LocalInstance<GainPlugin> local(host);
    const lc::clap_plugin_t* p = local.plugin();
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 64));
    AudioBlock block(signals(2, 16, 3), 2, 16);
    block.out_ptrs[1] = nullptr;
    EXPECT_EQ(p->process(p, &block.process), lc::CLAP_PROCESS_ERROR);
    EXPECT_EQ(block.out[0], block.in[0]); // copied before the fault was found
    EXPECT_EQ(local.plugin_object().process_calls, 0u);
}

// Output channels that have no input are filled with zeros instead of keeping the marker. This
// covers a block with too few input channels, a block with none, and a null input pointer.
TEST(ClapProcess, SilencesOutputChannelsWithoutInput) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    // 0 dB and no offset: the plug-in gives back what it is handed.
    AudioBlock one_input(signals(1, 40, 5), 2, 40);
    ASSERT_EQ(instance.process(one_input.process), lc::CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(one_input.out[0], one_input.in[0]);
    EXPECT_EQ(one_input.out[1], std::vector<float>(40, 0.0f));

    AudioBlock no_input({}, 2, 40);
    ASSERT_EQ(instance.process(no_input.process), lc::CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(no_input.out[0], std::vector<float>(40, 0.0f));
    EXPECT_EQ(no_input.out[1], std::vector<float>(40, 0.0f));

    AudioBlock null_input_channel(signals(2, 40, 6), 2, 40);
    // A null input pointer counts as a missing channel, not as an error.
    null_input_channel.in_ptrs[0] = nullptr;
    ASSERT_EQ(instance.process(null_input_channel.process), lc::CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(null_input_channel.out[0], std::vector<float>(40, 0.0f));
    EXPECT_EQ(null_input_channel.out[1], null_input_channel.in[1]);
}

// The expected gain is exp(dB × ln(10) / 20), and 0.11512925 is ln(10) / 20, so -6 dB gives about
// 0.501 and 3.5 dB about 1.496. Invert negates both channels, and the offset is added after the
// gain.
TEST(ClapProcess, AppliesGainInvertAndOffsetAsWorkedOut) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    AudioBlock block(signals(2, 64, 9), 2, 64);
    EventList events;
    events.value(GAIN + 0, -6.0);
    events.value(GAIN + 1, 3.5);
    events.value(OFFSET + 1, 0.25);
    // Invert has no channel part, so this one event flips both channels.
    events.value(INVERT, 1.0);
    block.process.in_events = events.list();
    ASSERT_EQ(instance.process(block.process), lc::CLAP_PROCESS_CONTINUE);
    const float g0 = -std::exp(-6.0f * 0.11512925f);
    const float g1 = -std::exp(3.5f * 0.11512925f);
    float peak = 0.0f;
    for (std::size_t i = 0; i < 64; ++i) {
        // Samples must match bit for bit, not just within a tolerance.
        EXPECT_EQ(block.out[0][i], block.in[0][i] * g0);
        EXPECT_EQ(block.out[1][i], block.in[1][i] * g1 + 0.25f);
        peak = std::max({peak, std::fabs(block.in[0][i] * g0), std::fabs(block.in[1][i] * g1 + 0.25f)});
    }
    // PEAK reports the largest absolute output sample of the block across both channels.
    EXPECT_EQ(instance.value(PEAK), static_cast<double>(peak));
}

// Both instances get the same events. The in-place one writes its results into b.in, which must
// equal the separate instance's outputs.
TEST(ClapProcess, InPlaceBuffersGiveTheSameResult) {
    FakeHost host;
    const Instance separate(host);
    const Instance in_place(host);
    EventList events;
    events.value(GAIN + 0, -9.0);
    events.value(OFFSET + 1, -0.5);
    // Both blocks point at the same list; reading a list leaves it unchanged.
    for (const Instance* instance : {&separate, &in_place}) ASSERT_TRUE(instance->activate());

    AudioBlock a(signals(2, 100, 11), 2, 100);
    AudioBlock b(signals(2, 100, 11), 2, 100, true);
    // Confirms that the in-place block really aliases input and output.
    ASSERT_EQ(b.out_ptrs[0], b.in_ptrs[0]);
    a.process.in_events = events.list();
    b.process.in_events = events.list();
    ASSERT_EQ(separate.process(a.process), lc::CLAP_PROCESS_CONTINUE);
    ASSERT_EQ(in_place.process(b.process), lc::CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(b.in[0], a.out[0]);
    EXPECT_EQ(b.in[1], a.out[1]);
}

// Processing through the module gives the samples of the plug-in object driven directly.
class ClapMatchesDirect : public ::testing::TestWithParam<std::uint32_t> {};

// The module instance and a GainPlugin driven directly get the same parameter values and signals.
// Block sizes around 32 are mixed with the maximum of 512, and state carries across blocks, so
// each block is compared after all the earlier ones.
TEST_P(ClapMatchesDirect, ForEveryBlockSize) {
    const std::uint32_t channels = GetParam();
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.configure(channels));
    ASSERT_TRUE(instance.activate(44100.0, 512));

    GainPlugin direct;
    ParamSet params = direct.params();
    params.set_channels(channels);
    // The direct plug-in is prepared with the same settings the module instance was activated
    // with.
    direct.prepare({.max_frames = 512, .sample_rate = 44100.0f, .channels = channels});

    const std::uint32_t sizes[] = {1, 31, 32, 33, 256, 512, 7, 100};
    std::uint32_t seed = 0;
    for (const std::uint32_t frames : sizes) {
        ++seed;
        SCOPED_TRACE("block of " + std::to_string(frames) + " after " + std::to_string(seed - 1) + " blocks");
        // New values on every block, through events for one and the parameter set for the other.
        EventList events;
        for (std::uint32_t c = 0; c < channels; ++c) {
            // For seed 2, channel 1 gets -5 dB and an offset of +0.01; odd seeds flip the offset's
            // sign.
            const double gain = -3.0 * c - static_cast<double>(seed);
            const double offset = 0.01 * c * (seed % 2 == 0 ? 1 : -1);
            events.value(GAIN + c, gain);
            events.value(OFFSET + c, offset);
            params.at(GainPlugin::GAIN).set_ch(c, static_cast<float>(gain));
            params.at(GainPlugin::OFFSET).set_ch(c, static_cast<float>(offset));
        }
        // Invert is on in every third block.
        events.value(INVERT, seed % 3 == 0 ? 1.0 : 0.0);
        params.at(GainPlugin::INVERT).set(seed % 3 == 0 ? 1.0f : 0.0f);

        AudioBlock block(signals(channels, frames, seed), channels, frames);
        block.process.in_events = events.list();
        ASSERT_EQ(instance.process(block.process), lc::CLAP_PROCESS_CONTINUE);

        std::vector<std::vector<float>> expected = block.in;
        std::vector<std::span<float>> spans;
        for (auto& c : expected) spans.emplace_back(c);
        // The direct plug-in processes a copy of the input in place, and that copy becomes the
        // expected output.
        direct.process(loom::Buffers(spans.data(), spans.size()), {});
        for (std::uint32_t c = 0; c < channels; ++c) EXPECT_EQ(block.out[c], expected[c]) << "channel " << c;
        // PEAK read through the module must match the value the direct plug-in wrote.
        EXPECT_EQ(instance.value(PEAK), static_cast<double>(params.at(GainPlugin::PEAK).get()));
    }
}

// Each instantiation is named after its channel count, such as 6Channels.
INSTANTIATE_TEST_SUITE_P(Channels, ClapMatchesDirect, ::testing::Values(1u, 2u, 6u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& row) {
                             return std::to_string(row.param) + "Channels";
                         });

// Events are applied in queue order, not by header.time. The event at time 0 comes second, so it
// sets the final value of 1.
TEST(ClapEvents, LaterEventInTheQueueWinsWhateverItsTime) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    AudioBlock block(signals(2, 16, 1), 2, 16);
    EventList events;
    events.value(LATENCY, 2.0).header.time = 10;
    events.value(LATENCY, 1.0).header.time = 0;
    block.process.in_events = events.list();
    ASSERT_EQ(instance.process(block.process), lc::CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(instance.value(LATENCY), 1.0);
}

// The channel part of an id (id % 128) addresses only per-channel parameters. Invert + 1 is
// ignored, Gain + 2 is ignored on two channels, and index 6 lies past the last parameter. Only
// Gain + 1 changes anything, and only on channel 1.
TEST(ClapEvents, ChannelFieldAddressesOnlyPerChannelParameters) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    AudioBlock block(signals(2, 16, 1), 2, 16);
    EventList events;
    events.value(INVERT + 1, 1.0); // Invert has no channel 1
    events.value(GAIN + 1, -12.0); // Gain of channel 1 only
    events.value(GAIN + 2, -24.0); // no channel 2 on a 2-channel instance
    events.value(6 * 128, 1.0);    // no seventh parameter
    block.process.in_events = events.list();
    ASSERT_EQ(instance.process(block.process), lc::CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(instance.value(INVERT), 0.0);
    EXPECT_EQ(instance.value(GAIN + 0), 0.0);
    EXPECT_EQ(instance.value(GAIN + 1), -12.0);
}

// Each row sets known values in one block, then sends its own event in the next. Non-finite values
// are ignored, which leaves -1. Gain is limited to [-60, 12] dB. The latency choice rounds to the
// nearest step, with halves going up, and Bypass rounds to 0 or 1.
TEST(ClapEvents, ValuesAreCheckedAndLimited) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    struct Row {
        const char* name;
        lc::clap_id id;
        double value;
        double expected;
    };
    const Row rows[] = {{"NaNIgnored", GAIN, std::numeric_limits<double>::quiet_NaN(), -1.0},
                        {"InfinityIgnored", GAIN, std::numeric_limits<double>::infinity(), -1.0},
                        {"MinusInfinityIgnored", GAIN, -std::numeric_limits<double>::infinity(), -1.0},
                        {"AboveRangeLimited", GAIN, 100.0, 12.0},
                        {"FarBelowRangeLimited", GAIN, -1e300, -60.0},
                        {"ChoiceRounded", LATENCY, 1.6, 2.0},
                        {"ChoiceHalfRoundedUp", LATENCY, 0.5, 1.0},
                        {"ToggleRounded", BYPASS, 0.7, 1.0}};
    for (const Row& row : rows) {
        EventList setup;
        setup.value(GAIN, -1.0);
        setup.value(LATENCY, 0.0);
        setup.value(BYPASS, 0.0);
        EventList events;
        events.value(row.id, row.value);
        AudioBlock first(signals(2, 4, 1), 2, 4);
        first.process.in_events = setup.list();
        ASSERT_EQ(instance.process(first.process), lc::CLAP_PROCESS_CONTINUE);
        AudioBlock second(signals(2, 4, 1), 2, 4);
        second.process.in_events = events.list();
        ASSERT_EQ(instance.process(second.process), lc::CLAP_PROCESS_CONTINUE);
        // The value is read through the params extension after the second block.
        EXPECT_EQ(instance.value(row.id), row.expected) << row.name;
    }
}

// Each bad event is skipped on its own and the rest still apply. A null entry, a foreign space id,
// a modulation event, a header one byte short and a read-only target all leave Gain at 0. The
// offset event later in the queue takes effect and causes one callback request.
TEST(ClapEvents, ForeignAndMalformedEventsAreSkippedOneByOne) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    EventList events;
    events.null();
    events.value(GAIN, -1.0).header.space_id = 1;
    events.value(GAIN, -2.0).header.type = lc::CLAP_EVENT_PARAM_MOD;
    events.value(GAIN, -3.0).header.size = sizeof(lc::clap_event_param_value_t) - 1;
    events.value(PEAK, 5.0); // read-only
    events.value(OFFSET, 0.5);
    AudioBlock block(signals(2, 8, 1), 2, 8);
    block.process.in_events = events.list();
    ASSERT_EQ(instance.process(block.process), lc::CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(instance.value(GAIN), 0.0);
    EXPECT_EQ(instance.value(OFFSET), 0.5);
    EXPECT_EQ(host.callback_requests, 1);
}

// An event for a read-only parameter neither changes its value nor asks for a callback.
TEST(ClapEvents, ReadOnlyEventsChangeNothingAndAnnounceNothing) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    EventList events;
    events.value(PEAK, 5.0);
    AudioBlock block({}, 2, 0);
    block.process.in_events = events.list();
    ASSERT_EQ(instance.process(block.process), lc::CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(instance.value(PEAK), 0.0);
    EXPECT_EQ(host.callback_requests, 0);
}

// Sets the latency choice through one process call of 8 frames.
void process_with_latency(const Instance& instance, double choice) {
    // The latency choice reaches the instance through the events of one small block.
    EventList events;
    events.value(LATENCY, choice);
    AudioBlock block(signals(2, 8, 1), 2, 8);
    block.process.in_events = events.list();
    ASSERT_EQ(instance.process(block.process), lc::CLAP_PROCESS_CONTINUE);
}

// Choice 2 gives a latency of 64 samples and a tail of 128. The latency change is announced only
// from on_main_thread, and only once per change; the audio thread just asks for a callback.
TEST(ClapLatency, AnnouncesAChangeOnceOnTheMainThread) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    EXPECT_EQ(instance.latency().get(instance.plugin()), 0u);
    process_with_latency(instance, 2.0);
    EXPECT_EQ(instance.latency().get(instance.plugin()), 64u);
    EXPECT_EQ(instance.tail().get(instance.plugin()), 128u);
    EXPECT_EQ(host.callback_requests, 2); // the events, then the latency
    EXPECT_EQ(host.latency_changes, 0);   // not from the audio thread
    instance.plugin()->on_main_thread(instance.plugin());
    EXPECT_EQ(host.latency_changes, 1);
    instance.plugin()->on_main_thread(instance.plugin());
    EXPECT_EQ(host.latency_changes, 1);
    process_with_latency(instance, 2.0); // unchanged: only the events ask for a callback
    EXPECT_EQ(host.callback_requests, 3);
}

// Going from 0 to 1 and back to 0 before on_main_thread runs announces nothing.
TEST(ClapLatency, SaysNothingWhenTheValueWentBackBeforeTheCallback) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    process_with_latency(instance, 1.0);
    process_with_latency(instance, 0.0);
    instance.plugin()->on_main_thread(instance.plugin());
    EXPECT_EQ(host.latency_changes, 0);
    EXPECT_EQ(instance.latency().get(instance.plugin()), 0u);
}

// A flush on an inactive instance stores the choice, but the reported latency stays 0 until
// activation reads it; choice 1 gives 16 and a tail of 32. Neither activation nor reset queues an
// announcement.
TEST(ClapLatency, ActivationAndResetReadItWithoutAnnouncing) {
    FakeHost host;
    const Instance instance(host);
    EventList events;
    events.value(LATENCY, 1.0);
    instance.params().flush(instance.plugin(), events.list(), nullptr);
    EXPECT_EQ(instance.latency().get(instance.plugin()), 0u); // read again at activation
    ASSERT_TRUE(instance.activate());
    EXPECT_EQ(instance.latency().get(instance.plugin()), 16u);
    EXPECT_EQ(instance.tail().get(instance.plugin()), 32u);
    instance.plugin()->reset(instance.plugin());
    instance.plugin()->on_main_thread(instance.plugin());
    EXPECT_EQ(host.latency_changes, 0);
}

// Without the host's latency extension the change is never announced, yet the plug-in still
// reports the new latency.
TEST(ClapLatency, HostWithoutTheLatencyExtensionIsNotCalled) {
    FakeHost host;
    host.offer_latency = false;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    process_with_latency(instance, 2.0);
    instance.plugin()->on_main_thread(instance.plugin());
    EXPECT_EQ(host.latency_changes, 0);
    EXPECT_EQ(instance.latency().get(instance.plugin()), 64u);
}

// The parameter listener runs from on_main_thread, not from process, and three blocks of changes
// lead to a single notification.
TEST(ClapNotify, RunsOnceOnTheMainThreadAfterEventsInProcess) {
    FakeHost host;
    const LocalInstance<GainPlugin> local(host);
    const lc::clap_plugin_t* p = local.plugin();
    int notified = 0;
    ASSERT_TRUE(local.plugin_object().params().set_listener([&](const ParamSet&) { ++notified; }));
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 64));
    for (int i = 0; i < 3; ++i) {
        EventList events;
        events.value(GAIN, -1.0 * i);
        AudioBlock block(signals(2, 8, 1), 2, 8);
        block.process.in_events = events.list();
        ASSERT_EQ(p->process(p, &block.process), lc::CLAP_PROCESS_CONTINUE);
    }
    // Nothing yet, because process only asked the host for a callback.
    EXPECT_EQ(notified, 0);
    p->on_main_thread(p);
    EXPECT_EQ(notified, 1);
    p->on_main_thread(p);
    EXPECT_EQ(notified, 1);
}

// While the instance is inactive, a flush notifies the listener at once without asking for a
// callback. While it is active, the notification waits for on_main_thread, requested through one
// callback. A flush carrying only a read-only event, or no list at all, changes nothing and
// notifies no one.
TEST(ClapNotify, FlushNotifiesAtOnceWhileInactiveAndLaterWhileActive) {
    FakeHost host;
    const LocalInstance<GainPlugin> local(host);
    const lc::clap_plugin_t* p = local.plugin();
    int notified = 0;
    ASSERT_TRUE(local.plugin_object().params().set_listener([&](const ParamSet&) { ++notified; }));
    EventList events;
    events.value(BYPASS, 1.0);
    local.params().flush(p, events.list(), nullptr);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(host.callback_requests, 0);

    ASSERT_TRUE(p->activate(p, 48000.0, 1, 64));
    local.params().flush(p, events.list(), nullptr);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(host.callback_requests, 1);
    p->on_main_thread(p);
    EXPECT_EQ(notified, 2);

    EventList nothing;
    nothing.value(PEAK, 1.0);
    local.params().flush(p, nothing.list(), nullptr);
    // A null event list is accepted.
    local.params().flush(p, nullptr, nullptr);
    p->on_main_thread(p);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(host.callback_requests, 1);
}

// Each row gives the host's steady time and transport, plus the position, tempo and playing state
// the plug-in must then see.
struct TimeCase {
    const char* name;
    std::int64_t steady_time;
    std::optional<lc::clap_event_transport_t> transport;
    std::optional<double> position;
    std::optional<double> tempo;
    bool playing;
};

void PrintTo(const TimeCase& row, std::ostream* out) { *out << row.name; }

// Seconds are converted to CLAP's fixed-point time with CLAP_SECTIME_FACTOR. The beat position is
// always 7 beats, and no row expects it in the context.
lc::clap_event_transport_t transport(std::uint32_t flags, double seconds, double tempo) {
    lc::clap_event_transport_t t{};
    t.header = {.size = sizeof t, .time = 0, .space_id = 0, .type = lc::CLAP_EVENT_TRANSPORT, .flags = 0};
    t.flags = flags;
    t.song_pos_seconds = static_cast<lc::clap_sectime>(seconds * static_cast<double>(lc::CLAP_SECTIME_FACTOR));
    t.song_pos_beats = 7 * lc::CLAP_BEATTIME_FACTOR;
    t.tempo = tempo;
    return t;
}

// Positions are in samples at 48000 Hz. A seconds timeline wins over the steady time, so 1.5 s
// gives 72000 and 0.25 s gives 12000. Without a seconds timeline the steady time is the position,
// and -1 means there is none. Tempo needs its flag, while playing follows
// CLAP_TRANSPORT_IS_PLAYING alone.
const TimeCase TIME_CASES[] = {
    {"SteadyTimeOnly", 1000, std::nullopt, 1000.0, std::nullopt, false},
    {"NothingKnown", -1, std::nullopt, std::nullopt, std::nullopt, false},
    {"SecondsTimeline", 1000, transport(lc::CLAP_TRANSPORT_HAS_SECONDS_TIMELINE, 1.5, 0.0), 72000.0, std::nullopt,
     false},
    {"SecondsTimelineWithoutSteadyTime", -1, transport(lc::CLAP_TRANSPORT_HAS_SECONDS_TIMELINE, 0.25, 0.0), 12000.0,
     std::nullopt, false},
    {"TransportWithoutTimeline", 500, transport(lc::CLAP_TRANSPORT_HAS_BEATS_TIMELINE, 1.5, 0.0), 500.0, std::nullopt,
     false},
    {"TempoAndPlaying", -1, transport(lc::CLAP_TRANSPORT_HAS_TEMPO | lc::CLAP_TRANSPORT_IS_PLAYING, 0.0, 128.5),
     std::nullopt, 128.5, true},
    {"TempoWithoutItsFlag", -1, transport(lc::CLAP_TRANSPORT_IS_PLAYING, 0.0, 99.0), std::nullopt, std::nullopt, true},
};

class ClapProcessContext : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ClapProcessContext, CarriesTheHostsTimeInformation) {
    const TimeCase& row = GetParam();
    FakeHost host;
    const LocalInstance<GainPlugin> local(host);
    const lc::clap_plugin_t* p = local.plugin();
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 64));
    AudioBlock block(signals(2, 8, 1), 2, 8);
    block.process.steady_time = row.steady_time;
    // The row lives in a static array, so the address of its transport stays valid during the
    // call.
    block.process.transport = row.transport ? &*row.transport : nullptr;
    ASSERT_EQ(p->process(p, &block.process), lc::CLAP_PROCESS_CONTINUE);
    const loom::ProcessContext& context = local.plugin_object().last_context;
    EXPECT_EQ(context.position, row.position);
    EXPECT_EQ(context.tempo, row.tempo);
    EXPECT_EQ(context.playing, row.playing);
    EXPECT_EQ(context.sample_rate, 48000.0f);
    EXPECT_EQ(local.plugin_object().last_channels, 2u);
    EXPECT_EQ(local.plugin_object().last_frames, 8u);
}

INSTANTIATE_TEST_SUITE_P(All, ClapProcessContext, ::testing::ValuesIn(TIME_CASES), RowName{});

// 1e-37 at -60 dB (a factor of 0.001) is about 1e-40, which lies below the smallest normal float
// (about 1.18e-38). Without flush-to-zero the result would be subnormal.
TEST(ClapProcess, FlushesDenormalsToZeroAndRestoresTheMode) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    EventList events;
    events.value(GAIN, -60.0);
    const std::vector<float> tiny(16, 1e-37f); // times -60 dB: a denormal result
    AudioBlock block({tiny, tiny}, 2, 16);
    block.process.in_events = events.list();

    const std::uint64_t before = fp_mode();
    ASSERT_EQ(instance.process(block.process), lc::CLAP_PROCESS_CONTINUE);
    // The floating-point mode is put back after the call.
    EXPECT_EQ(fp_mode(), before);
    for (const float y : block.out[0]) EXPECT_EQ(y, 0.0f);

    // The same plug-in driven directly, without flush-to-zero, keeps the denormal.
    GainPlugin direct;
    direct.params().at(GainPlugin::GAIN).set(-60.0f);
    direct.prepare({.max_frames = 16, .sample_rate = 48000.0f, .channels = 1});
    std::vector<float> samples = tiny;
    const std::span<float> spans[] = {samples};
    direct.process(spans, {});
    // The subnormal survives here, which shows that the zeros above came from the mode the
    // instance sets.
    EXPECT_EQ(std::fpclassify(samples[0]), FP_SUBNORMAL);

    // Restored on an error return too (read again: the direct run raised exception flags).
    const std::uint64_t again = fp_mode();
    // One input and three outputs against two configured channels, so the block is refused.
    AudioBlock refused({tiny}, 3, 16);
    EXPECT_EQ(instance.process(refused.process), lc::CLAP_PROCESS_ERROR);
    EXPECT_EQ(fp_mode(), again);
}

// Blocks and event lists are all built before the counter starts, so only process and reset are
// counted. A zero-frame block is mixed with sizes from 1 up to the maximum of 512.
TEST(ClapProcess, AllocatesNothingAndNeitherDoesReset) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.configure(6));
    ASSERT_TRUE(instance.activate(48000.0, 512));
    std::vector<std::unique_ptr<AudioBlock>> blocks;
    std::vector<std::unique_ptr<EventList>> events;
    std::uint32_t seed = 0;
    for (const std::uint32_t frames : {512u, 1u, 33u, 0u, 256u}) {
        blocks.push_back(std::make_unique<AudioBlock>(signals(6, frames, ++seed), 6, frames));
        events.push_back(std::make_unique<EventList>());
        // The gain events rotate over the six channels.
        events.back()->value(GAIN + seed % 6, -3.0 * seed);
        // The latency choice cycles through 0, 1 and 2, so some blocks change it and queue an
        // announcement.
        events.back()->value(LATENCY, seed % 3);
        events.back()->value(BYPASS, seed % 2);
        blocks.back()->process.in_events = events.back()->list();
    }
    // The counter covers only the loop below.
    const AllocationCounter allocations;
    for (const auto& block : blocks) {
        ASSERT_EQ(instance.process(block->process), lc::CLAP_PROCESS_CONTINUE);
        instance.plugin()->reset(instance.plugin()); // on the audio thread, between two blocks
    }
    EXPECT_EQ(allocations.count(), 0u);
}

} // namespace

namespace {

// The main thread asks for values, latency, tail and the state and runs its callback while
// the audio thread processes blocks whose events change the latency (a data race here shows
// under the thread sanitizer).
TEST(ClapThreads, MainThreadCallsRaceTheAudioThread) {
    FakeHost host;
    const Instance instance(host);
    ASSERT_TRUE(instance.activate());
    std::atomic<bool> done{false};
    // The audio thread runs 300 blocks while the main thread repeats its calls until that thread
    // is done.
    std::thread audio([&] {
        for (int i = 0; i < 300; ++i) {
            EventList events;
            // Choice i % 3 gives latencies of 0, 16 and 64, so 64 is the largest the main thread
            // can read.
            events.value(LATENCY, i % 3);
            events.value(GAIN + 1, -0.1 * i);
            AudioBlock block(signals(2, 64, static_cast<std::uint32_t>(i)), 2, 64);
            block.process.in_events = events.list();
            EXPECT_EQ(instance.process(block.process), lc::CLAP_PROCESS_CONTINUE);
        }
        done.store(true);
    });
    std::uint32_t largest_latency = 0;
    while (!done.load()) {
        instance.plugin()->on_main_thread(instance.plugin());
        largest_latency = std::max(largest_latency, instance.latency().get(instance.plugin()));
        EXPECT_LE(instance.tail().get(instance.plugin()), 128u);
        // Gain of channel 1 is -0.1 × i dB, which is never above 0.
        EXPECT_LE(instance.value(GAIN + 1), 0.0);
        OutStream out;
        // Saving the state must succeed while blocks are being processed.
        EXPECT_TRUE(instance.state().save(instance.plugin(), &out.stream));
    }
    audio.join();
    // A last callback announces any change still pending.
    instance.plugin()->on_main_thread(instance.plugin());
    EXPECT_LE(largest_latency, 64u);
    EXPECT_EQ(instance.latency().get(instance.plugin()), 64u); // 299 % 3 == 2
    // At least one change must have been announced.
    EXPECT_GE(host.latency_changes, 1);
}

} // namespace

// An instance driven through its descriptor as a host drives it: instantiation, activation,
// control ports read at the start of each run, the audio, and the output ports.

#include "loom/core/param_address.hpp"
#include "loom/test/allocation_counter.hpp"
#include "loom/test/fp_mode.hpp"
#include "lv2_host.hpp"
#include "test_plugin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace lv2 = loom::lv2;
using loom::test::GainPlugin;
using loom::test::Lv2Instance;
using loom::test::UridMap;

// Quiet NaN written to a control port to check that the wrapper skips it.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Turns decibels into a linear factor by raising e to gain_db times the constant; db(-6) is about
// 0.501 and db(6) about 1.995, which the gain tests multiply the input ramp by.
float db(float gain_db) { return std::exp(gain_db * 0.11512925f); }

// A stereo instance of the test plug-in, activated, with a ramp on each input.
class Stereo : public ::testing::Test {
protected:
    // Members are built in declaration order, so map exists before its features are handed to
    // instantiate. plugin is bound only after the instance has made the GainPlugin. Each input
    // gets a ramp shifted down by 0.5 per channel; for example, channel 1 sample 42 holds 0.42 -
    // 0.5 = -0.08.
    Stereo() : instance(lv2_descriptor(0), map.features()), plugin(*loom::test::last_made()) {
        for (std::size_t k = 0; k < instance.in.size(); ++k)
            for (std::size_t i = 0; i < instance.in[k].size(); ++i)
                instance.in[k][i] = static_cast<float>(i % 100) * 0.01f - 0.5f * static_cast<float>(k);
        instance.activate();
    }
    // Reads the parameter the wrapper holds, not the port float, so a test can tell a port's value
    // from what reached the parameter set.
    float param(std::size_t index, std::uint32_t channel = 0) const {
        return loom::param_value(instance.wrapper().param_set, {index, channel});
    }

    // Must stay declared before instance, or instance would be built with features of an
    // unconstructed map.
    UridMap map;
    Lv2Instance instance;
    // Refers to the plug-in object behind instance; declared after instance so last_made() is read
    // once instantiate has run.
    GainPlugin& plugin;
};

// Zero, negative, NaN and infinite rates, and one above 768000, must all make instantiate return
// null; 768000 itself must succeed, so the upper bound is inclusive.
TEST(Lv2Instantiate, RefusesRatesOutsideTheRange) {
    // INF is a float, so it is widened to double to sit in the list with the other rates.
    for (const double rate : {0.0, -44100.0, std::nan(""), static_cast<double>(INF), 768001.0}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(lv2_descriptor(0)->instantiate(lv2_descriptor(0), rate, "/", loom::test::NO_FEATURES), nullptr);
    }
    const LV2_Descriptor* d = lv2_descriptor(0);
    const LV2_Handle highest = d->instantiate(d, 768000.0, "/", loom::test::NO_FEATURES);
    ASSERT_NE(highest, nullptr);
    // No Lv2Instance owns this handle, so the test frees it itself.
    lv2::cleanup(highest);
}

// Descriptor 0 gives two channels and descriptor 1 gives one, both in the wrapper and in its
// parameter set. The mono one is made at 44100 to check that the rate passed in is the one kept.
TEST(Lv2Instantiate, FixesTheChannelCountByUri) {
    UridMap map;
    const Lv2Instance stereo(lv2_descriptor(0), map.features());
    const Lv2Instance mono(lv2_descriptor(1), map.features(), 44100.0);
    EXPECT_EQ(stereo.wrapper().channels, 2u);
    EXPECT_EQ(stereo.wrapper().param_set.channels(), 2u);
    EXPECT_EQ(mono.wrapper().channels, 1u);
    EXPECT_EQ(mono.wrapper().param_set.channels(), 1u);
    EXPECT_EQ(mono.wrapper().sample_rate, 44100.0f);
}

// The fixture has already activated once at the default 48000; each further activation after a
// deactivate prepares the plug-in again, so the count goes from 1 to 2.
TEST_F(Stereo, ActivationPreparesForTheRateAndChannels) {
    EXPECT_EQ(plugin.prepare_calls, 1u);
    EXPECT_EQ(plugin.prepared.sample_rate, 48000.0f);
    EXPECT_EQ(plugin.prepared.channels, 2u);
    EXPECT_EQ(plugin.prepared.max_frames, lv2::MAX_FRAMES);
    instance.deactivate();
    instance.activate();
    EXPECT_EQ(plugin.prepare_calls, 2u);
}

// gain_1 drives channel 0 and gain_2 drives channel 1, so the two outputs differ by 12 dB.
TEST_F(Stereo, ProcessesEachChannelWithItsOwnControls) {
    instance.control_of("gain_1") = -6.0f;
    instance.control_of("gain_2") = 6.0f;
    instance.run(256);
    for (std::size_t i = 0; i < 256; ++i) {
        EXPECT_FLOAT_EQ(instance.out[0][i], instance.in[0][i] * db(-6.0f));
        EXPECT_FLOAT_EQ(instance.out[1][i], instance.in[1][i] * db(6.0f));
    }
    EXPECT_EQ(plugin.last_channels, 2u);
    // gain_seen is -6 in the very run that followed the port change, so ports are read before the
    // plug-in processes, not one run late.
    EXPECT_EQ(plugin.gain_seen, -6.0f); // the controls were read before the plug-in ran
}

// The first run, with separate buffers, gives the reference output; ports 0–1 are the inputs and
// 2–3 the outputs.
TEST_F(Stereo, ProcessesWhateverBuffersPortsShare) {
    instance.control_of("gain_1") = -6.0f;
    instance.control_of("gain_2") = 6.0f;
    instance.run(300);
    const std::vector<std::vector<float>> apart = instance.out;

    // In place: each output is its own input.
    std::vector<std::vector<float>> shared = instance.in;
    const LV2_Descriptor& d = instance.descriptor();
    for (std::uint32_t k = 0; k < 2; ++k) {
        // The input and output of channel k point at the same buffer, a copy of the ramp, so the
        // output overwrites its own input.
        d.connect_port(instance.get(), k, shared[k].data());
        d.connect_port(instance.get(), 2 + k, shared[k].data());
    }
    instance.run(300);
    // Only the first 300 samples are compared; past them shared still holds input and apart holds
    // zeros.
    EXPECT_EQ(std::vector<float>(shared[0].begin(), shared[0].begin() + 300),
              std::vector<float>(apart[0].begin(), apart[0].begin() + 300));
    EXPECT_EQ(std::vector<float>(shared[1].begin(), shared[1].begin() + 300),
              std::vector<float>(apart[1].begin(), apart[1].begin() + 300));

    // Crossed: channel 1's output is channel 2's input, and the other way round.
    std::vector<std::vector<float>> crossed = {instance.in[1], instance.in[0]};
    // in_1 reads crossed[1] while out_1 writes crossed[0], which is in_2's buffer, so the result
    // matches only if channel 1's input is not taken from what channel 0 already wrote.
    d.connect_port(instance.get(), 0, crossed[1].data());
    d.connect_port(instance.get(), 1, crossed[0].data());
    d.connect_port(instance.get(), 2, crossed[0].data());
    d.connect_port(instance.get(), 3, crossed[1].data());
    instance.run(300);
    EXPECT_EQ(std::vector<float>(crossed[0].begin(), crossed[0].begin() + 300),
              std::vector<float>(apart[0].begin(), apart[0].begin() + 300));
    EXPECT_EQ(std::vector<float>(crossed[1].begin(), crossed[1].begin() + 300),
              std::vector<float>(apart[1].begin(), apart[1].begin() + 300));
}

// A run of 2500 frames must reach the plug-in as 1024 + 1024 + 452, never more than the MAX_FRAMES
// it was prepared for, with the gain applied across all the pieces.
TEST_F(Stereo, SplitsLongRunsIntoPiecesItPreparedFor) {
    instance.control_of("gain_1") = 3.0f;
    instance.run(2500);
    EXPECT_EQ(plugin.process_calls, 3u); // 1024, 1024, 452
    EXPECT_EQ(plugin.largest_frames, lv2::MAX_FRAMES);
    EXPECT_EQ(plugin.last_frames, 452u);
    // ASSERT stops at the first wrong sample, and << i names which one.
    for (std::size_t i = 0; i < 2500; ++i) ASSERT_FLOAT_EQ(instance.out[0][i], instance.in[0][i] * db(3.0f)) << i;
}

// One row: a value written to the port named by symbol, and the value parameter index must hold
// after a run.
struct ControlCase {
    const char* name;
    const char* symbol;
    float port;
    std::size_t index; // the parameter
    float param;       // its value after the run
};

// Rows show the rules: values outside the range clamp (30 to 12, -inf to -60); the log parameter
// clamps at 20; choices round to the nearest index with .5 going up, clamped to 0..2; toggles are
// on only above zero; enabled is inverted into BYPASS.
const ControlCase CONTROLS[] = {
    {"FloatInRange", "gain_2", -7.5f, GainPlugin::GAIN, -7.5f},
    {"FloatAboveMax", "gain_1", 30.0f, GainPlugin::GAIN, 12.0f},
    {"FloatBelowMin", "gain_1", -100.0f, GainPlugin::GAIN, -60.0f},
    {"FloatInfinity", "gain_1", -INF, GainPlugin::GAIN, -60.0f},
    {"LogBelowMin", "tone", 5.0f, GainPlugin::TONE, 20.0f},
    {"ChoiceRoundsDown", "latency", 1.4f, GainPlugin::LATENCY, 1.0f},
    {"ChoiceHalfRoundsUp", "latency", 1.5f, GainPlugin::LATENCY, 2.0f},
    {"ChoiceBelowFirst", "latency", -3.0f, GainPlugin::LATENCY, 0.0f},
    {"ChoicePastLast", "latency", 7.0f, GainPlugin::LATENCY, 2.0f},
    {"ToggleSmallIsOn", "invert", 0.2f, GainPlugin::INVERT, 1.0f},
    {"ToggleNegativeIsOff", "invert", -1.0f, GainPlugin::INVERT, 0.0f},
    {"EnabledOffBypasses", "enabled", 0.0f, GainPlugin::BYPASS, 1.0f},
    {"EnabledNegativeBypasses", "enabled", -0.5f, GainPlugin::BYPASS, 1.0f},
    {"EnabledSmallProcesses", "enabled", 0.1f, GainPlugin::BYPASS, 0.0f},
};

// Each row puts the port back and runs again, so no row's value is left for the next one.
TEST_F(Stereo, ControlPortsFollowTheValueRule) {
    for (const ControlCase& row : CONTROLS) {
        SCOPED_TRACE(row.name);
        const float before = instance.control_of(row.symbol);
        instance.control_of(row.symbol) = row.port;
        instance.run(64);
        // The port list is indexed by port index, and its address channel picks the channel, so
        // gain_2 is checked at channel 1.
        const lv2::Port& port = instance.wrapper().port_list[instance.port(row.symbol)];
        EXPECT_EQ(param(row.index, port.address.channel), row.param);
        instance.control_of(row.symbol) = before;
        instance.run(64);
    }
}

// After a run with NaN, the parameter keeps the -9 it had before.
TEST_F(Stereo, NaNLeavesTheParameterAsItWas) {
    instance.control_of("gain_1") = -9.0f;
    instance.run(32);
    instance.control_of("gain_1") = NaN;
    instance.run(32);
    EXPECT_EQ(param(GainPlugin::GAIN, 0), -9.0f);
    // Writing -9 again counts as a change against the NaN the port last held. So the run writes -9
    // over the 1.0 put into the parameter set directly.
    instance.control_of("gain_1") = -9.0f; // back from NaN: written again
    loom::set_param_value(instance.wrapper().param_set, {GainPlugin::GAIN, 0}, 1.0f);
    instance.run(32);
    EXPECT_EQ(param(GainPlugin::GAIN, 0), -9.0f);
}

TEST_F(Stereo, OnlyChangedPortsAreWritten) {
    instance.control_of("gain_1") = -6.0f;
    instance.run(32);
    // A value set behind the port's back (a state restore does so) stays until the port changes.
    loom::set_param_value(instance.wrapper().param_set, {GainPlugin::GAIN, 0}, -12.0f);
    // The port still holds -6, unchanged since the last run, so the -12 is not overwritten.
    instance.run(32);
    EXPECT_EQ(param(GainPlugin::GAIN, 0), -12.0f);
    instance.control_of("gain_1") = -3.0f;
    instance.run(32);
    EXPECT_EQ(param(GainPlugin::GAIN, 0), -3.0f);
}

// With enabled at 0 the output must equal the input exactly (EXPECT_EQ, not FLOAT_EQ), even though
// gain_1 is 12 dB.
TEST_F(Stereo, BypassPassesTheInputThrough) {
    instance.control_of("gain_1") = 12.0f;
    instance.control_of("enabled") = 0.0f;
    instance.run(128);
    for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(instance.out[0][i], instance.in[0][i]);
    // Turning enabled back on applies the gain from the next run.
    instance.control_of("enabled") = 1.0f;
    instance.run(128);
    for (std::size_t i = 0; i < 128; ++i) EXPECT_FLOAT_EQ(instance.out[0][i], instance.in[0][i] * db(12.0f));
}

// The latency output port is latency_2 because the parameter already took "latency". Choice 2 must
// report 64 frames after a run; peak must be the largest absolute output over both channels.
TEST_F(Stereo, WritesLatencyAndMetersAfterEachRun) {
    const std::uint32_t latency_port = instance.port("latency_2");
    EXPECT_EQ(instance.control[latency_port], 0.0f);
    instance.control_of("latency") = 2.0f;
    instance.control_of("gain_1") = 6.0f;
    instance.run(100);
    EXPECT_EQ(instance.control[latency_port], 64.0f);
    float peak = 0.0f;
    for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t i = 0; i < 100; ++i) peak = std::fmax(peak, std::fabs(instance.out[k][i]));
    EXPECT_EQ(instance.control_of("peak"), peak);

    // A run of no frames writes the outputs again without processing.
    const std::size_t calls = plugin.process_calls;
    // Both outputs are spoiled with -1 so the zero-frame run can be seen to write them again.
    instance.control[latency_port] = -1.0f;
    instance.control_of("peak") = -1.0f;
    instance.run(0);
    EXPECT_EQ(plugin.process_calls, calls);
    EXPECT_EQ(instance.control[latency_port], 64.0f);
    EXPECT_EQ(instance.control_of("peak"), peak);
}

// run(0) brings choice 1 into the parameter without processing. The next activation then reports
// 16 frames even though the port was spoiled while inactive.
TEST_F(Stereo, LatencyPortIsSetOnActivation) {
    instance.control_of("latency") = 1.0f;
    instance.run(0);
    instance.deactivate();
    instance.control[instance.port("latency_2")] = -1.0f;
    instance.activate(); // the plug-in reads its latency when it is prepared
    EXPECT_EQ(instance.control[instance.port("latency_2")], 16.0f);
}

// While deactivated, a run must not call the plug-in and must zero the output up to the last frame
// asked for (63).
TEST_F(Stereo, SilencesOutputsItCannotProcess) {
    instance.out[0].assign(instance.out[0].size(), 9.0f);
    instance.deactivate();
    instance.run(64);
    EXPECT_EQ(plugin.process_calls, 0u);
    EXPECT_EQ(instance.out[0][63], 0.0f);
    instance.activate();
    instance.out[1].assign(instance.out[1].size(), 9.0f);
    // With only in_1 disconnected, the plug-in is still not called and out_2 is zeroed as well, so
    // every output is silenced, not just channel 0's.
    instance.descriptor().connect_port(instance.get(), 0, nullptr); // in_1
    instance.run(64);
    EXPECT_EQ(plugin.process_calls, 0u);
    EXPECT_EQ(instance.out[1][63], 0.0f);
}

// The stereo instance has ports 0 to 11, so index 12 is one past the last. Connecting it must be
// ignored, and the run must not write through the pointer.
TEST_F(Stereo, IgnoresPortsPastTheLast) {
    float stray = 5.0f;
    instance.descriptor().connect_port(instance.get(), 12, &stray);
    instance.run(32);
    EXPECT_EQ(stray, 5.0f);
}

// The plug-in must see flush-to-zero set while it runs, and the caller's floating-point mode must
// be restored afterwards.
TEST_F(Stereo, FlushesDenormalsToZeroWhileItRuns) {
    const std::uint64_t before = loom::test::fp_mode();
    instance.run(32);
    EXPECT_EQ(plugin.fp_mode_seen & loom::test::FLUSH_TO_ZERO, loom::test::FLUSH_TO_ZERO);
    EXPECT_EQ(loom::test::fp_mode(), before);
}

// A first run happens before counting starts. Then control changes, a run split into pieces and a
// zero-frame run must together allocate nothing.
TEST_F(Stereo, RunAllocatesNothing) {
    instance.run(64);
    const loom::test::AllocationCounter counter;
    instance.control_of("gain_1") = -3.0f;
    instance.control_of("latency") = 2.0f;
    instance.control_of("invert") = 1.0f;
    instance.control_of("enabled") = 0.0f;
    instance.run(2500);
    instance.run(0);
    EXPECT_EQ(counter.count(), 0u);
}

// The mono variant is built without the fixture; inputs are filled before activation, and invert
// flips the sign on top of the 6 dB gain.
TEST(Lv2Mono, ProcessesItsOneChannel) {
    UridMap map;
    Lv2Instance mono(lv2_descriptor(1), map.features());
    GainPlugin& plugin = *loom::test::last_made();
    for (std::size_t i = 0; i < 64; ++i) mono.in[0][i] = static_cast<float>(i) * 0.01f;
    mono.activate();
    mono.control_of("gain_1") = 6.0f;
    mono.control_of("invert") = 1.0f;
    mono.run(64);
    EXPECT_EQ(plugin.last_channels, 1u);
    for (std::size_t i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(mono.out[0][i], -mono.in[0][i] * db(6.0f));
}

} // namespace

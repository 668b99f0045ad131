// kiln.clap loaded as a host loads it: its descriptor, its parameters, its state, and the
// same samples as the Kiln object driven directly.
#include "kiln/kiln.hpp"

#include "fake_host.hpp"
#include "noise.hpp"
#include "loom/core/state.hpp"
#include "loom/test/allocation_counter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace lc = loom::clap;
using loom::test::AudioBlock;
using loom::test::EventList;
using loom::test::FakeHost;
using loom::test::ModuleInstance;

// The id kiln.clap's factory reports and that each ModuleInstance is opened by.
constexpr char KILN_ID[] = "velloran-labs.kiln";

using kiln::test::noise;

TEST(KilnClap, DescribesItself) {
    // Only the factory is needed here; no plug-in instance is created.
    const lc::clap_plugin_factory_t& factory = loom::test::module_factory(KILN_CLAP_PATH);
    // The factory holds one plug-in, so index 1 must give null, as checked at the end.
    ASSERT_EQ(factory.get_plugin_count(&factory), 1u);
    const lc::clap_plugin_descriptor_t* d = factory.get_plugin_descriptor(&factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 10u);
    EXPECT_STREQ(d->id, KILN_ID);
    EXPECT_STREQ(d->name, "Kiln");
    EXPECT_STREQ(d->vendor, "Velloran Labs");
    EXPECT_STREQ(d->version, "0.1.0");
    EXPECT_STREQ(d->description,
                 "Pushes the signal into a soft or hard clipper, then rolls off the highs with a one-pole low-pass.");
    // Both URLs must be empty strings, not null pointers.
    EXPECT_STREQ(d->manual_url, "");
    EXPECT_STREQ(d->support_url, "");
    // features is a null-terminated list with exactly two entries.
    ASSERT_NE(d->features, nullptr);
    EXPECT_STREQ(d->features[0], "audio-effect");
    EXPECT_STREQ(d->features[1], "distortion");
    EXPECT_EQ(d->features[2], nullptr);
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 1), nullptr);
}

TEST(KilnClap, ListsItsFourParameters) {
    FakeHost host;
    const ModuleInstance kiln(host, KILN_CLAP_PATH, KILN_ID);
    struct Row {
        lc::clap_id id;
        const char* name;
        const char* module;
        std::uint32_t flags;
        double min, max, def;
    };
    // Rows are in index order, and the ids are spaced 128 apart as in the AU test; flags are
    // compared as whole words, and Bypass alone has an empty module.
    const Row rows[] = {{0, "Drive", "Saturation", 0x20, 0, 24, 6},
                        {128, "Mode", "Saturation", 0x10021, 0, 1, 0},
                        {256, "Tone", "Tone", 0x20, 200, 16000, 8000},
                        {384, "Bypass", "", 0x31, 0, 1, 0}};
    const lc::clap_plugin_params_t& params = kiln.params();
    ASSERT_EQ(params.count(kiln.plugin()), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        lc::clap_param_info_t info{};
        ASSERT_TRUE(params.get_info(kiln.plugin(), i, &info));
        EXPECT_EQ(info.id, rows[i].id);
        EXPECT_STREQ(info.name, rows[i].name);
        EXPECT_STREQ(info.module, rows[i].module);
        EXPECT_EQ(info.flags, rows[i].flags);
        EXPECT_EQ(info.min_value, rows[i].min);
        EXPECT_EQ(info.max_value, rows[i].max);
        EXPECT_EQ(info.default_value, rows[i].def);
        // Before any event, each parameter's current value equals its default.
        EXPECT_EQ(kiln.value(rows[i].id), rows[i].def);
    }
    lc::clap_param_info_t info{};
    // Index 4 is one past the last parameter and must be refused.
    EXPECT_FALSE(params.get_info(kiln.plugin(), 4, &info));

    char text[64];
    // Values are formatted with two decimals and their unit, and Mode 1.0 is shown as its choice
    // name.
    ASSERT_TRUE(params.value_to_text(kiln.plugin(), 0, 6.0, text, sizeof text));
    EXPECT_STREQ(text, "6.00 dB");
    ASSERT_TRUE(params.value_to_text(kiln.plugin(), 128, 1.0, text, sizeof text));
    EXPECT_STREQ(text, "Hard");
    ASSERT_TRUE(params.value_to_text(kiln.plugin(), 256, 8000.0, text, sizeof text));
    EXPECT_STREQ(text, "8000.00 Hz");
    double value = 0;
    // Parsing ignores the surrounding spaces and the letter case, so " hard " gives 1.
    ASSERT_TRUE(params.text_to_value(kiln.plugin(), 128, " hard ", &value));
    EXPECT_EQ(value, 1.0);
    // -6.5 dB comes back as is, although Drive's range is 0 to 24.
    ASSERT_TRUE(params.text_to_value(kiln.plugin(), 0, "-6.5 dB", &value));
    EXPECT_EQ(value, -6.5);
    ASSERT_TRUE(params.text_to_value(kiln.plugin(), 384, "On", &value));
    EXPECT_EQ(value, 1.0);
}

TEST(KilnClap, SavesAndLoadsTheFortyFourBytes) {
    FakeHost host;
    const ModuleInstance kiln(host, KILN_CLAP_PATH, KILN_ID);
    loom::test::OutStream out;
    out.per_call = 1;
    ASSERT_TRUE(kiln.state().save(kiln.plugin(), &out.stream));
    kiln::Kiln fresh;
    // A fresh instance saves exactly what loom::state::save gives for a fresh Kiln object's
    // parameters, 44 bytes in all.
    EXPECT_EQ(out.bytes, loom::state::save(fresh.params()));
    EXPECT_EQ(out.bytes.size(), 44u);

    std::vector<std::uint8_t> bytes = out.bytes;
    const float drive = 18.0f;
    // The float at byte offset 16 is replaced with 18; reading 18 back as parameter 0 after the
    // load shows that Drive is stored there.
    std::memcpy(bytes.data() + 16, &drive, 4);
    loom::test::InStream in(bytes);
    ASSERT_TRUE(kiln.state().load(kiln.plugin(), &in.stream));
    EXPECT_EQ(kiln.value(0), 18.0);
    // The host sees exactly one rescan after the load.
    ASSERT_EQ(host.rescans.size(), 1u);
}

struct Pattern {
    const char* name;
    std::uint32_t channels;
    std::vector<std::uint32_t> blocks; // host block sizes, cycled
};

// Every block size stays within the 512 frames given to activate.
const Pattern PATTERNS[] = {
    {"MonoOddBlocks", 1, {1, 31, 33, 100, 7}},
    {"StereoBlocksOf512", 2, {512}},
    {"StereoSmallBlocks", 2, {32, 16, 48, 5}},
    {"SixChannels", 6, {64, 257, 3}},
};

class KilnClapSamples : public ::testing::TestWithParam<Pattern> {};

// Events arrive at the start of a block; the Kiln object gets the same values set before the
// same block, so both must give the same samples, bit for bit.
TEST_P(KilnClapSamples, EqualTheKilnObjectDrivenDirectly) {
    const Pattern& p = GetParam();
    FakeHost host;
    const ModuleInstance clap(host, KILN_CLAP_PATH, KILN_ID);
    if (p.channels != 2) {
        ASSERT_TRUE(clap.configure(p.channels));
    }
    ASSERT_TRUE(clap.activate(44100.0, 512));

    kiln::Kiln direct;
    loom::ParamSet params = direct.params();
    params.set_channels(p.channels);
    // The object is prepared with kiln.clap's limit of 512 frames and the same rate.
    direct.prepare({.max_frames = 512, .sample_rate = 44100.0f, .channels = p.channels});

    std::uint32_t seed = 7;
    for (std::size_t n = 0; n < 24; ++n) {
        const std::uint32_t frames = p.blocks[n % p.blocks.size()];
        auto input = noise(p.channels, frames, seed++);
        AudioBlock block(input, p.channels, frames);
        EventList events;
        // Traced for n = 13: drive 65 % 25 = 15, mode 13 / 3 % 2 = 0, tone 300 + 9100 = 9400, and
        // bypass 1, since 13 % 7 is 6.
        const double drive = static_cast<double>((n * 5) % 25);
        const double mode = static_cast<double>(n / 3 % 2);
        const double tone = 300.0 + static_cast<double>(n * 700);
        const double bypass = n % 7 == 6 ? 1.0 : 0.0;
        events.value(0, drive);
        events.value(128, mode);
        events.value(256, tone);
        events.value(384, bypass);
        block.process.in_events = events.list();
        ASSERT_EQ(clap.process(block.process), lc::CLAP_PROCESS_CONTINUE);

        // The events carry doubles, while the object takes the same values cast to float.
        params.at(0).set(static_cast<float>(drive));
        params.at(1).set(static_cast<float>(mode));
        params.at(2).set(static_cast<float>(tone));
        params.at(3).set(static_cast<float>(bypass));
        std::vector<std::span<float>> buffers(input.begin(), input.end());
        direct.process(buffers, loom::ProcessContext{.sample_rate = 44100.0f});
        // The object processed input in place, so input now holds the expected samples for each
        // channel.
        for (std::size_t ch = 0; ch < p.channels; ++ch) ASSERT_EQ(block.out[ch], input[ch]) << "block " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(All, KilnClapSamples, ::testing::ValuesIn(PATTERNS),
                         [](const ::testing::TestParamInfo<Pattern>& row) { return std::string(row.param.name); });

// A single instance at 48 kHz with 256-frame blocks; the one block of noise is reused for every
// call.
TEST(KilnClap, ProcessesAndResetsWithoutAllocating) {
    FakeHost host;
    const ModuleInstance clap(host, KILN_CLAP_PATH, KILN_ID);
    ASSERT_TRUE(clap.activate(48000.0, 256));
    AudioBlock block(noise(2, 256, 3), 2, 256);
    EventList events;
    // value returns the stored event, so its value can be changed between calls without rebuilding
    // the list.
    lc::clap_event_param_value_t& drive = events.value(0, 12.0);
    lc::clap_event_param_value_t& bypass = events.value(384, 1.0);
    block.process.in_events = events.list();
    // The first process runs before the counter exists, so any setup on the first call is not
    // counted.
    ASSERT_EQ(clap.process(block.process), lc::CLAP_PROCESS_CONTINUE);
    loom::test::AllocationCounter counter;
    for (int i = 0; i < 16; ++i) {
        drive.value = i;
        bypass.value = i % 2;
        ASSERT_EQ(clap.process(block.process), lc::CLAP_PROCESS_CONTINUE);
        // A reset follows every fourth block (i = 3, 7, 11, 15), four resets in all, alongside the
        // 16 counted blocks.
        if (i % 4 == 3) clap.plugin()->reset(clap.plugin());
    }
    EXPECT_EQ(counter.count(), 0u);
}

} // namespace

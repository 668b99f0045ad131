// Every plug-in of plugins/ loaded as hosts load it, in both formats: its CLAP descriptor is its
// identity, both formats offer its parameter table, its state round-trips, the Audio Unit, the
// CLAP plug-in and the object give the same samples bit for bit, processing and reset
// allocate nothing, hostile audio leaves no trace, and each module unloads without a trace.
#include "plugins.hpp"

#include "au_unit.hpp"
#include "fake_host.hpp"
#include "noise.hpp"
#include "loom/au/sdk.hpp"
#include "loom/core/state.hpp"
#include "loom/test/allocation_counter.hpp"
#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace lc = loom::clap;
namespace fs = std::filesystem;
using loom::test::AudioBlock;
using loom::test::EventList;
using loom::test::FakeHost;
using loom::test::ModuleInstance;
using loom::test::PluginRow;
using Signal = std::vector<std::vector<float>>;

using kiln::test::noise;

// Gives the Audio Unit description that the reload test passes straight to the module's factory
// function, built from the row's subtype alone.
AudioComponentDescription description_of(const PluginRow& row) { return kiln::test::effect_description(row.subtype); }

// The row's Audio Unit module, registered with the stand-in once.
AudioComponent component_of(const PluginRow& row) {
    // The component this returns is what the Unit constructor below opens, so every Unit of a row
    // comes from the same registration.
    return kiln::test::register_module(row.au_path, row.factory, row.subtype);
}

using kiln::test::Source;

// A unit of the row's module, opened through the stand-in at 44100 Hz and initialized, with its
// input from its `source`.
struct Unit : kiln::test::Unit {
    // The default of 1156 frames equals the largest host slice in PATTERNS, and the formats test
    // also activates the CLAP plug-in and prepares the object with 1156, so every slice fits all
    // three.
    Unit(const PluginRow& row, std::uint32_t channels, std::uint32_t max_frames = 1156)
        : kiln::test::Unit(component_of(row), channels, max_frames) {}
};

// Copied into a std::string so that callers can append to the id, as the descriptor test does, or
// pass c_str() to a factory.
std::string id_of(const PluginRow& row) { return std::string(row.identity->id); }

class PluginClap : public ::testing::TestWithParam<PluginRow> {};

// The module's factory must hold exactly one plug-in, whose descriptor reports CLAP 1.2.10 and
// mirrors the identity field by field, with empty manual and support URLs.
TEST_P(PluginClap, DescribesItselfWithItsIdentity) {
    const PluginRow& row = GetParam();
    const loom::Identity& identity = *row.identity;
    const lc::clap_plugin_factory_t& factory = loom::test::module_factory(row.clap_path);
    ASSERT_EQ(factory.get_plugin_count(&factory), 1u);
    const lc::clap_plugin_descriptor_t* d = factory.get_plugin_descriptor(&factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 10u);
    EXPECT_EQ(d->id, identity.id);
    EXPECT_EQ(d->name, identity.name);
    EXPECT_EQ(d->vendor, identity.vendor);
    EXPECT_EQ(d->url, identity.url);
    EXPECT_EQ(d->version, identity.version);
    EXPECT_EQ(d->description, identity.description);
    EXPECT_STREQ(d->manual_url, "");
    EXPECT_STREQ(d->support_url, "");
    ASSERT_NE(d->features, nullptr);
    // Features are compared up to the identity's count, and the entry after them must be the null
    // terminator, so the descriptor carries no feature the identity lacks.
    for (std::size_t i = 0; i < identity.features.size(); ++i) EXPECT_EQ(d->features[i], identity.features[i]);
    EXPECT_EQ(d->features[identity.features.size()], nullptr);
    // Index 1 is past the single plug-in, so it must give no descriptor.
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 1), nullptr);
    FakeHost host;
    // The id with a trailing space must create nothing, so the factory has to match the whole id
    // and not a prefix of it.
    EXPECT_EQ(factory.create_plugin(&factory, &host.host, (id_of(row) + " ").c_str()), nullptr);
}

// Both formats offer the table: the address of parameter i is i × 128, and the names, groups,
// ranges, defaults and display texts are the table's.
TEST_P(PluginClap, AndItsAudioUnitOfferTheParameterTable) {
    const PluginRow& row = GetParam();
    FakeHost host;
    const ModuleInstance clap(host, row.clap_path, id_of(row).c_str());
    Unit au(row, 2);
    const lc::clap_plugin_params_t& params = clap.params();
    // Both counts are taken from the same table, so the CLAP count, the Audio Unit list size and
    // row.params all have to agree.
    ASSERT_EQ(params.count(clap.plugin()), row.params.size());
    UInt32 size = 0;
    Boolean writable = 1;
    ASSERT_EQ(AudioUnitGetPropertyInfo(au.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size,
                                       &writable),
              noErr);
    // The ParameterList property holds one AudioUnitParameterID per parameter; for example, 4
    // parameters give 16 bytes.
    EXPECT_EQ(size, row.params.size() * sizeof(AudioUnitParameterID));
    for (std::uint32_t i = 0; i < row.params.size(); ++i) {
        const loom::ParamInfo& p = row.params[i];
        SCOPED_TRACE(p.id);
        lc::clap_param_info_t info{};
        ASSERT_TRUE(params.get_info(clap.plugin(), i, &info));
        EXPECT_EQ(info.id, i * 128);
        EXPECT_EQ(info.name, p.name);
        EXPECT_EQ(info.module, p.group);
        EXPECT_EQ(info.min_value, p.min);
        EXPECT_EQ(info.max_value, p.max);
        EXPECT_EQ(info.default_value, p.default_value);
        // On a fresh instance, the value read through the plug-in must already be the default,
        // before any event is processed.
        EXPECT_EQ(clap.value(i * 128), p.default_value);
        char text[64];
        // The default goes to text and back: the text must be the table's own display string, and
        // parsing it must give back exactly the default with no rounding.
        ASSERT_TRUE(params.value_to_text(clap.plugin(), i * 128, p.default_value, text, sizeof text));
        EXPECT_EQ(text, p.display(p.default_value));
        double value = -1.0;
        ASSERT_TRUE(params.text_to_value(clap.plugin(), i * 128, text, &value));
        EXPECT_EQ(value, p.default_value);

        AudioUnitParameterInfo unit_info = {};
        size = sizeof unit_info;
        ASSERT_EQ(AudioUnitGetProperty(au.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, i * 128,
                                       &unit_info, &size),
                  noErr);
        // The Audio Unit name is a fixed char array, so the table name is cut to one less than its
        // size to leave room for the terminating null, and a long name is compared by its prefix.
        EXPECT_EQ(unit_info.name, p.name.substr(0, sizeof unit_info.name - 1));
        EXPECT_EQ(unit_info.minValue, p.min);
        EXPECT_EQ(unit_info.maxValue, p.max);
        EXPECT_EQ(unit_info.defaultValue, p.default_value);
        // The unit may supply a CFString name as well; it is released here when present.
        if (unit_info.cfNameString != nullptr) CFRelease(unit_info.cfNameString);
    }
}

// A fresh instance saves the state of a fresh object; values set by events are saved, loaded
// into a second instance, and kept by the Audio Unit's class info in the same bytes.
TEST_P(PluginClap, StateRoundTripsThroughBothFormats) {
    const PluginRow& row = GetParam();
    FakeHost host;
    const ModuleInstance first(host, row.clap_path, id_of(row).c_str());
    loom::test::OutStream fresh;
    ASSERT_TRUE(first.state().save(first.plugin(), &fresh.stream));
    // The CLAP save of a fresh instance must match, byte for byte, the state saved from a freshly
    // made object's parameters.
    EXPECT_EQ(fresh.bytes, loom::state::save(row.make()->params()));

    // Activation is needed before process can run; the events are applied only when the block is
    // processed, so the save that follows holds them.
    ASSERT_TRUE(first.activate(48000.0, 64));
    AudioBlock block(noise(2, 64, 1), 2, 64);
    EventList events;
    std::vector<float> values;
    for (std::size_t i = 0; i < row.params.size(); ++i) {
        // Step 5 of the wandering sequence gives one value per parameter; the values are kept so
        // the loads below can be checked against them.
        values.push_back(loom::test::wandering_value(row.params[i], i, 5));
        events.value(static_cast<lc::clap_id>(i * 128), values.back());
    }
    block.process.in_events = events.list();
    ASSERT_EQ(first.process(block.process), lc::CLAP_PROCESS_CONTINUE);
    loom::test::OutStream saved;
    ASSERT_TRUE(first.state().save(first.plugin(), &saved.stream));

    const ModuleInstance second(host, row.clap_path, id_of(row).c_str());
    loom::test::InStream in(saved.bytes);
    // Loading into a second instance must restore every value exactly, compared as the floats that
    // were sent.
    ASSERT_TRUE(second.state().load(second.plugin(), &in.stream));
    for (std::size_t i = 0; i < row.params.size(); ++i)
        EXPECT_EQ(second.value(static_cast<lc::clap_id>(i * 128)), values[i]) << row.params[i].id;

    // The Audio Unit receives the same values through SetParameter, and its ClassInfo must carry
    // the same bytes under the "data" key as the CLAP save.
    Unit au(row, 2);
    for (std::size_t i = 0; i < row.params.size(); ++i)
        ASSERT_EQ(AudioUnitSetParameter(au.unit, static_cast<AudioUnitParameterID>(i * 128), kAudioUnitScope_Global, 0,
                                        values[i], 0),
                  noErr);
    CFPropertyListRef info = nullptr;
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(au.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size),
              noErr);
    // The ClassInfo dictionary is returned to the caller, which owns it, and the key is created
    // here; both are released once the comparison is done.
    const CFStringRef key = CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8);
    const auto* data = static_cast<CFDataRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(info), key));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data)),
              saved.bytes);
    CFRelease(key);
    CFRelease(info);
}

// RowName names each instance after its row.
INSTANTIATE_TEST_SUITE_P(All, PluginClap, ::testing::ValuesIn(loom::test::PLUGINS), loom::test::RowName{});

struct Pattern {
    const char* name;
    std::uint32_t channels;
    // For example, MonoOddSlices runs slices of 1, 31, 33, 100, 7 and 1156 frames, then starts
    // again at 1.
    std::vector<std::uint32_t> slices; // host slice sizes, cycled
};

// Each pattern mixes single frames, odd sizes and the full 1156, so the plug-in has to handle
// slices both shorter and longer than any internal period.
const Pattern PATTERNS[] = {
    {"MonoOddSlices", 1, {1, 31, 33, 100, 7, 1156}},
    {"StereoOddSlices", 2, {1155, 17, 3, 1156, 64}},
    {"SixChannels", 6, {64, 257, 3, 1156}},
};

class PluginFormats : public ::testing::TestWithParam<std::tuple<PluginRow, Pattern>> {};

// Values set before a slice (through AudioUnitSetParameter, a CLAP event at its start, or the
// object's own set) are applied at its start: the three give the same samples, bit for bit,
// also across a reset.
TEST_P(PluginFormats, AudioUnitClapAndObjectGiveTheSameSamples) {
    const auto& [row, p] = GetParam();
    Unit au(row, p.channels);

    FakeHost host;
    const ModuleInstance clap(host, row.clap_path, id_of(row).c_str());
    // Only channel counts other than 2 are configured; stereo is used as the CLAP instance comes.
    if (p.channels != 2) {
        ASSERT_TRUE(clap.configure(p.channels));
    }
    ASSERT_TRUE(clap.activate(44100.0, 1156));

    // The object gets its own ParamSet with the same channel count, rate and maximum frames as the
    // other two formats, so all three start from one setup.
    const auto direct = row.make();
    loom::ParamSet params = direct->params();
    params.set_channels(p.channels);
    direct->prepare({.max_frames = 1156, .sample_rate = 44100.0f, .channels = p.channels});

    // The seed rises by one per slice, so each slice gets fresh noise while all three formats
    // receive the identical input.
    std::uint32_t seed = 11;
    for (std::size_t n = 0; n < 30; ++n) {
        // The slice size cycles through the pattern; for example, at n = 7 MonoOddSlices gives
        // slices[1], 31 frames.
        const std::uint32_t frames = p.slices[n % p.slices.size()];
        const Signal input = noise(p.channels, frames, seed++);
        // At slice 17, all three are reset before that slice's values are set, so the check also
        // covers state rebuilt after a reset.
        if (n == 17) {
            ASSERT_EQ(AudioUnitReset(au.unit, kAudioUnitScope_Global, 0), noErr);
            clap.plugin()->reset(clap.plugin());
            direct->reset();
        }
        EventList events;
        for (std::size_t i = 0; i < row.params.size(); ++i) {
            // One float v feeds all three paths, and the CLAP event carries it widened to double,
            // so no path sees a different rounding.
            const float v = loom::test::wandering_value(row.params[i], i, n);
            ASSERT_EQ(AudioUnitSetParameter(au.unit, static_cast<AudioUnitParameterID>(i * 128), kAudioUnitScope_Global,
                                            0, v, 0),
                      noErr);
            events.value(static_cast<lc::clap_id>(i * 128), static_cast<double>(v));
            params.at(i).set(v);
        }
        const Signal from_au = au.render(input);

        AudioBlock block(input, p.channels, frames);
        block.process.in_events = events.list();
        ASSERT_EQ(clap.process(block.process), lc::CLAP_PROCESS_CONTINUE);

        // The object processes a copy of the input in place, and that copy becomes the reference
        // the other two must equal.
        Signal expected = input;
        std::vector<std::span<float>> buffers(expected.begin(), expected.end());
        direct->process(buffers, loom::ProcessContext{.sample_rate = 44100.0f});

        for (std::size_t ch = 0; ch < p.channels; ++ch) {
            // The vectors are compared with ==, so a single differing bit in any sample fails the
            // slice.
            ASSERT_EQ(from_au[ch], expected[ch]) << "slice " << n << " channel " << ch;
            ASSERT_EQ(block.out[ch], expected[ch]) << "slice " << n << " channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, PluginFormats,
                         ::testing::Combine(::testing::ValuesIn(loom::test::PLUGINS), ::testing::ValuesIn(PATTERNS)),
                         [](const ::testing::TestParamInfo<std::tuple<PluginRow, Pattern>>& row) {
                             // The test name is the row's name followed by the pattern's name.
                             return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).name;
                         });

class PluginRealTime : public ::testing::TestWithParam<PluginRow> {};

// After a first buffer, parameter changes, processing, latency and tail reads and resets make
// no allocation: on the object, through the CLAP plug-in and through the Audio Unit.
TEST_P(PluginRealTime, ProcessesAndResetsWithoutAllocating) {
    const PluginRow& row = GetParam();
    // The object is prepared and runs one buffer before the counter exists, so first-buffer
    // allocations are not counted.
    const auto direct = row.make();
    loom::ParamSet params = direct->params();
    params.set_channels(2);
    direct->prepare({.max_frames = 256, .sample_rate = 48000.0f, .channels = 2});
    Signal audio = noise(2, 256, 3);
    std::vector<std::span<float>> buffers(audio.begin(), audio.end());
    direct->process(buffers, loom::ProcessContext{});

    FakeHost host;
    const ModuleInstance clap(host, row.clap_path, id_of(row).c_str());
    ASSERT_TRUE(clap.activate(48000.0, 256));
    AudioBlock block(noise(2, 256, 4), 2, 256);
    EventList events;
    // Pointers to the event cells are kept so that the loop can rewrite each value in place during
    // counting instead of building new events.
    std::vector<lc::clap_event_param_value_t*> cells;
    for (std::size_t i = 0; i < row.params.size(); ++i)
        cells.push_back(&events.value(static_cast<lc::clap_id>(i * 128), row.params[i].default_value));
    block.process.in_events = events.list();
    // The CLAP plug-in also processes its first block before counting.
    ASSERT_EQ(clap.process(block.process), lc::CLAP_PROCESS_CONTINUE);

    Unit au(row, 2, 256);
    const Signal input = noise(2, 256, 5);
    (void)au.render(input);
    Source source{&input};
    au.source = source;
    std::vector<std::vector<float>> out(2, std::vector<float>(256));
    // AudioBufferList declares only one AudioBuffer, so the storage is its header up to mBuffers
    // plus room for two buffers, aligned as the struct requires.
    alignas(AudioBufferList) std::uint8_t storage[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)];
    auto* list = reinterpret_cast<AudioBufferList*>(storage);
    AudioTimeStamp stamp = {};
    // The sample time is marked valid and advanced by 256 before each render, so each call looks
    // like the next buffer of a running stream.
    stamp.mFlags = kAudioTimeStampSampleTimeValid;

    // Allocations are counted from here on: parameter sets, processing, latency and tail reads,
    // and resets in all three formats.
    const loom::test::AllocationCounter counter;
    for (std::size_t n = 0; n < 16; ++n) {
        for (std::size_t i = 0; i < row.params.size(); ++i) {
            const float v = loom::test::wandering_value(row.params[i], i, n);
            params.at(i).set(v);
            cells[i]->value = v;
            ASSERT_EQ(AudioUnitSetParameter(au.unit, static_cast<AudioUnitParameterID>(i * 128), kAudioUnitScope_Global,
                                            0, v, 0),
                      noErr);
        }
        direct->process(buffers, loom::ProcessContext{.tempo = 100.0});
        (void)direct->latency();
        (void)direct->tail();
        ASSERT_EQ(clap.process(block.process), lc::CLAP_PROCESS_CONTINUE);
        // The list is refilled each round with two mono buffers of 256 floats, 1024 bytes each, so
        // every render sees the same layout.
        list->mNumberBuffers = 2;
        for (std::size_t k = 0; k < 2; ++k)
            list->mBuffers[k] = AudioBuffer{.mNumberChannels = 1, .mDataByteSize = 256 * 4, .mData = out[k].data()};
        AudioUnitRenderActionFlags flags = 0;
        stamp.mSampleTime += 256;
        ASSERT_EQ(AudioUnitRender(au.unit, &flags, &stamp, 0, 256, list), noErr);
        // Resets happen after rounds 3, 7, 11 and 15, four in all, so a reset followed by further
        // processing is also counted.
        if (n % 4 == 3) {
            direct->reset();
            clap.plugin()->reset(clap.plugin());
            ASSERT_EQ(AudioUnitReset(au.unit, kAudioUnitScope_Global, 0), noErr);
        }
    }
    EXPECT_EQ(counter.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(All, PluginRealTime, ::testing::ValuesIn(loom::test::PLUGINS), loom::test::RowName{});

struct HostileCase {
    const char* name;
    float value;
};

// 1e-40 lies below the smallest normal float, so it arrives as a denormal; Largest and
// MostNegative are finite, so the spoiled buffer must still come out clean.
constexpr HostileCase HOSTILE[] = {
    {"NotANumber", std::numeric_limits<float>::quiet_NaN()},
    {"PlusInfinity", std::numeric_limits<float>::infinity()},
    {"MinusInfinity", -std::numeric_limits<float>::infinity()},
    {"Denormal", 1e-40f},
    {"Largest", std::numeric_limits<float>::max()},
    {"MostNegative", -std::numeric_limits<float>::max()},
};

// Every output sample is finite, and none is below 1e-30 in magnitude but 0.
::testing::AssertionResult clean(const Signal& audio) {
    for (std::size_t ch = 0; ch < audio.size(); ++ch)
        for (std::size_t i = 0; i < audio[ch].size(); ++i) {
            const float y = audio[ch][i];
            // Exact zero passes, but 1e-35 fails: the 1e-30 threshold catches denormals and
            // decaying tails on their way to becoming denormals.
            if (!std::isfinite(y) || (y != 0.0f && std::fabs(y) < 1e-30f))
                return ::testing::AssertionFailure() << "channel " << ch << " sample " << i << " is " << y;
        }
    return ::testing::AssertionSuccess();
}

class PluginHostileInput : public ::testing::TestWithParam<std::tuple<PluginRow, HostileCase>> {};

// At the defaults and with every parameter at its lowest and at its highest (toggles off): a
// buffer spoiled by the value never crashes and, when the value is finite, comes out clean;
// the next two seconds of ordinary audio, longer than any echo or glide, come out clean
// whatever it was, once the plug-in's latency has passed (a dry path aligned to that latency
// hands its input on unchanged, a bad sample included, that much later).
TEST_P(PluginHostileInput, LeavesNoTraceInTheAudioAfterIt) {
    const auto& [row, hostile] = GetParam();
    enum Corner { Defaults, Lowest, Highest };
    for (const Corner corner : {Defaults, Lowest, Highest}) {
        SCOPED_TRACE(corner);
        const auto plugin = row.make();
        loom::ParamSet params = plugin->params();
        params.set_channels(2);
        plugin->prepare({.max_frames = 480, .sample_rate = 48000.0f, .channels = 2});
        for (std::size_t i = 0; i < row.params.size(); ++i) {
            const loom::ParamInfo& p = row.params[i];
            const bool toggle = p.kind == loom::ParamKind::Toggle;
            // Defaults applies every default, toggles included; otherwise Lowest, or any toggle,
            // takes min, and only non-toggles at Highest take max.
            params.at(i).set(corner == Defaults ? p.default_value : corner == Lowest || toggle ? p.min : p.max);
        }
        // One 480-frame stereo buffer, 10 ms at 48000 Hz, is refilled and processed in place each
        // time.
        Signal audio(2, std::vector<float>(480));
        std::vector<std::span<float>> buffers(audio.begin(), audio.end());
        const auto fill = [&](std::size_t buffer, bool spoiled) {
            for (std::size_t ch = 0; ch < 2; ++ch)
                for (std::size_t i = 0; i < 480; ++i) {
                    // Time runs on across buffers, so the sine stays continuous; for example,
                    // buffer 2 starts at t = 960 / 48000 = 0.02 s.
                    const double t = static_cast<double>(buffer * 480 + i) / 48000.0;
                    // The input is a 441 Hz sine at amplitude 0.8, with channel 1 shifted by one
                    // radian.
                    audio[ch][i] = static_cast<float>(0.8 * std::sin(2.0 * 3.14159265358979 * 441.0 * t + double(ch)));
                    // In the spoiled buffer, channel 0 gets the value at every 7th sample starting
                    // at 3 (3, 10, 17, …) and channel 1 gets it in its whole second half, frames
                    // 240 to 479.
                    if (spoiled && (ch == 0 ? i % 7 == 3 : i >= 240)) audio[ch][i] = hostile.value;
                }
        };
        fill(0, false);
        plugin->process(buffers, loom::ProcessContext{});
        fill(1, true);
        plugin->process(buffers, loom::ProcessContext{});
        // NaN and the infinities only need to pass without a crash in their own buffer; finite
        // values must also leave that buffer clean.
        if (std::isfinite(hostile.value)) {
            EXPECT_TRUE(clean(audio));
        }
        const std::size_t latency = plugin->latency();
        // A latency below one buffer means only buffer 2 can still carry delayed samples from the
        // spoiled buffer.
        ASSERT_LT(latency, 480u);
        // 200 buffers of 480 frames are 96000 frames, two seconds at 48000 Hz.
        for (std::size_t buffer = 2; buffer < 2 + 200; ++buffer) {
            fill(buffer, false);
            plugin->process(buffers, loom::ProcessContext{});
            // For example, with a latency of 64, samples 0 to 63 of buffer 2 come from the spoiled
            // buffer's last 64 frames and are cleared before the check.
            if (buffer == 2)
                for (auto& channel : audio) std::fill_n(channel.begin(), latency, 0.0f);
            ASSERT_TRUE(clean(audio)) << "buffer " << buffer;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, PluginHostileInput,
                         ::testing::Combine(::testing::ValuesIn(loom::test::PLUGINS), ::testing::ValuesIn(HOSTILE)),
                         [](const ::testing::TestParamInfo<std::tuple<PluginRow, HostileCase>>& row) {
                             return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).name;
                         });

// A private copy of a module, so that no other test's handle keeps it loaded.
struct ModuleCopy {
    fs::path path;

    // The pid and the file name keep copies from different test processes apart, and
    // overwrite_existing replaces a copy left behind by an earlier run.
    explicit ModuleCopy(const char* original)
        : path(fs::temp_directory_path() /
               ("plugin_reload_" + std::to_string(getpid()) + "_" + fs::path(original).filename().string())) {
        fs::copy_file(original, path, fs::copy_options::overwrite_existing);
    }
    // The copy is deleted when the test ends.
    ~ModuleCopy() { fs::remove(path); }
};

bool is_loaded(const fs::path& path) {
    // With RTLD_NOLOAD, dlopen returns a handle only if the file is already loaded and never loads
    // it; the handle it returns adds a reference, which is dropped again at once.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

class PluginReload : public ::testing::TestWithParam<PluginRow> {};

// Loaded, used and unloaded three times in each format, as scanners do: the module really
// unloads, and under AddressSanitizer the leak checker finds nothing left behind.
TEST_P(PluginReload, ModulesLeaveNothingBehind) {
    const PluginRow& row = GetParam();
    // Loading private copies means the dlclose calls below drop the last reference, so is_loaded
    // can show the module really went away.
    const ModuleCopy clap(row.clap_path);
    const ModuleCopy au(row.au_path);
    const AudioComponentDescription description = description_of(row);
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        void* module = dlopen(clap.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        const auto* entry = static_cast<const lc::clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
        ASSERT_NE(entry, nullptr);
        // The entry is initialized with the module's path before the factory is read, and it is
        // deinitialized before dlclose.
        ASSERT_TRUE(entry->init(clap.path.c_str()));
        const auto* factory =
            static_cast<const lc::clap_plugin_factory_t*>(entry->get_factory(lc::CLAP_PLUGIN_FACTORY_ID));
        ASSERT_NE(factory, nullptr);
        FakeHost host;
        // The plug-in goes through create, init, activate, deactivate and destroy, in that order,
        // and is gone before the entry is deinitialized.
        const lc::clap_plugin_t* plugin = factory->create_plugin(factory, &host.host, id_of(row).c_str());
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->init(plugin));
        EXPECT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
        plugin->deactivate(plugin);
        plugin->destroy(plugin);
        entry->deinit();
        ASSERT_EQ(dlclose(module), 0);
        // After dlclose, NOLOAD must find nothing, which means no other reference kept the copy
        // loaded.
        EXPECT_FALSE(is_loaded(clap.path));

        module = dlopen(au.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        // The Audio Unit module is reached only through its factory function, found by the row's
        // factory name.
        auto* make_unit = reinterpret_cast<AudioComponentFactoryFunction>(dlsym(module, row.factory));
        ASSERT_NE(make_unit, nullptr);
        // Without a description the factory must return null and create nothing.
        EXPECT_EQ(make_unit(nullptr), nullptr);
        AudioComponentPlugInInterface* unit = make_unit(&description);
        ASSERT_NE(unit, nullptr);
        int handle = 0; // any address serves as the host's handle
        ASSERT_EQ(unit->Open(unit, reinterpret_cast<AudioComponentInstance>(&handle)), noErr);
        const auto initialize = reinterpret_cast<AudioUnitInitializeProc>(unit->Lookup(kAudioUnitInitializeSelect));
        ASSERT_NE(initialize, nullptr);
        EXPECT_EQ(initialize(unit), noErr);
        // The unit is closed before dlclose, so no code of the module runs after it is unloaded.
        EXPECT_EQ(unit->Close(unit), noErr);
        ASSERT_EQ(dlclose(module), 0);
        EXPECT_FALSE(is_loaded(au.path));
    }
#if defined(__SANITIZE_ADDRESS__)
    // The leak check returns nonzero when it finds leaks, so any allocation left behind by three
    // loads in each format fails the test.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(All, PluginReload, ::testing::ValuesIn(loom::test::PLUGINS), loom::test::RowName{});

} // namespace

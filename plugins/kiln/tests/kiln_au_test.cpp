// libkiln_au.so opened as a Linux host opens it, through the platform stand-in: the factory
// is its only export, the unit describes Kiln's parameters, and it gives the same samples as
// kiln.clap and as the Kiln object driven directly.
#include "kiln/kiln.hpp"

#include "fake_host.hpp"
#include "au_unit.hpp"
#include "noise.hpp"
#include "loom/au/sdk.hpp"
#include "loom/core/state.hpp"

#include "loom/test/allocation_counter.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace lc = loom::clap;

constexpr std::uint32_t KILN_SUBTYPE = 0x4B696C6E; // 'Kiln'
const AudioComponentDescription KILN_DESCRIPTION = kiln::test::effect_description(KILN_SUBTYPE);

using kiln::test::noise;
using kiln::test::Unit;

// The factory of libkiln_au.so, loaded once and kept, registered with the stand-in.
AudioComponent kiln_component() { return kiln::test::register_module(KILN_AU_PATH, "KilnFactory", KILN_SUBTYPE); }

// A Kiln unit from the module, opened through the stand-in, with its input from its `source`.
struct KilnUnit : Unit {
    // The default of 1156 frames is the largest slice in PATTERNS and the max_frames that the
    // samples test also gives kiln.clap's activate and the object's prepare, so all three are
    // sized alike.
    explicit KilnUnit(std::uint32_t channels, std::uint32_t max_frames = 1156)
        : Unit(kiln_component(), channels, max_frames) {}
};

// What a component manager does: the factory, then the interface's Open, Lookup and Close.
TEST(KilnAu, OpensThroughItsFactoryDirectly) {
    void* module = dlopen(KILN_AU_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto* factory = reinterpret_cast<AudioComponentFactoryFunction>(dlsym(module, "KilnFactory"));
    ASSERT_NE(factory, nullptr);
    // With no description to match, the factory gives back no interface.
    EXPECT_EQ(factory(nullptr), nullptr);
    AudioComponentPlugInInterface* unit = factory(&KILN_DESCRIPTION);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->reserved, nullptr);
    int handle = 0; // any address serves as the host's handle
    ASSERT_EQ(unit->Open(unit, reinterpret_cast<AudioComponentInstance>(&handle)), noErr);
    // Each of these selector numbers must have no entry; the failing selector is streamed into the
    // message.
    for (const SInt16 absent : {SInt16{8}, SInt16{19}, SInt16{20}, SInt16{21}})
        EXPECT_EQ(unit->Lookup(absent), nullptr) << absent;
    // Lookup returns an untyped function pointer, so each one is cast to the proc type of its
    // selector before it is called.
    const auto initialize = reinterpret_cast<AudioUnitInitializeProc>(unit->Lookup(kAudioUnitInitializeSelect));
    const auto get_parameter = reinterpret_cast<AudioUnitGetParameterProc>(unit->Lookup(kAudioUnitGetParameterSelect));
    const auto midi = reinterpret_cast<MusicDeviceMIDIEventProc>(unit->Lookup(kMusicDeviceMIDIEventSelect));
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(get_parameter, nullptr);
    ASSERT_NE(midi, nullptr);
    // Initialize runs before the parameter read; Tone, id 256, then reads its default of 8000.
    EXPECT_EQ(initialize(unit), noErr);
    AudioUnitParameterValue tone = 0.0f;
    EXPECT_EQ(get_parameter(unit, 256, kAudioUnitScope_Global, 0, &tone), noErr);
    EXPECT_EQ(tone, 8000.0f);
    EXPECT_EQ(midi(unit, 0x90, 60, 100, 0), kAudioUnitErr_InvalidProperty); // an effect takes no MIDI
    // Close ends this instance through the same interface that opened it.
    EXPECT_EQ(unit->Close(unit), noErr);
}

TEST(KilnAu, OpensThroughTheStandIn) {
    ASSERT_NE(kiln_component(), nullptr);
    AudioComponentDescription found = {};
    ASSERT_EQ(AudioComponentGetDescription(kiln_component(), &found), noErr);
    EXPECT_EQ(found.componentSubType, KILN_DESCRIPTION.componentSubType);
    KilnUnit kiln(2);
    UInt32 size = 0;
    Boolean writable = 1;
    // writable starts at 1, so a 0 afterwards proves the call cleared it; the 16 bytes are four
    // 4-byte parameter ids.
    ASSERT_EQ(AudioUnitGetPropertyInfo(kiln.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size,
                                       &writable),
              noErr);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(writable, 0);
    AudioUnitParameterID ids[4] = {};
    // The size from the info call is reused as the capacity, and four ids fill the array exactly.
    ASSERT_EQ(AudioUnitGetProperty(kiln.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size),
              noErr);
    // The ids are spaced 128 apart, the same ids the CLAP test lists and that the samples test
    // reaches as i * 128.
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 128u);
    EXPECT_EQ(ids[2], 256u);
    EXPECT_EQ(ids[3], 384u);
    AUChannelInfo configurations[4] = {};
    // The size is in bytes, so it is set to the capacity of the whole array before the call.
    size = sizeof configurations;
    ASSERT_EQ(AudioUnitGetProperty(kiln.unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
                                   configurations, &size),
              noErr);
    // A reply of 4 bytes is one AUChannelInfo of two SInt16 fields. The -1, -1 pair is the AU form
    // for any channel count with output matching input, which lets the samples test open units of
    // 1, 2 and 6 channels.
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(configurations[0].inChannels, -1);
    EXPECT_EQ(configurations[0].outChannels, -1);
    // Kiln refuses MIDI: it is an effect.
    EXPECT_EQ(MusicDeviceMIDIEvent(kiln.unit, 0x90, 60, 100, 0), kAudioUnitErr_InvalidProperty);
}

TEST(KilnAu, DescribesItsFourParameters) {
    KilnUnit kiln(2);
    struct Row {
        AudioUnitParameterID id;
        const char* name;
        AudioUnitParameterUnit unit;
        float min, max, def;
        UInt32 flags;
    };
    // Minimum, maximum and default match kiln.clap's parameter table; flags are compared as whole
    // words.
    const Row rows[] = {{0, "Drive", kAudioUnitParameterUnit_Decibels, 0, 24, 6, 0xC8000010},
                        {128, "Mode", kAudioUnitParameterUnit_Indexed, 0, 1, 0, 0xC8200010},
                        {256, "Tone", kAudioUnitParameterUnit_Hertz, 200, 16000, 8000, 0xC8400010},
                        {384, "Bypass", kAudioUnitParameterUnit_Boolean, 0, 1, 0, 0xC8000010}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The struct is zeroed and the size set to it, so the reply must fill the fields the
        // checks read.
        AudioUnitParameterInfo info = {};
        UInt32 size = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(kiln.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, row.id,
                                       &info, &size),
                  noErr);
        EXPECT_STREQ(info.name, row.name);
        EXPECT_EQ(info.unit, row.unit);
        EXPECT_EQ(info.minValue, row.min);
        EXPECT_EQ(info.maxValue, row.max);
        EXPECT_EQ(info.defaultValue, row.def);
        EXPECT_EQ(info.flags, row.flags);
        // The test takes the returned CF name, copies it out, compares it with the plain name and
        // then releases it, once per row.
        ASSERT_NE(info.cfNameString, nullptr);
        char name[64] = {};
        EXPECT_TRUE(CFStringGetCString(info.cfNameString, name, sizeof name, kCFStringEncodingUTF8));
        EXPECT_STREQ(name, row.name);
        CFRelease(info.cfNameString);
        // -1 is no row's default, so a call that left value untouched would fail the check below.
        AudioUnitParameterValue value = -1.0f;
        ASSERT_EQ(AudioUnitGetParameter(kiln.unit, row.id, kAudioUnitScope_Global, 0, &value), noErr);
        EXPECT_EQ(value, row.def);
    }
}

TEST(KilnAu, ClassInfoHoldsTheParameterState) {
    KilnUnit kiln(2);
    // Drive is moved off its default of 6 so the saved state differs from a fresh unit's.
    ASSERT_EQ(AudioUnitSetParameter(kiln.unit, 0, kAudioUnitScope_Global, 0, 18.0f, 0), noErr);
    CFPropertyListRef info = nullptr;
    UInt32 size = sizeof info;
    // The property writes a CFPropertyListRef into info; the test releases it at the end, after
    // the second unit has loaded it.
    ASSERT_EQ(AudioUnitGetProperty(kiln.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size),
              noErr);
    ASSERT_NE(info, nullptr);
    const CFStringRef key = CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8);
    const auto* data = static_cast<CFDataRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(info), key));
    ASSERT_NE(data, nullptr);
    // A Kiln object with the same drive gives the expected bytes: the "data" entry must hold
    // exactly loom::state::save of its parameters, the serialization the CLAP state test also
    // compares against.
    kiln::Kiln expected;
    expected.params().at(0).set(18.0f);
    const std::vector<std::uint8_t> bytes = loom::state::save(expected.params());
    ASSERT_EQ(CFDataGetLength(data), static_cast<CFIndex>(bytes.size()));
    EXPECT_EQ(std::memcmp(CFDataGetBytePtr(data), bytes.data(), bytes.size()), 0);

    // A fresh unit loads the dictionary and must then read back the drive of 18 the first one
    // saved.
    KilnUnit second(2);
    ASSERT_EQ(
        AudioUnitSetProperty(second.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, sizeof info),
        noErr);
    AudioUnitParameterValue drive = 0.0f;
    ASSERT_EQ(AudioUnitGetParameter(second.unit, 0, kAudioUnitScope_Global, 0, &drive), noErr);
    EXPECT_EQ(drive, 18.0f);
    // Both CF objects are released only after the second unit has read from info.
    CFRelease(key);
    CFRelease(info);
}

struct Pattern {
    const char* name;
    std::uint32_t channels;
    std::vector<std::uint32_t> slices; // host slice sizes, cycled
};

// The slices include single frames, odd sizes, 1155 and the maximum of 1156; over 30 slices each
// list is cycled several times.
const Pattern PATTERNS[] = {
    {"MonoOddSlices", 1, {1, 31, 33, 100, 7, 1156}},
    {"StereoSlicesOf512", 2, {512}},
    {"StereoOddSlices", 2, {1155, 17, 3, 1156, 64}},
    {"SixChannels", 6, {64, 257, 3, 1156}},
};

class KilnAuSamples : public ::testing::TestWithParam<Pattern> {};

// The unit applies values set or scheduled before a slice at its start, as kiln.clap applies
// the events of a block at its start and as the object sees values set before it processes:
// all three must give the same samples, bit for bit, also across a reset.
TEST_P(KilnAuSamples, EqualKilnClapAndTheKilnObject) {
    const Pattern& p = GetParam();
    KilnUnit au(p.channels);

    loom::test::FakeHost host;
    // kiln.clap is opened beside the unit so one noise slice can be fed to all three paths.
    const loom::test::ModuleInstance clap(host, KILN_CLAP_PATH, "velloran-labs.kiln");
    // Only a channel count other than 2 is configured; stereo is left as the instance opens.
    if (p.channels != 2) {
        ASSERT_TRUE(clap.configure(p.channels));
    }
    // The CLAP block limit equals the unit's max_frames and the object's prepare, so no path has
    // to split a 1156-frame slice.
    ASSERT_TRUE(clap.activate(44100.0, 1156));

    kiln::Kiln direct;
    loom::ParamSet params = direct.params();
    params.set_channels(p.channels);
    const loom::PrepareContext prepare{.max_frames = 1156, .sample_rate = 44100.0f, .channels = p.channels};
    direct.prepare(prepare);

    // The seed rises by one per slice, so every slice gets fresh noise while the three paths share
    // that slice's input.
    std::uint32_t seed = 11;
    for (std::size_t n = 0; n < 30; ++n) {
        // For StereoOddSlices, slice 7 takes entry 7 % 5 = 2, which is 3 frames.
        const std::uint32_t frames = p.slices[n % p.slices.size()];
        const auto input = noise(p.channels, frames, seed++);
        // Traced for n = 5: drive 25 % 25 = 0, mode 5 / 3 % 2 = 1, tone 300 + 2585 = 2885, bypass
        // 0; for n = 6: drive 5, mode 0, tone 3402, bypass 1. Drive cycles through 0, 5, 10, 15
        // and 20, and bypass comes on at n = 6, 13, 20 and 27.
        const float values[4] = {static_cast<float>((n * 5) % 25), static_cast<float>(n / 3 % 2),
                                 300.0f + static_cast<float>(n * 517), n % 7 == 6 ? 1.0f : 0.0f};
        // At slice 17 all three are reset together before that slice's values are set, so the
        // comparison also covers state cleared midway.
        if (n == 17) {
            ASSERT_EQ(AudioUnitReset(au.unit, kAudioUnitScope_Global, 0), noErr);
            clap.plugin()->reset(clap.plugin());
            direct.prepare(prepare);
        }
        // Even slices set all four values directly; odd slices schedule them, with drive and tone
        // as immediate events at offset 5 and mode and bypass as 100-frame ramps from 0. For the
        // samples to match, the unit must apply each scheduled event's value from frame 0 of the
        // slice.
        if (n % 2 == 0) {
            for (UInt32 i = 0; i < 4; ++i)
                ASSERT_EQ(AudioUnitSetParameter(au.unit, i * 128, kAudioUnitScope_Global, 0, values[i], 0), noErr);
        } else {
            AudioUnitParameterEvent events[4] = {};
            for (UInt32 i = 0; i < 4; ++i) {
                events[i].scope = kAudioUnitScope_Global;
                events[i].parameter = i * 128;
                if (i % 2 == 0) {
                    events[i].eventType = kParameterEvent_Immediate;
                    events[i].eventValues.immediate.bufferOffset = 5;
                    events[i].eventValues.immediate.value = values[i];
                } else {
                    events[i].eventType = kParameterEvent_Ramped;
                    events[i].eventValues.ramp.startValue = 0.0f;
                    events[i].eventValues.ramp.durationInFrames = 100;
                    events[i].eventValues.ramp.endValue = values[i];
                }
            }
            ASSERT_EQ(AudioUnitScheduleParameters(au.unit, events, 4), noErr);
        }
        // The unit renders the slice, pulling its input through the Unit helper.
        const auto from_au = au.render(input);

        // kiln.clap gets the same four values as events at the start of the block.
        loom::test::AudioBlock block(input, p.channels, frames);
        loom::test::EventList events;
        for (lc::clap_id i = 0; i < 4; ++i) events.value(i * 128, static_cast<double>(values[i]));
        block.process.in_events = events.list();
        ASSERT_EQ(clap.process(block.process), lc::CLAP_PROCESS_CONTINUE);

        // The object gets the values set before it processes a copy of the input in place.
        for (std::size_t i = 0; i < 4; ++i) params.at(i).set(values[i]);
        auto expected = input;
        std::vector<std::span<float>> buffers(expected.begin(), expected.end());
        direct.process(buffers, loom::ProcessContext{.sample_rate = 44100.0f});

        for (std::size_t ch = 0; ch < p.channels; ++ch) {
            // Whole channel vectors are compared with ==, so every sample must match bit for bit,
            // from the unit and from kiln.clap.
            ASSERT_EQ(from_au[ch], expected[ch]) << "slice " << n << " channel " << ch;
            ASSERT_EQ(block.out[ch], expected[ch]) << "slice " << n << " channel " << ch;
        }
    }
}

// Hosts reset from their render thread: the unit clears Kiln's state in place.
TEST(KilnAu, ResetsWithoutAllocating) {
    // One render beforehand means the resets below act on state that processing has already
    // touched.
    KilnUnit au(2);
    (void)au.render(noise(2, 512, 9));
    // The counter counts from its construction, so only the four resets fall inside it.
    const loom::test::AllocationCounter counter;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(AudioUnitReset(au.unit, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(counter.count(), 0u);
}

// Each instance is named after its pattern, e.g.
// All/KilnAuSamples.EqualKilnClapAndTheKilnObject/SixChannels.
INSTANTIATE_TEST_SUITE_P(All, KilnAuSamples, ::testing::ValuesIn(PATTERNS),
                         [](const ::testing::TestParamInfo<Pattern>& row) { return std::string(row.param.name); });

} // namespace

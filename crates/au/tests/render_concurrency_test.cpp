// The audio thread renders while host threads do what the Audio Unit contract lets them do
// meanwhile: set and schedule parameters, switch the input between a render callback and an
// upstream unit, set the host callbacks, add and remove property listeners and render
// notifications, read and write class info and presets, and queue MIDI (a data race or a wait on the audio thread shows under the
// thread sanitizer).

#include "render_host.hpp"
#include "test_units.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

using namespace loom::test;

constexpr AudioUnitParameterID GAIN_0 = 0, GAIN_1 = 1, MODE = 128;

AudioComponentPlugInInterface* instrument_factory(const AudioComponentDescription* description) {
    return loom::au::factory<TestInstrument>(description);
}

// The host's transport: playing, at a sample and tempo that never change.
const int host_user_data = 0;
OSStatus transport_state(void*, Boolean* playing, Boolean*, Float64* sample, Boolean*, Float64*, Float64*) {
    *playing = 1;
    *sample = 4800.0;
    return noErr;
}
OSStatus beat_and_tempo(void*, Float64*, Float64* tempo) {
    *tempo = 100.0;
    return noErr;
}

std::atomic<int> listener_calls{0};
void listener(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) { ++listener_calls; }

// A notification that takes itself out and puts itself back from inside every call.
void come_back(Watcher& w, AudioUnitRenderActionFlags) {
    const auto& host = *static_cast<const Host<TestEffect>*>(w.context);
    host.remove_notify(w);
    host.add_notify(w);
}

TEST(RenderConcurrency, HostThreadsRaceTheAudioThread) {
    const AudioComponentDescription description{.componentType = kAudioUnitType_Effect,
                                                .componentSubType = 0x52616365, // 'Race'
                                                .componentManufacturer = TEST_DESCRIPTION.componentManufacturer,
                                                .componentFlags = 0,
                                                .componentFlagsMask = 0};
    const AudioComponent component = AudioComponentRegister(&description, nullptr, 1, instrument_factory);
    AudioUnit upstream = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &upstream), noErr);
    ASSERT_EQ(AudioUnitInitialize(upstream), noErr);

    OpenUnit<TestEffect> unit;
    const Host<TestEffect> host(unit);
    InputSource source;
    ASSERT_EQ(host.initialize(), noErr);
    ASSERT_EQ(host.set_input(source), noErr);
    Watcher returning{.id = 1, .then = come_back, .context = &host};
    ASSERT_EQ(host.add_notify(returning), noErr);
    Watcher comers[4] = {{.id = 2}, {.id = 3}, {.id = 4}, {.id = 5}};

    // The host threads make a fixed number of calls each; the audio thread renders until they
    // are all done.
    constexpr int CALLS = 1500;
    std::atomic<int> hosts_running{5};
    int renders = 0, rendered = 0, without_input = 0, failed = 0;
    std::thread audio([&] {
        HostBuffers buffers(2, 64);
        AudioTimeStamp t{};
        t.mFlags = kAudioTimeStampSampleTimeValid;
        for (; hosts_running > 0 || renders < 100; ++renders) {
            AudioUnitRenderActionFlags flags = 0;
            t.mSampleTime = 64.0 * renders;
            const OSStatus status = host.render(&flags, &t, 0, 64, buffers.list());
            // A route being switched right now reads as no input.
            ++(status == noErr ? rendered : status == kAudioUnitErr_NoConnection ? without_input : failed);
        }
    });
    std::thread parameters([&] {
        for (int i = 0; i < CALLS; ++i) {
            const float value = static_cast<float>(i % 48) - 36.0f;
            host.set_parameter(GAIN_0, value);
            host.schedule(GAIN_1, value);
            host.schedule(MODE, static_cast<float>(i % 2));
            EXPECT_GE(host.parameter(GAIN_1), -60.0f);
            AudioUnitSetParameter(upstream, GAIN_0, kAudioUnitScope_Global, 0, -value, 0);
        }
        --hosts_running;
    });
    std::thread routes([&] {
        const auto add = unit.method<AudioUnitAddPropertyListenerProc>(kAudioUnitAddPropertyListenerSelect);
        const auto remove = unit.method<AudioUnitRemovePropertyListenerWithUserDataProc>(
            kAudioUnitRemovePropertyListenerWithUserDataSelect);
        for (int i = 0; i < CALLS; ++i) {
            add(unit.self(), kAudioUnitProperty_SetRenderCallback, listener, nullptr);
            host.set_connection(upstream, 0);
            host.set_input(source);
            remove(unit.self(), kAudioUnitProperty_SetRenderCallback, listener, nullptr);
            const bool on = i % 2 == 0;
            host.set_host_callbacks({.hostUserData = const_cast<int*>(&host_user_data),
                                     .beatAndTempoProc = on ? beat_and_tempo : nullptr,
                                     .musicalTimeLocationProc = nullptr,
                                     .transportStateProc = on ? transport_state : nullptr,
                                     .transportStateProc2 = nullptr});
        }
        --hosts_running;
    });
    std::thread notifications([&] {
        for (int i = 0; i < CALLS; ++i) {
            Watcher& w = comers[i % 4];
            host.add_notify(w);
            if (i % 3 == 0) host.add_notify(w); // twice: one removal takes both
            host.remove_notify(w);
        }
        --hosts_running;
    });
    std::thread midi([&] {
        for (UInt32 i = 0; i < CALLS; ++i) MusicDeviceMIDIEvent(upstream, 0x90 | (i % 16), i % 128, 64, i % 512);
        --hosts_running;
    });
    std::thread saved_state([&] {
        const auto get = unit.method<AudioUnitGetPropertyProc>(kAudioUnitGetPropertySelect);
        const auto set = unit.method<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect);
        for (int i = 0; i < CALLS / 10; ++i) {
            CFPropertyListRef info = nullptr;
            UInt32 size = sizeof info;
            EXPECT_EQ(get(unit.self(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size), noErr);
            if (info == nullptr) break;
            EXPECT_EQ(set(unit.self(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, sizeof info),
                      noErr);
            CFRelease(info);
            AUPreset preset{.presetNumber = i, .presetName = nullptr};
            EXPECT_EQ(
                set(unit.self(), kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, sizeof preset),
                noErr);
            size = sizeof preset;
            EXPECT_EQ(get(unit.self(), kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, &size),
                      noErr);
            if (preset.presetName != nullptr) CFRelease(preset.presetName);
        }
        --hosts_running;
    });
    for (std::thread* t : {&audio, &parameters, &routes, &notifications, &midi, &saved_state}) t->join();

    EXPECT_EQ(failed, 0);
    EXPECT_EQ(rendered + without_input, renders);
    EXPECT_GT(rendered, 0);
    EXPECT_EQ(listener_calls.load(), CALLS); // one SetRenderCallback write per listener added

    // Quiet again: a render takes every change still scheduled and runs every notification.
    ASSERT_EQ(host.set_input(source), noErr);
    NotifyLog log;
    returning.log = &log;
    HostBuffers buffers(2, 64);
    ASSERT_EQ(host.render(nullptr, nullptr, 0, 64, buffers.list()), noErr);
    EXPECT_TRUE(unit.instance().pending_params.value.empty());
    EXPECT_EQ(unit.instance().notifies.value.size(), 1u); // the returning notification alone
    EXPECT_EQ(log.count, 2u);                             // before and after the slice
    EXPECT_EQ(AudioComponentInstanceDispose(upstream), noErr);
}

} // namespace

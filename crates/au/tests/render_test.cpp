// Render: the first checks and the recorded errors, the buffers, the input from a render
// callback or an upstream unit, scheduled parameter changes, bypass, the process context from
// the time stamp and the host callbacks, instrument MIDI, the floating-point mode, a chain of
// units through the platform, and rendering without allocation.

#include "loom/test/allocation_counter.hpp"
#include "loom/test/row_name.hpp"
#include "loom/test/fp_mode.hpp"
#include "render_host.hpp"
#include "test_units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using namespace loom::test;
using loom::ProcessContext;

// Audio Unit ids of the test plug-in's parameters (index × 128 + channel).
constexpr AudioUnitParameterID GAIN_0 = 0, GAIN_1 = 1, MODE = 128, LEVEL = 512;

// The failure rows and the platform chain test compare each logged flags word to exactly one of
// these, so any other bit left in the word shows up as a mismatch.
constexpr AudioUnitRenderActionFlags PRE = kAudioUnitRenderAction_PreRender;
constexpr AudioUnitRenderActionFlags POST = kAudioUnitRenderAction_PostRender;

// The test plug-in's gain as a factor.
float gain(float db) { return std::exp(db * 0.11512925f); }

// Only the sample time and the flags are set; the host time stays 0 even under the default flags,
// so a row that wants no position passes flags without the sample-time bit.
AudioTimeStamp time_stamp(double sample_time, AudioTimeStampFlags flags = kAudioTimeStampSampleHostTimeValid) {
    AudioTimeStamp t{};
    t.mSampleTime = sample_time;
    t.mFlags = flags;
    return t;
}

// An initialized two-channel effect whose input comes from a render callback.
struct EffectScene {
    // Both calls use EXPECT, so a failed setup lets the test go on and fail later on its own
    // checks.
    EffectScene() {
        EXPECT_EQ(host.initialize(), noErr);
        EXPECT_EQ(host.set_input(source), noErr);
    }
    // These are const yet return mutable references, so tests read and change plugin and instance
    // state through a const scene.
    TestEffect& plugin() const { return unit.plugin(); }
    loom::au::Instance& instance() const { return unit.instance(); }

    // Members are built in declaration order, so `unit` exists before `host` takes it by
    // reference; reordering these would hand `host` an unbuilt unit.
    OpenUnit<TestEffect> unit;
    Host<TestEffect> host{unit};
    InputSource source;
};

// ---- Failures --------------------------------------------------------------------------------

// A render that fails: the scene is an effect with a pre-render watcher and one scheduled
// change; each row spoils one thing.
struct FailureScene : EffectScene {
    // Each row then shows whether render reached the pre-render notification (the watcher's log)
    // and whether it took the one pending GAIN_0 change of -6 dB.
    FailureScene() {
        EXPECT_EQ(host.add_notify(watcher), noErr);
        EXPECT_EQ(host.schedule(GAIN_0, -6.0f), noErr);
    }
    // `log` is declared before `watcher`, so its address is valid when `watcher` stores it.
    NotifyLog log;
    Watcher watcher{.log = &log, .id = 1};
    HostBuffers buffers{2, 64};
    // `one` has a single buffer for the two-channel effect, `many` has 65 buffers of 4 frames, and
    // `nulls` has buffers with null data; rows swap `list` to one of them.
    HostBuffers one{1, 64};
    HostBuffers many{65, 4};
    HostBuffers nulls{2, 64, true};
    AudioBufferList* list = buffers.list();
    UInt32 bus = 0;
    UInt32 frames = 64;
};

// `recorded` means last_render_error holds `status` afterwards, and `pre_render` means the
// pre-render notification ran before the failure.
struct FailureCase {
    const char* name;
    void (*arrange)(FailureScene&);
    OSStatus status;
    bool recorded;
    bool pre_render;
    bool applied = false; // the scheduled change was taken before the failure
};

// Rows fall into three groups: the first four fail before anything is recorded or notified, the
// next three record the error but notify nothing, and the last three fail after the pre-render
// call. 1157 frames is one past the 1156 that the maximum-frames test renders.
const FailureCase FAILURES[] = {
    {"NotInitialized",
     [](FailureScene& s) { s.unit.method<AudioUnitUninitializeProc>(kAudioUnitUninitializeSelect)(s.unit.self()); },
     kAudioUnitErr_Uninitialized, false, false},
    {"BusOne", [](FailureScene& s) { s.bus = 1; }, kAudioUnitErr_InvalidElement, false, false},
    {"TooManyFrames", [](FailureScene& s) { s.frames = 1157; }, kAudioUnitErr_TooManyFramesToProcess, false, false},
    {"NullBufferList", [](FailureScene& s) { s.list = nullptr; }, kAudio_ParamError, false, false},
    {"OneBufferForTwoChannels", [](FailureScene& s) { s.list = s.one.list(); }, kAudioUnitErr_FormatNotSupported, true,
     false},
    {"MoreThan64Channels",
     [](FailureScene& s) {
         // The channel count is raised to match the 65 buffers, and frames drop to the 4 each
         // buffer holds, so the only fault left is more than 64 channels.
         s.instance().output_channels = 65;
         s.list = s.many.list();
         s.frames = 4;
     },
     kAudioUnitErr_FormatNotSupported, true, false},
    {"NullDataWithoutScratch",
     [](FailureScene& s) {
         // With one scratch vector gone, the null data pointers in `nulls` cannot all be given
         // scratch, and render answers kAudioUnitErr_Uninitialized.
         s.instance().scratch.pop_back();
         s.list = s.nulls.list();
     },
     kAudioUnitErr_Uninitialized, true, false},
    {"NoInput", [](FailureScene& s) { EXPECT_EQ(s.host.set_render_callback(nullptr, nullptr), noErr); },
     kAudioUnitErr_NoConnection, true, true},
    {"CallbackFails", [](FailureScene& s) { s.source.status = -1; }, -1, true, true},
    {"NullDataAfterThePull", [](FailureScene& s) { s.source.drop_data = true; }, kAudio_ParamError, true, true, true},
};

class RenderFailure : public ::testing::TestWithParam<FailureCase> {};

// Every row renders with a zeroed flags word and a stamp at sample 0, so the logged pre-render
// word can only be PRE.
TEST_P(RenderFailure, ReturnsRecordsAndNotifiesAsItsRowSays) {
    const FailureCase& row = GetParam();
    FailureScene s;
    row.arrange(s);
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp t = time_stamp(0.0);
    EXPECT_EQ(s.host.render(&flags, &t, s.bus, s.frames, s.list), row.status);
    // Rows that do not record expect the 0 a fresh instance holds.
    EXPECT_EQ(s.instance().last_render_error.load(), row.recorded ? row.status : 0);
    ASSERT_EQ(s.log.count, row.pre_render ? 1u : 0u); // never a post-render call
    if (row.pre_render) {
        EXPECT_EQ(s.log.calls[0].flags, PRE);
    }
    // No row reaches process, whichever group it falls in.
    EXPECT_EQ(s.plugin().process_calls, 0u);
    // A change not yet taken waits for a later render.
    EXPECT_EQ(s.instance().pending_params.value.size(), row.applied ? 0u : 1u);
    EXPECT_EQ(s.host.parameter(GAIN_0), row.applied ? -6.0f : 0.0f);
    // The instance's buffer list is left empty on every failure, as on success.
    EXPECT_TRUE(s.instance().buffers.empty());
}

INSTANTIATE_TEST_SUITE_P(All, RenderFailure, ::testing::ValuesIn(FAILURES), RowName{});

// 1156 frames is accepted while 1157 fails in the table above; the stored -1 shows that a success
// does not overwrite the last error.
TEST(Render, TakesMaximumFramesAndRecordsNothingOnSuccess) {
    EffectScene s;
    s.instance().last_render_error.store(-1);
    HostBuffers buffers(2, 1156);
    EXPECT_EQ(s.host.render(nullptr, nullptr, 0, 1156, buffers.list()), noErr);
    EXPECT_EQ(s.plugin().last_frames, 1156u);
    EXPECT_EQ(s.instance().last_render_error.load(), -1); // a success leaves the last error alone
}

// ---- Input, buffers and processing -------------------------------------------------------

TEST(Render, PullsTheCallbackInputAndProcessesItInPlace) {
    EffectScene s;
    ASSERT_EQ(s.host.set_parameter(GAIN_0, -6.0f), noErr);
    // Zeroing both values first means the 10 and 20 checked below can only come from reading them
    // again after process.
    s.instance().current_latency.store(0);
    s.instance().current_tail.store(0);
    // The fourth argument fills the host's buffers with 9.0, so any sample the input did not
    // overwrite would show.
    HostBuffers buffers(2, 256, false, 9.0f);
    // The host's data pointers are kept to check later that render processed in them and did not
    // swap in its own.
    const void* data[] = {buffers.buffer(0).mData, buffers.buffer(1).mData};
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp t = time_stamp(1000.0);

    ASSERT_EQ(s.host.render(&flags, &t, 0, 256, buffers.list()), noErr);

    EXPECT_EQ(s.source.calls, 1);
    EXPECT_EQ(s.source.flags, &flags);
    EXPECT_EQ(s.source.time_stamp, &t);
    EXPECT_EQ(s.source.bus, 0u);
    EXPECT_EQ(s.source.frames, 256u);
    EXPECT_EQ(s.source.data, buffers.list());
    for (std::uint32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(buffers.buffer(c).mData, data[c]); // in place, in the host's own buffers
        EXPECT_EQ(buffers.buffer(c).mNumberChannels, 1u);
        // 256 frames of 4-byte floats give 1024 bytes per buffer.
        EXPECT_EQ(buffers.buffer(c).mDataByteSize, 1024u);
    }
    for (std::uint32_t j = 0; j < 256; ++j) {
        // Only channel 0 has a gain set; channel 1 stays at 0 dB, where the factor is exactly 1,
        // so its output must equal the input.
        ASSERT_EQ(buffers.samples(0)[j], input_sample(0, j) * gain(-6.0f)) << j;
        ASSERT_EQ(buffers.samples(1)[j], input_sample(1, j)) << j;
    }
    EXPECT_EQ(s.plugin().process_calls, 1u);
    EXPECT_EQ(s.plugin().last_channels, 2u);
    EXPECT_EQ(s.plugin().last_frames, 256u);
    EXPECT_TRUE(s.instance().buffers.empty());
    EXPECT_EQ(s.instance().current_latency.load(), 10u); // read again after process
    EXPECT_EQ(s.instance().current_tail.load(), 20u);
    EXPECT_EQ(s.instance().last_render_error.load(), 0);
}

// The buffers arrive with null data; render points each at the matching scratch vector and sets
// 100 frames × 4 bytes = 400 bytes.
TEST(Render, NullDataPointersGetTheScratchVectors) {
    EffectScene s;
    HostBuffers buffers(2, 100, true);
    ASSERT_EQ(s.host.render(nullptr, nullptr, 0, 100, buffers.list()), noErr);
    for (std::uint32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(buffers.buffer(c).mData, s.instance().scratch[c].data());
        EXPECT_EQ(buffers.buffer(c).mDataByteSize, 400u);
        for (std::uint32_t j = 0; j < 100; ++j) ASSERT_EQ(buffers.samples(c)[j], input_sample(c, j)) << j;
    }
}

// Even with 0 frames the input is pulled, the MODE change is taken and process runs, while the
// byte size of the 8-frame buffers is set to 0.
TEST(Render, ZeroFramesStillPullsAppliesAndProcesses) {
    EffectScene s;
    ASSERT_EQ(s.host.schedule(MODE, 1.0f), noErr);
    HostBuffers buffers(2, 8);
    ASSERT_EQ(s.host.render(nullptr, nullptr, 0, 0, buffers.list()), noErr);
    EXPECT_EQ(s.source.calls, 1);
    EXPECT_EQ(s.source.frames, 0u);
    EXPECT_EQ(s.host.parameter(MODE), 1.0f);
    EXPECT_EQ(s.plugin().process_calls, 1u);
    EXPECT_EQ(s.plugin().last_channels, 2u);
    EXPECT_EQ(s.plugin().last_frames, 0u);
    EXPECT_EQ(buffers.buffer(0).mDataByteSize, 0u);
}

// GAIN_0 is scheduled twice; the -12 scheduled later is the value heard, while GAIN_1 and MODE
// come through unchanged by it.
TEST(Render, ScheduledChangesApplyInOrderBeforeTheSlice) {
    EffectScene s;
    ASSERT_EQ(s.host.schedule(GAIN_0, -6.0f), noErr);
    ASSERT_EQ(s.host.schedule(GAIN_1, 6.0f), noErr);
    ASSERT_EQ(s.host.schedule(GAIN_0, -12.0f), noErr); // the later change to one id wins
    ASSERT_EQ(s.host.schedule(MODE, 0.6f), noErr);
    HostBuffers buffers(2, 64);
    ASSERT_EQ(s.host.render(nullptr, nullptr, 0, 64, buffers.list()), noErr);
    for (std::uint32_t j = 0; j < 64; ++j) {
        ASSERT_EQ(buffers.samples(0)[j], input_sample(0, j) * gain(-12.0f)) << j;
        ASSERT_EQ(buffers.samples(1)[j], input_sample(1, j) * gain(6.0f)) << j;
    }
    EXPECT_EQ(s.host.parameter(MODE), 1.0f); // stored under the value rule
    EXPECT_TRUE(s.instance().pending_params.value.empty());
    // Four changes were queued; the list is emptied by render but keeps room for at least those
    // four.
    EXPECT_GE(s.instance().pending_params.value.capacity(), 4u); // emptied, its room kept
}

TEST(Render, BypassPassesTheInputAndStillAppliesScheduledChanges) {
    EffectScene s;
    ASSERT_EQ(s.host.set_bypass(true), noErr);
    ASSERT_EQ(s.host.schedule(GAIN_0, -12.0f), noErr);
    ASSERT_EQ(s.host.schedule(LEVEL, -3.0f), noErr); // read-only: queued, then skipped
    // Ids that no longer name a parameter are skipped too: channel 2 of two, index 5 of five.
    s.instance().pending_params.value.push_back({.id = 2, .value = 1.0f});
    s.instance().pending_params.value.push_back({.id = 640, .value = 1.0f});
    s.instance().pending_params.filled = true;
    s.instance().current_latency.store(0);
    // The 9.0 fill shows that the input replaced the host's samples even though process never ran.
    HostBuffers buffers(2, 64, false, 9.0f);

    ASSERT_EQ(s.host.render(nullptr, nullptr, 0, 64, buffers.list()), noErr);

    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t j = 0; j < 64; ++j) ASSERT_EQ(buffers.samples(c)[j], input_sample(c, j)) << c << ' ' << j;
    EXPECT_EQ(s.plugin().process_calls, 0u);
    EXPECT_EQ(s.host.parameter(GAIN_0), -12.0f);
    EXPECT_EQ(s.host.parameter(LEVEL), -120.0f);
    EXPECT_TRUE(s.instance().pending_params.value.empty());
    EXPECT_EQ(s.instance().current_latency.load(), 0u); // not read while bypassed
}

// ---- Process context ---------------------------------------------------------------------

// What the host's callbacks answer, and what they saw. The callbacks are file-scope functions,
// so the clock is too; each test sets it afresh.
struct HostClock {
    // The first block is what the callbacks answer; the second is what they record while the test
    // runs.
    OSStatus transport_status = noErr;
    bool writes_transport = true;
    Boolean playing = 0;
    double sample = 0.0;
    OSStatus beat_status = noErr;
    double tempo = 0.0;

    int transport_calls = 0;
    int beat_calls = 0;
    int forbidden_calls = 0;
    void* user_data = nullptr;
    // Stays true only while every output pointer each callback was given pointed to zero, meaning
    // render cleared the outputs before each call.
    bool outputs_zeroed = true;
} clock_state;

int host_user_data = 0; // its address is the host's user data

// Records the call and the user data, checks all six outputs were zeroed, and writes only
// `playing` and `sample`, or nothing at all when writes_transport is false.
OSStatus transport_state(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                         Float64* cycle_start, Float64* cycle_end) {
    HostClock& c = clock_state;
    ++c.transport_calls;
    c.user_data = user;
    c.outputs_zeroed = c.outputs_zeroed && *playing == 0 && *changed == 0 && *sample == 0.0 && *cycling == 0 &&
                       *cycle_start == 0.0 && *cycle_end == 0.0;
    if (c.writes_transport) {
        *playing = c.playing;
        *sample = c.sample;
    }
    return c.transport_status;
}

// Always writes 17 beats and the clock's tempo, then returns the clock's status.
OSStatus beat_and_tempo(void* user, Float64* beat, Float64* tempo) {
    HostClock& c = clock_state;
    ++c.beat_calls;
    c.user_data = user;
    c.outputs_zeroed = c.outputs_zeroed && *beat == 0.0 && *tempo == 0.0;
    *beat = 17.0;
    *tempo = c.tempo;
    return c.beat_status;
}

// Installed in every row so the forbidden counter proves render never calls it.
OSStatus musical_time_location(void*, UInt32*, Float32*, UInt32*, Float64*) {
    ++clock_state.forbidden_calls;
    return noErr;
}

OSStatus transport_state_2(void*, Boolean*, Boolean*, Boolean*, Float64*, Boolean*, Float64*, Float64*) {
    ++clock_state.forbidden_calls;
    return noErr;
}

// An empty `stamp` means render gets a null time stamp; `transport` and `beat` say whether those
// procs are installed; `position` and `tempo` are the expected context values.
struct ContextCase {
    const char* name;
    std::optional<AudioTimeStamp> stamp;
    bool transport;
    bool beat;
    HostClock clock;
    std::optional<double> position;
    std::optional<double> tempo;
    bool playing;
};

constexpr OSStatus CANNOT = kAudioUnitErr_CannotDoInCurrentContext;

// clang-format off
const ContextCase CONTEXTS[] = {
    {"NoSampleTimeNoCallbacks", time_stamp(500.0, kAudioTimeStampHostTimeValid), false, false, {}, {}, {}, false},
    {"SampleTime", time_stamp(4096.0, kAudioTimeStampSampleTimeValid), false, false, {}, 4096.0, {}, false},
    {"NullTimeStamp", {}, false, false, {}, {}, {}, false},
    {"TransportPlayingAt48000", time_stamp(1000.0), true, false, {.playing = 1, .sample = 48000.0}, 48000.0, {}, true},
    {"TransportAnsweringNothing", time_stamp(1000.0), true, false, {.writes_transport = false}, 0.0, {}, false},
    {"TransportFails", time_stamp(1000.0), true, false,
     {.transport_status = CANNOT, .playing = 1, .sample = 48000.0}, 1000.0, {}, false},
    {"Tempo120", {}, false, true, {.tempo = 120.0}, {}, 120.0, false},
    {"TempoZero", {}, false, true, {.tempo = 0.0}, {}, {}, false},
    {"TempoFails", {}, false, true, {.beat_status = CANNOT, .tempo = 120.0}, {}, {}, false},
    {"TransportAndTempo", time_stamp(1.0), true, true, {.playing = 1, .sample = 96000.0, .tempo = 90.5}, 96000.0,
     90.5, true},
};
// clang-format on

class RenderContext : public ::testing::TestWithParam<ContextCase> {};

// Worked rows: a sample-time stamp of 4096 gives position 4096; a playing transport at 48000
// replaces the stamp's 1000; a transport that writes nothing gives its zeroed 0.0; a failing
// transport falls back to the stamp's 1000 and is not playing; a tempo of 0 or a failing tempo
// call gives no tempo.
TEST_P(RenderContext, ComesFromTheTimeStampAndTheHostCallbacks) {
    const ContextCase& row = GetParam();
    EffectScene s;
    // The clock is reset from the row before render, because the callbacks only see the file-scope
    // state.
    clock_state = row.clock;
    // The other two procs are always set, so a render that wrongly used them would raise
    // forbidden_calls.
    const HostCallbackInfo info{.hostUserData = &host_user_data,
                                .beatAndTempoProc = row.beat ? beat_and_tempo : nullptr,
                                .musicalTimeLocationProc = musical_time_location,
                                .transportStateProc = row.transport ? transport_state : nullptr,
                                .transportStateProc2 = transport_state_2};
    ASSERT_EQ(s.host.set_host_callbacks(info), noErr);
    HostBuffers buffers(2, 32);
    ASSERT_EQ(s.host.render(nullptr, row.stamp ? &*row.stamp : nullptr, 0, 32, buffers.list()), noErr);

    const ProcessContext& context = s.plugin().last_context;
    EXPECT_EQ(context.position, row.position);
    EXPECT_EQ(context.tempo, row.tempo);
    EXPECT_EQ(context.playing, row.playing);
    // The sample rate does not depend on the row; every context carries 44100.
    EXPECT_EQ(context.sample_rate, 44100.0f);
    EXPECT_EQ(clock_state.transport_calls, row.transport ? 1 : 0);
    EXPECT_EQ(clock_state.beat_calls, row.beat ? 1 : 0);
    EXPECT_EQ(clock_state.forbidden_calls, 0);
    if (row.transport || row.beat) {
        EXPECT_EQ(clock_state.user_data, &host_user_data);
    }
    EXPECT_TRUE(clock_state.outputs_zeroed);
}

INSTANTIATE_TEST_SUITE_P(All, RenderContext, ::testing::ValuesIn(CONTEXTS), RowName{});

// Both callbacks are installed, yet a bypassed render reads neither of them.
TEST(Render, BypassCallsNoHostCallback) {
    EffectScene s;
    clock_state = {};
    ASSERT_EQ(s.host.set_host_callbacks({.hostUserData = &host_user_data,
                                         .beatAndTempoProc = beat_and_tempo,
                                         .musicalTimeLocationProc = nullptr,
                                         .transportStateProc = transport_state,
                                         .transportStateProc2 = nullptr}),
              noErr);
    ASSERT_EQ(s.host.set_bypass(true), noErr);
    HostBuffers buffers(2, 32);
    ASSERT_EQ(s.host.render(nullptr, nullptr, 0, 32, buffers.list()), noErr);
    EXPECT_EQ(clock_state.transport_calls + clock_state.beat_calls, 0);
}

// ---- Instruments -------------------------------------------------------------------------

struct InstrumentScene {
    InstrumentScene() {
        EXPECT_EQ(host.initialize(), noErr);
        // An instrument has no input to set; a route put in place anyway is never pulled.
        unit.instance().render_input.value = loom::au::RenderInput{.proc = InputSource::proc, .ref_con = &source};
        unit.instance().render_input.filled = true;
    }
    TestInstrument& plugin() const { return unit.plugin(); }

    OpenUnit<TestInstrument> unit;
    Host<TestInstrument> host{unit};
    InputSource source;
};

TEST(RenderInstrument, GetsZerosAndItsMidiWithOffsetsHeldToTheLastFrame) {
    InstrumentScene s;
    // Offsets are held to the last frame of the 512-frame slice: 5000 becomes 511, while 3 and 511
    // are kept as they are.
    ASSERT_EQ(s.host.midi(0x90, 60, 127, 5000), noErr);
    ASSERT_EQ(s.host.midi(0x80, 60, 0, 3), noErr);
    ASSERT_EQ(s.host.midi(0xB1, 7, 100, 511), noErr);
    // The 0.75 fill must be replaced by zeros before the instrument adds its note level.
    HostBuffers buffers(2, 512, false, 0.75f);

    ASSERT_EQ(s.host.render(nullptr, nullptr, 0, 512, buffers.list()), noErr);

    EXPECT_EQ(s.source.calls, 0);
    ASSERT_EQ(s.plugin().midi_count, 3u);
    const ReceivedMidi expected[] = {{0x90, 60, 127, 511}, {0x80, 60, 0, 3}, {0xB1, 7, 100, 511}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.plugin().received[i].status, expected[i].status);
        EXPECT_EQ(s.plugin().received[i].data1, expected[i].data1);
        EXPECT_EQ(s.plugin().received[i].data2, expected[i].data2);
        EXPECT_EQ(s.plugin().received[i].offset, expected[i].offset);
    }
    // Zeros in, plus the note's level (velocity 127 / 127): the host's 0.75 is gone.
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t j = 0; j < 512; ++j) ASSERT_EQ(buffers.samples(c)[j], 1.0f) << c << ' ' << j;
    EXPECT_TRUE(s.unit.instance().midi_events.value.empty());
    // After delivery the queue is empty but keeps room for at least 1024 events.
    EXPECT_GE(s.unit.instance().midi_events.value.capacity(), 1024u);

    ASSERT_EQ(s.host.midi(0x90, 61, 1, 7), noErr);
    ASSERT_EQ(s.host.render(nullptr, nullptr, 0, 0, buffers.list()), noErr);
    ASSERT_EQ(s.plugin().midi_count, 4u);
    EXPECT_EQ(s.plugin().received[3].offset, 0u); // a slice of 0 frames
}

// Bypassing an instrument writes zeros over the 0.75 fill and delivers no MIDI; the note stays
// queued for a later render.
TEST(RenderInstrument, BypassKeepsMidiQueuedAndGivesSilence) {
    InstrumentScene s;
    ASSERT_EQ(s.host.set_bypass(true), noErr);
    ASSERT_EQ(s.host.midi(0x90, 60, 127, 0), noErr);
    HostBuffers buffers(2, 64, false, 0.75f);
    ASSERT_EQ(s.host.render(nullptr, nullptr, 0, 64, buffers.list()), noErr);
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t j = 0; j < 64; ++j) ASSERT_EQ(buffers.samples(c)[j], 0.0f) << c << ' ' << j;
    EXPECT_EQ(s.plugin().midi_count, 0u);
    EXPECT_EQ(s.unit.instance().midi_events.value.size(), 1u);
}

// ---- Floating-point mode -----------------------------------------------------------------

// The test effect, noting the floating-point mode it processes in.
struct FpProbe : TestEffect {
    // Records the mode current during process, then runs the test effect's own processing
    // unchanged.
    void process(loom::Buffers buffers, const ProcessContext& context) noexcept {
        mode_in_process = fp_mode();
        TestEffect::process(buffers, context);
    }
    std::uint64_t mode_in_process = 0;
};

TEST(Render, FlushesToZeroWhileItRunsAndRestoresTheMode) {
    // Processors without a flush-to-zero bit skip the test, because there is nothing to set or
    // restore.
    if (FLUSH_TO_ZERO == 0) GTEST_SKIP() << "no flush-to-zero control on this processor";
    OpenUnit<FpProbe> unit;
    const Host<FpProbe> host(unit);
    InputSource source;
    ASSERT_EQ(host.initialize(), noErr);
    ASSERT_EQ(host.set_input(source), noErr);
    HostBuffers buffers(2, 64);

    const std::uint64_t before = fp_mode();
    // If flush-to-zero were already on, setting and restoring it could not be told apart.
    ASSERT_EQ(before & FLUSH_TO_ZERO, 0u) << "the test must start without flush-to-zero";
    ASSERT_EQ(host.render(nullptr, nullptr, 0, 64, buffers.list()), noErr);
    EXPECT_EQ(unit.plugin().mode_in_process & FLUSH_TO_ZERO, FLUSH_TO_ZERO);
    EXPECT_EQ(fp_mode(), before);

    // Restored on an error return after the mode was set, too.
    ASSERT_EQ(host.set_render_callback(nullptr, nullptr), noErr);
    EXPECT_EQ(host.render(nullptr, nullptr, 0, 64, buffers.list()), kAudioUnitErr_NoConnection);
    EXPECT_EQ(fp_mode(), before);
}

// ---- Upstream units through the platform ------------------------------------------------

AudioComponentPlugInInterface* instrument_factory(const AudioComponentDescription* description) {
    return loom::au::factory<TestInstrument>(description);
}
AudioComponentPlugInInterface* effect_factory(const AudioComponentDescription* description) {
    return loom::au::factory<TestEffect>(description);
}

// A component registered once for the whole run.
AudioComponent registered(OSType subtype, AudioComponentFactoryFunction factory) {
    const AudioComponentDescription description{.componentType = kAudioUnitType_Effect,
                                                .componentSubType = subtype,
                                                .componentManufacturer = TEST_DESCRIPTION.componentManufacturer,
                                                .componentFlags = 0,
                                                .componentFlagsMask = 0};
    return AudioComponentRegister(&description, nullptr, 1, factory);
}

AudioComponent source_component() {
    // The static local registers the component on the first call only; each later call returns
    // that same component.
    static const AudioComponent component = registered(0x53726365, instrument_factory); // 'Srce'
    return component;
}

// An opened and initialized unit of the platform's, disposed of at the end.
class PlatformUnit {
public:
    // Uses EXPECT, so a failed open leaves `handle` null and the test fails at its own later
    // checks.
    explicit PlatformUnit(AudioComponent component) {
        EXPECT_EQ(AudioComponentInstanceNew(component, &handle), noErr);
        EXPECT_EQ(AudioUnitInitialize(handle), noErr);
    }
    // Copying is deleted so each opened unit is disposed of exactly once.
    ~PlatformUnit() { AudioComponentInstanceDispose(handle); }
    PlatformUnit(const PlatformUnit&) = delete;
    PlatformUnit& operator=(const PlatformUnit&) = delete;

    AudioUnit handle = nullptr;
};

TEST(RenderUpstream, PullsTheConnectedUnitsOutput) {
    const PlatformUnit upstream(source_component());
    EffectScene s;
    ASSERT_EQ(s.host.set_connection(upstream.handle, 0), noErr);
    ASSERT_EQ(s.host.set_parameter(GAIN_0, -6.0f), noErr);
    // The upstream instrument plays a note at full velocity for one slice: 1.0 on every sample.
    ASSERT_EQ(MusicDeviceMIDIEvent(upstream.handle, 0x90, 60, 127, 0), noErr);
    HostBuffers buffers(2, 128, false, 9.0f);
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp t = time_stamp(0.0);

    ASSERT_EQ(s.host.render(&flags, &t, 0, 128, buffers.list()), noErr);
    EXPECT_EQ(s.source.calls, 0);
    for (std::uint32_t j = 0; j < 128; ++j) {
        // -6 dB gives a factor of about 0.501 on channel 0; channel 1, with no gain set, passes
        // the upstream 1.0 unchanged.
        ASSERT_EQ(buffers.samples(0)[j], gain(-6.0f)) << j;
        ASSERT_EQ(buffers.samples(1)[j], 1.0f) << j;
    }
    // No new note is sent, so the second slice from upstream is silent.
    ASSERT_EQ(s.host.render(&flags, &t, 0, 128, buffers.list()), noErr);
    EXPECT_EQ(buffers.samples(1)[0], 0.0f); // the note was one slice's
}

TEST(RenderUpstream, TheConnectionComesBeforeARenderCallback) {
    const PlatformUnit upstream(source_component());
    EffectScene s;
    // Through the properties each route clears the other; both at once only happen here.
    s.instance().connection.value = loom::au::Connection{.source = upstream.handle, .output = 0};
    s.instance().connection.filled = true;
    ASSERT_TRUE(s.instance().render_input.value.has_value());
    HostBuffers buffers(2, 16, false, 9.0f);
    ASSERT_EQ(s.host.render(nullptr, nullptr, 0, 16, buffers.list()), noErr);
    EXPECT_EQ(s.source.calls, 0);
    EXPECT_EQ(buffers.samples(0)[0], 0.0f); // the silent upstream instrument
}

// Output 1 does not exist upstream; the pre-render watcher is still called once, and the error is
// returned and recorded before process runs.
TEST(RenderUpstream, ItsErrorIsReturnedAndRecordedAfterThePreRenderNotification) {
    const PlatformUnit upstream(source_component());
    EffectScene s;
    NotifyLog log;
    Watcher watcher{.log = &log, .id = 1};
    ASSERT_EQ(s.host.add_notify(watcher), noErr);
    ASSERT_EQ(s.host.set_connection(upstream.handle, 1), noErr); // the upstream has no output 1
    HostBuffers buffers(2, 16);
    EXPECT_EQ(s.host.render(nullptr, nullptr, 0, 16, buffers.list()), kAudioUnitErr_InvalidElement);
    EXPECT_EQ(s.instance().last_render_error.load(), kAudioUnitErr_InvalidElement);
    ASSERT_EQ(log.count, 1u);
    EXPECT_EQ(log.calls[0].flags, PRE);
    EXPECT_EQ(s.plugin().process_calls, 0u);
}

TEST(RenderUpstream, AHostRendersAChainThroughThePlatform) {
    static const AudioComponent effect = registered(0x43686E31, effect_factory); // 'Chn1'
    const PlatformUnit upstream(source_component());
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(effect, &unit), noErr);
    const AudioUnitConnection connection{
        .sourceAudioUnit = upstream.handle, .sourceOutputNumber = 0, .destInputNumber = 0};
    // The connection is made before initialization, through the platform's property call, not
    // through the test host.
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, &connection,
                                   sizeof connection),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    ASSERT_EQ(AudioUnitSetParameter(unit, GAIN_1, kAudioUnitScope_Global, 0, -20.0f, 0), noErr);
    NotifyLog log;
    Watcher watcher{.log = &log, .id = 1};
    ASSERT_EQ(AudioUnitAddRenderNotify(unit, Watcher::proc, &watcher), noErr);
    ASSERT_EQ(MusicDeviceMIDIEvent(upstream.handle, 0x90, 60, 127, 0), noErr);
    // Null data pointers here mean the output lands in the unit's scratch vectors; -20 dB on
    // channel 1 gives a factor of about 0.1.
    HostBuffers buffers(2, 64, true);
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp t = time_stamp(0.0);

    ASSERT_EQ(AudioUnitRender(unit, &flags, &t, 0, 64, buffers.list()), noErr);

    for (std::uint32_t j = 0; j < 64; ++j) {
        ASSERT_EQ(buffers.samples(0)[j], 1.0f) << j;
        ASSERT_EQ(buffers.samples(1)[j], gain(-20.0f)) << j;
    }
    ASSERT_EQ(log.count, 2u);
    EXPECT_EQ(log.calls[0].flags, PRE);
    EXPECT_EQ(log.calls[1].flags, POST);
    // Bus 1 is refused with InvalidElement through the platform as well.
    EXPECT_EQ(AudioUnitRender(unit, &flags, &t, 1, 64, buffers.list()), kAudioUnitErr_InvalidElement);
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
}

// ---- Allocation ----------------------------------------------------------------------------

// A notification that takes itself out on its first call, and one that adds a third.
void remove_itself(Watcher& w, AudioUnitRenderActionFlags) {
    // The context holds the Host, not a scene, so this hook calls the host directly.
    static_cast<const Host<TestEffect>*>(w.context)->remove_notify(w);
}
Watcher added_inside;
void add_another(Watcher& w, AudioUnitRenderActionFlags) {
    // Only the first call adds `added_inside`; later calls leave the list as it is.
    if (w.acted++ == 0) static_cast<const Host<TestEffect>*>(w.context)->add_notify(added_inside);
}

TEST(Render, AllocatesNothingOnTheFirstRenderOrLaterOnes) {
    const PlatformUnit upstream(source_component());
    EffectScene pulled; // from a render callback
    EffectScene connected;
    ASSERT_EQ(connected.host.set_connection(upstream.handle, 0), noErr);
    InstrumentScene instrument;
    clock_state = {.playing = 1, .sample = 480.0, .tempo = 128.0};
    const HostCallbackInfo info{.hostUserData = &host_user_data,
                                .beatAndTempoProc = beat_and_tempo,
                                .musicalTimeLocationProc = nullptr,
                                .transportStateProc = transport_state,
                                .transportStateProc2 = nullptr};
    NotifyLog log;
    Watcher leaving{.log = &log, .id = 1, .then = remove_itself, .context = &pulled.host};
    Watcher adding{.log = &log, .id = 2, .then = add_another, .context = &pulled.host};
    Watcher staying{.log = &log, .id = 3};
    ASSERT_EQ(pulled.host.add_notify(leaving), noErr);
    ASSERT_EQ(pulled.host.add_notify(adding), noErr);
    ASSERT_EQ(connected.host.add_notify(staying), noErr);
    for (const auto* scene : {&pulled, &connected}) ASSERT_EQ(scene->host.set_host_callbacks(info), noErr);
    ASSERT_EQ(instrument.host.set_host_callbacks(info), noErr);

    // Slices cover a normal size, a single frame, zero frames, the 1156 maximum and an odd count.
    const std::uint32_t slices[] = {512, 1, 0, 1156, 33};
    std::vector<std::unique_ptr<HostBuffers>> lists;
    for (const std::uint32_t frames : slices)
        for (int k = 0; k < 3; ++k) lists.push_back(std::make_unique<HostBuffers>(2, frames, k == 1));

    std::size_t allocations = 0;
    for (std::size_t i = 0; i < std::size(slices); ++i) {
        SCOPED_TRACE(i);
        const float step = static_cast<float>(i);
        // Scheduling and queuing are host-thread calls: they may allocate, render may not.
        ASSERT_EQ(pulled.host.schedule(GAIN_0, -step), noErr);
        ASSERT_EQ(pulled.host.schedule(MODE, step), noErr);
        ASSERT_EQ(connected.host.schedule(GAIN_1, -step), noErr);
        ASSERT_EQ(instrument.host.schedule(GAIN_0, -step), noErr);
        ASSERT_EQ(instrument.host.midi(0x90, 60, 100, 7), noErr);
        ASSERT_EQ(MusicDeviceMIDIEvent(upstream.handle, 0x90, 60, 100, 0), noErr);
        const AudioTimeStamp t = time_stamp(512.0 * step);
        AudioUnitRenderActionFlags flags = 0;
        // Created after the host-thread calls and destroyed at the end of each pass, so it counts
        // only the three renders.
        const loom::test::AllocationCounter counter;
        EXPECT_EQ(pulled.host.render(&flags, &t, 0, slices[i], lists[3 * i]->list()), noErr);
        EXPECT_EQ(connected.host.render(&flags, &t, 0, slices[i], lists[3 * i + 1]->list()), noErr);
        EXPECT_EQ(instrument.host.render(nullptr, &t, 0, slices[i], lists[3 * i + 2]->list()), noErr);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    // Everything was in play: each render processed, the notifications ran and changed the list.
    EXPECT_EQ(pulled.plugin().process_calls, std::size(slices));
    EXPECT_EQ(connected.plugin().process_calls, std::size(slices));
    EXPECT_EQ(instrument.plugin().midi_count, std::size(slices));
    // `leaving` removed itself on its first call, so `adding` and `added_inside` remain.
    EXPECT_EQ(pulled.instance().notifies.value.size(), 2u); // `adding` and the one it added
    // Each slice renders three scenes, each calling the transport once: 3 × 5 = 15.
    EXPECT_EQ(clock_state.transport_calls, 3 * static_cast<int>(std::size(slices)));
}

} // namespace

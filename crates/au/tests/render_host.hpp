#pragma once
// The host's side of render for the Audio Unit wrapper's tests: buffer lists, an input render
// callback with a known signal, render notifications that record what they see, and the
// property writes that route input and host callbacks to a unit. Nothing here allocates while
// a render runs.

#include "test_units.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace loom::test {

// Input sample j of channel c: a multiple of 1/1024 in [-0.25, 0.25), exact in a float.
inline float input_sample(std::uint32_t c, std::uint32_t j) {
    return static_cast<float>(static_cast<int>((j * 37u + c * 101u) % 512u) - 256) / 1024.0f;
}

// A buffer list of `channels` buffers of `frames` samples, as a host lays it out (8 + 16 × n
// bytes). Each buffer points at samples of its own, first all `fill`, or is null when the
// host asks the unit for buffers.
class HostBuffers {
public:
    HostBuffers(std::uint32_t channels, std::uint32_t frames, bool null_data = false, float fill = 0.0f)
        : storage(channels, std::vector<float>(frames, fill)), words(1 + 2 * static_cast<std::size_t>(channels)) {
        AudioBufferList* l = list();
        l->mNumberBuffers = channels;
        for (std::uint32_t c = 0; c < channels; ++c)
            l->mBuffers[c] =
                AudioBuffer{.mNumberChannels = 2, .mDataByteSize = 0, .mData = null_data ? nullptr : storage[c].data()};
    }

    AudioBufferList* list() noexcept { return reinterpret_cast<AudioBufferList*>(words.data()); }
    AudioBuffer& buffer(std::uint32_t c) noexcept { return list()->mBuffers[c]; }
    // The samples buffer c points at now (the unit's own when the host brought null pointers).
    std::span<float> samples(std::uint32_t c) noexcept {
        return {static_cast<float*>(buffer(c).mData), storage[c].size()};
    }
    std::uint32_t frames() const noexcept { return static_cast<std::uint32_t>(storage.front().size()); }

private:
    std::vector<std::vector<float>> storage;
    std::vector<std::uint64_t> words; // the list itself, 8-byte aligned
};

// An input render callback: fills each buffer with `input_sample`, records its last call, and
// returns `status`; `drop_data` leaves every data pointer null instead.
struct InputSource {
    OSStatus status = noErr;
    bool drop_data = false;
    int calls = 0;
    AudioUnitRenderActionFlags* flags = nullptr;
    const AudioTimeStamp* time_stamp = nullptr;
    UInt32 bus = 99;
    UInt32 frames = 0;
    AudioBufferList* data = nullptr;

    static OSStatus proc(void* ref_con, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp, UInt32 bus,
                         UInt32 frames, AudioBufferList* data) {
        auto& source = *static_cast<InputSource*>(ref_con);
        ++source.calls;
        source.flags = flags;
        source.time_stamp = time_stamp;
        source.bus = bus;
        source.frames = frames;
        source.data = data;
        for (UInt32 c = 0; c < data->mNumberBuffers; ++c) {
            if (source.drop_data) {
                data->mBuffers[c].mData = nullptr;
                continue;
            }
            auto* samples = static_cast<float*>(data->mBuffers[c].mData);
            for (UInt32 j = 0; j < frames; ++j) samples[j] = input_sample(c, j);
        }
        return source.status;
    }
};

// One call of a render notification, as it saw it on entry.
struct NotifyCall {
    int watcher = 0;
    AudioUnitRenderActionFlags flags = 0;
    AudioUnitRenderActionFlags* flags_pointer = nullptr;
    const AudioTimeStamp* time_stamp = nullptr;
    UInt32 bus = 99;
    UInt32 frames = 0;
    AudioBufferList* data = nullptr;
};

// The calls of every watcher sharing it, in order (room for 256).
struct NotifyLog {
    std::array<NotifyCall, 256> calls = {};
    std::size_t count = 0;

    std::span<const NotifyCall> seen() const noexcept { return {calls.data(), count}; }
};

// A render notification: logs each call, sets `pre_render_bits` in the flags word in its
// pre-render calls, then runs `then` (a hook of the test's, or null) with the flags it saw.
struct Watcher {
    NotifyLog* log = nullptr;
    int id = 0;
    AudioUnitRenderActionFlags pre_render_bits = 0;
    void (*then)(Watcher& self, AudioUnitRenderActionFlags flags) = nullptr;
    const void* context = nullptr; // for `then`
    int acted = 0;                 // for `then`

    static OSStatus proc(void* ref_con, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp, UInt32 bus,
                         UInt32 frames, AudioBufferList* data) {
        auto& w = *static_cast<Watcher*>(ref_con);
        if (w.log != nullptr && w.log->count < w.log->calls.size())
            w.log->calls[w.log->count++] = {w.id, *flags, flags, time_stamp, bus, frames, data};
        const AudioUnitRenderActionFlags seen = *flags;
        if ((seen & kAudioUnitRenderAction_PreRender) != 0) *flags |= w.pre_render_bits;
        if (w.then != nullptr) w.then(w, seen);
        return -1; // ignored
    }
};

// The selector functions of a unit, as a host calls them.
template <Plugin P>
struct Host {
    explicit Host(const OpenUnit<P>& u) : unit(u) {}

    OSStatus initialize() const {
        return unit.template method<AudioUnitInitializeProc>(kAudioUnitInitializeSelect)(unit.self());
    }
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp, UInt32 bus, UInt32 frames,
                    AudioBufferList* data) const {
        return render_method(unit.self(), flags, time_stamp, bus, frames, data);
    }
    OSStatus set(AudioUnitPropertyID id, AudioUnitScope scope, const void* data, UInt32 size) const {
        return unit.template method<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect)(unit.self(), id, scope, 0,
                                                                                           data, size);
    }
    OSStatus set_render_callback(AURenderCallback proc, void* ref_con) const {
        const AURenderCallbackStruct callback{.inputProc = proc, .inputProcRefCon = ref_con};
        return set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, &callback, sizeof callback);
    }
    OSStatus set_input(InputSource& source) const { return set_render_callback(InputSource::proc, &source); }
    OSStatus set_connection(AudioUnit source, UInt32 output) const {
        const AudioUnitConnection connection{
            .sourceAudioUnit = source, .sourceOutputNumber = output, .destInputNumber = 0};
        return set(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, &connection, sizeof connection);
    }
    OSStatus set_host_callbacks(const HostCallbackInfo& info) const {
        return set(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, &info, sizeof info);
    }
    OSStatus set_bypass(bool on) const {
        const UInt32 value = on ? 1 : 0;
        return set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, &value, sizeof value);
    }
    OSStatus set_parameter(AudioUnitParameterID id, float value) const {
        return unit.template method<AudioUnitSetParameterProc>(kAudioUnitSetParameterSelect)(
            unit.self(), id, kAudioUnitScope_Global, 0, value, 0);
    }
    float parameter(AudioUnitParameterID id) const {
        float value = -1000.0f;
        unit.template method<AudioUnitGetParameterProc>(kAudioUnitGetParameterSelect)(
            unit.self(), id, kAudioUnitScope_Global, 0, &value);
        return value;
    }
    OSStatus schedule(AudioUnitParameterID id, float value) const {
        AudioUnitParameterEvent event{};
        event.scope = kAudioUnitScope_Global;
        event.parameter = id;
        event.eventType = kParameterEvent_Immediate;
        event.eventValues.immediate.value = value;
        return unit.template method<AudioUnitScheduleParametersProc>(kAudioUnitScheduleParametersSelect)(unit.self(),
                                                                                                         &event, 1);
    }
    OSStatus midi(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset) const {
        return unit.template method<MusicDeviceMIDIEventProc>(kMusicDeviceMIDIEventSelect)(unit.self(), status, data1,
                                                                                           data2, offset);
    }
    OSStatus add_notify(AURenderCallback proc, void* ref_con) const {
        return unit.template method<AudioUnitAddRenderNotifyProc>(kAudioUnitAddRenderNotifySelect)(unit.self(), proc,
                                                                                                   ref_con);
    }
    OSStatus add_notify(Watcher& watcher) const { return add_notify(Watcher::proc, &watcher); }
    OSStatus remove_notify(AURenderCallback proc, void* ref_con) const {
        return unit.template method<AudioUnitRemoveRenderNotifyProc>(kAudioUnitRemoveRenderNotifySelect)(unit.self(),
                                                                                                         proc, ref_con);
    }
    OSStatus remove_notify(Watcher& watcher) const { return remove_notify(Watcher::proc, &watcher); }

    const OpenUnit<P>& unit;
    AudioUnitRenderProc render_method = unit.template method<AudioUnitRenderProc>(kAudioUnitRenderSelect);
};

} // namespace loom::test

// Render: the unit's audio path (input pulled into the host's buffers, scheduled parameter
// changes, transport and tempo, MIDI, the plug-in's process in place), and the render
// notifications that let the host watch each slice before and after.
//
// Render allocates nothing and never waits: every guarded member is taken with a try-lock,
// and a busy one counts as absent (input route, host callbacks, notifications) or waits for a
// later slice (scheduled changes, MIDI).

#include "loom/au/instance.hpp"
#include "loom/core/flush_to_zero.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace loom::au {

namespace {

// Spare room that a host-thread add leaves in the notification list, so that a notification
// adding notifications from inside its own call rarely makes the list grow on the audio thread.
constexpr std::size_t NOTIFY_SPARE = 8;

// [audio-thread] A copy of a guarded optional member; nothing when it is absent or its lock is
// busy.
template <class T>
std::optional<T> try_copy(const Guarded<std::optional<T>>& guarded) noexcept {
    if (!guarded.filled.load(std::memory_order_acquire)) return std::nullopt;
    const std::unique_lock lock(guarded.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return guarded.value;
}

// [audio-thread] Calls the render notifications in registration order, each with `bit` set in
// the flags word for the duration of its call; other bits a procedure changes stay changed.
// Nobody is called when the list is busy on a host thread (or when a pass already runs on
// this thread). The entries present when the pass begins are called, by index: entries a
// procedure appends are first called in the next pass, and entries it removes are still
// called in this one and dropped at its end, without allocating. A null procedure stays on
// the list (the host may remove it) but is never called.
void run_notifies(Instance& unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp, UInt32 frames,
                  AudioBufferList* data, AudioUnitRenderActionFlags bit) noexcept {
    Instance::Notifies& notifies = unit.notifies;
    if (notifies.size.load(std::memory_order_acquire) == 0) return;
    const std::unique_lock lock(notifies.mutex, std::try_to_lock);
    if (!lock.owns_lock() || notifies.notifying) return;
    notifies.notifying = true;
    const std::size_t count = notifies.value.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A copy: the procedure may append, and the list's storage may move under it.
        const Notify entry = notifies.value[i];
        if (entry.proc == nullptr) continue;
        *flags |= bit;
        entry.proc(entry.ref_con, flags, time_stamp, 0, frames, data);
        *flags &= ~bit;
    }
    notifies.notifying = false;
    std::erase_if(notifies.value, [](const Notify& n) { return n.removed; });
    notifies.size.store(notifies.value.size(), std::memory_order_release);
}

// [audio-thread] Applies the scheduled parameter changes in order, each as one step, unless a
// host thread is scheduling more right now; the list keeps its room.
void apply_scheduled(Instance& unit) noexcept {
    if (!unit.pending_params.filled.load(std::memory_order_acquire)) return;
    const std::unique_lock lock(unit.pending_params.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    for (const PendingParam& change : unit.pending_params.value) {
        const std::optional<ParamAddress> address = unit.decode(change.id);
        if (!address || unit.param_set.at(address->index).info().kind == ParamKind::ReadOnly) continue;
        set_param_value(unit.param_set, *address, change.value);
    }
    unit.pending_params.value.clear();
    unit.pending_params.filled.store(false, std::memory_order_release);
}

// [audio-thread] Position from the time stamp, then transport and tempo from the host's
// callbacks, called with a copy of their record and the host's user data unchanged.
ProcessContext process_context(const Instance& unit, const AudioTimeStamp* time_stamp) noexcept {
    ProcessContext context{.sample_rate = static_cast<float>(unit.sample_rate)};
    if (time_stamp != nullptr && (time_stamp->mFlags & kAudioTimeStampSampleTimeValid) != 0)
        context.position = time_stamp->mSampleTime;
    const std::optional<HostCallbackInfo> host = try_copy(unit.host_callbacks);
    if (!host) return context;
    if (host->transportStateProc != nullptr) {
        Boolean playing = 0, changed = 0, cycling = 0;
        Float64 sample = 0.0, cycle_start = 0.0, cycle_end = 0.0;
        if (host->transportStateProc(host->hostUserData, &playing, &changed, &sample, &cycling, &cycle_start,
                                     &cycle_end) == noErr) {
            context.playing = playing != 0;
            context.position = sample;
        }
    }
    if (host->beatAndTempoProc != nullptr) {
        Float64 beat = 0.0, tempo = 0.0;
        if (host->beatAndTempoProc(host->hostUserData, &beat, &tempo) == noErr && tempo > 0.0) context.tempo = tempo;
    }
    return context;
}

// [audio-thread] Hands the queued MIDI events to the plug-in, each offset held to the slice's
// last frame, unless a host thread is queuing right now; the queue keeps its room.
void deliver_midi(Instance& unit, UInt32 frames) noexcept {
    const std::unique_lock lock(unit.midi_events.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const std::uint32_t last = frames == 0 ? 0 : frames - 1;
    for (const MidiEvent& event : unit.midi_events.value)
        unit.inner->midi(event.status, event.data1, event.data2, std::min(event.offset, last));
    unit.midi_events.value.clear();
}

// [audio-thread] Pulls the input into the buffer list: zeros for an instrument, else from the
// upstream unit, else from the render callback. A busy route counts as absent.
OSStatus pull_input(Instance& unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp, UInt32 frames,
                    AudioBufferList* data) noexcept {
    const std::optional<Connection> connection = try_copy(unit.connection);
    const std::optional<RenderInput> input = try_copy(unit.render_input);
    if (unit.instrument) {
        for (UInt32 i = 0; i < data->mNumberBuffers; ++i)
            std::memset(data->mBuffers[i].mData, 0, std::size_t{frames} * sizeof(float));
        return noErr;
    }
    if (connection) return AudioUnitRender(connection->source, flags, time_stamp, connection->output, frames, data);
    if (input) return input->proc(input->ref_con, flags, time_stamp, 0, frames, data);
    return kAudioUnitErr_NoConnection;
}

// [audio-thread] Everything after the first checks, with a flags word that is never null;
// every error it returns is one to record.
OSStatus render_slice(Instance& unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp,
                      UInt32 frames, AudioBufferList* data) noexcept {
    const std::uint32_t n = unit.output_channels;
    if (n > MAX_CHANNELS || data->mNumberBuffers != n) return kAudioUnitErr_FormatNotSupported;
    const UInt32 bytes = frames * static_cast<UInt32>(sizeof(float));
    for (std::uint32_t i = 0; i < n; ++i) {
        AudioBuffer& buffer = data->mBuffers[i];
        if (buffer.mData == nullptr) {
            if (i >= unit.scratch.size()) return kAudioUnitErr_Uninitialized;
            buffer.mData = unit.scratch[i].data();
        }
        buffer.mNumberChannels = 1;
        buffer.mDataByteSize = bytes;
    }

    run_notifies(unit, flags, time_stamp, frames, data, kAudioUnitRenderAction_PreRender);

    if (const OSStatus status = pull_input(unit, flags, time_stamp, frames, data); status != noErr) return status;
    apply_scheduled(unit);

    unit.buffers.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
        AudioBuffer& buffer = data->mBuffers[i];
        if (buffer.mData == nullptr) {
            unit.buffers.clear();
            return kAudio_ParamError;
        }
        buffer.mDataByteSize = bytes;
        unit.buffers.emplace_back(static_cast<float*>(buffer.mData), frames);
    }

    // Bypassed, the buffers keep the input as pulled and queued MIDI waits.
    if (!unit.bypass.load(std::memory_order_relaxed)) {
        const ProcessContext context = process_context(unit, time_stamp);
        if (unit.instrument) deliver_midi(unit, frames);
        unit.inner->process(unit.buffers, context);
        unit.current_tail.store(unit.inner->tail(), std::memory_order_relaxed);
        unit.current_latency.store(unit.inner->latency(), std::memory_order_relaxed);
    }

    unit.buffers.clear();
    *flags &= ~static_cast<AudioUnitRenderActionFlags>(kAudioUnitRenderAction_OutputIsSilence);
    run_notifies(unit, flags, time_stamp, frames, data, kAudioUnitRenderAction_PostRender);
    return noErr;
}

} // namespace

OSStatus render(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp, UInt32 bus,
                UInt32 frames, AudioBufferList* data) noexcept {
    Instance& unit = *Instance::from(self);
    if (!unit.initialized.load(std::memory_order_acquire)) return kAudioUnitErr_Uninitialized;
    if (bus != 0) return kAudioUnitErr_InvalidElement;
    if (frames > unit.max_frames) return kAudioUnitErr_TooManyFramesToProcess;
    if (data == nullptr) return kAudio_ParamError;

    AudioUnitRenderActionFlags local_flags = 0;
    const FlushToZero flush_to_zero;
    const OSStatus status = render_slice(unit, flags != nullptr ? flags : &local_flags, time_stamp, frames, data);
    if (status != noErr) unit.last_render_error.store(status, std::memory_order_relaxed);
    return status;
}

// From a host thread the add waits while a pass runs and leaves spare room behind it. From
// inside a notification it runs on the audio thread, where the lock is already its own, and
// appends for the next pass without making room: it allocates only when the spare room is used
// up, and then it is the host's own call that allocates on its audio thread.
OSStatus add_render_notify(void* self, AURenderCallback proc, void* ref_con) noexcept {
    Instance::Notifies& notifies = Instance::from(self)->notifies;
    const std::lock_guard lock(notifies.mutex);
    std::vector<Notify>& list = notifies.value;
    if (!notifies.notifying && list.capacity() < list.size() + 1 + NOTIFY_SPARE)
        list.reserve(2 * (list.size() + 1) + NOTIFY_SPARE);
    list.push_back(Notify{.proc = proc, .ref_con = ref_con});
    notifies.size.store(list.size(), std::memory_order_release);
    return noErr;
}

OSStatus remove_render_notify(void* self, AURenderCallback proc, void* ref_con) noexcept {
    Instance::Notifies& notifies = Instance::from(self)->notifies;
    const std::lock_guard lock(notifies.mutex);
    const auto matches = [&](const Notify& n) { return n.proc == proc && n.ref_con == ref_con; };
    if (notifies.notifying) {
        // A notification removing from inside its own call: the pass walks the list by index,
        // so entries are only marked here and dropped when the pass ends.
        for (Notify& n : notifies.value)
            if (matches(n)) n.removed = true;
    } else {
        std::erase_if(notifies.value, matches);
        notifies.size.store(notifies.value.size(), std::memory_order_release);
    }
    return noErr;
}

} // namespace loom::au

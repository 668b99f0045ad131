// The audio call: parameter changes, buffers, the plug-in's process, meters and latency.

#include "loom/vst3/component.hpp"

#include "loom/core/flush_to_zero.hpp"
#include "loom/core/param_address.hpp"
#include "loom/vst3/params.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace loom::vst3 {

namespace {

loom::ProcessContext context_of(const ProcessData& data, double sample_rate) noexcept {
    loom::ProcessContext context;
    context.sample_rate = static_cast<float>(sample_rate);
    if (const vst3::ProcessContext* c = data.processContext; c != nullptr) {
        context.position = static_cast<double>(c->projectTimeSamples);
        if ((c->state & vst3::ProcessContext::kTempoValid) != 0) context.tempo = c->tempo;
        context.playing = (c->state & vst3::ProcessContext::kPlaying) != 0;
    }
    return context;
}

// The input channel `k` of the main input bus, null when the host gives none.
const float* input_channel(const ProcessData& data, std::uint32_t k) noexcept {
    if (data.inputs == nullptr || data.numInputs < 1) return nullptr;
    const AudioBusBuffers& in = data.inputs[0];
    if (in.numChannels < 0 || k >= static_cast<std::uint32_t>(in.numChannels) || in.channelBuffers32 == nullptr)
        return nullptr;
    return in.channelBuffers32[k];
}

} // namespace

void Component::open_queues(IParameterChanges* changes) noexcept {
    cursors.clear();
    if (changes == nullptr) return;
    const std::uint32_t channels_now = channels();
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr) continue;
        const int32 points = queue->getPointCount();
        if (points < 1) continue;
        const std::optional<ParamAddress> address = decode_param_id(param_set, channels_now, queue->getParameterId());
        if (!address || param_set.at(address->index).info().kind == ParamKind::ReadOnly) continue;
        // Each id comes once per block; more queues than addresses are a host's fault, and the
        // ones past the room are left out rather than allocated for.
        if (cursors.size() == cursors.capacity()) break;
        cursors.push_back({queue, *address, points, 0});
    }
}

int32 Component::apply_points_until(int32 frame, int32 frames) noexcept {
    int32 next = frames;
    for (QueueCursor& c : cursors) {
        while (c.next < c.points) {
            int32 offset = 0;
            ParamValue value = 0.0;
            if (c.queue->getPoint(c.next, offset, value) != kResultOk) {
                c.next = c.points;
                break;
            }
            // A point is taken at its offset (one past the block at its last frame); one at or
            // before the frame, or out of order, now.
            const int32 at = std::min(offset, frames - 1);
            if (at > frame && frame < frames) {
                next = std::min(next, at);
                break;
            }
            if (std::isfinite(value)) {
                const ParamInfo& info = param_set.at(c.address.index).info();
                set_param_value(param_set, c.address, static_cast<float>(to_plain(info, value)));
            }
            ++c.next;
        }
    }
    return next;
}

void Component::run(std::int64_t from, std::int64_t to, const loom::ProcessContext& context) noexcept {
    buffers.clear();
    for (const std::span<float> channel : whole)
        buffers.push_back(channel.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    loom::ProcessContext piece = context;
    if (piece.position) *piece.position += static_cast<double>(from);
    inner->process(Buffers(buffers.data(), buffers.size()), piece);
    buffers.clear();
}

void Component::send_meters(IParameterChanges* changes) noexcept {
    if (changes == nullptr) return;
    const std::uint32_t channels_now = channels();
    const std::uint32_t count = param_id_count(param_set, channels_now);
    std::uint32_t position = 0;
    for (std::size_t index = 0; index < param_set.size() && position < count; ++index) {
        const Param& param = param_set.at(index);
        const std::uint32_t addresses = param.info().per_channel ? channels_now : 1;
        if (param.info().kind != ParamKind::ReadOnly) {
            position += addresses;
            continue;
        }
        for (std::uint32_t k = 0; k < addresses; ++k, ++position) {
            const float value = param_value(param_set, ParamAddress{index, k});
            if (position >= meters_sent.size() || meters_sent[position] == value) continue;
            const ParamID id = encode_param_id(index, k);
            int32 queue_index = 0;
            IParamValueQueue* queue = changes->addParameterData(id, queue_index);
            int32 point_index = 0;
            if (queue != nullptr && queue->addPoint(0, to_normalized(param.info(), value), point_index) == kResultOk)
                meters_sent[position] = value;
        }
    }
}

tresult Component::process(ProcessData& data) {
    if (!active.load(std::memory_order_acquire)) return kNotInitialized;
    const FlushToZero flush_to_zero;
    open_queues(data.inputParameterChanges);
    // Without audio to process every change is taken now: a parameter flush (no samples), a
    // block the wrapper cannot process, or one without outputs.
    const bool audio = data.numSamples > 0 && data.symbolicSampleSize == kSample32 && data.outputs != nullptr &&
                       data.numOutputs > 0 && data.outputs[0].numChannels != 0 &&
                       data.outputs[0].channelBuffers32 != nullptr;
    if (!audio) apply_points_until(0, 0);
    if (data.numSamples < 0) return kInvalidArgument;
    if (data.numSamples == 0) return kResultOk;
    if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
    if (data.outputs == nullptr || data.numOutputs < 1) return kResultOk;

    AudioBusBuffers& out = data.outputs[0];
    const std::uint32_t channels_now = channels();
    if (out.numChannels == 0 || out.channelBuffers32 == nullptr) return kResultOk; // an inactive bus
    const int32 frames = data.numSamples;
    if (static_cast<std::uint32_t>(out.numChannels) != channels_now) {
        apply_points_until(0, 0);
        return kInvalidArgument;
    }
    for (std::uint32_t k = 0; k < channels_now; ++k) {
        if (out.channelBuffers32[k] == nullptr) {
            apply_points_until(0, 0);
            return kInvalidArgument;
        }
    }

    // The plug-in works in place on the output: bring the input over, silence where none.
    const auto length = static_cast<std::size_t>(frames);
    whole.clear();
    for (std::uint32_t k = 0; k < channels_now; ++k) {
        float* channel = out.channelBuffers32[k];
        if (const float* in = input_channel(data, k); in != nullptr) {
            if (in != channel) std::memmove(channel, in, length * sizeof(float));
        } else {
            std::memset(channel, 0, length * sizeof(float));
        }
        whole.emplace_back(channel, length);
    }
    // The block runs in pieces that end where a change comes: each point is set at its frame,
    // and the plug-in takes it up as at any other time (the graph at its next period start).
    const loom::ProcessContext context = context_of(data, sample_rate);
    for (int32 at = 0; at < frames;) {
        const int32 next = apply_points_until(at, frames);
        run(at, next, context);
        at = next;
    }
    whole.clear();
    out.silenceFlags = 0;

    send_meters(data.outputParameterChanges);
    current_tail.store(inner->tail(), std::memory_order_release);
    current_latency.store(inner->latency(), std::memory_order_release);
    return kResultOk;
}

} // namespace loom::vst3

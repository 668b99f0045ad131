// The audio call: parameter changes, buffers, the plug-in's process, meters and latency.

#include "loom/vst3/component.hpp"

#include "loom/core/flush_to_zero.hpp"
#include "loom/core/param_address.hpp"
#include "loom/vst3/params.hpp"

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

bool Component::apply_changes(IParameterChanges* changes) noexcept {
    if (changes == nullptr) return false;
    bool applied = false;
    const std::uint32_t channels_now = channels();
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr) continue;
        const int32 points = queue->getPointCount();
        if (points < 1) continue;
        // Taken at the start of the block, as every format's changes are: the last point is
        // where the host's curve ends in this block.
        int32 offset = 0;
        ParamValue value = 0.0;
        if (queue->getPoint(points - 1, offset, value) != kResultOk || !std::isfinite(value)) continue;
        const std::optional<ParamAddress> address = decode_param_id(param_set, channels_now, queue->getParameterId());
        if (!address) continue;
        const ParamInfo& info = param_set.at(address->index).info();
        if (info.kind == ParamKind::ReadOnly) continue;
        set_param_value(param_set, *address, static_cast<float>(to_plain(info, value)));
        applied = true;
    }
    return applied;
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
    apply_changes(data.inputParameterChanges);
    if (data.numSamples < 0) return kInvalidArgument;
    // No samples: a parameter flush.
    if (data.numSamples == 0) return kResultOk;
    if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
    if (data.outputs == nullptr || data.numOutputs < 1) return kResultOk;

    AudioBusBuffers& out = data.outputs[0];
    const std::uint32_t channels_now = channels();
    if (out.numChannels == 0 || out.channelBuffers32 == nullptr) return kResultOk; // an inactive bus
    if (static_cast<std::uint32_t>(out.numChannels) != channels_now) return kInvalidArgument;
    const auto frames = static_cast<std::size_t>(data.numSamples);

    // The plug-in works in place on the output: bring the input over, silence where none.
    buffers.clear();
    for (std::uint32_t k = 0; k < channels_now; ++k) {
        float* channel = out.channelBuffers32[k];
        if (channel == nullptr) {
            buffers.clear();
            return kInvalidArgument;
        }
        if (const float* in = input_channel(data, k); in != nullptr) {
            if (in != channel) std::memmove(channel, in, frames * sizeof(float));
        } else {
            std::memset(channel, 0, frames * sizeof(float));
        }
        buffers.emplace_back(channel, frames);
    }
    inner->process(Buffers(buffers.data(), buffers.size()), context_of(data, sample_rate));
    buffers.clear();
    out.silenceFlags = 0;

    send_meters(data.outputParameterChanges);
    current_tail.store(inner->tail(), std::memory_order_release);
    current_latency.store(inner->latency(), std::memory_order_release);
    return kResultOk;
}

} // namespace loom::vst3

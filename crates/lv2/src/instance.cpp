#include "loom/lv2/instance.hpp"

#include "loom/core/flush_to_zero.hpp"
#include "loom/core/plugin.hpp"
#include "loom/lv2/registry.hpp"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

namespace loom::lv2 {

namespace {

// The host's urid:map among the features; null when it offers none.
const LV2_URID_Map* find_map(const LV2_Feature* const* features) noexcept {
    if (features == nullptr) return nullptr;
    for (const LV2_Feature* const* f = features; *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::string_view((*f)->URI) == LV2_URID__map && (*f)->data != nullptr)
            return static_cast<const LV2_URID_Map*>((*f)->data);
    return nullptr;
}

// Zeros `frames` samples of every connected audio output.
void silence_outputs(Instance& w, std::uint32_t frames) noexcept {
    for (float* out : w.audio_out)
        if (out != nullptr) std::memset(out, 0, std::size_t{frames} * sizeof(float));
}

// Processes `frames` samples in pieces of at most MAX_FRAMES: each piece of every input is
// copied into the scratch buffers, processed there in place and copied to the outputs, so that
// a host may connect any ports to the same memory.
void process_audio(Instance& w, std::uint32_t frames) noexcept {
    const ProcessContext context{.sample_rate = w.sample_rate};
    for (std::uint32_t at = 0; at < frames;) {
        const std::uint32_t piece = std::min(frames - at, MAX_FRAMES);
        for (std::uint32_t k = 0; k < w.channels; ++k) {
            float* scratch = w.scratch.data() + std::size_t{k} * MAX_FRAMES;
            std::memcpy(scratch, w.audio_in[k] + at, std::size_t{piece} * sizeof(float));
            w.buffers[k] = std::span<float>(scratch, piece);
        }
        w.inner->process(Buffers(w.buffers.data(), w.buffers.size()), context);
        for (std::uint32_t k = 0; k < w.channels; ++k)
            std::memcpy(w.audio_out[k] + at, w.buffers[k].data(), std::size_t{piece} * sizeof(float));
        at += piece;
    }
}

} // namespace

Instance::Instance(std::unique_ptr<Inner> i, std::uint32_t c, float rate)
    : inner(std::move(i)), param_set(inner->params()), channels(c), sample_rate(rate) {
    param_set.set_channels(channels);
    port_list = ports(param_set, channels);
    slot.resize(port_list.size());
    for (const Port& p : port_list) {
        switch (p.kind) {
        case PortKind::AudioIn:
        case PortKind::AudioOut: slot[p.index] = p.channel; break;
        case PortKind::ControlIn:
            slot[p.index] = static_cast<std::uint32_t>(controls_in.size());
            controls_in.push_back(ControlInput{.address = p.address, .role = p.role});
            break;
        case PortKind::ControlOut:
            slot[p.index] = static_cast<std::uint32_t>(controls_out.size());
            controls_out.push_back(ControlOutput{.address = p.address});
            break;
        case PortKind::Latency: break;
        }
    }
    audio_in.assign(channels, nullptr);
    audio_out.assign(channels, nullptr);
    scratch.assign(std::size_t{channels} * MAX_FRAMES, 0.0f);
    buffers.assign(channels, std::span<float>());
}

void Instance::read_controls() noexcept {
    for (ControlInput& c : controls_in) {
        if (c.port == nullptr) continue;
        const float value = *c.port;
        const auto bits = std::bit_cast<std::uint32_t>(value);
        if (c.seen && bits == c.last_bits) continue;
        c.seen = true;
        c.last_bits = bits;
        if (std::isnan(value)) continue;
        set_param_value(param_set, c.address, to_param(c.role, value));
    }
}

void Instance::take_controls_as_read() noexcept {
    for (ControlInput& c : controls_in) {
        if (c.port == nullptr) continue;
        c.seen = true;
        c.last_bits = std::bit_cast<std::uint32_t>(*c.port);
    }
}

void Instance::write_outputs() noexcept {
    for (const ControlOutput& c : controls_out)
        if (c.port != nullptr) *c.port = param_value(param_set, c.address);
    if (latency_port != nullptr) *latency_port = static_cast<float>(inner->latency());
}

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sample_rate, const char* /*bundle_path*/,
                       const LV2_Feature* const* features) noexcept {
    if (descriptor == nullptr) return nullptr;
    // Refused before anything is sized from it, or converted to a 32-bit float.
    if (!(sample_rate > 0.0 && sample_rate <= MAX_SAMPLE_RATE)) return nullptr;
    const auto* d = reinterpret_cast<const Descriptor*>(descriptor);
    auto* w = new Instance(d->registry->make(), d->channels, static_cast<float>(sample_rate));
    if (const LV2_URID_Map* map = find_map(features); map != nullptr && map->map != nullptr) {
        w->state_key = map->map(map->handle, d->registry->descriptors().state_key.c_str());
        w->chunk_type = map->map(map->handle, LV2_ATOM__Chunk);
    }
    return w;
}

void connect_port(LV2_Handle handle, std::uint32_t port, void* location) noexcept {
    Instance* w = Instance::from(handle);
    if (w == nullptr || port >= w->port_list.size()) return;
    const std::uint32_t slot = w->slot[port];
    switch (w->port_list[port].kind) {
    case PortKind::AudioIn: w->audio_in[slot] = static_cast<const float*>(location); break;
    case PortKind::AudioOut: w->audio_out[slot] = static_cast<float*>(location); break;
    case PortKind::ControlIn: w->controls_in[slot].port = static_cast<const float*>(location); break;
    case PortKind::ControlOut: w->controls_out[slot].port = static_cast<float*>(location); break;
    case PortKind::Latency: w->latency_port = static_cast<float*>(location); break;
    }
}

void activate(LV2_Handle handle) noexcept {
    Instance* w = Instance::from(handle);
    if (w == nullptr) return;
    w->param_set.set_channels(w->channels);
    w->inner->prepare(PrepareContext{.max_frames = MAX_FRAMES, .sample_rate = w->sample_rate, .channels = w->channels});
    w->active = true;
    if (w->latency_port != nullptr) *w->latency_port = static_cast<float>(w->inner->latency());
}

// `run`: the control inputs first (each changed value written once, for the whole call: the
// plug-in reads its parameters at each 32-sample period start), then, for a call with frames on
// an active instance with every audio port connected, the audio, then the control outputs and
// the latency. A call of 0 frames updates only the outputs, as LV2 asks of latent plug-ins.
// Without activation or with an audio port unconnected, the connected outputs are silenced.
void run(LV2_Handle handle, std::uint32_t sample_count) noexcept {
    Instance* w = Instance::from(handle);
    if (w == nullptr) return;
    const FlushToZero flush_to_zero;
    w->read_controls();
    if (sample_count > 0) {
        const bool connected =
            std::none_of(w->audio_in.begin(), w->audio_in.end(), [](const float* p) { return p == nullptr; }) &&
            std::none_of(w->audio_out.begin(), w->audio_out.end(), [](const float* p) { return p == nullptr; });
        if (w->active && connected)
            process_audio(*w, sample_count);
        else
            silence_outputs(*w, sample_count);
    }
    w->write_outputs();
}

void deactivate(LV2_Handle handle) noexcept {
    if (Instance* w = Instance::from(handle); w != nullptr) w->active = false;
}

void cleanup(LV2_Handle handle) noexcept { delete Instance::from(handle); }

} // namespace loom::lv2

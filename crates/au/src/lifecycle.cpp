/*
 * Builds and tears down the unit instance and runs its lifecycle selectors. factory constructs an
 * Instance from the host's description and a plug-in from make, taking channel bounds and defaults
 * from the plug-in's layout, and returns the interface wired to au_open, au_close and au_lookup.
 * au_open keeps the component handle and au_close deletes the instance. initialize checks channel
 * counts, sizes scratch buffers and prepares the plug-in before publishing the initialized flag
 * that reset reads.
 */
#include "loom/au/instance.hpp"
#include "loom/au/wrapper.hpp"

#include <algorithm>

namespace loom::au {

namespace {

// A count held to 1..64.
std::uint32_t limited(std::uint32_t n) noexcept { return std::clamp<std::uint32_t>(n, 1, MAX_CHANNELS); }

// Sizes the plug-in for the current output channels, maximum frames and rate, then reads its
// latency and tail.
void read_latency_and_tail(Instance& unit) noexcept {
    unit.current_latency.store(unit.inner->latency(), std::memory_order_relaxed);
    unit.current_tail.store(unit.inner->tail(), std::memory_order_relaxed);
}

// The count comes from the output side, so the parameter set and the plug-in are sized for the
// same n before latency and tail are read back.
void prepare(Instance& unit) {
    const std::uint32_t n = unit.output_channels;
    unit.param_set.set_channels(n);
    unit.inner->prepare(PrepareContext{
        .max_frames = unit.max_frames, .sample_rate = static_cast<float>(unit.sample_rate), .channels = n});
    read_latency_and_tail(unit);
}

} // namespace

// Input buses decide when there are any, else outputs, and only the first bus's rule counts. Fixed
// 0 gives 1..1, Range 0..100 gives 1..MAX_CHANNELS, and Range 4..2 gives 4..4 because a max below
// the held min is raised to it.
Bounds bounds(const Layout& layout) noexcept {
    const std::vector<Bus>& buses = layout.inputs.empty() ? layout.outputs : layout.inputs;
    if (buses.empty()) return {};
    struct Rule {
        Bounds operator()(Fixed f) const noexcept { return {limited(f.n), limited(f.n)}; }
        Bounds operator()(Range r) const noexcept {
            const std::uint32_t min = limited(r.min);
            return {min, r.max < min ? min : std::min(r.max, MAX_CHANNELS)};
        }
        Bounds operator()(Any) const noexcept { return {}; }
    };
    return std::visit(Rule{}, buses.front().channels);
}

// Prefers stereo when the bounds allow it: 1..8 gives 2, 4..8 gives 4, 1..1 gives 1.
std::uint32_t default_channel_count(Bounds b) noexcept { return b.min <= 2 && 2 <= b.max ? 2 : b.min; }

Instance::Instance(const AudioComponentDescription& d, std::unique_ptr<Inner> plugin)
    : description(d), inner(std::move(plugin)), param_set(inner->params()) {
    interface =
        AudioComponentPlugInInterface{.Open = au_open, .Close = au_close, .Lookup = au_lookup, .reserved = nullptr};
    const Bounds b = bounds(inner->layout());
    min_channels = b.min;
    max_channels = b.max;
    input_channels = output_channels = default_channel_count(b);
    param_set.set_channels(output_channels);
    current_latency.store(inner->latency(), std::memory_order_relaxed);
    current_tail.store(inner->tail(), std::memory_order_relaxed);
    instrument = inner->is_instrument();
    preset_name.value = "Untitled";
    buffers.reserve(MAX_CHANNELS);
    midi_events.value.reserve(MIDI_QUEUE_CAPACITY);
}

// The plug-in object goes first, then the buffers, the parameter set and the lists.
Instance::~Instance() { inner.reset(); }

std::optional<float> Instance::get_value(AudioUnitParameterID id) const noexcept {
    const std::optional<ParamAddress> address = decode(id);
    if (!address) return std::nullopt;
    return param_value(param_set, *address);
}

std::vector<AudioUnitParameterID> Instance::param_ids() const { return loom::param_ids(param_set, output_channels); }

AudioComponentPlugInInterface* factory(const AudioComponentDescription* description,
                                       std::unique_ptr<Inner> (*make)()) noexcept {
    if (description == nullptr) return nullptr;
    auto* unit = new Instance(*description, make());
    return &unit->interface;
}

OSStatus au_open(void* self, AudioComponentInstance component) noexcept {
    // The handle is kept for notify, which passes it to every property listener.
    Instance::from(self)->component = component;
    return noErr;
}

OSStatus au_close(void* self) noexcept {
    delete Instance::from(self);
    return noErr;
}

OSStatus initialize(void* self) noexcept {
    Instance& unit = *Instance::from(self);
    if (unit.initialized.load(std::memory_order_acquire)) return noErr;
    const std::uint32_t n = unit.output_channels;
    // An effect needs equal input and output counts, an instrument only an output count within
    // bounds; bounds 1..2 with output 2 and input 1 fail for an effect.
    if ((!unit.instrument && n != unit.input_channels) || n < unit.min_channels || n > unit.max_channels)
        return kAudioUnitErr_FormatNotSupported;
    // One zeroed buffer of max_frames samples per output channel, allocated before the flag is
    // set.
    unit.scratch.assign(n, std::vector<float>(unit.max_frames, 0.0f));
    prepare(unit);
    // The release store pairs with the acquire loads in initialize and reset, so a thread that
    // sees true also sees the scratch buffers and the prepared plug-in.
    unit.initialized.store(true, std::memory_order_release);
    return noErr;
}

OSStatus uninitialize(void* self) noexcept {
    // Only the flag drops; scratch buffers and plug-in state stay as they were until the next
    // initialize.
    Instance::from(self)->initialized.store(false, std::memory_order_release);
    return noErr;
}

OSStatus reset(void* self, AudioUnitScope /*scope*/, AudioUnitElement /*element*/) noexcept {
    Instance& unit = *Instance::from(self);
    // Hosts reset from their render thread too: the processing state is cleared in place,
    // nothing is sized (formats and channel counts cannot change while initialized).
    if (unit.initialized.load(std::memory_order_acquire)) {
        unit.inner->reset();
        read_latency_and_tail(unit);
    }
    return noErr;
}

OSStatus midi_event(void* self, UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset) noexcept {
    Instance& unit = *Instance::from(self);
    if (!unit.instrument) return kAudioUnitErr_InvalidProperty;
    const std::lock_guard lock(unit.midi_events.mutex);
    std::vector<MidiEvent>& queue = unit.midi_events.value;
    if (queue.size() < MIDI_QUEUE_CAPACITY)
        queue.push_back(MidiEvent{.status = static_cast<std::uint8_t>(status),
                                  .data1 = static_cast<std::uint8_t>(data1 & 0x7F),
                                  .data2 = static_cast<std::uint8_t>(data2 & 0x7F),
                                  .offset = offset});
    return noErr;
}

OSStatus sysex(void* self, const UInt8* /*data*/, UInt32 /*length*/) noexcept {
    return Instance::from(self)->instrument ? OSStatus{noErr} : OSStatus{kAudioUnitErr_InvalidProperty};
}

} // namespace loom::au

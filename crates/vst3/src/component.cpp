// The plug-in object's identity, life cycle and buses.

#include "loom/vst3/component.hpp"

#include "loom/core/param_address.hpp"
#include "loom/vst3/text.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace loom::vst3 {

namespace {

// The channels both main buses may carry: the input bus's range, within the output bus's.
ChannelRange bus_range(const Layout& layout) noexcept {
    // Starts from the input bus's range and narrows it to the overlap with the first output bus's
    // range. When the two don't overlap, the input range stands. Input 1..8 with output 2..2 gives
    // 2..2. Input 1..1 with output 2..2 gives the empty {2, 1}, so 1..1 is kept.
    ChannelRange range = input_range(layout);
    if (!layout.outputs.empty()) {
        const ChannelRange out = channel_range(layout.outputs.front().channels);
        const ChannelRange both{std::max(range.min, out.min), std::min(range.max, out.max)};
        if (both.min <= both.max) range = both;
    }
    return range;
}

} // namespace

SpeakerArrangement arrangement_for(std::uint32_t channels) noexcept {
    if (channels == 1) return SpeakerArr::kMono;
    // A shift by 64 is undefined for a 64-bit arrangement, so 64 or more sets every bit. Below
    // that, the low `channels` bits are set: 2 gives 0b11, 5 gives 0b11111, and 0 gives no
    // speakers.
    if (channels >= 64) return ~SpeakerArrangement{0};
    return (SpeakerArrangement{1} << channels) - 1;
}

// `param_set` is built from `inner` in the initialiser list, which works only because `inner` is
// declared, and so initialised, first. The latency is stored as both current and reported, so
// nothing is announced until it changes.
Component::Component(std::unique_ptr<Inner> i) : inner(std::move(i)), param_set(inner->params()) {
    const Layout layout = inner->layout();
    has_input = !layout.inputs.empty();
    const ChannelRange range = bus_range(layout);
    min_channels = range.min;
    max_channels = range.max;
    const std::uint32_t channels = default_channels(range);
    channel_count.store(channels, std::memory_order_relaxed);
    arrangement = arrangement_for(channels);
    param_set.set_channels(channels);
    const std::uint32_t latency = inner->latency();
    current_latency.store(latency, std::memory_order_relaxed);
    reported_latency.store(latency, std::memory_order_relaxed);
    current_tail.store(inner->tail(), std::memory_order_relaxed);
    buffers.reserve(MAX_CHANNELS);
    whole.reserve(MAX_CHANNELS);
    // One slot per host address at the most channels, each NaN. A NaN compares unequal to every
    // value, so no slot starts out looking as if a value had been sent.
    meters_sent.assign(param_id_count(param_set, max_channels), std::nanf(""));
    cursors.reserve(param_id_count(param_set, max_channels));
}

// The destructor is private, so `release` is the way to end the object. It drops the handler's
// reference only when `terminate` has not already done so.
Component::~Component() {
    if (handler != nullptr) handler->release();
}

// `FUnknown`, `IPluginBase` and `IComponent` all answer with the `IComponent` base, so the same
// identity comes back for each. The other interfaces cast to their own base. On a miss `*obj` is
// set to null; a hit adds the caller's reference.
tresult Component::queryInterface(const TUID wanted, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    void* found = nullptr;
    if (same_uid(wanted, FUnknown::iid) || same_uid(wanted, IPluginBase::iid) || same_uid(wanted, IComponent::iid))
        found = static_cast<IComponent*>(this);
    else if (same_uid(wanted, IAudioProcessor::iid))
        found = static_cast<IAudioProcessor*>(this);
    else if (same_uid(wanted, IProcessContextRequirements::iid))
        found = static_cast<IProcessContextRequirements*>(this);
    else if (same_uid(wanted, IEditController::iid))
        found = static_cast<IEditController*>(this);
    *obj = found;
    if (found == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 Component::addRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 Component::release() {
    // Acquire-release ordering lets the last releaser see every other thread's writes before
    // `delete this`. The value returned is the count after the decrement.
    const std::uint32_t left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult Component::initialize(FUnknown* /*context*/) {
    // The one object is initialised once as the component; a host that initialises it again
    // as the controller gets the same answer.
    initialized = true;
    return kResultOk;
}

tresult Component::terminate() {
    active.store(false, std::memory_order_release);
    processing.store(false, std::memory_order_release);
    // `exchange` clears `handler` before the release, so the destructor never releases it a second
    // time.
    if (handler != nullptr) std::exchange(handler, nullptr)->release();
    initialized = false;
    return kResultOk;
}

tresult Component::getControllerClassId(TUID /*classId*/) {
    // The component is its own controller: no class for a host to create.
    return kResultFalse;
}

tresult Component::setIoMode(IoMode /*mode*/) { return kResultOk; }

int32 Component::getBusCount(MediaType type, BusDirection dir) {
    if (type != kAudio) return 0;
    if (dir == kInput) return has_input ? 1 : 0;
    return dir == kOutput ? 1 : 0;
}

tresult Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    // `index != 0` admits only the main bus, and the count test rejects the input side of a layout
    // without an input. Both buses report the current channel count, and an empty name falls back
    // to "Main".
    if (type != kAudio || index != 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
    const Layout layout = inner->layout();
    const std::vector<Bus>& list = dir == kInput ? layout.inputs : layout.outputs;
    const std::string_view name = list.empty() || list.front().name.empty() ? "Main" : list.front().name;
    bus = BusInfo{};
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = static_cast<int32>(channels());
    copy_utf16(bus.name, std::size(bus.name), name);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult Component::getRoutingInfo(RoutingInfo& /*inInfo*/, RoutingInfo& /*outInfo*/) { return kNotImplemented; }

tresult Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    if (type != kAudio || index != 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
    (dir == kInput ? input_bus_active : output_bus_active) = state != 0;
    return kResultOk;
}

tresult Component::setActive(TBool state) {
    // Deactivation clears `processing` before `active`. Since `setProcessing` only turns
    // processing on while active, a `setProcessing` that comes afterwards leaves it off.
    if (state == 0) {
        processing.store(false, std::memory_order_release);
        active.store(false, std::memory_order_release);
        return kResultOk;
    }
    if (!initialized) return kNotInitialized;
    // A repeated activation returns at once. Each real activation prepares the plug-in with the
    // channels, block size and rate last set while inactive.
    if (active.load(std::memory_order_acquire)) return kResultOk;
    const std::uint32_t channels_now = channels();
    param_set.set_channels(channels_now);
    inner->prepare(PrepareContext{.max_frames = static_cast<std::uint64_t>(max_block),
                                  .sample_rate = static_cast<float>(sample_rate),
                                  .channels = channels_now});
    // The host reads the latency of a fresh activation itself.
    const std::uint32_t latency = inner->latency();
    current_latency.store(latency, std::memory_order_relaxed);
    reported_latency.store(latency, std::memory_order_relaxed);
    current_tail.store(inner->tail(), std::memory_order_relaxed);
    active.store(true, std::memory_order_release);
    return kResultOk;
}

tresult Component::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                      int32 numOuts) {
    // Refused while active, since `prepare` took the channel count at activation. The host must
    // name exactly one input when the layout has one, and exactly one output.
    if (active.load(std::memory_order_acquire)) return kResultFalse;
    if (numIns != (has_input ? 1 : 0) || numOuts != 1) return kResultFalse;
    if ((numIns > 0 && inputs == nullptr) || outputs == nullptr) return kResultFalse;
    const SpeakerArrangement out = outputs[0];
    // The plug-in processes in place: both sides carry the same channels.
    if (has_input && inputs[0] != out) return kResultFalse;
    // Each set bit is one speaker: 0b11 counts 2 channels. The count is accepted only within the
    // range found at construction.
    const auto count = static_cast<std::uint32_t>(std::popcount(out));
    if (count < min_channels || count > max_channels) return kResultFalse;
    const std::uint32_t before = channels();
    arrangement = out;
    channel_count.store(count, std::memory_order_relaxed);
    param_set.set_channels(count);
    // The per-channel parameters come and go with the channels.
    if (handler != nullptr && count != before && param_id_count(param_set, count) != param_id_count(param_set, before))
        handler->restartComponent(kParamTitlesChanged);
    return kResultTrue;
}

tresult Component::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    // Both main buses share one arrangement. Asking for the input of a layout without one fails.
    if (index != 0 || index >= getBusCount(kAudio, dir)) return kInvalidArgument;
    arr = arrangement;
    return kResultOk;
}

tresult Component::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 Component::getLatencySamples() { return current_latency.load(std::memory_order_acquire); }

uint32 Component::getTailSamples() { return current_tail.load(std::memory_order_acquire); }

tresult Component::setupProcessing(ProcessSetup& setup) {
    // Refused while active, because `setActive` passes these values to `prepare` only when
    // activating. A NaN, infinite or non-positive rate, or a block under one frame, is rejected
    // with nothing changed.
    if (active.load(std::memory_order_acquire)) return kResultFalse;
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    if (!(std::isfinite(setup.sampleRate) && setup.sampleRate > 0.0) || setup.maxSamplesPerBlock < 1)
        return kInvalidArgument;
    sample_rate = setup.sampleRate;
    max_block = setup.maxSamplesPerBlock;
    return kResultOk;
}

tresult Component::setProcessing(TBool state) {
    // The processing state was cleared when the object was activated; nothing is sized here,
    // as this may come on the audio thread.
    processing.store(state != 0 && active.load(std::memory_order_acquire), std::memory_order_release);
    return kResultOk;
}

uint32 Component::getProcessContextRequirements() {
    // Asks the host to fill in tempo and transport state in the process context.
    return IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState;
}

IPlugView* Component::createView(FIDString /*name*/) { return nullptr; }

tresult Component::setComponentHandler(IComponentHandler* h) {
    // Setting the same handler again returns early. Otherwise the new handler gains a reference
    // before the old one loses its own, and the last one set is released in `terminate` or the
    // destructor.
    if (h == handler) return kResultOk;
    if (h != nullptr) h->addRef();
    if (handler != nullptr) handler->release();
    handler = h;
    return kResultOk;
}

void Component::announce_latency() noexcept {
    const std::uint32_t latency = current_latency.load(std::memory_order_acquire);
    // `exchange` records the current latency as reported either way; the handler is told only when
    // it differs. Reported 0 with current 128 gives one `kLatencyChanged`, and the next call finds
    // 128 in both. Without a handler, the change is recorded but never announced.
    if (reported_latency.exchange(latency, std::memory_order_acq_rel) != latency && handler != nullptr)
        handler->restartComponent(kLatencyChanged);
}

} // namespace loom::vst3

// The property table and the three property selectors: what each property is, where it lives,
// how large it is, what reading it gives and what writing it changes and tells the listeners.
// The parameter properties' contents are in parameters.cpp, class info in class_info.cpp.

#include "properties.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

namespace loom::au {

namespace {

// Scopes as bits of a property's mask; the unit has nothing in any other scope.
constexpr unsigned GLOBAL = 1u << kAudioUnitScope_Global;
constexpr unsigned INPUT = 1u << kAudioUnitScope_Input;
constexpr unsigned OUTPUT = 1u << kAudioUnitScope_Output;

// Only the global, input and output scopes map to a bit; any other scope gives 0, so every row's
// scope test fails and the scope is refused with kAudioUnitErr_InvalidScope. The range test also
// keeps a large scope number from being used as a shift count.
unsigned scope_bit(AudioUnitScope scope) noexcept { return scope <= kAudioUnitScope_Output ? 1u << scope : 0u; }

// Which elements a property accepts.
enum class Elements : std::uint8_t {
    Zero,        // element 0 only
    Any,         // every element
    ParameterId, // the element is a parameter id, checked as the property's own check
};

// One row per property id; `property_info` finds a row by id, checks the request against it and
// takes the size and writability from it.
struct Property {
    AudioUnitPropertyID id = 0;
    // OR of the scope bits above; a request is accepted only if its scope's bit is set here.
    unsigned scopes = 0;
    Elements elements = Elements::Zero;
    UInt32 size = 0; // bytes; 0 where the size follows the unit's state
    bool writable = false;
    bool no_input = false; // refused with kAudioUnitErr_InvalidElement in an instrument's input scope
};

// The values are read and written as these records, at the sizes the table gives.
static_assert(sizeof(CFPropertyListRef) == 8 && sizeof(CFArrayRef) == 8 && sizeof(Float64) == 8 &&
              sizeof(UInt32) == 4 && sizeof(OSStatus) == 4 && sizeof(AudioUnitConnection) == 16 &&
              sizeof(AURenderCallbackStruct) == 16 && sizeof(AUPreset) == 16 &&
              sizeof(AudioUnitParameterIDName) == 16 && sizeof(AudioUnitParameterStringFromValue) == 24 &&
              sizeof(AudioUnitParameterValueFromString) == 24 && sizeof(AudioStreamBasicDescription) == 40 &&
              sizeof(HostCallbackInfo) == 40 && sizeof(AudioUnitParameterInfo) == 104 && sizeof(AUChannelInfo) == 4);

using enum Elements;

// clang-format off
constexpr Property PROPERTIES[] = {
    // id                                         scopes                   elements     bytes  writable  no_input
    {kAudioUnitProperty_ClassInfo,                GLOBAL,                  Zero,        8,     true,     false},
    {kAudioUnitProperty_MakeConnection,           INPUT,                   Zero,        16,    true,     true},
    {kAudioUnitProperty_SampleRate,               INPUT | OUTPUT,          Zero,        8,     true,     true},
    {kAudioUnitProperty_ParameterList,            GLOBAL,                  Any,         0,     false,    false},
    {kAudioUnitProperty_ParameterInfo,            GLOBAL,                  ParameterId, 104,   false,    false},
    {kAudioUnitProperty_StreamFormat,             INPUT | OUTPUT,          Zero,        40,    true,     true},
    {kAudioUnitProperty_ElementCount,             GLOBAL | INPUT | OUTPUT, Any,         4,     false,    false},
    {kAudioUnitProperty_Latency,                  GLOBAL,                  Zero,        8,     false,    false},
    {kAudioUnitProperty_SupportedNumChannels,     GLOBAL,                  Zero,        0,     false,    false},
    {kAudioUnitProperty_MaximumFramesPerSlice,    GLOBAL,                  Zero,        4,     true,     false},
    {kAudioUnitProperty_ParameterValueStrings,    GLOBAL,                  ParameterId, 8,     false,    false},
    {kAudioUnitProperty_TailTime,                 GLOBAL,                  Zero,        8,     false,    false},
    {kAudioUnitProperty_BypassEffect,             GLOBAL,                  Zero,        4,     true,     false},
    {kAudioUnitProperty_LastRenderError,          GLOBAL,                  Zero,        4,     true,     false},
    {kAudioUnitProperty_SetRenderCallback,        INPUT,                   Zero,        16,    true,     true},
    {kAudioUnitProperty_HostCallbacks,            GLOBAL,                  Zero,        40,    true,     false},
    {kAudioUnitProperty_InPlaceProcessing,        GLOBAL,                  Zero,        4,     true,     false},
    {kAudioUnitProperty_ParameterStringFromValue, GLOBAL,                  Zero,        24,    false,    false},
    {kAudioUnitProperty_ParameterIDName,          GLOBAL,                  Zero,        16,    false,    false},
    {kAudioUnitProperty_PresentPreset,            GLOBAL,                  Zero,        16,    true,     false},
    {kAudioUnitProperty_ParameterValueFromString, GLOBAL,                  Zero,        24,    false,    false},
    {kAudioUnitProperty_ShouldAllocateBuffer,     INPUT | OUTPUT,          Zero,        4,     true,     true},
};
// clang-format on

// The host's memory may be unaligned for the record; values go in and out byte-wise.
template <class T>
void put(void* data, const T& value) noexcept {
    // Exactly sizeof(T) bytes are copied, so the caller must have checked that `data` holds at
    // least the size the table gives for the property.
    std::memcpy(data, &value, sizeof value);
}
template <class T>
T take(const void* data) noexcept {
    // Value-initialized first so every byte of the result is defined, including padding.
    T value{};
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Built from the unit's state rather than stored: one shared sample rate, and the input or output
// channel count. Four bytes per frame and per packet because each channel is a separate buffer of
// 32-bit floats. Any scope other than input reports the output channels.
AudioStreamBasicDescription stream_format(const Instance& unit, AudioUnitScope scope) noexcept {
    return AudioStreamBasicDescription{
        .mSampleRate = unit.sample_rate,
        .mFormatID = kAudioFormatLinearPCM,
        .mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved,
        .mBytesPerPacket = 4,
        .mFramesPerPacket = 1,
        .mBytesPerFrame = 4,
        .mChannelsPerFrame = scope == kAudioUnitScope_Input ? unit.input_channels : unit.output_channels,
        .mBitsPerChannel = 32,
        .mReserved = 0};
}

// A copy of a guarded value, taken under its lock.
template <class T>
T copy_of(const Guarded<T>& guarded) {
    // The lock makes the copy a consistent snapshot even while another thread stores a new value.
    const std::lock_guard lock(guarded.mutex);
    return guarded.value;
}

// Replaces the value under its lock and keeps `filled` in step with whether a value is now
// present; the store uses release order while the lock is still held.
template <class T>
void store(Guarded<std::optional<T>>& guarded, std::optional<T> value) {
    const std::lock_guard lock(guarded.mutex);
    guarded.value = std::move(value);
    guarded.filled.store(guarded.value.has_value(), std::memory_order_release);
}

// Positive and at most the highest rate any entry accepts; NaN fails both comparisons.
bool is_rate(double rate) noexcept { return rate > 0.0 && rate <= MAX_SAMPLE_RATE; }

// Writes the value of a property that `property_info` accepted; `size` is its size.
OSStatus write_value(const Instance& unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                     void* data, UInt32 size) {
    // Each case writes exactly one record of the size the table gives. Ids with no case here are
    // the parameter properties, which are passed on with the size.
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        // `class_info` returns a +1 dictionary; releasing it hands that reference to whoever reads
        // the property.
        put(data, static_cast<CFPropertyListRef>(class_info(unit).release()));
        return noErr;
    case kAudioUnitProperty_MakeConnection: {
        // With no connection stored, the host reads a null source and output 0.
        const std::optional<Connection> connection = copy_of(unit.connection);
        put(data, AudioUnitConnection{.sourceAudioUnit = connection ? connection->source : nullptr,
                                      .sourceOutputNumber = connection ? connection->output : 0,
                                      .destInputNumber = 0});
        return noErr;
    }
    case kAudioUnitProperty_SampleRate: put(data, Float64{unit.sample_rate}); return noErr;
    case kAudioUnitProperty_StreamFormat: put(data, stream_format(unit, scope)); return noErr;
    case kAudioUnitProperty_ElementCount:
        // An instrument has no input elements, so its input scope reports 0; every other scope
        // reports 1. For example, an effect's input scope gives 1.
        put(data, UInt32{scope == kAudioUnitScope_Input && unit.instrument ? 0u : 1u});
        return noErr;
    case kAudioUnitProperty_Latency:
        // The stored count is divided by the sample rate, giving seconds: 480 at 48000 Hz gives
        // 0.01.
        put(data, Float64{unit.current_latency.load(std::memory_order_relaxed) / unit.sample_rate});
        return noErr;
    case kAudioUnitProperty_TailTime:
        put(data, Float64{unit.current_tail.load(std::memory_order_relaxed) / unit.sample_rate});
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        const std::vector<AUChannelInfo> infos = channel_infos(unit);
        // The size is capped at the size `property_info` gave, because `channel_infos` is called
        // again here. An empty list copies nothing, which matches its size of 0.
        if (!infos.empty())
            std::memcpy(data, infos.data(), std::min<std::size_t>(size, infos.size() * sizeof(AUChannelInfo)));
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: put(data, UInt32{unit.max_frames}); return noErr;
    case kAudioUnitProperty_BypassEffect:
        // Reported as exactly 0 or 1, whatever nonzero value was written.
        put(data, UInt32{unit.bypass.load(std::memory_order_relaxed) ? 1u : 0u});
        return noErr;
    case kAudioUnitProperty_LastRenderError:
        put(data, OSStatus{unit.last_render_error.load(std::memory_order_relaxed)});
        return noErr;
    case kAudioUnitProperty_SetRenderCallback: {
        const std::optional<RenderInput> input = copy_of(unit.render_input);
        put(data, AURenderCallbackStruct{.inputProc = input ? input->proc : nullptr,
                                         .inputProcRefCon = input ? input->ref_con : nullptr});
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks:
        // With no usable callbacks stored, the host reads an all-zero record.
        put(data, copy_of(unit.host_callbacks).value_or(HostCallbackInfo{}));
        return noErr;
    // Reports 1 for effects and 0 for instruments. Writes to this property are accepted in
    // `apply_value` but change nothing.
    case kAudioUnitProperty_InPlaceProcessing: put(data, UInt32{unit.instrument ? 0u : 1u}); return noErr;
    case kAudioUnitProperty_PresentPreset: {
        // The number goes with the name: both are read and written under the name's lock.
        std::int32_t number = 0;
        std::string name;
        {
            // Taking the same lock that `apply_value` holds while writing both values keeps a
            // concurrent write from being seen halfway, with a new number next to an old name.
            const std::lock_guard lock(unit.preset_name.mutex);
            number = unit.preset_number.load(std::memory_order_relaxed);
            name = unit.preset_name.value;
        }
        put(data, AUPreset{.presetNumber = number, .presetName = sys::make_string(name)});
        return noErr;
    }
    // Always 1; writes are accepted and ignored.
    case kAudioUnitProperty_ShouldAllocateBuffer: put(data, UInt32{1}); return noErr;
    default: return write_parameter_property(unit, id, scope, element, data, size);
    }
}

// Applies a write that `property_info` accepted with the property's exact size. Returns a
// status; on 0 the caller tells the property's listeners unless `notified` was set, meaning
// the write told its own listeners already.
OSStatus apply_value(Instance& unit, AudioUnitPropertyID id, AudioUnitScope scope, const void* data, bool& notified) {
    // Loaded once, so every check in this call sees the same state. The rate, the format and the
    // maximum frames are refused with kAudioUnitErr_Initialized once the unit is initialized.
    const bool initialized = unit.initialized.load(std::memory_order_acquire);
    switch (id) {
    // Class info keeps its own status; on 0, `set_property` tells the class info listeners.
    case kAudioUnitProperty_ClassInfo: return apply_class_info(unit, take<CFPropertyListRef>(data));
    case kAudioUnitProperty_MakeConnection: {
        const auto connection = take<AudioUnitConnection>(data);
        // A null source only clears the connection. A real connection also clears the render
        // callback, so that at most one input source is stored; the callback write below clears
        // the connection in the same way.
        if (connection.sourceAudioUnit == nullptr) {
            store(unit.connection, std::optional<Connection>{});
        } else {
            store(unit.connection, std::optional<Connection>{Connection{.source = connection.sourceAudioUnit,
                                                                        .output = connection.sourceOutputNumber}});
            store(unit.render_input, std::optional<RenderInput>{});
        }
        return noErr;
    }
    case kAudioUnitProperty_SampleRate: {
        if (initialized) return kAudioUnitErr_Initialized;
        const auto rate = take<Float64>(data);
        // Zero, negative, NaN and rates above the limit are refused before anything changes.
        if (!is_rate(rate)) return kAudioUnitErr_InvalidPropertyValue;
        // A single rate serves both scopes, so writing it in the input scope also changes the
        // output rate and format.
        unit.sample_rate = rate;
        // One rate for both elements: both scopes' rates and formats have changed.
        notified = true;
        // Set before the four notifications so that `set_property` does not send a fifth one for
        // the written scope.
        unit.notify(kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 0);
        unit.notify(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0);
        unit.notify(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0);
        unit.notify(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0);
        return noErr;
    }
    case kAudioUnitProperty_StreamFormat: {
        if (initialized) return kAudioUnitErr_Initialized;
        // On refusal the unit is left as it was and the check's status is returned.
        const std::expected<AcceptedFormat, OSStatus> format =
            accept_format(unit, take<AudioStreamBasicDescription>(data));
        if (!format) return format.error();
        bool list_changed = false;
        // Only the input channel count follows an input format. An output format also resizes the
        // parameter set.
        if (scope == kAudioUnitScope_Input) {
            unit.input_channels = format->channels;
        } else {
            unit.output_channels = format->channels;
            const std::size_t before = unit.param_set.channels();
            if (before != format->channels) {
                unit.param_set.set_channels(format->channels);
                // Compared after the call, so a `set_channels` that leaves the count as it was
                // sends no parameter list notification.
                list_changed = unit.param_set.channels() != before;
            }
        }
        // The format's rate replaces the shared rate for both scopes, as a sample rate write does.
        unit.sample_rate = format->sample_rate;
        // Everything is in place before the first listener runs, so a listener that writes a
        // format itself starts from a consistent unit and its write is the one that stays.
        notified = true;
        unit.notify(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0);
        unit.notify(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0);
        if (list_changed) unit.notify(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0);
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if (initialized) return kAudioUnitErr_Initialized;
        const auto frames = take<UInt32>(data);
        // The range is 1 to MAX_FRAMES_LIMIT inclusive; 0 is refused.
        if (frames < 1 || frames > MAX_FRAMES_LIMIT) return kAudioUnitErr_InvalidPropertyValue;
        unit.max_frames = frames;
        return noErr;
    }
    case kAudioUnitProperty_BypassEffect:
        // Any nonzero value turns bypass on.
        unit.bypass.store(take<UInt32>(data) != 0, std::memory_order_relaxed);
        return noErr;
    case kAudioUnitProperty_LastRenderError:
        // The host may store any status here, including 0 to clear the last error.
        unit.last_render_error.store(take<OSStatus>(data), std::memory_order_relaxed);
        return noErr;
    case kAudioUnitProperty_SetRenderCallback: {
        const auto callback = take<AURenderCallbackStruct>(data);
        // A null procedure clears the callback whatever the reference constant is, and leaves any
        // connection in place.
        if (callback.inputProc == nullptr) {
            store(unit.render_input, std::optional<RenderInput>{});
        } else {
            store(unit.render_input, std::optional<RenderInput>{
                                         RenderInput{.proc = callback.inputProc, .ref_con = callback.inputProcRefCon}});
            store(unit.connection, std::optional<Connection>{});
        }
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks: {
        // Render asks the host only for the beat and tempo and the transport state.
        const auto callbacks = take<HostCallbackInfo>(data);
        // A record with neither procedure set is stored as empty, so later reads give the zeroed
        // record.
        const bool usable = callbacks.beatAndTempoProc != nullptr || callbacks.transportStateProc != nullptr;
        store(unit.host_callbacks, usable ? std::optional<HostCallbackInfo>{callbacks} : std::nullopt);
        return noErr;
    }
    case kAudioUnitProperty_InPlaceProcessing:
    // Accepted without change; because `notified` stays false, listeners are still told.
    case kAudioUnitProperty_ShouldAllocateBuffer: return noErr;
    case kAudioUnitProperty_PresentPreset: {
        const auto preset = take<AUPreset>(data);
        // If the name cannot be converted, the number still changes and the old name is kept.
        std::optional<std::string> name = sys::string_from_cf(preset.presetName);
        const std::lock_guard lock(unit.preset_name.mutex);
        unit.preset_number.store(preset.presetNumber, std::memory_order_relaxed);
        if (name) unit.preset_name.value = std::move(*name);
        return noErr;
    }
    // Every writable row in the table has a case above, and `set_property` refuses other rows
    // before calling, so this return is not reached from there.
    default: return kAudioUnitErr_PropertyNotWritable;
    }
}

} // namespace

std::expected<PropertySize, OSStatus> property_info(const Instance& unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                                    AudioUnitElement element) noexcept {
    // Linear search of the table; an id not in it is refused before the scope or element is looked
    // at.
    const Property* row = std::ranges::find(PROPERTIES, id, &Property::id);
    if (row == std::end(PROPERTIES)) return std::unexpected(kAudioUnitErr_InvalidProperty);
    // The parameter list answers in every scope and element; it is empty outside the global scope.
    if (id == kAudioUnitProperty_ParameterList)
        return PropertySize{.size = scope == kAudioUnitScope_Global
                                        ? static_cast<UInt32>(sizeof(AudioUnitParameterID)) * parameter_count(unit)
                                        : 0,
                            .writable = false};
    if ((row->scopes & scope_bit(scope)) == 0) return std::unexpected(kAudioUnitErr_InvalidScope);
    if (row->elements == Elements::Zero && element != 0) return std::unexpected(kAudioUnitErr_InvalidElement);
    // An instrument's input-scope properties are refused as an element error rather than a scope
    // error, which agrees with its input element count of 0.
    if (row->no_input && unit.instrument && scope == kAudioUnitScope_Input)
        return std::unexpected(kAudioUnitErr_InvalidElement);
    // The table's size and writability, which the property-specific checks below may refuse or,
    // for the channel list, replace.
    PropertySize answer{.size = row->size, .writable = row->writable};
    switch (id) {
    case kAudioUnitProperty_ParameterInfo:
        // For this property the element is a parameter id; one that does not decode is refused
        // with kAudioUnitErr_InvalidParameter.
        if (!unit.decode(element)) return std::unexpected(kAudioUnitErr_InvalidParameter);
        break;
    case kAudioUnitProperty_ParameterValueStrings: {
        const std::optional<ParamAddress> address = unit.decode(element);
        if (!address) return std::unexpected(kAudioUnitErr_InvalidParameter);
        // Value strings exist only for choice parameters; any other kind refuses the property
        // itself.
        if (unit.param_set.at(address->index).info().kind != ParamKind::Choice)
            return std::unexpected(kAudioUnitErr_InvalidProperty);
        break;
    }
    case kAudioUnitProperty_SupportedNumChannels:
        // The size follows the unit's channel bounds: an effect with bounds 1 to 2 has two
        // entries, giving 8 bytes.
        answer.size = static_cast<UInt32>(channel_infos(unit).size() * sizeof(AUChannelInfo));
        break;
    default: break;
    }
    return answer;
}

std::expected<AcceptedFormat, OSStatus> accept_format(const Instance& unit,
                                                      const AudioStreamBasicDescription& format) noexcept {
    constexpr AudioFormatFlags REQUIRED =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    // Only the required flag bits are tested, so extra flags do not cause a refusal. Channel
    // counts from min_channels to max_channels inclusive pass.
    const bool accepted = format.mFormatID == kAudioFormatLinearPCM && (format.mFormatFlags & REQUIRED) == REQUIRED &&
                          format.mBitsPerChannel == 32 && format.mBytesPerFrame == 4 && format.mBytesPerPacket == 4 &&
                          format.mFramesPerPacket == 1 && format.mChannelsPerFrame >= unit.min_channels &&
                          format.mChannelsPerFrame <= unit.max_channels && is_rate(format.mSampleRate);
    if (!accepted) return std::unexpected(kAudioUnitErr_FormatNotSupported);
    // Only the channel count and rate are kept; every other field is fixed and is rebuilt by
    // `stream_format` when read.
    return AcceptedFormat{.channels = format.mChannelsPerFrame, .sample_rate = format.mSampleRate};
}

std::vector<AUChannelInfo> channel_infos(const Instance& unit) {
    // Instruments take no input and offer at most 16 output configurations.
    constexpr std::uint32_t MOST_INSTRUMENT_CHANNELS = 16;
    std::vector<AUChannelInfo> infos;
    // Counts are narrowed to SInt16, the type of the record's fields.
    const auto count = [](std::uint32_t n) { return static_cast<SInt16>(n); };
    if (unit.instrument) {
        // With bounds 1 to 64 this gives 16 entries, (0, 1) through (0, 16). A minimum above 16
        // gives an empty list.
        for (std::uint32_t n = unit.min_channels; n <= std::min(unit.max_channels, MOST_INSTRUMENT_CHANNELS); ++n)
            infos.push_back(AUChannelInfo{.inChannels = 0, .outChannels = count(n)});
    } else if (unit.min_channels == 1 && unit.max_channels >= MAX_CHANNELS) {
        infos.push_back(AUChannelInfo{.inChannels = -1, .outChannels = -1}); // any count, the same in and out
    } else {
        // With bounds 2 to 4 this gives (2, 2), (3, 3), (4, 4); a minimum above the maximum gives
        // an empty list.
        for (std::uint32_t n = unit.min_channels; n <= unit.max_channels; ++n)
            infos.push_back(AUChannelInfo{.inChannels = count(n), .outChannels = count(n)});
    }
    return infos;
}

OSStatus get_property_info(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           UInt32* size, Boolean* writable) noexcept {
    // Refusals from the table are returned unchanged, and neither output is written in that case.
    const std::expected<PropertySize, OSStatus> info = property_info(*Instance::from(self), id, scope, element);
    if (!info) return info.error();
    // Either output pointer may be null; that value is then not reported.
    if (size != nullptr) *size = info->size;
    if (writable != nullptr) *writable = info->writable ? 1 : 0;
    return noErr;
}

OSStatus get_property(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                      UInt32* size) noexcept {
    // The size is both input and output here, so a null pointer is refused before any other check.
    if (size == nullptr) return kAudio_ParamError;
    const Instance& unit = *Instance::from(self);
    const std::expected<PropertySize, OSStatus> info = property_info(unit, id, scope, element);
    if (!info) return info.error();
    // A null buffer is a size query: the size is reported and nothing is written.
    if (data == nullptr) {
        *size = info->size;
        return noErr;
    }
    // A smaller buffer is refused. A larger one is accepted but receives only the exact size: a
    // 64-byte buffer for a stream format gets 40 bytes, and *size becomes 40.
    if (*size < info->size) return kAudioUnitErr_InvalidPropertyValue;
    // On a failed write *size keeps the caller's value.
    if (const OSStatus status = write_value(unit, id, scope, element, data, info->size); status != noErr) return status;
    *size = info->size;
    return noErr;
}

OSStatus set_property(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                      const void* data, UInt32 size) noexcept {
    Instance& unit = *Instance::from(self);
    const std::expected<PropertySize, OSStatus> info = property_info(unit, id, scope, element);
    if (!info) return info.error();
    // The checks run in order: the table check, then writability, then the data. A read-only
    // property is refused even when the data is null.
    if (!info->writable) return kAudioUnitErr_PropertyNotWritable;
    // The size must match exactly: 8 bytes for the 4-byte bypass property are refused.
    if (data == nullptr || size != info->size) return kAudioUnitErr_InvalidPropertyValue;
    bool notified = false;
    if (const OSStatus status = apply_value(unit, id, scope, data, notified); status != noErr) return status;
    // The written id, scope and element are notified only after a successful write that did not
    // notify its own listeners.
    if (!notified) unit.notify(id, scope, element);
    return noErr;
}

} // namespace loom::au

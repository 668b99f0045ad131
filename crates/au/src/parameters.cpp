// Parameters as an Audio Unit host sees them: ids of parameter index × 128 + channel, read and
// written at once or scheduled for the next render, and described by six properties.

#include "properties.hpp"

#include "loom/core/param_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

namespace loom::au {

namespace {

// The longest parameter name, in bytes, that fits in a parameter info record with its zero.
constexpr std::size_t NAME_BYTES = sizeof(AudioUnitParameterInfo{}.name) - 1;

// Copies a request record out of the host's buffer byte by byte, so the buffer's alignment does
// not matter.
template <class T>
T take(const void* data) noexcept {
    T value{};
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Writes one field of a record in the host's memory.
template <class T>
void put_at(void* record, std::size_t offset, const T& value) noexcept {
    // Only sizeof value bytes at offset change; the rest of the host's record, its input fields
    // included, stays as the host filled it.
    std::memcpy(static_cast<std::byte*>(record) + offset, &value, sizeof value);
}

// Choice and Toggle map by kind whatever their unit text; Float and ReadOnly map the text, and any
// other text, such as kHz, gives Generic.
AudioUnitParameterUnit unit_of(const ParamInfo& info) noexcept {
    switch (info.kind) {
    case ParamKind::Choice: return kAudioUnitParameterUnit_Indexed;
    case ParamKind::Toggle: return kAudioUnitParameterUnit_Boolean;
    case ParamKind::Float:
    case ParamKind::ReadOnly: break;
    }
    if (info.unit == "s") return kAudioUnitParameterUnit_Seconds;
    if (info.unit == "%") return kAudioUnitParameterUnit_Percent;
    if (info.unit == "dB") return kAudioUnitParameterUnit_Decibels;
    if (info.unit == "Hz") return kAudioUnitParameterUnit_Hertz;
    if (info.unit == "ms") return kAudioUnitParameterUnit_Milliseconds;
    return kAudioUnitParameterUnit_Generic;
}

AudioUnitParameterOptions flags_of(const ParamInfo& info) noexcept {
    // Every parameter is readable and carries a name string the host must release; writability
    // depends on kind, and a ReadOnly parameter is marked as a meter instead.
    AudioUnitParameterOptions flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_HasCFNameString |
                                      kAudioUnitParameterFlag_CFNameRelease;
    switch (info.kind) {
    case ParamKind::Float:
    case ParamKind::Toggle: flags |= kAudioUnitParameterFlag_IsWritable; break;
    case ParamKind::Choice:
        flags |= kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_ValuesHaveStrings;
        break;
    case ParamKind::ReadOnly: flags |= kAudioUnitParameterFlag_MeterReadOnly; break;
    }
    if (info.log) flags |= kAudioUnitParameterFlag_DisplayLogarithmic;
    return flags;
}

const ParamInfo& info_of(const Instance& unit, ParamAddress address) noexcept {
    // Looks up by parameter index only, so every channel of a parameter shares one info.
    return unit.param_set.at(address.index).info();
}

void write_parameter_list(const Instance& unit, void* data, UInt32 size) {
    const std::vector<AudioUnitParameterID> ids = unit.param_ids();
    if (!ids.empty())
        std::memcpy(data, ids.data(), std::min<std::size_t>(size, ids.size() * sizeof(AudioUnitParameterID)));
}

// The whole record, zeros wherever no field is set; the host releases `cfNameString`.
void write_parameter_info(const Instance& unit, ParamAddress address, void* data) {
    const ParamInfo& info = info_of(unit, address);
    const std::string name = param_display_name(unit.param_set, address);
    // Cut on a UTF-8 boundary to NAME_BYTES, so the zeroed record keeps the closing zero of name;
    // the full name still goes to cfNameString.
    const std::string_view short_name = utf8_prefix(name, NAME_BYTES);
    AudioUnitParameterInfo record;
    // Zeroing first clears padding and the tail of name, since only the prefix bytes are copied
    // in.
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.name, short_name.data(), short_name.size());
    record.unitName = nullptr;
    record.clumpID = 0;
    record.cfNameString = sys::make_string(name);
    record.unit = unit_of(info);
    record.minValue = info.min;
    record.maxValue = info.max;
    record.defaultValue = info.default_value;
    record.flags = flags_of(info);
    // Built locally and copied whole into the host's buffer, whose alignment is not relied on.
    std::memcpy(data, &record, sizeof record);
}

OSStatus write_string_from_value(const Instance& unit, void* data) {
    const auto request = take<AudioUnitParameterStringFromValue>(data);
    const std::optional<ParamAddress> address = unit.decode(request.inParamID);
    if (!address) return kAudioUnitErr_InvalidParameter;
    float value = 0.0f;
    // A null inValue asks for the current value; otherwise the float is copied by bytes from the
    // host's pointer.
    if (request.inValue != nullptr)
        std::memcpy(&value, request.inValue, sizeof value);
    else
        value = param_value(unit.param_set, *address);
    const CFStringRef text = sys::make_string(info_of(unit, *address).display(value));
    // Only outString is written back, leaving the request fields in place.
    put_at(data, offsetof(AudioUnitParameterStringFromValue, outString), text);
    return noErr;
}

OSStatus write_id_name(const Instance& unit, void* data) {
    const auto request = take<AudioUnitParameterIDName>(data);
    const std::optional<ParamAddress> address = unit.decode(request.inID);
    if (!address) return kAudioUnitErr_InvalidParameter;
    const std::string name = param_display_name(unit.param_set, *address);
    // A length of 0 or below (kAudioUnitParameterName_Full) asks for the whole name.
    const std::string_view shown =
        request.inDesiredLength > 0 ? utf8_prefix(name, static_cast<std::size_t>(request.inDesiredLength)) : name;
    put_at(data, offsetof(AudioUnitParameterIDName, outName), sys::make_string(shown));
    return noErr;
}

OSStatus write_value_from_string(const Instance& unit, void* data) {
    const auto request = take<AudioUnitParameterValueFromString>(data);
    const std::optional<ParamAddress> address = unit.decode(request.inParamID);
    if (!address) return kAudioUnitErr_InvalidParameter;
    // Text that cannot be read from the string is refused as an invalid value, as is text the
    // parameter cannot parse.
    const std::optional<std::string> text = sys::string_from_cf(request.inString);
    if (!text) return kAudioUnitErr_InvalidPropertyValue;
    // As the text says: neither held to the range nor rounded.
    const std::optional<float> value = text_to_float(info_of(unit, *address), *text);
    if (!value) return kAudioUnitErr_InvalidPropertyValue;
    put_at(data, offsetof(AudioUnitParameterValueFromString, outValue), AudioUnitParameterValue{*value});
    return noErr;
}

} // namespace

std::uint32_t parameter_count(const Instance& unit) noexcept {
    // Depends on output_channels, so the count follows the channel count the unit is set to.
    return param_id_count(unit.param_set, unit.output_channels);
}

OSStatus write_parameter_property(const Instance& unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, void* data, UInt32 size) noexcept {
    switch (id) {
    case kAudioUnitProperty_ParameterList:
        // Any scope other than global answers noErr with nothing written.
        if (scope == kAudioUnitScope_Global) write_parameter_list(unit, data, size);
        return noErr;
    case kAudioUnitProperty_ParameterInfo: {
        // For these two properties the element carries the parameter id, decoded the same way as a
        // parameter id in get_parameter.
        const std::optional<ParamAddress> address = unit.decode(element);
        if (!address) return kAudioUnitErr_InvalidParameter;
        write_parameter_info(unit, *address, data);
        return noErr;
    }
    case kAudioUnitProperty_ParameterValueStrings: {
        const std::optional<ParamAddress> address = unit.decode(element);
        if (!address) return kAudioUnitErr_InvalidParameter;
        const CFArrayRef strings = sys::make_string_array(info_of(unit, *address).choices);
        // The array reference itself is copied into the host's buffer.
        std::memcpy(data, &strings, sizeof strings);
        return noErr;
    }
    case kAudioUnitProperty_ParameterStringFromValue: return write_string_from_value(unit, data);
    case kAudioUnitProperty_ParameterIDName: return write_id_name(unit, data);
    case kAudioUnitProperty_ParameterValueFromString: return write_value_from_string(unit, data);
    default: return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus get_parameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                       AudioUnitParameterValue* value) noexcept {
    const Instance& unit = *Instance::from(self);
    // Checks run scope, element, id, then the pointer, so an unknown id with a null pointer
    // answers InvalidParameter.
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (element != 0) return kAudioUnitErr_InvalidElement;
    const std::optional<float> current = unit.get_value(id);
    if (!current) return kAudioUnitErr_InvalidParameter;
    if (value == nullptr) return kAudio_ParamError;
    *value = *current;
    return noErr;
}

OSStatus set_parameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                       AudioUnitParameterValue value, UInt32 /*buffer_offset*/) noexcept {
    Instance& unit = *Instance::from(self);
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (element != 0) return kAudioUnitErr_InvalidElement;
    const std::optional<ParamAddress> address = unit.decode(id);
    // NaN and infinities are refused, as are ids that do not decode.
    if (!std::isfinite(value) || !address) return kAudioUnitErr_InvalidParameter;
    // ReadOnly parameters are listed and readable but refuse writes.
    if (info_of(unit, *address).kind == ParamKind::ReadOnly) return kAudioUnitErr_InvalidParameter;
    // Takes effect at once, whatever the buffer offset; nobody is told.
    set_param_value(unit.param_set, *address, value);
    return noErr;
}

OSStatus schedule_parameters(void* self, const AudioUnitParameterEvent* events, UInt32 count) noexcept {
    Instance& unit = *Instance::from(self);
    // A null list is accepted only with a count of zero, which queues nothing and answers noErr.
    if (events == nullptr && count != 0) return kAudio_ParamError;
    // Each change is queued as one step to its final value for the next render; the first bad
    // event stops the loop and those before it stay queued.
    for (UInt32 i = 0; i < count; ++i) {
        const AudioUnitParameterEvent& event = events[i];
        if (event.scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        if (event.element != 0) return kAudioUnitErr_InvalidElement;
        if (!unit.decode(event.parameter)) return kAudioUnitErr_InvalidParameter;
        float value = 0.0f;
        switch (event.eventType) {
        case kParameterEvent_Immediate: value = event.eventValues.immediate.value; break;
        // Only the end of a ramp is kept, so a ramp from 0 to 1 queues 1.
        case kParameterEvent_Ramped: value = event.eventValues.ramp.endValue; break;
        default: return kAudioUnitErr_InvalidPropertyValue;
        }
        if (!std::isfinite(value)) return kAudioUnitErr_InvalidParameter;
        const std::lock_guard lock(unit.pending_params.mutex);
        unit.pending_params.value.push_back(PendingParam{.id = event.parameter, .value = value});
        // Raised after each push, with release order, once the entry is in the queue.
        unit.pending_params.filled.store(true, std::memory_order_release);
    }
    return noErr;
}

} // namespace loom::au

// The edit controller's parameters, and the states of both roles.

#include "loom/vst3/component.hpp"

#include "loom/core/param_address.hpp"
#include "loom/core/param_text.hpp"
#include "loom/core/state.hpp"
#include "loom/vst3/params.hpp"
#include "loom/vst3/text.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace loom::vst3 {

namespace {

// The longest parameter text a host may hand over, in UTF-16 units.
constexpr std::size_t MAX_TEXT_UNITS = 1024;

// The whole stream, at most `state::MAX_BYTES`; nothing for a stream that holds more or fails.
std::optional<std::vector<std::uint8_t>> read_all(IBStream* stream) {
    // Reads 4096-byte chunks until the stream returns anything but kResultOk or yields no bytes; a
    // count outside 0..4096 fails. A 5000-byte stream takes three reads: 4096, 904, then 0. The
    // size test at the top of each pass stops an endless stream once more than `state::MAX_BYTES`
    // is held. The final test catches a last chunk that crossed the limit.
    std::vector<std::uint8_t> bytes;
    constexpr int32 CHUNK = 4096;
    for (;;) {
        const std::size_t at = bytes.size();
        if (at > state::MAX_BYTES) return std::nullopt; // an endless or oversized stream
        bytes.resize(at + CHUNK);
        int32 got = 0;
        const tresult result = stream->read(bytes.data() + at, CHUNK, &got);
        if (got < 0 || got > CHUNK) return std::nullopt;
        bytes.resize(at + static_cast<std::size_t>(got));
        if (result != kResultOk || got == 0) break;
    }
    if (bytes.size() > state::MAX_BYTES) return std::nullopt;
    return bytes;
}

} // namespace

tresult Component::load_state(IBStream* stream) {
    // Null gives kInvalidArgument. An unreadable stream, or bytes that `state::load` refuses, both
    // give kResultFalse.
    if (stream == nullptr) return kInvalidArgument;
    const std::optional<std::vector<std::uint8_t>> bytes = read_all(stream);
    if (!bytes || !state::load(param_set, *bytes)) return kResultFalse;
    return kResultOk;
}

tresult Component::set_component_state(IBStream* stream) {
    // `announce_latency` may call the handler, so it runs from main-thread entry points such as
    // this one.
    announce_latency();
    return load_state(stream);
}

tresult Component::get_component_state(IBStream* stream) {
    announce_latency();
    if (stream == nullptr) return kInvalidArgument;
    // Writes in slices of at most 1 MiB so that each count fits `int32`. A partial write advances
    // by what was written, and a failed, empty or overlong write fails the save.
    std::vector<std::uint8_t> bytes = state::save(param_set);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto left = static_cast<int32>(std::min<std::size_t>(bytes.size() - at, 1 << 20));
        int32 written = 0;
        if (stream->write(bytes.data() + at, left, &written) != kResultOk || written <= 0 || written > left)
            return kResultFalse;
        at += static_cast<std::size_t>(written);
    }
    return kResultOk;
}

tresult Component::setComponentState(IBStream* stream) {
    // The same bytes the component just loaded, as a rule: loading them again changes nothing,
    // and a host that hands the controller a state of its own gets it played as well.
    return load_state(stream);
}

// The controller keeps nothing of its own: everything is in the component state.
tresult Component::set_controller_state(IBStream* stream) { return stream == nullptr ? kInvalidArgument : kResultOk; }

tresult Component::get_controller_state(IBStream* stream) { return stream == nullptr ? kInvalidArgument : kResultOk; }

// The count follows the current channels, so it changes after `setBusArrangements` changes them.
int32 Component::getParameterCount() { return static_cast<int32>(param_id_count(param_set, channels())); }

tresult Component::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    if (paramIndex < 0) return kInvalidArgument;
    // The index is mapped to an address at the current channels, then encoded as the host id. The
    // title and short title both take the display name, and the default is converted to its
    // normalised form.
    const std::optional<ParamAddress> address =
        param_address_at(param_set, channels(), static_cast<std::uint32_t>(paramIndex));
    if (!address) return kInvalidArgument;
    const ParamInfo& entry = param_set.at(address->index).info();
    info = ParameterInfo{};
    info.id = encode_param_id(address->index, address->channel);
    const std::string title = param_display_name(param_set, *address);
    copy_utf16(info.title, std::size(info.title), title);
    copy_utf16(info.shortTitle, std::size(info.shortTitle), title);
    copy_utf16(info.units, std::size(info.units), entry.unit);
    info.stepCount = step_count(entry);
    info.defaultNormalizedValue = to_normalized(entry, entry.default_value);
    info.unitId = kRootUnitId;
    info.flags = param_flags(entry);
    return kResultOk;
}

tresult Component::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
    const std::optional<ParamAddress> address = decode_param_id(param_set, channels(), id);
    if (!address || string == nullptr) return kInvalidArgument;
    const ParamInfo& info = param_set.at(address->index).info();
    // The normalised value is made plain, then passed through `apply_rule` before display, so the
    // text matches what the rule makes of it. The result is cut to the host's 128 units.
    const float plain = info.apply_rule(static_cast<float>(to_plain(info, valueNormalized)));
    copy_utf16(string, 128, info.display(plain));
    return kResultOk;
}

tresult Component::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    const std::optional<ParamAddress> address = decode_param_id(param_set, channels(), id);
    if (!address || string == nullptr) return kInvalidArgument;
    // Host text is read to at most 1024 units and must be terminated with no unpaired surrogate.
    // Unreadable or unparsable text gives kResultFalse, not kInvalidArgument.
    const std::optional<std::string> text = utf8_from_utf16(string, MAX_TEXT_UNITS);
    if (!text) return kResultFalse;
    const ParamInfo& info = param_set.at(address->index).info();
    const std::optional<float> value = text_to_float(info, *text);
    if (!value) return kResultFalse;
    valueNormalized = to_normalized(info, info.apply_rule(*value));
    return kResultOk;
}

ParamValue Component::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    const std::optional<ParamAddress> address = decode_param_id(param_set, channels(), id);
    // An unknown id passes the value through unchanged.
    if (!address) return valueNormalized;
    return to_plain(param_set.at(address->index).info(), valueNormalized);
}

ParamValue Component::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    const std::optional<ParamAddress> address = decode_param_id(param_set, channels(), id);
    // An unknown id passes the value through unchanged.
    if (!address) return plainValue;
    return to_normalized(param_set.at(address->index).info(), plainValue);
}

ParamValue Component::getParamNormalized(ParamID id) {
    announce_latency();
    const std::optional<ParamAddress> address = decode_param_id(param_set, channels(), id);
    // An unknown id reads as 0.
    if (!address) return 0.0;
    return to_normalized(param_set.at(address->index).info(), param_value(param_set, *address));
}

tresult Component::setParamNormalized(ParamID id, ParamValue value) {
    announce_latency();
    const std::optional<ParamAddress> address = decode_param_id(param_set, channels(), id);
    // NaN and infinite values are refused. A finite value outside 0..1 is limited to that range by
    // `to_plain`.
    if (!address || !std::isfinite(value)) return kInvalidArgument;
    const ParamInfo& info = param_set.at(address->index).info();
    // Read-only parameters refuse host writes.
    if (info.kind == ParamKind::ReadOnly) return kResultFalse;
    // The processor reads the same cell: the value plays from its next control period.
    set_param_value(param_set, *address, static_cast<float>(to_plain(info, value)));
    return kResultOk;
}

} // namespace loom::vst3

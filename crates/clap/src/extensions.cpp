/*
 * Implements the extension tables listed in the header, each function finding its `Wrapper`
 * through `Wrapper::from` and answering false, zero or nothing when that instance, or any pointer
 * it needs, is null. Host parameter ids and enumeration indices are turned into an index and
 * channel of the parameter set through the instance's `channel_count`, so the parameter list
 * depends on the current port layout. State moves the set's byte form through the host's streams
 * in a loop, and applying a new port layout resizes the set and asks the host to rescan every
 * parameter.
 */
#include "loom/clap/extensions.hpp"

#include "loom/clap/descriptor.hpp"
#include "loom/clap/wrapper.hpp"
#include "loom/core/param_address.hpp"
#include "loom/core/param_text.hpp"
#include "loom/core/state.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace loom::clap {

namespace {

// Bytes asked of a state stream per read.
constexpr std::uint64_t READ_CHUNK = 4096;

// Copies as much of `text` as fits in `capacity` bytes with its terminator, ending between
// two characters. `capacity` is at least 1.
void copy_text(char* dest, std::size_t capacity, std::string_view text) noexcept {
    // One byte is kept for the terminator: with `capacity` 1 nothing is copied and only the NUL is
    // written.
    const std::string_view fit = utf8_prefix(text, capacity - 1);
    if (!fit.empty()) std::memcpy(dest, fit.data(), fit.size()); // an empty view may have no address
    dest[fit.size()] = '\0';
}

// The CLAP flags for a parameter kind; a toggle is also marked as bypass only when `is_bypass`
// says so.
clap_param_info_flags flags_of(const ParamInfo& info) noexcept {
    switch (info.kind) {
    case ParamKind::Float: return CLAP_PARAM_IS_AUTOMATABLE;
    case ParamKind::Choice: return CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_ENUM;
    case ParamKind::Toggle:
        return CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE | (is_bypass(info) ? CLAP_PARAM_IS_BYPASS : 0);
    case ParamKind::ReadOnly: return CLAP_PARAM_IS_READONLY;
    }
    // Reached only for a kind value outside the four cases, which then gets no flags.
    return 0;
}

// --- clap.params ---

std::uint32_t params_count(const clap_plugin_t* plugin) noexcept {
    const Wrapper* w = Wrapper::from(plugin);
    // The count follows `channel_count`, so it changes after `configurable_apply`; a null instance
    // reports no parameters.
    return w == nullptr ? 0 : param_id_count(w->param_set, w->channel_count);
}

bool params_get_info(const clap_plugin_t* plugin, std::uint32_t index, clap_param_info_t* info) noexcept {
    const Wrapper* w = Wrapper::from(plugin);
    if (w == nullptr || info == nullptr) return false;

    // The enumeration position becomes an address for the current channel count; a position past
    // the end gives false.
    const std::optional<ParamAddress> address = param_address_at(w->param_set, w->channel_count, index);
    if (!address) return false;
    const ParamInfo& p = w->param_set.at(address->index).info();
    *info = clap_param_info_t{};
    // The same pair that `decode_param_id` recovers in the value and text functions.
    info->id = encode_param_id(address->index, address->channel);
    info->flags = flags_of(p);
    info->cookie = nullptr;
    copy_text(info->name, sizeof info->name, param_display_name(w->param_set, *address));
    if (p.per_channel) {
        // Channels are shown counting from one: channel 0 in group "EQ" gets the module
        // "EQ/Channel 1", and with no group just "Channel 1".
        const std::string channel = "Channel " + std::to_string(address->channel + 1);
        copy_text(info->module, sizeof info->module, p.group.empty() ? channel : std::string(p.group) + '/' + channel);
    } else {
        copy_text(info->module, sizeof info->module, p.group);
    }
    // The parameter's float range and default, widened to the double CLAP uses.
    info->min_value = static_cast<double>(p.min);
    info->max_value = static_cast<double>(p.max);
    info->default_value = static_cast<double>(p.default_value);
    return true;
}

bool params_get_value(const clap_plugin_t* plugin, clap_id id, double* out) noexcept {
    const Wrapper* w = Wrapper::from(plugin);
    if (w == nullptr || out == nullptr) return false;
    // An id that does not decode for the current channel count is refused.
    const std::optional<ParamAddress> address = decode_param_id(w->param_set, w->channel_count, id);
    if (!address) return false;
    *out = static_cast<double>(param_value(w->param_set, *address));
    return true;
}

bool params_value_to_text(const clap_plugin_t* plugin, clap_id id, double value, char* buffer,
                          std::uint32_t size) noexcept {
    const Wrapper* w = Wrapper::from(plugin);
    if (w == nullptr || buffer == nullptr) return false;
    const std::optional<ParamAddress> address = decode_param_id(w->param_set, w->channel_count, id);
    if (!address) return false;
    // With no room even for the terminator nothing is written, yet the id was valid, so the call
    // succeeds.
    if (size == 0) return true;
    // The host's double is narrowed to float before the parameter formats it.
    copy_text(buffer, size, w->param_set.at(address->index).info().display(static_cast<float>(value)));
    return true;
}

bool params_text_to_value(const clap_plugin_t* plugin, clap_id id, const char* text, double* out) noexcept {
    const Wrapper* w = Wrapper::from(plugin);
    if (w == nullptr || text == nullptr || out == nullptr) return false;
    const std::optional<ParamAddress> address = decode_param_id(w->param_set, w->channel_count, id);
    if (!address) return false;
    // A text the parameter cannot read leaves `out` untouched and gives false.
    const std::optional<double> value = text_to_value(w->param_set.at(address->index).info(), text);
    if (!value) return false;
    *out = *value;
    return true;
}

void params_flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                  const clap_output_events_t* /*out*/) noexcept {
    Wrapper* w = Wrapper::from(plugin);
    // When no event changed a value there is nothing to announce.
    if (w == nullptr || !w->apply_events(in)) return;
    // While active this runs on the audio thread: the main-thread callback announces it.
    if (w->active.load(std::memory_order_acquire)) {
        w->params_dirty.store(true, std::memory_order_release);
        w->request_callback();
    } else {
        // Inactive, this runs on the main thread, so listeners are told at once.
        w->param_set.notify();
    }
}

// --- clap.state ---

bool state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) noexcept {
    const Wrapper* w = Wrapper::from(plugin);
    if (w == nullptr || stream == nullptr || stream->write == nullptr) return false;
    // The whole state is built first, then written in as many calls as the stream needs: 10000
    // bytes to a stream taking 4096 per call means three calls, picking up from `at` each time.
    const std::vector<std::uint8_t> bytes = state::save(w->param_set);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::uint64_t remaining = bytes.size() - at;
        const std::int64_t written = stream->write(stream, bytes.data() + at, remaining);
        // A stream that claims more than it was given broke its contract: nothing it says
        // about what it kept can be trusted.
        if (written <= 0 || static_cast<std::uint64_t>(written) > remaining) return false;
        at += static_cast<std::size_t>(written);
    }
    return true;
}

bool state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) noexcept {
    Wrapper* w = Wrapper::from(plugin);
    if (w == nullptr || stream == nullptr || stream->read == nullptr) return false;
    std::vector<std::uint8_t> bytes;
    // One 4096-byte buffer on the stack, reused for every read.
    std::uint8_t chunk[READ_CHUNK];
    for (;;) {
        const std::int64_t got = stream->read(stream, chunk, READ_CHUNK);
        // A read of zero bytes is the end of the stream.
        if (got == 0) break;
        // A read error, or a stream that claims more than it was asked for: refuse the load.
        if (got < 0 || static_cast<std::uint64_t>(got) > READ_CHUNK) return false;
        // A stream that never ends (a broken host, a pipe behind a corrupt file) is cut off.
        if (bytes.size() + static_cast<std::size_t>(got) > state::MAX_BYTES) return false;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // Only a complete, accepted state reaches the host notice below.
    if (!state::load(w->param_set, bytes)) return false;
    // Only values are rescanned: loading does not change `channel_count`, so the ids and infos
    // stay as they were.
    if (w->host_params != nullptr && w->host_params->rescan != nullptr)
        w->host_params->rescan(w->host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

// --- clap.latency, clap.tail ---

std::uint32_t latency_get(const clap_plugin_t* plugin) noexcept {
    const Wrapper* w = Wrapper::from(plugin);
    // A null instance reports no latency.
    return w == nullptr ? 0 : w->current_latency.load(std::memory_order_acquire);
}

std::uint32_t tail_get(const clap_plugin_t* plugin) noexcept {
    const Wrapper* w = Wrapper::from(plugin);
    // A null instance reports no tail.
    return w == nullptr ? 0 : w->current_tail.load(std::memory_order_relaxed);
}

// --- clap.audio-ports ---

std::uint32_t ports_count(const clap_plugin_t* /*plugin*/, bool /*is_input*/) noexcept { return 1; }

bool ports_get(const clap_plugin_t* plugin, std::uint32_t index, bool /*is_input*/,
               clap_audio_port_info_t* info) noexcept {
    const Wrapper* w = Wrapper::from(plugin);
    // Each direction has the single main port, index 0.
    if (w == nullptr || index != 0 || info == nullptr) return false;
    *info = clap_audio_port_info_t{};
    info->id = 0;
    copy_text(info->name, sizeof info->name, "Main");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = w->channel_count;
    // Mono and stereo get their port types; any other count gets no type.
    info->port_type = w->channel_count == 1 ? CLAP_PORT_MONO : (w->channel_count == 2 ? CLAP_PORT_STEREO : nullptr);
    info->in_place_pair = 0; // input and output main ports may share buffers
    return true;
}

// --- clap.configurable-audio-ports ---

// Whether an inactive instance takes the configuration: every request on port 0, all for
// the same channel count, within the instance's range.
bool accepts(const Wrapper& w, const clap_audio_port_configuration_request_t* requests, std::uint32_t count) noexcept {
    // A null or empty request list is refused.
    if (requests == nullptr || count == 0) return false;
    if (w.active.load(std::memory_order_acquire)) return false;
    // The first request sets the count every other must match: in a range 1..64, {port 0, 2},
    // {port 0, 2} passes, while {port 0, 2}, {port 1, 2} or {port 0, 2}, {port 0, 1} fails.
    const std::uint32_t channels = requests[0].channel_count;
    if (channels < w.min_channels || channels > w.max_channels) return false;
    for (std::uint32_t i = 0; i < count; ++i)
        if (requests[i].port_index != 0 || requests[i].channel_count != channels) return false;
    return true;
}

bool configurable_can_apply(const clap_plugin_t* plugin, const clap_audio_port_configuration_request_t* requests,
                            std::uint32_t count) noexcept {
    const Wrapper* w = Wrapper::from(plugin);
    // The same test as `configurable_apply`, so a yes here is followed by a successful apply while
    // the instance stays inactive.
    return w != nullptr && accepts(*w, requests, count);
}

bool configurable_apply(const clap_plugin_t* plugin, const clap_audio_port_configuration_request_t* requests,
                        std::uint32_t count) noexcept {
    Wrapper* w = Wrapper::from(plugin);
    if (w == nullptr || !accepts(*w, requests, count)) return false;
    // Safe to change only because `accepts` refused active instances; the set then takes the new
    // channel count.
    w->channel_count = requests[0].channel_count;
    w->param_set.set_channels(w->channel_count);
    // Everything is rescanned, since the number of host parameters and their ids follow the
    // channel count.
    if (w->host_params != nullptr && w->host_params->rescan != nullptr)
        w->host_params->rescan(w->host, CLAP_PARAM_RESCAN_ALL);
    return true;
}

} // namespace

// Each table lists its functions in the order of its CLAP structure.
const clap_plugin_params_t PARAMS = {params_count,         params_get_info,      params_get_value,
                                     params_value_to_text, params_text_to_value, params_flush};
const clap_plugin_state_t STATE = {state_save, state_load};
const clap_plugin_latency_t LATENCY = {latency_get};
const clap_plugin_tail_t TAIL = {tail_get};
const clap_plugin_audio_ports_t AUDIO_PORTS = {ports_count, ports_get};
const clap_plugin_configurable_audio_ports_t CONFIGURABLE_PORTS = {configurable_can_apply, configurable_apply};

const void* extension(const char* id) noexcept {
    // Each id is compared as whole text; a null id matches nothing and falls through to null.
    if (is_id(id, CLAP_EXT_STATE)) return &STATE;
    if (is_id(id, CLAP_EXT_PARAMS)) return &PARAMS;
    if (is_id(id, CLAP_EXT_LATENCY)) return &LATENCY;
    if (is_id(id, CLAP_EXT_AUDIO_PORTS)) return &AUDIO_PORTS;
    // Both the final and the draft id get the same table.
    if (is_id(id, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS) || is_id(id, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT))
        return &CONFIGURABLE_PORTS;
    if (is_id(id, CLAP_EXT_TAIL)) return &TAIL;
    return nullptr;
}

} // namespace loom::clap

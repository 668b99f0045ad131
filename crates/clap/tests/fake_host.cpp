/*
 * Builds the CLAP records that the wrapper's tests hand to a plug-in, and each record points back
 * at the object that owns it. The host record's host_data leads to its FakeHost, and the event
 * list and the streams store their own address or a member's address in ctx. The static callbacks
 * below cast that pointer back, then either record what the plug-in asked for (extension queries,
 * callback requests, rescans, latency changes) or serve it events and bytes. Because each record
 * holds such an address, these objects must stay where they were built. The module helpers open a
 * library, fetch its entry, factory, an initialised instance and extensions, and call fatal on any
 * failure.
 */
#include "fake_host.hpp"

#include "loom/core/fatal.hpp"

#include "loom/core/shared_library.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace loom::test {

namespace {

// The constructor sets host_data to this, so the cast leads back to the FakeHost that owns the
// record.
FakeHost& host_of(const lc::clap_host_t* host) { return *static_cast<FakeHost*>(host->host_data); }

// Each rescan the plug-in asks for is kept with its flags, in order. clear and request_flush do
// nothing.
void rescan(const lc::clap_host_t* host, lc::clap_param_rescan_flags flags) { host_of(host).rescans.push_back(flags); }
void clear(const lc::clap_host_t*, lc::clap_id, lc::clap_param_clear_flags) {}
void request_flush(const lc::clap_host_t*) {}
constexpr lc::clap_host_params_t HOST_PARAMS = {rescan, clear, request_flush};

void latency_changed(const lc::clap_host_t* host) { ++host_of(host).latency_changes; }
constexpr lc::clap_host_latency_t HOST_LATENCY = {latency_changed};

const void* get_extension(const lc::clap_host_t* host, const char* id) {
    FakeHost& h = host_of(host);
    // Every query is recorded before it is answered, refused ones included, so a test can check
    // both what was asked and in which order. A null id is kept as "(null)".
    h.extension_queries.emplace_back(id == nullptr ? "(null)" : id);
    // The null check comes before strcmp. A table is offered only while its flag is set, so a test
    // can hide either extension from the plug-in.
    if (id != nullptr && std::strcmp(id, lc::CLAP_EXT_PARAMS) == 0 && h.offer_params) return &HOST_PARAMS;
    if (id != nullptr && std::strcmp(id, lc::CLAP_EXT_LATENCY) == 0 && h.offer_latency) return &HOST_LATENCY;
    return nullptr;
}
void request_restart(const lc::clap_host_t*) {}
void request_process(const lc::clap_host_t*) {}
// Only callback requests are counted; restart and process requests are ignored.
void request_callback(const lc::clap_host_t* host) { ++host_of(host).callback_requests; }

// ctx holds the EventList's order vector, so the size also counts null entries.
std::uint32_t list_size(const lc::clap_input_events_t* list) {
    return static_cast<std::uint32_t>(
        static_cast<const std::vector<const lc::clap_event_header_t*>*>(list->ctx)->size());
}
const lc::clap_event_header_t* list_get(const lc::clap_input_events_t* list, std::uint32_t index) {
    // The entry may be null when the list received one through EventList::null.
    return (*static_cast<const std::vector<const lc::clap_event_header_t*>*>(list->ctx))[index];
}

// A write takes at most per_call bytes. When fail_after is set, a call made after that many bytes
// are stored returns fail_result, and any other call is cut to the bytes still allowed. Example:
// with fail_after 10, 8 bytes stored and 5 offered, 2 bytes are kept and the call returns 2 +
// extra.
std::int64_t stream_write(const lc::clap_ostream_t* stream, const void* buffer, std::uint64_t size) {
    OutStream& s = *static_cast<OutStream*>(stream->ctx);
    ++s.calls;
    std::uint64_t n = std::min(size, s.per_call);
    if (s.fail_after) {
        if (s.bytes.size() >= *s.fail_after) return s.fail_result;
        n = std::min<std::uint64_t>(n, *s.fail_after - s.bytes.size());
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    s.bytes.insert(s.bytes.end(), bytes, bytes + n);
    return static_cast<std::int64_t>(n) + s.extra;
}

std::int64_t stream_read(const lc::clap_istream_t* stream, void* buffer, std::uint64_t size) {
    InStream& s = *static_cast<InStream*>(stream->ctx);
    // The index of this call, counted from 0, is taken before this size is recorded.
    const int call = static_cast<int>(s.asked.size());
    s.asked.push_back(size);
    // A failing call returns -1 without moving the read position.
    if (s.fail_at_call && *s.fail_at_call == call) return -1;
    // at only ever grows by n, which is at most data.size() - at, so the subtraction never wraps.
    const std::uint64_t n = std::min<std::uint64_t>(size, s.data.size() - s.at);
    if (n > 0) std::memcpy(buffer, s.data.data() + s.at, n);
    s.at += n;
    // At the end of the data the result is 0 even when extra is set, so a stream that lies about
    // its counts still reports its end correctly.
    return n == 0 ? 0 : static_cast<std::int64_t>(n) + s.extra;
}

} // namespace

// The record declares CLAP major.2.10. The default major is 1, and a test passes 0 to make a host
// the factory must refuse.
FakeHost::FakeHost(std::uint32_t major) {
    host = lc::clap_host_t{.clap_version = {major, 2, 10},
                           .host_data = this,
                           .name = "fake host",
                           .vendor = "loom",
                           .url = "",
                           .version = "1",
                           .get_extension = get_extension,
                           .request_restart = request_restart,
                           .request_process = request_process,
                           .request_callback = request_callback};
}

// ctx points at order, a member of this list, which is why the list cannot be copied.
EventList::EventList() { events = {.ctx = &order, .size = list_size, .get = list_get}; }

lc::clap_event_param_value_t& EventList::value(lc::clap_id id, double v) {
    // values is a deque, so appending an event keeps earlier events at their addresses. order and
    // the references handed back both rely on that, and a vector could move the events when it
    // grows.
    lc::clap_event_param_value_t& e = values.emplace_back();
    // The header claims the full record size; tests shrink it to make a malformed event.
    e.header = {.size = sizeof(lc::clap_event_param_value_t),
                .time = 0,
                .space_id = lc::CLAP_CORE_EVENT_SPACE_ID,
                .type = lc::CLAP_EVENT_PARAM_VALUE,
                .flags = 0};
    e.param_id = id;
    // In these four fields, -1 is the CLAP value meaning "any".
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = v;
    order.push_back(&e.header);
    return e;
}

// The null pointer lets tests check that the plug-in skips a missing event.
void EventList::null() { order.push_back(nullptr); }

// ctx is this stream, which stream_write reads back.
OutStream::OutStream() { stream = {.ctx = this, .write = stream_write}; }

InStream::InStream(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {
    stream = {.ctx = this, .read = stream_read};
}

// Output samples start as 123.0f, so a test can tell which samples the plug-in never wrote.
AudioBlock::AudioBlock(std::vector<std::vector<float>> input_channels, std::uint32_t out_channels, std::uint32_t frames,
                       bool in_place)
    : in(std::move(input_channels)), out(out_channels, std::vector<float>(frames, 123.0f)) {
    for (auto& c : in) in_ptrs.push_back(c.data());
    if (in_place) {
        // In an in-place block, each output channel that has a matching input points at that
        // input's buffer, so the plug-in's results land in `in`. Output channels beyond the inputs
        // keep their own buffers.
        for (std::size_t k = 0; k < out.size() && k < in.size(); ++k) out[k] = in[k];
        for (std::size_t k = 0; k < out.size(); ++k) out_ptrs.push_back(k < in.size() ? in[k].data() : out[k].data());
    } else {
        for (auto& c : out) out_ptrs.push_back(c.data());
    }
    // With no input channels, the input buffer record is left out of process entirely:
    // audio_inputs is null and the count is 0.
    input = {.data32 = in_ptrs.data(),
             .data64 = nullptr,
             .channel_count = static_cast<std::uint32_t>(in_ptrs.size()),
             .latency = 0,
             .constant_mask = 0};
    // channel_count takes out_channels as given; tests overwrite it to build a block the wrapper
    // must refuse.
    output = {
        .data32 = out_ptrs.data(), .data64 = nullptr, .channel_count = out_channels, .latency = 0, .constant_mask = 0};
    // A steady_time of -1 tells the plug-in that the host has no steady time. No events are
    // attached until a test sets in_events.
    process = {.steady_time = -1,
               .frames_count = frames,
               .transport = nullptr,
               .audio_inputs = in.empty() ? nullptr : &input,
               .audio_outputs = &output,
               .audio_inputs_count = in.empty() ? 0u : 1u,
               .audio_outputs_count = 1,
               .in_events = nullptr,
               .out_events = nullptr};
}

// The library is never closed, so the returned entry reference stays valid for the rest of the
// run.
const lc::clap_plugin_entry_t& module_entry(const char* path) {
    void* module = loom::open_library(path);
    if (module == nullptr) fatal("cannot load the plug-in module: " + loom::library_error());
    const auto* entry = static_cast<const lc::clap_plugin_entry_t*>(loom::library_symbol(module, "clap_entry"));
    if (entry == nullptr) fatal(std::string(path) + " has no clap_entry");
    return *entry;
}

const lc::clap_plugin_factory_t& module_factory(const char* path) {
    // The module is opened again through module_entry on each call.
    const auto* factory =
        static_cast<const lc::clap_plugin_factory_t*>(module_entry(path).get_factory(lc::CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr) fatal(std::string(path) + " has no plug-in factory");
    return *factory;
}

ModuleInstance::ModuleInstance(FakeHost& host, const char* path, const char* id) {
    const lc::clap_plugin_factory_t& factory = module_factory(path);
    instance = factory.create_plugin(&factory, &host.host, id);
    // The instance is created and then initialised. A null result or a failed init calls fatal,
    // naming the id.
    if (instance == nullptr || !instance->init(instance)) fatal(std::string("cannot create ") + id);
}

ModuleInstance::~ModuleInstance() { instance->destroy(instance); }

namespace {
// The extension is asked for anew on each call. A plug-in that does not offer it makes the helper
// call fatal.
template <class T>
const T& extension_of(const lc::clap_plugin_t* plugin, const char* id) {
    const auto* table = static_cast<const T*>(plugin->get_extension(plugin, id));
    if (table == nullptr) fatal(std::string("the plug-in lacks ") + id);
    return *table;
}
} // namespace

const lc::clap_plugin_params_t& ModuleInstance::params() const {
    return extension_of<lc::clap_plugin_params_t>(instance, lc::CLAP_EXT_PARAMS);
}
const lc::clap_plugin_state_t& ModuleInstance::state() const {
    return extension_of<lc::clap_plugin_state_t>(instance, lc::CLAP_EXT_STATE);
}
const lc::clap_plugin_latency_t& ModuleInstance::latency() const {
    return extension_of<lc::clap_plugin_latency_t>(instance, lc::CLAP_EXT_LATENCY);
}
const lc::clap_plugin_tail_t& ModuleInstance::tail() const {
    return extension_of<lc::clap_plugin_tail_t>(instance, lc::CLAP_EXT_TAIL);
}
const lc::clap_plugin_audio_ports_t& ModuleInstance::ports() const {
    return extension_of<lc::clap_plugin_audio_ports_t>(instance, lc::CLAP_EXT_AUDIO_PORTS);
}
const lc::clap_plugin_configurable_audio_ports_t& ModuleInstance::configurable() const {
    return extension_of<lc::clap_plugin_configurable_audio_ports_t>(instance, lc::CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
}

// Passes 1 as the smallest block size and max_frames as the largest.
bool ModuleInstance::activate(double sample_rate, std::uint32_t max_frames) const {
    return instance->activate(instance, sample_rate, 1, max_frames);
}

bool ModuleInstance::configure(std::uint32_t channels) const {
    // The same channel count goes to port 0 of both the input and the output in one call;
    // port_type is left null.
    const lc::clap_audio_port_configuration_request_t requests[] = {
        {.is_input = true, .port_index = 0, .channel_count = channels, .port_type = nullptr, .port_details = nullptr},
        {.is_input = false, .port_index = 0, .channel_count = channels, .port_type = nullptr, .port_details = nullptr}};
    return configurable().apply_configuration(instance, requests, 2);
}

double ModuleInstance::value(lc::clap_id id) const {
    double v = -12345.0;
    // get_value must return true; otherwise the helper calls fatal with the parameter id.
    if (!params().get_value(instance, id, &v)) fatal("no value for parameter id " + std::to_string(id));
    return v;
}

lc::clap_process_status ModuleInstance::process(const lc::clap_process_t& p) const {
    // Forwards the block to the plug-in by address.
    return instance->process(instance, &p);
}

} // namespace loom::test

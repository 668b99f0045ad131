// Fuzz target: a hostile Audio Unit host. A Kiln unit gets a sequence of calls made from the
// input: property writes and reads with any id, scope, element and size (data buffers of the
// fuzzer's bytes, sizes from 0 to beyond the record, null pointers), records with any field
// values (stream formats, NaN, infinite and huge rates, maximum frames, render callbacks and
// host callbacks that are null or ours, presets with names of any kind, upstream connections,
// class info), the parameter properties with hostile in-records, parameters set and
// scheduled, listeners and render notifications added and removed, and initialize,
// uninitialize, reset and renders of a few frames pulling input from our render callback or an
// upstream unit of ours.
//
// A model of the unit, written from the Audio Unit contract, says what every call must return,
// what every property must read back as, which listeners a write must notify, and what every
// render must pull, call and leave in the buffers; the parameters are checked against a shadow
// set after every call, and class info against everything at the end. Every CoreFoundation
// object is released; the leak check catches any the unit keeps.
//
// Layout: calls until the input ends (at most 64), each an operation byte and its arguments.
#include "au_host.hpp"

#include "loom/core/flush_to_zero.hpp"
#include "loom/core/param_text.hpp"
#include "loom/core/plugin.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {

using loom::fuzz::Dice;
using loom::fuzz::expect;
using loom::fuzz::Reader;
namespace au = loom::fuzz::au;
using au::expect_status;

// Failure statuses the model expects from the unit, under short names so the ladders of checks in
// property_info, model_set and the op functions below stay readable.
constexpr OSStatus NO_PROPERTY = kAudioUnitErr_InvalidProperty;
constexpr OSStatus BAD_SCOPE = kAudioUnitErr_InvalidScope;
constexpr OSStatus BAD_ELEMENT = kAudioUnitErr_InvalidElement;
constexpr OSStatus BAD_PARAMETER = kAudioUnitErr_InvalidParameter;
constexpr OSStatus BAD_VALUE = kAudioUnitErr_InvalidPropertyValue;

// The render callback, upstream unit and host callback statuses we return; none is a status
// the unit has a meaning for.
constexpr std::array<OSStatus, 4> HOST_STATUSES = {0, 0, -1, 12345};

// A rate the unit takes: positive, finite and at most the highest rate any entry accepts.
bool accepted_rate(double rate) { return std::isfinite(rate) && rate > 0.0 && rate <= loom::MAX_SAMPLE_RATE; }

// Listener and notification reference pointers: never dereferenced, only compared.
void* fake_pointer(std::size_t k) noexcept { return reinterpret_cast<void*>(std::uintptr_t{0x1000} + 16 * k); }

// ---- The model ------------------------------------------------------------------------------

enum : std::uint32_t { GLOBAL = 1u << 0, INPUT = 1u << 1, OUTPUT = 1u << 2 };
// How a property's element is checked: Zero takes only element 0, Any takes every element, ParamId
// needs a valid Kiln parameter id, and ChoiceId also needs that id to be the Mode parameter.
enum class ElementRule { Zero, Any, ParamId, ChoiceId };

// One row of the model's property table: the scopes it lives in (a mask of the GLOBAL, INPUT and
// OUTPUT bits), how its element is checked, the size get and info must report, and whether a write
// is allowed.
struct PropertyEntry {
    AudioUnitPropertyID id;
    std::uint32_t scopes;
    ElementRule element;
    UInt32 size; // in the global scope for the parameter list
    bool writable;
};

// The properties of an effect with Kiln's four parameters (none per-channel).
constexpr std::array<PropertyEntry, 22> PROPERTIES = {{
    {kAudioUnitProperty_ClassInfo, GLOBAL, ElementRule::Zero, 8, true},
    {kAudioUnitProperty_MakeConnection, INPUT, ElementRule::Zero, 16, true},
    {kAudioUnitProperty_SampleRate, INPUT | OUTPUT, ElementRule::Zero, 8, true},
    {kAudioUnitProperty_ParameterList, GLOBAL, ElementRule::Any, 4 * au::PARAM_COUNT, false},
    {kAudioUnitProperty_ParameterInfo, GLOBAL, ElementRule::ParamId, 104, false},
    {kAudioUnitProperty_StreamFormat, INPUT | OUTPUT, ElementRule::Zero, 40, true},
    {kAudioUnitProperty_ElementCount, GLOBAL | INPUT | OUTPUT, ElementRule::Any, 4, false},
    {kAudioUnitProperty_Latency, GLOBAL, ElementRule::Zero, 8, false},
    {kAudioUnitProperty_SupportedNumChannels, GLOBAL, ElementRule::Zero, 4, false},
    {kAudioUnitProperty_MaximumFramesPerSlice, GLOBAL, ElementRule::Zero, 4, true},
    {kAudioUnitProperty_ParameterValueStrings, GLOBAL, ElementRule::ChoiceId, 8, false},
    {kAudioUnitProperty_TailTime, GLOBAL, ElementRule::Zero, 8, false},
    {kAudioUnitProperty_BypassEffect, GLOBAL, ElementRule::Zero, 4, true},
    {kAudioUnitProperty_LastRenderError, GLOBAL, ElementRule::Zero, 4, true},
    {kAudioUnitProperty_SetRenderCallback, INPUT, ElementRule::Zero, 16, true},
    {kAudioUnitProperty_HostCallbacks, GLOBAL, ElementRule::Zero, 40, true},
    {kAudioUnitProperty_InPlaceProcessing, GLOBAL, ElementRule::Zero, 4, true},
    {kAudioUnitProperty_ParameterStringFromValue, GLOBAL, ElementRule::Zero, 24, false},
    {kAudioUnitProperty_ParameterIDName, GLOBAL, ElementRule::Zero, 16, false},
    {kAudioUnitProperty_PresentPreset, GLOBAL, ElementRule::Zero, 16, true},
    {kAudioUnitProperty_ParameterValueFromString, GLOBAL, ElementRule::Zero, 24, false},
    {kAudioUnitProperty_ShouldAllocateBuffer, INPUT | OUTPUT, ElementRule::Zero, 4, true},
}};

// The ids a write may notify: every writable property and the parameter list.
constexpr std::array<AudioUnitPropertyID, 13> NOTIFIED = {0, 1, 2, 3, 8, 14, 21, 22, 23, 27, 29, 36, 51};

// Linear search of PROPERTIES; a null result is what makes property_info answer NO_PROPERTY for
// ids outside the table.
const PropertyEntry* entry_of(AudioUnitPropertyID id) noexcept {
    for (const PropertyEntry& e : PROPERTIES)
        if (e.id == id) return &e;
    return nullptr;
}

// The parameter index of a valid Kiln id.
std::optional<std::size_t> param_index(AudioUnitParameterID id) noexcept {
    // Kiln's parameter ids are multiples of 128, one per parameter: 256 gives 256 % 128 == 0 and
    // index 2, 129 fails the remainder test, and 512 gives a quotient of 4, which fails once that
    // reaches PARAM_COUNT.
    if (id % 128 != 0 || id / 128 >= au::PARAM_COUNT) return std::nullopt;
    return id / 128;
}

// The model's answer to a property info query: the status, then the size and writability, which
// are only meaningful when the status is 0.
struct Answer {
    OSStatus status = 0;
    UInt32 size = 0;
    bool writable = false;
};

// What property_info must answer.
Answer property_info(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) noexcept {
    // The order of the checks mirrors the unit's: an unknown id wins over a bad scope, a bad scope
    // over a bad element, so a call with several faults has exactly one expected status.
    const PropertyEntry* e = entry_of(id);
    if (e == nullptr) return {NO_PROPERTY};
    // The parameter list succeeds in every scope, even ones outside the mask, but reports a
    // nonzero size only in the global scope; this early return bypasses the scope and element
    // checks.
    if (id == kAudioUnitProperty_ParameterList) return {0, scope == kAudioUnitScope_Global ? e->size : 0u, false};
    // Scopes 0, 1 and 2 map to the GLOBAL, INPUT and OUTPUT bits; scope 3 and every larger value
    // map to no bit, so they fail with BAD_SCOPE for every other property.
    const std::uint32_t bit = scope <= 2 ? 1u << scope : 0u;
    if ((e->scopes & bit) == 0) return {BAD_SCOPE};
    switch (e->element) {
    case ElementRule::Zero:
        if (element != 0) return {BAD_ELEMENT};
        break;
    case ElementRule::Any: break;
    case ElementRule::ParamId:
        // An element that is no valid parameter id fails with BAD_PARAMETER rather than
        // BAD_ELEMENT for parameter info and value strings.
        if (!param_index(element)) return {BAD_PARAMETER};
        break;
    case ElementRule::ChoiceId:
        if (!param_index(element)) return {BAD_PARAMETER};
        // A valid parameter other than Mode has no value strings, so the property counts as absent
        // for it; for example element 0 passes param_index but gets NO_PROPERTY.
        if (element != au::MODE_ID) return {NO_PROPERTY};
        break;
    }
    // On success the table row supplies both the size and writability reported to the host.
    return {0, e->size, e->writable};
}

// The render callback the model expects the unit to hold: the procedure and the reference it must
// pass back on each pull.
struct RenderInputModel {
    AURenderCallback proc;
    void* ref;
};
// The upstream connection the model expects: the source unit and which of its outputs a render
// must pull from.
struct ConnectionModel {
    AudioUnit source;
    std::uint32_t output;
};
// One property change notification as the recorder saw it; equality lets the whole sequence be
// compared with what the model predicts.
struct Event {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    // Defaulted equality compares id, scope and element, which the vector comparison in
    // check_listeners relies on.
    bool operator==(const Event&) const = default;
};
// A listener registration as the model tracks it: the property id and the reference given when
// adding it.
struct Registration {
    AudioUnitPropertyID id;
    void* ref;
    // Defaulted equality is what std::ranges::find and std::erase use to match registrations by id
    // and reference together.
    bool operator==(const Registration&) const = default;
};

// What the unit must hold.
struct Model {
    // Set by a successful initialize and cleared by uninitialize; while set, writes of rate,
    // format and maximum frames must fail and renders may succeed.
    bool initialized = false;
    // The unit's starting state: one shared rate for both scopes, stereo in and out, these maximum
    // frames, no bypass, and an untitled preset numbered -1.
    double sample_rate = 44100.0;
    std::uint32_t input_channels = 2;
    std::uint32_t output_channels = 2;
    // Tracked apart from output_channels because an output format write changes it immediately,
    // while initialize and reset resync it; a change here is what notifies the parameter list.
    std::uint32_t param_channels = 2; // the parameter set's channel count
    std::uint32_t max_frames = 1156;
    bool bypass = false;
    OSStatus last_render_error = 0;
    // Preset number and name as the present preset property must read them back; class info
    // restores may also change the name.
    std::int32_t preset_number = -1;
    std::string preset_name = "Untitled";
    // At most one of render_input and connection is set at a time, since a write of either one
    // clears the other in model_set.
    std::optional<RenderInputModel> render_input;
    std::optional<ConnectionModel> connection;
    // Kept only when a beat and tempo or transport procedure is present; otherwise the property
    // reads back as all zero.
    std::optional<HostCallbackInfo> host_callbacks;
    // Scheduled parameter changes, as id and final value, that the unit must apply at the start of
    // the next render that gets as far as a successful pull.
    std::vector<std::pair<AudioUnitParameterID, float>> pending;
    // Shadow parameter set, compared with the unit after every call and with class info at the
    // end.
    loom::ParamSet shadow = au::shadow_params();
};

// ---- The host -------------------------------------------------------------------------------

struct Host;
// Global because the unit's callbacks carry only a reference; set at the start of each input and
// cleared at its end.
Host* host = nullptr; // the host of the input being run, for the callbacks

// What one render should bring: the input our callback or upstream unit writes, its status,
// and the buffer it then takes away.
struct RenderScript {
    // True only while op_render is inside the unit's render, so any callback arriving outside a
    // render can be caught.
    bool active = false;
    UInt32 frames = 0;
    // The list and time stamp the render was given; the pull and every notification must receive
    // these exact pointers back.
    AudioBufferList* list = nullptr;
    const AudioTimeStamp* time = nullptr;
    // The status the pull returns, chosen from HOST_STATUSES; a nonzero value must become the
    // render's own status.
    OSStatus pull_status = 0;
    // Index of a buffer whose data pointer the pull sets to null after filling it; SIZE_MAX means
    // none is cleared.
    std::size_t null_after_pull = SIZE_MAX;
    // What the pull wrote into each buffer, kept so a bypassed render can be compared bit for bit
    // with its input.
    std::vector<std::vector<float>> input; // per buffer, as pulled
    // Whether pulled samples are finite; when false they come from dice.hostile() and the output
    // is not checked for finiteness.
    bool finite = true;
    // What the beat, tempo and transport callbacks report back, together with the status each
    // returns.
    Float64 tempo = 0.0;
    OSStatus beat_status = 0;
    Boolean playing = 0;
    Float64 sample_in_time_line = 0.0;
    OSStatus transport_status = 0;
    // When set, each pre-render notification raises the output-is-silence flag, which must not
    // survive to post-render or to the end of the render.
    bool mark_silence = false;
    AudioUnitRenderActionFlags flags = 0; // the flags word the render starts with
    // Counts of pulls, pre- and post-render notifications and host callback calls made during one
    // render, checked against the model afterwards.
    int pulls = 0, pre = 0, post = 0, beats = 0, transports = 0;
};

// The state of one fuzz input: the input reader, the unit under test, the model and the listeners
// registered with the unit.
struct Host {
    // Members are built in declaration order, so in and objects exist before build uses them, and
    // the unit is created with the fixed fake handle that callbacks check.
    explicit Host(Reader& input, std::uint64_t seed)
        : in(input), dice(seed), unit(au::KILN, handle()), build(in, objects, au::KILN) {}

    // A fixed fake pointer as the instance handle; listeners compare the unit they get against it
    // and never dereference it.
    static AudioComponentInstance handle() noexcept {
        return reinterpret_cast<AudioComponentInstance>(fake_pointer(99));
    }

    Reader& in;
    Dice dice;
    au::Objects objects;
    // The unit under test; its Audio Unit calls go through this wrapper.
    au::Unit unit;
    au::Builder build;
    Model model;
    // Cleared just before each property write and checked after it, so any stale entry shows up as
    // an unexpected notification.
    std::vector<Event> events;          // notifications the recorder saw
    std::vector<Registration> counters; // counting listeners
    // A remover moves from removers to removed when it is first called, so each remover fires at
    // most once per notification pass.
    std::vector<Registration> removers; // listeners that remove themselves when called
    std::vector<Registration> removed;  // removers taken out during the current pass
    std::vector<void*> notifies;        // render notifications (references)
    // Call counts since the last property write, compared with what check_listeners derives from
    // the registrations.
    std::size_t counter_calls = 0, remover_calls = 0;
    RenderScript script;
};

// ---- Callbacks ------------------------------------------------------------------------------

void recorder(void* ref, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    // The recorder is registered with the host itself as its reference, so any other reference
    // means the unit mixed up its listeners.
    expect(ref == host && unit == Host::handle(), "a listener got another reference or unit");
    host->events.push_back({id, scope, element});
    // The recorder is added on every notified id before any other listener, so it starts each
    // pass; clearing here limits the grace in remover to the current pass.
    host->removed.clear(); // the recorder comes first in every pass
}

// Counters only count calls; a call for a registration the model no longer holds fails at once.
void counter(void* ref, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
    expect(unit == Host::handle(), "a listener got another unit");
    expect(std::ranges::find(host->counters, Registration{id, ref}) != host->counters.end(),
           "a listener that is not registered was called");
    ++host->counter_calls;
}

// Removes itself from inside the notification, exercising the unit's handling of a listener list
// changed during its own iteration.
void remover(void* ref, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
    expect(unit == Host::handle(), "a listener got another unit");
    const Registration r{id, ref};
    const bool registered = std::ranges::find(host->removers, r) != host->removers.end();
    // A remover already taken out may still be called in the pass that removed it, but never in a
    // later pass once the recorder has cleared removed.
    expect(registered || std::ranges::find(host->removed, r) != host->removed.end(),
           "a removed listener was called in a later notification");
    ++host->remover_calls;
    // Removal by procedure and reference must succeed even though the unit is currently iterating
    // its listeners.
    expect_status(host->unit.remove_listener_with_user_data(id, remover, ref), 0, "a listener removing itself");
    std::erase(host->removers, r);
    host->removed.push_back(r);
}

// Shared by the render callback and the upstream unit; it checks the arguments, fills every buffer
// with fresh samples and returns the scripted status.
OSStatus pull(bool upstream, void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
              UInt32 frames, AudioBufferList* list) {
    RenderScript& s = host->script;
    const Model& m = host->model;
    // Exactly one pull per render; a second pull, or one outside a render, fails here.
    expect(s.active && s.pulls == 0, "input pulled outside a render or twice in one");
    ++s.pulls;
    if (upstream) {
        // Through the connection the unit must ask for the output number that was connected; the
        // reference is not checked on this path.
        expect(m.connection && bus == m.connection->output, "the upstream unit was asked for another output");
    } else {
        // Through a render callback the unit must pass back the reference from the property write
        // and ask for bus 0.
        expect(m.render_input && ref == m.render_input->ref && bus == 0,
               "the render callback got another reference or bus");
    }
    // The pull must get the very time stamp and list the host passed to render, not copies of
    // them.
    expect(flags != nullptr && time == s.time && frames == s.frames && list == s.list,
           "input was pulled with other arguments than the render's");
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b) {
        AudioBuffer& buffer = list->mBuffers[b];
        // The list arrives with channel counts and sizes from the fuzzer and some null data
        // pointers, so the unit must have given each buffer memory, one channel and frames * 4
        // bytes.
        expect(buffer.mData != nullptr && buffer.mNumberChannels == 1 && buffer.mDataByteSize == frames * 4,
               "a buffer to pull into has no memory, another channel count or another size");
        std::vector<float>& samples = s.input[b];
        samples.resize(frames);
        for (float& x : samples) {
            // Finite samples are scaled by 1e6 one time in four to test large values; the other
            // mode draws hostile values, which may be NaN or infinite.
            x = s.finite ? host->dice.unit() * (host->dice.below(4) == 0 ? 1.0e6f : 1.0f) : host->dice.hostile();
            // A scaled sample that overflows to infinity is replaced by 0 so that finite mode
            // stays finite.
            if (s.finite && !std::isfinite(x)) x = 0.0f;
        }
        // memcpy is skipped for zero frames, where the source vector may hold no data.
        if (frames > 0) std::memcpy(buffer.mData, samples.data(), frames * sizeof(float));
    }
    // Clearing a data pointer after the pull simulates a source that broke the list; the model
    // then expects the render to fail with a parameter error.
    if (s.null_after_pull < list->mNumberBuffers) list->mBuffers[s.null_after_pull].mData = nullptr;
    return s.pull_status;
}

OSStatus render_callback(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
                         UInt32 frames, AudioBufferList* list) {
    return pull(false, ref, flags, time, bus, frames, list);
}

OSStatus source_render(void*, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                       AudioBufferList* list) {
    return pull(true, nullptr, flags, time, bus, frames, list);
}

// The minimal component plug-in interface of the upstream unit: open and close do nothing.
OSStatus source_open(void*, AudioComponentInstance) { return 0; }
OSStatus source_close(void*) { return 0; }
// Only the render selector is served; every other selector returns null.
AudioComponentMethod source_lookup(SInt16 selector) {
    if (selector != kAudioUnitRenderSelect) return nullptr;
    // The cast goes through a plain function pointer type because AudioComponentMethod has another
    // signature than source_render.
    return reinterpret_cast<AudioComponentMethod>(reinterpret_cast<void (*)()>(&source_render));
}
// The interface table lives for the whole process, since the factory returns its address to the
// platform.
AudioComponentPlugInInterface SOURCE = {source_open, source_close, source_lookup, nullptr};
AudioComponentPlugInInterface* source_factory(const AudioComponentDescription*) { return &SOURCE; }

// An upstream unit of ours, registered and opened once through the platform's component calls.
AudioUnit source_unit() {
    // A function-local static, so registration and opening happen once per process and every input
    // reuses the same upstream instance.
    static const AudioUnit unit = [] {
        constexpr AudioComponentDescription SOURCE_CODES = {0x6175676Eu, 0x66757A7Au, 0x4C6F6F6Du, 0u,
                                                            0u}; // augn fuzz Loom
        static const CFStringRef name = CFStringCreateWithCString(nullptr, "upstream", kCFStringEncodingUTF8);
        // Registering with this factory lets AudioComponentInstanceNew produce an instance that
        // answers render calls through source_lookup.
        const AudioComponent component = AudioComponentRegister(&SOURCE_CODES, name, 0, source_factory);
        expect(component != nullptr, "the upstream unit did not register");
        AudioUnit opened = nullptr;
        expect_status(AudioComponentInstanceNew(component, &opened), 0, "opening the upstream unit");
        return opened;
    }();
    return unit;
}

// Checks each notification against the render's arguments and counts it as pre or post depending
// on whether the input has been pulled yet.
OSStatus render_notify(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
                       UInt32 frames, AudioBufferList* list) {
    RenderScript& s = host->script;
    expect(s.active, "a render notification outside a render");
    // A reference the model has removed, or never added, must not be called.
    expect(std::ranges::find(host->notifies, ref) != host->notifies.end(), "a removed render notification was called");
    expect(flags != nullptr && time == s.time && bus == 0 && frames == s.frames && list == s.list,
           "a render notification got other arguments than the render's");
    // Pre-render notifications come before the input is pulled, post-render ones after; each
    // sees its own bit set, the other one as the host left it (pre) or cleared (post).
    if (s.pulls == 0) {
        expect((*flags & kAudioUnitRenderAction_PreRender) != 0 &&
                   (*flags & kAudioUnitRenderAction_PostRender) == (s.flags & kAudioUnitRenderAction_PostRender),
               "a pre-render notification without its bit, or with the post-render bit changed");
        ++s.pre;
        // Raising the silence flag in a pre-render notification is checked later: it must be
        // cleared before post-render and before render returns.
        if (s.mark_silence) *flags |= kAudioUnitRenderAction_OutputIsSilence;
    } else {
        expect((*flags & kAudioUnitRenderAction_PostRender) != 0 && (*flags & kAudioUnitRenderAction_PreRender) == 0,
               "a post-render notification without its bit, or with the pre-render bit");
        // The unit must clear the silence flag a pre-render notification set before the
        // post-render notifications run.
        expect((*flags & kAudioUnitRenderAction_OutputIsSilence) == 0, "the silence flag reached post-render");
        ++s.post;
    }
    return 0;
}

// Counted so op_render can check the unit asks for beat and tempo exactly once per processed
// render.
OSStatus beat_and_tempo(void* user, Float64* beat, Float64* tempo) {
    const Model& m = host->model;
    expect(host->script.active && m.host_callbacks && user == m.host_callbacks->hostUserData,
           "the beat and tempo callback got another user data or came outside a render");
    // The unit must zero both outputs before the call; a nonzero value shows it passed
    // uninitialized storage.
    expect(beat != nullptr && tempo != nullptr && *beat == 0.0 && *tempo == 0.0, "beat and tempo outputs not zeroed");
    ++host->script.beats;
    *tempo = host->script.tempo;
    *beat = 1.5;
    // The scripted status may be nonzero; the render must still succeed, since the model's
    // expected status ignores it.
    return host->script.beat_status;
}

// Like beat_and_tempo: the unit must pass all six outputs zeroed, and only playing and the sample
// position are filled in.
OSStatus transport_state(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                         Float64* cycle_start, Float64* cycle_end) {
    const Model& m = host->model;
    expect(host->script.active && m.host_callbacks && user == m.host_callbacks->hostUserData,
           "the transport callback got another user data or came outside a render");
    expect(playing && changed && sample && cycling && cycle_start && cycle_end && *playing == 0 && *changed == 0 &&
               *sample == 0.0 && *cycling == 0 && *cycle_start == 0.0 && *cycle_end == 0.0,
           "transport outputs missing or not zeroed");
    ++host->script.transports;
    *playing = host->script.playing;
    *sample = host->script.sample_in_time_line;
    return host->script.transport_status;
}

// Installed by fill_record but never to be called; a call stops the run.
OSStatus musical_time(void*, UInt32*, Float32*, UInt32*, Float64*) {
    loom::fatal("the musical time location callback was called");
}
// The second transport procedure is likewise installed but must never be called.
OSStatus transport_state2(void*, Boolean*, Boolean*, Boolean*, Float64*, Boolean*, Float64*, Float64*) {
    loom::fatal("the second transport callback was called");
}

// ---- Reading calls from the input -----------------------------------------------------------

constexpr std::array<AudioUnitPropertyID, 30> IDS = {0,  1,  2,  3,  4,  8,  11, 12, 13, 14,
                                                     16, 20, 21, 22, 23, 27, 29, 33, 34, 36,
                                                     38, 51, 5,  6,  9,  17, 19, 50, 99, 0x7FFFFFFF};
// Element 0 takes three of the ten slots so valid elements stay common; 128 to 384 are parameter
// ids and 129 and 512 are invalid ones.
constexpr std::array<AudioUnitElement, 10> ELEMENTS = {0, 0, 0, 1, 128, 256, 384, 129, 512, 0xFFFFFFFFu};

// Bytes below 240 pick from IDS, which mixes the table's ids with ids that are not in it; bytes
// from 240 up read a raw 32-bit id.
AudioUnitPropertyID read_id(Reader& in) {
    const std::uint8_t b = in.byte();
    return b < 240 ? IDS[b % IDS.size()] : in.u32();
}
// Bytes below 240 give scopes 0 to 3, scope 3 being in no property's mask; bytes from 240 up read
// any 32-bit scope.
AudioUnitScope read_scope(Reader& in) {
    const std::uint8_t b = in.byte();
    return b < 240 ? b % 4u : in.u32();
}
// The same scheme as read_id: a table of likely elements, or a raw 32-bit value for bytes from 240
// up.
AudioUnitElement read_element(Reader& in) {
    const std::uint8_t b = in.byte();
    return b < 240 ? ELEMENTS[b % ELEMENTS.size()] : in.u32();
}
// Valid ids 0 to 384 and invalid ones: one that is no multiple of 128, one beyond the four
// parameters and one with the high bit set.
AudioUnitParameterID read_param_id(Reader& in) {
    constexpr std::array<AudioUnitParameterID, 8> PIDS = {0, 128, 256, 384, 1, 129, 512, 0x80000000u};
    const std::uint8_t b = in.byte();
    return b < 240 ? PIDS[b % PIDS.size()] : in.u32();
}

// A heap block of exactly `bytes.size()` bytes holding a copy of them (never a null pointer,
// not even for 0 bytes), so that the sanitizer sees any access beyond what a call was given.
class Block {
public:
    // new[] with zero elements still returns a non-null pointer, which the null-data cases depend
    // on to tell an empty buffer from a null one.
    explicit Block(const std::vector<std::uint8_t>& bytes)
        : size(bytes.size()), memory(new std::uint8_t[bytes.size()]) {
        std::copy(bytes.begin(), bytes.end(), memory.get());
    }
    std::uint8_t* get() const noexcept { return memory.get(); }
    // Copies the block back after a call so the caller can compare what the unit wrote with what
    // it was given.
    void copy_to(std::vector<std::uint8_t>& bytes) const { bytes.assign(memory.get(), memory.get() + size); }

private:
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> memory;
};

// Reads a T at an offset with memcpy so unaligned offsets are allowed; the caller must make sure
// the buffer holds offset plus sizeof(T) bytes.
template <class T>
T load(const std::vector<std::uint8_t>& buffer, std::size_t offset = 0) {
    T v;
    std::memcpy(&v, buffer.data() + offset, sizeof v);
    return v;
}
// Writes only when the field fits entirely, so a record shorter than the field keeps the fuzzer's
// bytes there.
template <class T>
void store(std::vector<std::uint8_t>& buffer, std::size_t offset, T v) {
    if (offset + sizeof v <= buffer.size()) std::memcpy(buffer.data() + offset, &v, sizeof v);
}

// A data size: the property's own, one off, none or any byte.
UInt32 read_size(Reader& in, UInt32 own) {
    // Half of all sizes are exact; an own size of 40 gives 40, 41, 39 or any value 0 to 255, and
    // an own size of 0 gives 0 instead of wrapping.
    switch (in.byte() % 6) {
    case 0:
    case 1:
    case 2: return own;
    case 3: return own + 1;
    case 4: return own == 0 ? 0 : own - 1;
    default: return in.byte();
    }
}

// A value for a record: fields first as the fuzzer's bytes, then for the ones that are
// pointers a valid pointer or null, so that only what a host may send reaches the unit.
void fill_record(Host& h, AudioUnitPropertyID id, std::vector<std::uint8_t>& data) {
    // Every byte first comes from the input, so fields the switch leaves alone stay arbitrary.
    Reader& in = h.in;
    for (std::uint8_t& b : data) b = in.byte();
    // Consumed for every property, even those whose case ignores it, which keeps the input layout
    // the same across ids.
    const bool shaped = in.byte() % 4 != 0; // a record close to a sane one, else raw bytes
    switch (id) {
    // Class info always gets a property list from the builder at offset 0, whatever shaped says.
    case kAudioUnitProperty_ClassInfo: store(data, 0, h.build.property_list()); break;
    case kAudioUnitProperty_MakeConnection:
        // The source is either our upstream unit or null; null removes the connection.
        store(data, 0, in.byte() % 2 == 0 ? source_unit() : AudioUnit{});
        // Shaped records ask for output 0, 1 or 2; others keep fuzzer bytes as the output number.
        if (shaped) store(data, 8, UInt32{in.byte() % 3u});
        break;
    case kAudioUnitProperty_SampleRate:
        if (shaped) {
            constexpr std::array<double, 14> RATES = {44100.0, 48000.0,  96000.0,  8000.0,   1.0,
                                                      1e-300,  1e300,    0.0,      -48000.0, HUGE_VAL,
                                                      NAN,     192000.0, 768000.0, 768001.0};
            // Rates on both sides of the accepted range: zero, negative, tiny, huge, infinite and
            // NaN, besides common ones.
            store(data, 0, RATES[in.byte() % RATES.size()]);
        }
        break;
    case kAudioUnitProperty_StreamFormat:
        if (shaped) {
            constexpr std::array<double, 8> RATES = {44100.0, 48000.0, 0.0, NAN, HUGE_VAL, 1e-300, 768000.0, 768001.0};
            constexpr std::array<UInt32, 8> CHANNELS = {1, 2, 2, 3, 64, 65, 0, 0xFFFFFFFFu};
            // Starts from a float, one-channel-per-buffer layout, then varies the rate and channel
            // count; the last field is a raw 32-bit value.
            AudioStreamBasicDescription f = {RATES[in.byte() % RATES.size()],
                                             kAudioFormatLinearPCM,
                                             0x29,
                                             4,
                                             1,
                                             4,
                                             CHANNELS[in.byte() % CHANNELS.size()],
                                             32,
                                             in.u32()};
            // Each twist bit mutates one more thing: flips a flag bit, sets the channel count from
            // a byte, sets any rate, or sets one size field to raw bits.
            const std::uint8_t twist = in.byte();
            if ((twist & 1) != 0) f.mFormatFlags ^= 1u << (in.byte() % 32);
            if ((twist & 2) != 0) f.mChannelsPerFrame = in.byte();
            if ((twist & 4) != 0) f.mSampleRate = in.any_double();
            if ((twist & 8) != 0) {
                UInt32* fields[] = {&f.mFormatID, &f.mBytesPerPacket, &f.mFramesPerPacket, &f.mBytesPerFrame,
                                    &f.mBitsPerChannel};
                *fields[in.byte() % 5] = in.u32();
            }
            store(data, 0, f);
        }
        break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        if (shaped) {
            // Includes 0 and 1048577, the values just outside the range model_set accepts.
            constexpr std::array<UInt32, 8> FRAMES = {0, 1, 64, 256, 1156, 4096, 1048576, 1048577};
            store(data, 0, FRAMES[in.byte() % FRAMES.size()]);
        }
        break;
    case kAudioUnitProperty_SetRenderCallback:
        // The callback is null one time in three, which removes the render input; otherwise it is
        // ours so pulls can be checked.
        store(data, 0, in.byte() % 3 == 0 ? AURenderCallback{} : &render_callback);
        if (shaped) store(data, 8, fake_pointer(in.byte() % 3));
        break;
    case kAudioUnitProperty_HostCallbacks:
        // The user data is one of our fake pointers when shaped; otherwise it stays fuzzer bytes,
        // which only ever get compared.
        if (shaped) store(data, 0, fake_pointer(in.byte() % 3));
        // Each of the four procedures is independently null or ours, so every subset of them is
        // tried.
        store(data, 8, in.byte() % 2 == 0 ? HostCallback_GetBeatAndTempo{} : &beat_and_tempo);
        store(data, 16, in.byte() % 2 == 0 ? HostCallback_GetMusicalTimeLocation{} : &musical_time);
        store(data, 24, in.byte() % 2 == 0 ? HostCallback_GetTransportState{} : &transport_state);
        store(data, 32, in.byte() % 2 == 0 ? HostCallback_GetTransportState2{} : &transport_state2);
        break;
    case kAudioUnitProperty_PresentPreset: {
        const std::uint8_t kind = in.byte() % 4;
        // The preset number at offset 0 stays fuzzer bytes; the name is null, any object from the
        // builder, or a name, the last twice as often.
        store(data, 8, kind == 0 ? CFTypeRef{} : kind == 1 ? h.build.any() : CFTypeRef{h.build.name()});
        break;
    }
    case kAudioUnitProperty_BypassEffect:
        // Values 0, 1 and 2, so a nonzero value other than 1 also turns bypass on.
        if (shaped) store(data, 0, UInt32{in.byte() % 3u});
        break;
    default: break;
    }
}

// ---- Calls ----------------------------------------------------------------------------------

void check_no_events(Host& h) {
    // Listener output is consumed and cleared inside op_set_property, so after any call nothing
    // may be left.
    expect(h.events.empty(), "a call that writes no property notified a listener");
    expect(h.counter_calls == 0 && h.remover_calls == 0, "a listener was called outside a property write");
}

// The listeners `events` must reach, counted from the registrations before the write; the
// removers of each property notified are gone after its first notification.
void check_listeners(Host& h, const std::vector<Event>& expected, const std::vector<Registration>& counters_before,
                     const std::vector<Registration>& removers_before) {
    // Checks the exact sequence of notifications, then the call counts derived from the snapshots
    // taken before the write.
    expect(h.events == expected, "a property write notified other listeners, or in another order");
    std::size_t counters = 0, removers = 0;
    std::vector<AudioUnitPropertyID> seen;
    for (const Event& e : expected) {
        // A counter is called once for every notification of its id, and duplicate registrations
        // count separately: two counters on the sample rate and the four sample rate write events
        // give four calls.
        counters += static_cast<std::size_t>(
            std::ranges::count_if(counters_before, [&](const Registration& r) { return r.id == e.id; }));
        // A remover counts once per id, since it removes itself on its first call and must not be
        // called in later passes.
        if (std::ranges::find(seen, e.id) != seen.end()) continue;
        seen.push_back(e.id);
        removers += static_cast<std::size_t>(
            std::ranges::count_if(removers_before, [&](const Registration& r) { return r.id == e.id; }));
    }
    expect(h.counter_calls == counters, "a listener was called another number of times than it is registered");
    expect(h.remover_calls == removers, "a listener removing itself was called another number of times");
}

// Applies a property write to the model: the status it must return and what it must notify.
OSStatus model_set(Host& h, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                   UInt32 size, const std::vector<std::uint8_t>& buffer, std::vector<Event>& notified) {
    // Mutates the model as the unit must on success; it runs before the unit's call, so the
    // expected status and notifications come from the state before the write.
    Model& m = h.model;
    const Answer a = property_info(id, scope, element);
    if (a.status != 0) return a.status;
    // Known, well-scoped properties that are read-only fail here before the data is looked at.
    if (!a.writable) return kAudioUnitErr_PropertyNotWritable;
    // The size must match exactly, so read_size's one-off sizes always fail here with BAD_VALUE.
    if (data == nullptr || size != a.size) return BAD_VALUE;
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        // The restore may change the preset name and the shadow parameters even though the class
        // info write notifies only itself.
        const OSStatus s = au::restore_class_info(load<CFTypeRef>(buffer), au::KILN, m.preset_name, m.shadow);
        if (s == 0) notified = {{0, 0, 0}};
        return s;
    }
    case kAudioUnitProperty_MakeConnection: {
        const auto source = load<AudioUnit>(buffer);
        // A null source disconnects; a real one replaces any render callback, since a unit pulls
        // from one source at a time.
        if (source == nullptr) {
            m.connection.reset();
        } else {
            m.connection = ConnectionModel{source, load<UInt32>(buffer, 8)};
            m.render_input.reset();
        }
        break;
    }
    case kAudioUnitProperty_SampleRate: {
        // Rate, format and maximum frames can only change while uninitialized.
        if (m.initialized) return kAudioUnitErr_Initialized;
        const auto rate = load<double>(buffer);
        if (!accepted_rate(rate)) return BAD_VALUE;
        m.sample_rate = rate;
        // One rate is shared by both scopes, so a write in either notifies the rate and the stream
        // format on input and output, but never the property's own event alone.
        notified = {{2, 1, 0}, {2, 2, 0}, {8, 1, 0}, {8, 2, 0}};
        return 0;
    }
    case kAudioUnitProperty_StreamFormat: {
        if (m.initialized) return kAudioUnitErr_Initialized;
        const auto f = load<AudioStreamBasicDescription>(buffer);
        constexpr UInt32 NEEDED = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
        // Only 32-bit float, packed, one-channel-per-buffer linear PCM with 1 to 64 channels and
        // an accepted rate is supported.
        if (f.mFormatID != kAudioFormatLinearPCM || (f.mFormatFlags & NEEDED) != NEEDED || f.mBitsPerChannel != 32 ||
            f.mBytesPerFrame != 4 || f.mBytesPerPacket != 4 || f.mFramesPerPacket != 1 || f.mChannelsPerFrame < 1 ||
            f.mChannelsPerFrame > 64 || !accepted_rate(f.mSampleRate))
            return kAudioUnitErr_FormatNotSupported;
        // The format's rate replaces the shared rate, but only the stream format events are
        // notified, not the sample rate property.
        m.sample_rate = f.mSampleRate;
        notified = {{8, 1, 0}, {8, 2, 0}};
        if (scope == kAudioUnitScope_Input) {
            m.input_channels = f.mChannelsPerFrame;
        } else {
            m.output_channels = f.mChannelsPerFrame;
            // An output channel count that differs from the parameter set's also changes the
            // parameter list, which is notified last; the input side never does.
            if (m.param_channels != f.mChannelsPerFrame) {
                m.param_channels = f.mChannelsPerFrame;
                notified.push_back({3, 0, 0});
            }
        }
        return 0;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if (m.initialized) return kAudioUnitErr_Initialized;
        const auto frames = load<UInt32>(buffer);
        // The accepted range is 1 to 1048576 frames; 0 and 1048577 both fail.
        if (frames < 1 || frames > 1048576) return BAD_VALUE;
        m.max_frames = frames;
        break;
    }
    // Any nonzero word turns bypass on; it reads back as exactly 1.
    case kAudioUnitProperty_BypassEffect: m.bypass = load<UInt32>(buffer) != 0; break;
    case kAudioUnitProperty_LastRenderError: m.last_render_error = load<OSStatus>(buffer); break;
    // A non-null callback replaces any connection, the mirror image of the MakeConnection case.
    case kAudioUnitProperty_SetRenderCallback: {
        const auto proc = load<AURenderCallback>(buffer);
        if (proc == nullptr) {
            m.render_input.reset();
        } else {
            m.render_input = RenderInputModel{proc, load<void*>(buffer, 8)};
            m.connection.reset();
        }
        break;
    }
    case kAudioUnitProperty_HostCallbacks: {
        const auto info = load<HostCallbackInfo>(buffer);
        // Callbacks are kept if either procedure used in renders is present; a record holding only
        // the other two counts as no callbacks.
        if (info.beatAndTempoProc != nullptr || info.transportStateProc != nullptr)
            m.host_callbacks = info;
        else
            m.host_callbacks.reset();
        break;
    }
    case kAudioUnitProperty_PresentPreset: {
        m.preset_number = load<SInt32>(buffer);
        // The number is always taken, but the name only when host_text yields a string; otherwise
        // the previous name stays.
        if (const std::optional<std::string> name = au::host_text(load<CFTypeRef>(buffer, 8))) m.preset_name = *name;
        break;
    }
    default: break; // in-place processing, buffer allocation: accepted and ignored
    }
    // Every write that reaches here notifies exactly its own id, scope and element once.
    notified = {{id, scope, element}};
    return 0;
}

// One property write: reads the arguments, builds the record, asks the model, then calls the unit
// and compares status and notifications.
void op_set_property(Host& h) {
    Reader& in = h.in;
    const AudioUnitPropertyID id = read_id(in);
    const AudioUnitScope scope = read_scope(in);
    const AudioUnitElement element = read_element(in);
    const PropertyEntry* e = entry_of(id);
    // Ids outside the table use size 4 as the own size, so their sizes still vary.
    const UInt32 size = read_size(in, e != nullptr ? e->size : 4);
    // One write in sixteen passes null data, which the model rejects with BAD_VALUE once the
    // property itself is valid.
    const bool null_data = in.byte() % 16 == 0;
    std::vector<std::uint8_t> buffer(size); // exactly what the call claims, so a read beyond it shows
    fill_record(h, id, buffer);
    const Block block(buffer);
    const void* data = null_data ? nullptr : block.get();

    std::vector<Event> notified;
    // Snapshots are taken before the call because removers erase their own registrations during
    // it.
    const auto counters_before = h.counters;
    const auto removers_before = h.removers;
    const OSStatus expected = model_set(h, id, scope, element, data, size, buffer, notified);
    // Clears state just before the call so only notifications from this write are compared.
    h.events.clear();
    h.counter_calls = h.remover_calls = 0;
    const OSStatus status = h.unit.set_property(id, scope, element, data, size);
    expect_status(status, expected, "set_property");
    // A failing write must notify nobody, even if the model filled notified before deciding to
    // fail.
    check_listeners(h, status == 0 ? notified : std::vector<Event>{}, counters_before, removers_before);
    h.events.clear();
    h.counter_calls = h.remover_calls = 0;
}

// Checks a property the unit wrote against the model, and releases what it handed over.
void check_value(Host& h, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                 const std::vector<std::uint8_t>& before, std::vector<std::uint8_t>& data) {
    // Every property here passed property_info with a correct size, so loads within that size are
    // in range and element-derived indices are valid.
    const Model& m = h.model;
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        const auto list = load<CFTypeRef>(data);
        expect(au::is_kind(list, CFDictionaryGetTypeID()), "class info is not a dictionary");
        // The unit hands over a retained object; releasing it lets the leak check see whether the
        // unit kept an extra reference.
        CFRelease(list);
        break;
    }
    case kAudioUnitProperty_MakeConnection: {
        const auto c = load<AudioUnitConnection>(data);
        // With no connection the property must read back as a null source and output 0; the
        // destination input is always 0.
        expect(c.sourceAudioUnit == (m.connection ? m.connection->source : nullptr) &&
                   c.sourceOutputNumber == (m.connection ? m.connection->output : 0u) && c.destInputNumber == 0,
               "the connection reads back as another");
        break;
    }
    case kAudioUnitProperty_SampleRate:
        expect(load<double>(data) == m.sample_rate, "the sample rate reads back as another");
        break;
    case kAudioUnitProperty_ParameterList:
        // Only the global scope has a nonzero size, so other scopes leave nothing to check.
        if (scope == kAudioUnitScope_Global)
            for (std::size_t i = 0; i < au::PARAM_COUNT; ++i)
                expect(load<UInt32>(data, 4 * i) == i * 128, "the parameter list holds other ids");
        break;
    case kAudioUnitProperty_ParameterInfo: {
        const auto info = load<AudioUnitParameterInfo>(data);
        // element / 128 is in range because property_info accepted element as a parameter id.
        const loom::ParamInfo& p = kiln::PARAMS[element / 128];
        expect(std::string_view(info.name) == p.name && info.unitName == nullptr && info.clumpID == 0,
               "parameter info has another name, unit name or clump");
        expect(au::text_of(info.cfNameString) == p.name, "parameter info has another name string");
        CFRelease(info.cfNameString);
        constexpr std::array<AudioUnitParameterUnit, 4> UNITS = {
            kAudioUnitParameterUnit_Decibels, kAudioUnitParameterUnit_Indexed, kAudioUnitParameterUnit_Hertz,
            kAudioUnitParameterUnit_Boolean};
        constexpr std::array<UInt32, 4> FLAGS = {0xC8000010u, 0xC8200010u, 0xC8400010u, 0xC8000010u};
        // The units and flag words are per parameter, indexed by the parameter's position.
        expect(info.unit == UNITS[element / 128] && info.flags == FLAGS[element / 128] && info.minValue == p.min &&
                   info.maxValue == p.max && info.defaultValue == p.default_value,
               "parameter info has another unit, range, default or flags");
        break;
    }
    case kAudioUnitProperty_StreamFormat: {
        const auto f = load<AudioStreamBasicDescription>(data);
        // Each scope reports its own channel count but the shared rate, and a zero reserved field.
        const UInt32 channels = scope == kAudioUnitScope_Input ? m.input_channels : m.output_channels;
        expect(f.mSampleRate == m.sample_rate && f.mFormatID == kAudioFormatLinearPCM && f.mFormatFlags == 0x29 &&
                   f.mBytesPerPacket == 4 && f.mFramesPerPacket == 1 && f.mBytesPerFrame == 4 &&
                   f.mChannelsPerFrame == channels && f.mBitsPerChannel == 32 && f.mReserved == 0,
               "the stream format reads back as another");
        break;
    }
    case kAudioUnitProperty_ElementCount: expect(load<UInt32>(data) == 1, "the element count is not 1"); break;
    case kAudioUnitProperty_Latency: expect(load<double>(data) == 0.0, "Kiln reports a latency"); break;
    case kAudioUnitProperty_SupportedNumChannels: {
        const auto c = load<AUChannelInfo>(data);
        expect(c.inChannels == -1 && c.outChannels == -1, "Kiln's channel configuration is not (-1, -1)");
        break;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        expect(load<UInt32>(data) == m.max_frames, "the maximum frames read back as another number");
        break;
    case kAudioUnitProperty_ParameterValueStrings: {
        const auto array = load<CFArrayRef>(data);
        // Mode is the only parameter with value strings, which property_info enforces, so a
        // two-entry array is the only valid answer.
        expect(au::is_kind(array, CFArrayGetTypeID()) && CFArrayGetCount(array) == 2 &&
                   au::text_of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, 0))) == "Soft" &&
                   au::text_of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, 1))) == "Hard",
               "Mode's value strings are not Soft and Hard");
        CFRelease(array);
        break;
    }
    case kAudioUnitProperty_TailTime: {
        const auto tail = load<double>(data); // infinite for a tail at a rate near 0
        // The tail may be infinite at very low rates, so only a non-negative value is required;
        // NaN fails since it compares false.
        expect(tail >= 0.0, "the tail time is negative or not a number");
        break;
    }
    case kAudioUnitProperty_BypassEffect:
        expect(load<UInt32>(data) == (m.bypass ? 1u : 0u), "bypass reads back as another");
        break;
    case kAudioUnitProperty_LastRenderError:
        expect(load<OSStatus>(data) == m.last_render_error, "the last render error reads back as another");
        break;
    case kAudioUnitProperty_SetRenderCallback: {
        const auto r = load<AURenderCallbackStruct>(data);
        expect(r.inputProc == (m.render_input ? m.render_input->proc : nullptr) &&
                   r.inputProcRefCon == (m.render_input ? m.render_input->ref : nullptr),
               "the render callback reads back as another");
        break;
    }
    case kAudioUnitProperty_HostCallbacks: {
        // When the model holds no callbacks the unit must read back an all-zero record.
        HostCallbackInfo stored = {};
        if (m.host_callbacks) stored = *m.host_callbacks;
        expect(std::memcmp(data.data(), &stored, sizeof stored) == 0, "the host callbacks read back as others");
        break;
    }
    case kAudioUnitProperty_InPlaceProcessing:
    // In-place processing and buffer allocation accept writes but always read back as 1.
    case kAudioUnitProperty_ShouldAllocateBuffer: expect(load<UInt32>(data) == 1, "a fixed property is not 1"); break;
    case kAudioUnitProperty_ParameterStringFromValue: {
        const auto r = load<AudioUnitParameterStringFromValue>(data);
        const auto asked = load<AudioUnitParameterStringFromValue>(before);
        // The in-fields must come back unchanged; only the output string may be written.
        expect(r.inParamID == asked.inParamID && r.inValue == asked.inValue, "the unit changed an in-field");
        const std::size_t index = *param_index(r.inParamID);
        // With no value pointer the parameter's current value, taken from the shadow set, is
        // displayed.
        const float v = r.inValue != nullptr ? *r.inValue : m.shadow.at(index).get();
        expect(au::text_of(r.outString) == kiln::PARAMS[index].display(v), "a value's text is not its display text");
        CFRelease(r.outString);
        break;
    }
    case kAudioUnitProperty_ParameterIDName: {
        const auto r = load<AudioUnitParameterIDName>(data);
        const auto asked = load<AudioUnitParameterIDName>(before);
        expect(r.inID == asked.inID && r.inDesiredLength == asked.inDesiredLength, "the unit changed an in-field");
        const std::string_view name = kiln::PARAMS[*param_index(r.inID)].name;
        // A positive desired length cuts the name; zero or negative asks for the whole name. A
        // length of 3 on a six-character name gives its first three characters.
        const std::size_t length = r.inDesiredLength > 0
                                       ? std::min<std::size_t>(name.size(), static_cast<std::size_t>(r.inDesiredLength))
                                       : name.size();
        expect(au::text_of(r.outName) == name.substr(0, length), "a parameter's name is not cut as asked");
        CFRelease(r.outName);
        break;
    }
    case kAudioUnitProperty_PresentPreset: {
        const auto p = load<AUPreset>(data);
        expect(p.presetNumber == m.preset_number, "the preset number reads back as another");
        expect(au::text_of(p.presetName) == m.preset_name, "the preset name reads back as another");
        CFRelease(p.presetName);
        break;
    }
    case kAudioUnitProperty_ParameterValueFromString: {
        const auto r = load<AudioUnitParameterValueFromString>(data);
        const auto asked = load<AudioUnitParameterValueFromString>(before);
        expect(r.inParamID == asked.inParamID && r.inString == asked.inString, "the unit changed an in-field");
        const std::optional<std::string> text = au::host_text(r.inString);
        // Dereferencing text and value is valid here because record_status already returned 0,
        // which needs both a string and a parse.
        const std::optional<float> value = loom::text_to_float(kiln::PARAMS[*param_index(r.inParamID)], *text);
        expect(au::bits(r.outValue) == au::bits(*value),
               "a text reads as another value than the parameter's reader gives");
        break;
    }
    // property_info must have failed for any id not handled above, so reaching here means the
    // model's table and this switch disagree.
    default: loom::fatal("a property outside the table was read");
    }
}

// The status of one of the three parameter properties with an in-record, and whether it
// fails after the frame checks.
OSStatus record_status(AudioUnitPropertyID id, const std::vector<std::uint8_t>& data) {
    // Only the three parameter properties carrying an in-record can fail after the size check;
    // every other property succeeds once its size is right.
    switch (id) {
    case kAudioUnitProperty_ParameterStringFromValue:
        return param_index(load<AudioUnitParameterStringFromValue>(data).inParamID) ? 0 : BAD_PARAMETER;
    case kAudioUnitProperty_ParameterIDName:
        return param_index(load<AudioUnitParameterIDName>(data).inID) ? 0 : BAD_PARAMETER;
    case kAudioUnitProperty_ParameterValueFromString: {
        const auto r = load<AudioUnitParameterValueFromString>(data);
        const std::optional<std::size_t> index = param_index(r.inParamID);
        if (!index) return BAD_PARAMETER;
        const std::optional<std::string> text = au::host_text(r.inString);
        // The string must be a text object that the parameter's reader can parse; anything else
        // fails with BAD_VALUE.
        if (!text || !loom::text_to_float(kiln::PARAMS[*index], *text)) return BAD_VALUE;
        return 0;
    }
    default: return 0;
    }
}

// In-records of the parameter properties: ids valid or not, a value of ours or none, names
// asked to any length, strings of any bytes or other objects.
void fill_in_record(Host& h, AudioUnitPropertyID id, std::vector<std::uint8_t>& data, std::vector<float>& values) {
    Reader& in = h.in;
    // One record in eight keeps the raw id bits, but pointer fields are nulled so the unit is
    // never handed a pointer it cannot follow.
    if (in.byte() % 8 == 0) { // a raw in-record: ids are any bits; pointers stay valid
        if (id == kAudioUnitProperty_ParameterStringFromValue) store(data, 8, static_cast<const float*>(nullptr));
        if (id == kAudioUnitProperty_ParameterValueFromString) store(data, 8, CFTypeRef{});
        return;
    }
    switch (id) {
    case kAudioUnitProperty_ParameterStringFromValue:
        store(data, 0, read_param_id(in));
        values.push_back(in.any_float());
        // values has room reserved for one element, so the address of back() stays valid until the
        // call returns.
        store(data, 8, in.byte() % 3 == 0 ? nullptr : &values.back());
        break;
    case kAudioUnitProperty_ParameterIDName: {
        store(data, 0, read_param_id(in));
        // Includes negative, zero, short, long and the minimum lengths, plus raw 32-bit values for
        // bytes from 200 up.
        constexpr std::array<SInt32, 8> LENGTHS = {-1, 0, 1, 3, 4, 6, 100, std::numeric_limits<SInt32>::min()};
        const std::uint8_t b = in.byte();
        store(data, 4, b < 200 ? LENGTHS[b % LENGTHS.size()] : static_cast<SInt32>(in.u32()));
        break;
    }
    case kAudioUnitProperty_ParameterValueFromString: {
        store(data, 0, read_param_id(in));
        const std::uint8_t kind = in.byte() % 8;
        CFTypeRef text = nullptr;
        // Half the strings come from a fixed list of spellings with spaces, units, case changes,
        // non-ASCII bytes and an empty string; the rest are built strings, names or any object.
        if (kind < 4) {
            constexpr std::array<std::string_view, 16> TEXTS = {" hard ",
                                                                "Soft",
                                                                "1.7",
                                                                "ON",
                                                                "2",
                                                                "12.5 dB",
                                                                "12.5dB",
                                                                "-3%",
                                                                "dB",
                                                                "1e3Hz",
                                                                "inf",
                                                                "nan",
                                                                "\xE2\x80\x83"
                                                                "7\xC2\xA0",
                                                                "6 \xD0\xB4\xD0\x91",
                                                                "",
                                                                "true"};
            text = h.objects.string(TEXTS[in.byte() % TEXTS.size()]);
        } else if (kind < 6) {
            text = h.build.string();
        } else if (kind == 6) {
            text = h.build.name();
        } else {
            text = h.build.any();
        }
        store(data, 8, text);
        break;
    }
    default: break;
    }
}

// One property read: builds a buffer of a chosen size, calls the unit, and decides the expected
// status in the same order the unit checks.
void op_get_property(Host& h) {
    Reader& in = h.in;
    const AudioUnitPropertyID id = read_id(in);
    const AudioUnitScope scope = read_scope(in);
    const AudioUnitElement element = read_element(in);
    const Answer a = property_info(id, scope, element);
    const std::uint8_t pointers = in.byte();
    // An unknown property uses 8 as the own size so that read sizes still vary.
    const UInt32 claimed = read_size(in, a.status == 0 ? a.size : 8);
    std::vector<std::uint8_t> data(claimed);
    for (std::uint8_t& b : data) b = in.byte();
    std::vector<float> values;
    values.reserve(1);
    // In-records are only filled when the buffer can hold them, since store skips fields that do
    // not fit.
    if (data.size() >= 24 || (id == kAudioUnitProperty_ParameterIDName && data.size() >= 16))
        fill_in_record(h, id, data, values);
    // Kept to check that failing reads leave the buffer alone and that successful ones keep bytes
    // beyond the property's size.
    const std::vector<std::uint8_t> before = data;
    UInt32 size = claimed;
    // pointers % 16 gives a null size one time in sixteen and null data one time in sixteen, never
    // both at once.
    const bool null_size = pointers % 16 == 0;
    const bool null_data = pointers % 16 == 1;

    const Block block(data);
    const OSStatus status =
        h.unit.get_property(id, scope, element, null_data ? nullptr : block.get(), null_size ? nullptr : &size);
    block.copy_to(data);
    // A null size pointer must fail with a parameter error before anything else is checked.
    if (null_size) return expect_status(status, kAudio_ParamError, "get_property without a size");
    if (a.status != 0 || null_data) {
        expect_status(status, a.status, "get_property");
        // A null data pointer asks only for the size: the property's size is stored with the
        // property's own status.
        if (a.status == 0)
            expect(size == a.size, "get_property without data stored another size");
        else
            expect(size == claimed, "a failing get_property changed the size");
        expect(data == before, "a failing get_property wrote data");
        return;
    }
    // A buffer smaller than the property fails; a larger one is accepted and only its first a.size
    // bytes may change.
    if (claimed < a.size) {
        expect_status(status, BAD_VALUE, "get_property into too small a buffer");
        expect(size == claimed && data == before, "a failing get_property changed the size or the data");
        return;
    }
    // Evaluated on the returned buffer, which holds the same in-fields as before when the unit is
    // correct.
    const OSStatus record = record_status(id, data);
    expect_status(status, record, "get_property of a parameter property");
    if (record != 0) {
        expect(size == claimed && data == before, "a failing parameter property changed the size or the data");
        return;
    }
    expect(size == a.size, "get_property stored another size than the property's");
    expect(std::equal(data.begin() + a.size, data.end(), before.begin() + a.size),
           "get_property wrote beyond the property's size");
    check_value(h, id, scope, element, before, data);
}

// The info query is answered independently of the size and writability pointers; either may be
// null.
void op_get_property_info(Host& h) {
    Reader& in = h.in;
    const AudioUnitPropertyID id = read_id(in);
    const AudioUnitScope scope = read_scope(in);
    const AudioUnitElement element = read_element(in);
    const std::uint8_t pointers = in.byte();
    // Sentinels no real answer can take, since table sizes are small and writability is 0 or 1, so
    // a failing call that writes shows up.
    UInt32 size = 0xDEADBEEF;
    Boolean writable = 0xAB;
    const OSStatus status = h.unit.property_info(id, scope, element, (pointers & 1) != 0 ? nullptr : &size,
                                                 (pointers & 2) != 0 ? nullptr : &writable);
    const Answer a = property_info(id, scope, element);
    expect_status(status, a.status, "get_property_info");
    if (a.status != 0) {
        expect(size == 0xDEADBEEF && writable == 0xAB, "a failing get_property_info wrote an answer");
        return;
    }
    if ((pointers & 1) == 0) expect(size == a.size, "get_property_info gives another size");
    if ((pointers & 2) == 0) expect(writable == (a.writable ? 1 : 0), "get_property_info gives another writability");
}

// Bit 0 of what picks get or set; bits 1 and 2 add a read scope and element, otherwise both are 0.
void op_parameter(Host& h) {
    Reader& in = h.in;
    Model& m = h.model;
    const std::uint8_t what = in.byte();
    const AudioUnitParameterID id = read_param_id(in);
    const AudioUnitScope scope = (what & 2) != 0 ? read_scope(in) : 0u;
    const AudioUnitElement element = (what & 4) != 0 ? read_element(in) : 0u;
    const std::optional<std::size_t> index = param_index(id);
    if ((what & 1) == 0) {
        const float value = in.any_float();
        // Set checks scope, then element, then a finite value and a valid id; the trailing u32 is
        // the buffer offset, which the model ignores.
        const OSStatus expected = scope != 0                        ? BAD_SCOPE
                                  : element != 0                    ? BAD_ELEMENT
                                  : !std::isfinite(value) || !index ? BAD_PARAMETER
                                                                    : 0;
        expect_status(h.unit.set_parameter(id, scope, element, value, in.u32()), expected, "set_parameter");
        // A successful set is applied to the shadow at once, and check_params compares it after
        // this call.
        if (expected == 0) m.shadow.at(*index).set(value);
        return;
    }
    const bool null_value = (what & 8) != 0;
    AudioUnitParameterValue value = 0.0f;
    // Get checks scope, element and id before a null value pointer, so a null pointer with a bad
    // id gives the id error.
    const OSStatus expected = scope != 0     ? BAD_SCOPE
                              : element != 0 ? BAD_ELEMENT
                              : !index       ? BAD_PARAMETER
                              : null_value   ? kAudio_ParamError
                                             : 0;
    expect_status(h.unit.get_parameter(id, scope, element, null_value ? nullptr : &value), expected, "get_parameter");
    if (expected == 0)
        expect(au::bits(value) == au::bits(m.shadow.at(*index).get()), "get_parameter gives another value");
}

// Schedules up to five events; the model queues the valid ones so the next successful render
// applies them.
void op_schedule(Host& h) {
    Reader& in = h.in;
    Model& m = h.model;
    const std::uint8_t shape = in.byte();
    const UInt32 count = shape % 6;
    std::vector<AudioUnitParameterEvent> events(count);
    for (AudioUnitParameterEvent& e : events) {
        const std::uint8_t b = in.byte();
        // Scope and element are 0 unless the event's byte asks for a read one, so most events pass
        // those checks.
        e.scope = b < 230 ? 0u : read_scope(in);
        e.element = (b & 0x0F) == 1 ? read_element(in) : 0u;
        e.parameter = read_param_id(in);
        const std::uint8_t type = in.byte();
        // Bytes below 250 give types 1 and 2, the immediate and ramped events; higher bytes give 0
        // to 4, including types the unit must reject.
        e.eventType = static_cast<AUParameterEventType>(type < 250 ? 1u + type % 2 : type % 5);
        e.eventValues.ramp.startBufferOffset = static_cast<SInt32>(in.u32());
        e.eventValues.ramp.durationInFrames = in.u32();
        e.eventValues.ramp.startValue = in.any_float();
        e.eventValues.ramp.endValue = in.any_float();
        if (in.byte() % 2 == 0) {
            const float v = in.any_float();
            (e.eventType == kParameterEvent_Ramped ? e.eventValues.ramp.endValue : e.eventValues.immediate.value) = v;
        }
    }
    const bool null_events = shape >= 240;
    // A null event pointer is only an error when the count is nonzero; zero events with a null
    // pointer succeed.
    OSStatus expected = null_events && count != 0 ? kAudio_ParamError : 0;
    // Validation stops at the first bad event; events before it are already queued in the model
    // and stay pending.
    for (std::size_t i = 0; i < count && expected == 0 && !null_events; ++i) {
        const AudioUnitParameterEvent& e = events[i];
        float v = 0.0f;
        if (e.scope != 0)
            expected = BAD_SCOPE;
        else if (e.element != 0)
            expected = BAD_ELEMENT;
        else if (!param_index(e.parameter))
            expected = BAD_PARAMETER;
        else if (e.eventType == kParameterEvent_Immediate)
            v = e.eventValues.immediate.value;
        else if (e.eventType == kParameterEvent_Ramped)
            v = e.eventValues.ramp.endValue;
        else
            expected = BAD_VALUE;
        // A ramp's end value or an immediate value must be finite; the start value of a ramp is
        // not checked.
        if (expected == 0 && !std::isfinite(v)) expected = BAD_PARAMETER;
        if (expected == 0) m.pending.emplace_back(e.parameter, v);
    }
    expect_status(h.unit.schedule(null_events ? nullptr : events.data(), count), expected, "schedule_parameters");
}

void op_listeners(Host& h) {
    Reader& in = h.in;
    const std::uint8_t what = in.byte();
    const std::uint8_t b = in.byte();
    // Bytes below 250 pick a notified id so listeners actually fire; higher bytes give any id.
    const AudioUnitPropertyID id = b < 250 ? NOTIFIED[b % NOTIFIED.size()] : in.u32();
    void* ref = fake_pointer(in.byte() % 3);
    const bool removing = (what & 1) != 0;
    // what % 8 / 2 picks counters (0), removers (1) or render notifications (2 and 3); bit 0 of
    // what selects removal.
    switch (what % 8 / 2) {
    case 0:   // counters
    case 1: { // removers
        const AudioUnitPropertyListenerProc proc = what % 8 < 2 ? counter : remover;
        std::vector<Registration>& list = proc == counter ? h.counters : h.removers;
        if (!removing) {
            expect_status(h.unit.add_listener(id, proc, ref), 0, "add_property_listener");
            list.push_back({id, ref});
        } else if ((what & 0x10) != 0) {
            expect_status(h.unit.remove_listener(id, proc), 0, "remove_property_listener");
            std::erase_if(list, [&](const Registration& r) { return r.id == id; });
        } else {
            expect_status(h.unit.remove_listener_with_user_data(id, proc, ref), 0,
                          "remove_property_listener_with_user_data");
            // Removing a registration that does not exist still succeeds; std::erase takes out
            // every duplicate of it from the model.
            std::erase(list, Registration{id, ref});
        }
        break;
    }
    default: // render notifications
        if (!removing) {
            expect_status(h.unit.add_render_notify(render_notify, ref), 0, "add_render_notify");
            // Duplicates are allowed, and each one counts as its own notification in op_render.
            h.notifies.push_back(ref);
        } else {
            expect_status(h.unit.remove_render_notify(render_notify, ref), 0, "remove_render_notify");
            std::erase(h.notifies, ref);
        }
    }
}

void op_life_cycle(Host& h) {
    Model& m = h.model;
    // 0 initializes, 1 uninitializes, 2 resets a scope and element.
    const std::uint8_t what = h.in.byte() % 3;
    if (what == 0) {
        // Keep the scratch buffers the unit builds to a size a fuzzer can afford.
        if (std::uint64_t{m.output_channels} * m.max_frames > (std::uint64_t{1} << 22)) return;
        OSStatus expected = 0;
        if (!m.initialized) {
            // Initializing needs equal input and output channel counts; a failure leaves the model
            // uninitialized.
            if (m.output_channels != m.input_channels) {
                expected = kAudioUnitErr_FormatNotSupported;
            } else {
                m.initialized = true;
                // Initializing resyncs the parameter set to the output channel count; initializing
                // again succeeds with no change.
                m.param_channels = m.output_channels;
            }
        }
        expect_status(h.unit.initialize(), expected, "initialize");
    } else if (what == 1) {
        expect_status(h.unit.uninitialize(), 0, "uninitialize");
        m.initialized = false;
    } else {
        const AudioUnitScope scope = read_scope(h.in);
        expect_status(h.unit.reset(scope, read_element(h.in)), 0, "reset");
        // Reset succeeds for any scope and element, and when initialized it resyncs the parameter
        // channels like initialize.
        if (m.initialized) m.param_channels = m.output_channels;
    }
}

// Whether the processor flushes denormal results to zero.
bool flushes_denormals() {
    // volatile keeps the multiplication at run time: 1e-38 times 0.001 is about 1e-41, a denormal
    // that only a flushing processor turns into 0.
    volatile float tiny = 1.0e-38f;
    volatile float smaller = tiny * 0.001f;
    return smaller == 0.0f;
}

// One render: builds a list and scripts the callbacks from the input, predicts status,
// notifications, pulls and parameter changes, then checks the output.
void op_render(Host& h) {
    Reader& in = h.in;
    Model& m = h.model;
    RenderScript& s = h.script;
    // The script is reset so counts and pulled input from an earlier render cannot leak into this
    // one.
    s = RenderScript{};
    const std::uint8_t f = in.byte();
    // Bytes below 250 give that many frames; 250 gives the maximum capped at 2048; the rest give
    // one frame too many.
    const UInt32 frames = f < 250 ? f : f == 250 ? std::min<UInt32>(m.max_frames, 2048) : m.max_frames + 1;
    const std::uint8_t b = in.byte();
    const UInt32 bus = b < 240 ? 0u : b;
    const std::uint8_t shape = in.byte();
    const bool null_list = shape == 0;
    // One shape in eight uses 0 to 69 buffers, which usually mismatches the output channels; the
    // rest use the expected count.
    const std::size_t buffers = shape % 8 == 1 ? in.byte() % 70 : m.output_channels;
    const std::uint8_t nulls = in.byte(); // bit k: buffer k brings no memory (k below 8)
    // Eight bytes of header plus sixteen per buffer, rounded up a word; two buffers give (8 + 32)
    // / 8 + 1 = 6 words, and zero buffers still get room for one.
    std::vector<std::uint64_t> storage((8 + 16 * std::max<std::size_t>(buffers, 1)) / 8 + 1);
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    list->mNumberBuffers = static_cast<UInt32>(buffers);
    std::vector<std::vector<float>> memory(buffers, std::vector<float>(frames, -7.0f));
    for (std::size_t k = 0; k < buffers; ++k) {
        // Channel counts and byte sizes are fuzzer values; the unit must correct them before
        // pulling, which pull checks.
        list->mBuffers[k].mNumberChannels = in.byte();
        list->mBuffers[k].mDataByteSize = in.u32();
        list->mBuffers[k].mData = k < 8 && ((nulls >> k) & 1) != 0 ? nullptr : memory[k].data();
    }
    const std::uint8_t t = in.byte();
    AudioTimeStamp stamp = {};
    stamp.mSampleTime = in.any_double();
    // The time stamp flags claim a valid sample time unless t is 200 or above, when any byte is
    // used.
    stamp.mFlags = t < 200 ? UInt32{kAudioTimeStampSampleTimeValid} : UInt32{in.byte()};
    AudioUnitRenderActionFlags word = in.byte() < 128 ? 0u : in.u32();
    // t bit 0 passes null flags and bits 1 and 2 together pass a null time stamp; both are
    // independent of the stamp's flags.
    const bool null_flags = (t & 1) != 0;
    s.active = true;
    s.frames = frames;
    s.list = null_list ? nullptr : list;
    s.time = (t & 6) == 6 ? nullptr : &stamp;
    s.pull_status = HOST_STATUSES[in.byte() % HOST_STATUSES.size()];
    const std::uint8_t n = in.byte();
    // Bytes from 248 up clear buffer 0 to 7 after the pull; n's lower bits also choose finiteness
    // and the silence flag.
    s.null_after_pull = n >= 248 ? n % 8u : SIZE_MAX;
    s.finite = (n & 1) == 0;
    s.input.assign(buffers, {});
    s.tempo = in.byte() % 2 == 0 ? 120.0 : in.any_double();
    s.beat_status = HOST_STATUSES[in.byte() % HOST_STATUSES.size()];
    s.playing = in.byte() % 2;
    s.sample_in_time_line = in.any_double();
    s.transport_status = HOST_STATUSES[in.byte() % HOST_STATUSES.size()];
    s.mark_silence = (n & 2) != 0;
    s.flags = null_flags ? 0u : word;

    // The model's answer.
    OSStatus expected = 0;
    // What the render must do: record a failure as the last render error, notify pre-render, pull
    // the input, and apply scheduled parameters.
    bool recorded = true, notified = true, pulled = true, applied = true;
    // These failures come before anything happens, so the unit must record nothing, notify nobody,
    // pull nothing and apply nothing.
    if (!m.initialized)
        expected = kAudioUnitErr_Uninitialized;
    else if (bus != 0)
        expected = BAD_ELEMENT;
    else if (frames > m.max_frames)
        expected = kAudioUnitErr_TooManyFramesToProcess;
    else if (null_list)
        expected = kAudio_ParamError;
    if (expected != 0)
        recorded = notified = pulled = applied = false;
    else if (buffers != m.output_channels) {
        expected = kAudioUnitErr_FormatNotSupported;
        notified = pulled = applied = false;
    } else if (!m.connection && !m.render_input) {
        expected = kAudioUnitErr_NoConnection;
        pulled = applied = false;
    } else if (s.pull_status != 0) {
        expected = s.pull_status;
        applied = false;
    } else if (s.null_after_pull < buffers) {
        expected = kAudio_ParamError;
    }
    if (applied) {
        // Render applies them in flush-to-zero mode, where a denormal value may land as 0.
        const loom::FlushToZero flush_to_zero;
        for (const auto& [id, value] : m.pending) m.shadow.at(*param_index(id)).set(value);
        m.pending.clear();
    }
    // Only failures the unit gets past its first checks on become the last render error; success
    // leaves it unchanged.
    if (recorded && expected != 0) m.last_render_error = expected;
    // Host callbacks are only called when the render succeeds and is not bypassed.
    const bool processed = expected == 0 && !m.bypass;

    const OSStatus status = h.unit.render(null_flags ? nullptr : &word, s.time, bus, frames, s.list);
    // Cleared right after the call so any callback arriving later fails its active check.
    s.active = false;
    expect_status(status, expected, "render");
    // The unit must restore the processor's floating-point mode before returning.
    expect(!flushes_denormals(), "render left the processor flushing denormals");
    const std::size_t notifications = h.notifies.size();
    expect(s.pre == (notified ? static_cast<int>(notifications) : 0),
           "render sent another number of pre-render notifications");
    // Post-render notifications run only for a successful render, one per registration.
    expect(s.post == (expected == 0 ? static_cast<int>(notifications) : 0),
           "render sent another number of post-render notifications");
    expect(s.pulls == (pulled ? 1 : 0), "render pulled its input another number of times");
    const bool transport = processed && m.host_callbacks && m.host_callbacks->transportStateProc != nullptr;
    const bool beat = processed && m.host_callbacks && m.host_callbacks->beatAndTempoProc != nullptr;
    expect(s.transports == (transport ? 1 : 0) && s.beats == (beat ? 1 : 0),
           "render called the host callbacks another number of times");
    if (expected != 0) return;
    // The silence flag a pre-render notification may have set must be cleared by the time render
    // returns.
    if (!null_flags) expect((word & kAudioUnitRenderAction_OutputIsSilence) == 0, "render left the silence flag set");
    for (std::size_t k = 0; k < buffers; ++k) {
        const AudioBuffer& buffer = list->mBuffers[k];
        // Every buffer must end with memory and a byte size matching the frames, whatever the host
        // put there.
        expect(buffer.mData != nullptr && buffer.mDataByteSize == frames * 4,
               "a rendered buffer has no memory or another size");
        const auto* out = static_cast<const float*>(buffer.mData);
        for (UInt32 i = 0; i < frames; ++i) {
            // A bypassed render must pass the pulled input through bit for bit; otherwise finite
            // input must give finite output.
            if (m.bypass)
                expect(au::bits(out[i]) == au::bits(s.input[k][i]), "a bypassed render changed the audio");
            else if (s.finite)
                expect(std::isfinite(out[i]), "finite input came out not finite");
        }
    }
}

// Checks the selector table and that MIDI and SysEx are refused with NO_PROPERTY by this effect.
void op_misc(Host& h) {
    Reader& in = h.in;
    const std::uint8_t what = in.byte() % 3;
    if (what == 0) {
        const std::uint8_t low = in.byte();
        // Two bytes make a 16-bit selector, so negative selectors are also tried.
        const auto selector = static_cast<SInt16>(low | in.byte() << 8);
        // Only these selectors return a method; any other, including 0, must return null.
        constexpr std::array<SInt16, 17> SERVED = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18, 257, 258};
        const bool served = std::ranges::find(SERVED, selector) != SERVED.end();
        expect((h.unit.self()->Lookup(selector) != nullptr) == served, "Lookup answers another set of selectors");
    } else if (what == 1) {
        const std::array<UInt32, 4> event = {in.u32(), in.u32(), in.u32(), in.u32()};
        expect_status(h.unit.midi_event(event[0], event[1], event[2], event[3]), NO_PROPERTY, "MIDI to an effect");
    } else {
        const std::array<std::uint8_t, 3> bytes = {0xF0, in.byte(), 0xF7};
        // Half the SysEx calls pass a null message, with any length either way.
        const UInt8* message = in.byte() % 2 == 0 ? nullptr : bytes.data();
        expect_status(h.unit.sysex(message, in.u32()), NO_PROPERTY, "SysEx to an effect");
    }
}

} // namespace

// The fuzzer entry point: sets up a host per input, registers the recorder, runs up to 64 calls,
// and checks the class info at the end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    // The dice are seeded from a hash of the input, so the same input always replays the same
    // samples.
    Host h(in, loom::fuzz::hash(loom::fuzz::text_of(data, size)));
    host = &h;
    // The recorder is added on every notified id before any other listener, which makes it first
    // in every notification pass.
    for (const AudioUnitPropertyID id : NOTIFIED)
        expect_status(h.unit.add_listener(id, recorder, &h), 0, "add_property_listener");

    for (int calls = 0; calls < 64 && !in.empty(); ++calls) {
        // Property writes take three tenths of the calls and reads two tenths; cases 8 and the
        // default spend one more byte to choose between two operations.
        switch (in.byte() % 10) {
        case 0:
        case 1:
        case 2: op_set_property(h); break;
        case 3:
        case 4: op_get_property(h); break;
        case 5: op_get_property_info(h); break;
        case 6: op_parameter(h); break;
        case 7: op_schedule(h); break;
        case 8: in.byte() % 2 == 0 ? op_life_cycle(h) : op_render(h); break;
        default: in.byte() % 3 == 0 ? op_misc(h) : op_listeners(h); break;
        }
        // After every call no listener may have fired outside a write, and the unit's parameters
        // must match the shadow set.
        check_no_events(h);
        au::check_params(h.unit, h.model.shadow);
    }
    // The final class info must carry the preset name and parameter values the model ended with.
    au::check_class_info(h.unit, au::KILN, h.model.preset_name, h.model.shadow);
    // Cleared so that no callback can reach a host whose input has ended.
    host = nullptr;
    return 0;
}

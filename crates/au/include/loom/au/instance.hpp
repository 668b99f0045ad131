#pragma once
// One opened Audio Unit: the record whose first member is the interface the host calls, the
// plug-in object it owns behind `Inner`, and the host's settings, routes, listeners and queues.
//
// Threads: the host's main (or other non-audio) threads call the life-cycle, property,
// parameter and MIDI functions; its audio thread calls render. Each guarded list has a mutex
// of its own and no code holds two at once; host threads wait for these locks, render only
// tries them and goes on without the member when one is busy. The plain fields that formats
// and rates set change only while the unit is uninitialized, when no render runs; the fields
// that render writes or that may change while it runs are relaxed atomics.

#include "loom/au/sdk.hpp"
#include "loom/core/inner.hpp"
#include "loom/core/param.hpp"
#include "loom/core/param_address.hpp"
#include "loom/core/plugin.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace loom::au {

// The most MIDI events a unit holds between two renders; later ones are dropped.
inline constexpr std::size_t MIDI_QUEUE_CAPACITY = 1024;
// Maximum frames per slice and sample rate until the host sets them.
inline constexpr std::uint32_t DEFAULT_MAX_FRAMES = 1156;
inline constexpr double DEFAULT_SAMPLE_RATE = 44100.0;
// The largest maximum frames per slice a host may set.
inline constexpr std::uint32_t MAX_FRAMES_LIMIT = 1048576;

// The host's input render callback.
struct RenderInput {
    AURenderCallback proc = nullptr; // never null while stored
    void* ref_con = nullptr;
};

// The upstream unit that supplies input.
struct Connection {
    AudioUnit source = nullptr; // never null while stored
    std::uint32_t output = 0;   // its output number
};

struct Listener {
    AudioUnitPropertyListenerProc proc = nullptr;
    void* ref_con = nullptr;
    AudioUnitPropertyID property = 0;
};

struct Notify {
    AURenderCallback proc = nullptr;
    void* ref_con = nullptr;
    bool removed = false; // taken out while the notifications of a slice run; dropped after
};

struct MidiEvent {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t offset = 0; // sample offset in the next slice
};

struct PendingParam {
    AudioUnitParameterID id = 0;
    float value = 0.0f;
};

// A value of type T behind a mutex of its own. `filled` tells whether the value holds anything
// (an engaged optional, a non-empty list); every writer keeps it up to date under the lock, so
// that render can pass over an empty member without touching the lock.
template <class T>
struct Guarded {
    mutable std::mutex mutex;
    T value = {};
    std::atomic<bool> filled{false};
};

// Channel bounds of a unit: 1 <= min <= max <= 64.
struct Bounds {
    std::uint32_t min = 1;
    std::uint32_t max = MAX_CHANNELS;

    bool operator==(const Bounds&) const = default;
};

// [main-thread] The bounds from the first input bus, else the first output bus, else 1..64:
// Fixed n gives n..n, Range a..b gives a..max(a, b), Any 1..64; each count held to at most
// 64, with 0 taken as 1.
Bounds bounds(const Layout& layout) noexcept;

// [any-thread] 2 when the bounds allow it, else their minimum.
std::uint32_t default_channel_count(Bounds bounds) noexcept;

struct Instance {
    AudioComponentPlugInInterface interface = {}; // first member: its address is the unit's `self`
    AudioComponentDescription description = {};   // as the factory received it
    AudioComponentInstance component = nullptr;   // the host's handle, from Open
    std::unique_ptr<Inner> inner;
    std::vector<std::vector<float>> scratch; // one per output channel, max_frames long; from initialize
    std::vector<std::span<float>> buffers;   // room for 64 from creation; empty outside render
    ParamSet param_set;                      // the set the plug-in reads
    std::uint32_t min_channels = 1;
    std::uint32_t max_channels = MAX_CHANNELS;
    std::uint32_t input_channels = 2;
    std::uint32_t output_channels = 2; // also the channels of per-channel parameters and of render
    double sample_rate = DEFAULT_SAMPLE_RATE;
    std::uint32_t max_frames = DEFAULT_MAX_FRAMES;
    std::atomic<bool> initialized{false};
    // Written on one thread while another may read them (render against property calls):
    // atomics with relaxed ordering, since each stands alone.
    std::atomic<bool> bypass{false};
    std::atomic<OSStatus> last_render_error{0};
    std::atomic<std::int32_t> preset_number{-1};
    Guarded<std::string> preset_name;
    std::atomic<std::uint32_t> current_latency{0}; // samples
    std::atomic<std::uint32_t> current_tail{0};    // samples
    Guarded<std::optional<RenderInput>> render_input;
    Guarded<std::optional<Connection>> connection;
    Guarded<std::optional<HostCallbackInfo>> host_callbacks;
    Guarded<std::vector<Listener>> listeners;
    // Render notifications. A recursive mutex, so that a notification may add or remove
    // notifications from inside its own call on the render thread: those calls find the lock
    // already theirs; `notifying` tells them a pass is running, so removals only mark entries.
    // `size` mirrors the list's length for render to skip an empty list without the lock.
    struct Notifies {
        mutable std::recursive_mutex mutex;
        std::vector<Notify> value;
        bool notifying = false;
        std::atomic<std::size_t> size{0};
    } notifies;
    Guarded<std::vector<PendingParam>> pending_params;
    bool instrument = false;
    Guarded<std::vector<MidiEvent>> midi_events; // room for 1024 from creation, never more

    // [main-thread] A new unit around `inner`, every field at its value at creation.
    Instance(const AudioComponentDescription& description, std::unique_ptr<Inner> inner);
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance();

    // [any-thread] The instance behind a `self` pointer that the factory handed out.
    static Instance* from(void* self) noexcept { return static_cast<Instance*>(self); }

    // [any-thread] The parameter and channel an Audio Unit parameter id names with the
    // current output channel count; nothing for an id that names none.
    std::optional<ParamAddress> decode(AudioUnitParameterID id) const noexcept {
        return decode_param_id(param_set, output_channels, id);
    }
    // [any-thread] The current value of a valid id; nothing for an invalid one.
    std::optional<float> get_value(AudioUnitParameterID id) const noexcept;
    // [main-thread] Every parameter id: the set in order, per-channel parameters expanded.
    std::vector<AudioUnitParameterID> param_ids() const;

    // [main-thread] Calls the listeners of `property` with a copy of the list taken under
    // its lock, so that a listener may add or remove listeners, itself included.
    void notify(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element);
};

// The selector functions, with the SDK's argument lists. Each is noexcept: nothing escapes
// into the host.

// Life cycle and MIDI.
OSStatus au_open(void* self, AudioComponentInstance component) noexcept;
OSStatus au_close(void* self) noexcept;
AudioComponentMethod au_lookup(SInt16 selector) noexcept;
OSStatus initialize(void* self) noexcept;
OSStatus uninitialize(void* self) noexcept;
// Any thread, the render thread included, never during a render: clears the plug-in's
// processing state in place (the plug-in's reset), allocating nothing.
OSStatus reset(void* self, AudioUnitScope scope, AudioUnitElement element) noexcept;
OSStatus midi_event(void* self, UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset) noexcept;
OSStatus sysex(void* self, const UInt8* data, UInt32 length) noexcept;

// Properties and listeners.
OSStatus get_property_info(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           UInt32* size, Boolean* writable) noexcept;
OSStatus get_property(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                      UInt32* size) noexcept;
OSStatus set_property(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                      const void* data, UInt32 size) noexcept;
OSStatus add_property_listener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                               void* ref_con) noexcept;
OSStatus remove_property_listener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc) noexcept;
OSStatus remove_property_listener_with_user_data(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                                 void* ref_con) noexcept;

// Parameters.
OSStatus get_parameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                       AudioUnitParameterValue* value) noexcept;
OSStatus set_parameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                       AudioUnitParameterValue value, UInt32 buffer_offset) noexcept;
OSStatus schedule_parameters(void* self, const AudioUnitParameterEvent* events, UInt32 count) noexcept;

// Render and render notifications.
OSStatus render(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp, UInt32 bus,
                UInt32 frames, AudioBufferList* data) noexcept;
OSStatus add_render_notify(void* self, AURenderCallback proc, void* ref_con) noexcept;
OSStatus remove_render_notify(void* self, AURenderCallback proc, void* ref_con) noexcept;

} // namespace loom::au

#pragma once
// One LV2 plug-in instance: the plug-in object behind `Inner`, its ports, and the functions of
// `LV2_Descriptor` that drive it (instantiate, connect_port, activate, run, deactivate,
// cleanup). Knows plug-ins only through `Inner`.
//
// Threads follow the LV2 classes: instantiate, activate, deactivate, cleanup and the state
// restore never run at the same time as anything else on the instance; connect_port and run
// are the audio class. Parameter values are the only state other threads touch (a state save
// reads them while run may write them), through the parameter set's atomic cells.

#include "loom/core/inner.hpp"
#include "loom/core/param.hpp"
#include "loom/core/param_address.hpp"
#include "loom/lv2/ports.hpp"

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace loom::lv2 {

// The most frames the plug-in processes per call: `prepare` is told so, and a longer run is
// processed in pieces of this length.
inline constexpr std::uint32_t MAX_FRAMES = 1024;

// A control input port and what run last read from it.
struct ControlInput {
    const float* port = nullptr; // null until connected
    ParamAddress address = {};
    Role role = Role::Value;
    std::uint32_t last_bits = 0; // the bits of the value last read, when `seen`
    bool seen = false;           // false until the first run that reads a connected port
};

// A control output port showing a parameter the plug-in writes.
struct ControlOutput {
    float* port = nullptr;
    ParamAddress address = {};
};

struct Instance {
    std::unique_ptr<Inner> inner;
    ParamSet param_set;              // the set the plug-in reads
    std::uint32_t channels = 2;      // audio inputs and outputs, fixed by the plug-in URI
    float sample_rate = 48000.0f;    // Hz, from instantiate
    std::vector<Port> port_list;     // by port index
    std::vector<std::uint32_t> slot; // by port index: the position in its kind's list below
    std::vector<const float*> audio_in;
    std::vector<float*> audio_out;
    std::vector<ControlInput> controls_in;
    std::vector<ControlOutput> controls_out;
    float* latency_port = nullptr;
    std::vector<float> scratch;            // channels × MAX_FRAMES: the audio the plug-in processes
    std::vector<std::span<float>> buffers; // one per channel into `scratch`; sized at instantiate
    bool active = false;
    LV2_URID state_key = 0;  // the state property's key; 0 when the host gave no urid:map
    LV2_URID chunk_type = 0; // atom:Chunk; 0 likewise

    Instance(std::unique_ptr<Inner> inner, std::uint32_t channels, float sample_rate);
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // [any-thread] The instance behind a handle made by `instantiate`; null for null.
    static Instance* from(LV2_Handle handle) noexcept { return static_cast<Instance*>(handle); }

    // [audio-thread] Reads the connected control inputs whose value changed since the last
    // read (bit for bit) and writes their parameters under the value rule; a NaN is ignored.
    void read_controls() noexcept;
    // [instantiation class] Takes the connected control inputs as read at their present
    // values, so that values set behind them (a state restore) stand until a port changes.
    void take_controls_as_read() noexcept;
    // [audio-thread] Writes the control outputs and the latency port.
    void write_outputs() noexcept;
};

// `LV2_Descriptor.instantiate`: a new inactive instance of the descriptor's plug-in at its
// channel count; null for a rate that is not a finite number above 0 and at most
// loom::MAX_SAMPLE_RATE, or a null descriptor. Takes urid:map from the features when offered
// (for the state); needs none.
LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sample_rate, const char* bundle_path,
                       const LV2_Feature* const* features) noexcept;
// [audio-thread] `connect_port`: remembers the location; an index past the last port is ignored.
void connect_port(LV2_Handle handle, std::uint32_t port, void* location) noexcept;
// `activate`: sets the channel count and prepares the plug-in (clearing its processing state),
// then reads its latency into the latency port.
void activate(LV2_Handle handle) noexcept;
// [audio-thread] `run`: see instance.cpp.
void run(LV2_Handle handle, std::uint32_t sample_count) noexcept;
// `deactivate`: the plug-in keeps its prepared state until the next activate.
void deactivate(LV2_Handle handle) noexcept;
// `cleanup`: destroys the instance.
void cleanup(LV2_Handle handle) noexcept;

} // namespace loom::lv2

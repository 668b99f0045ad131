#pragma once
// Small plug-ins for the Audio Unit wrapper's tests, and a unit opened around one as a
// component manager opens it (factory, then Open; Close at the end).
//
// `TestUnit<MIN, MAX, INSTRUMENT>` has channel bounds MIN..MAX (its first bus; no input bus
// for an instrument) and these parameters, in index order (Audio Unit ids index × 128 + k):
//   0 "Gain"   Float, per channel, "dB", -60..12, default 0: y = x × exp(dB × 0.11512925)
//   1 "Mode"   Choice "Clean", "Dirty", default 0
//   2 "Rate"   Float, "Hz", 0.1..20, default 1, log
//   3 "Bypass" Toggle, id "bypass", default 0
//   4 "Level"  ReadOnly, "dB", -120..0, default -120: the largest output magnitude in dB
// An instrument also takes MIDI: each event is recorded (room for 2048, no allocation) and
// a note-on (status 0x9n) adds velocity / 127 to every output sample of the slice.
// Latency is 10 samples × (Mode + 1) and the tail twice the latency, read at prepare and reset.

#include "loom/au/instance.hpp"
#include "loom/au/wrapper.hpp"
#include "loom/core/inner.hpp"
#include "loom/core/param.hpp"
#include "loom/core/plugin.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace loom::test {

inline constexpr std::array<std::string_view, 2> TEST_MODES = {"Clean", "Dirty"};

// clang-format off
inline constexpr std::array<ParamInfo, 5> TEST_PARAMS = {{
    {.id = "gain", .name = "Gain", .unit = "dB", .min = -60.0f, .max = 12.0f, .default_value = 0.0f,
     .kind = ParamKind::Float, .per_channel = true},
    {.id = "mode", .name = "Mode", .choices = TEST_MODES, .min = 0.0f, .max = 1.0f, .default_value = 0.0f,
     .kind = ParamKind::Choice},
    {.id = "rate", .name = "Rate", .unit = "Hz", .min = 0.1f, .max = 20.0f, .default_value = 1.0f,
     .kind = ParamKind::Float, .log = true},
    {.id = "bypass", .name = "Bypass", .min = 0.0f, .max = 1.0f, .default_value = 0.0f, .kind = ParamKind::Toggle},
    {.id = "level", .name = "Level", .unit = "dB", .min = -120.0f, .max = 0.0f, .default_value = -120.0f,
     .kind = ParamKind::ReadOnly},
}};
// clang-format on

struct ReceivedMidi {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t offset = 0;
};

template <std::uint32_t MIN, std::uint32_t MAX, bool INSTRUMENT>
class TestUnit {
public:
    static constexpr std::size_t GAIN = 0, MODE = 1, RATE = 2, BYPASS = 3, LEVEL = 4;

    TestUnit() : set(ParamSet::with_channels(TEST_PARAMS, MAX_CHANNELS)) {}

    static Layout layout() {
        const Bus main{.name = "Main", .channels = Range{MIN, MAX}};
        if constexpr (INSTRUMENT)
            return {.inputs = {}, .outputs = {main}};
        else
            return {.inputs = {main}, .outputs = {{.name = "Main", .channels = Any{}}}};
    }
    static constexpr bool is_instrument() { return INSTRUMENT; }

    ParamSet params() const { return set; }
    void prepare(const PrepareContext& context) {
        prepared = context;
        ++prepare_calls;
        latency = 10 * (static_cast<std::uint32_t>(set.at(MODE).get()) + 1);
    }
    void reset() noexcept {
        ++reset_calls;
        latency = 10 * (static_cast<std::uint32_t>(set.at(MODE).get()) + 1);
    }
    void process(Buffers buffers, const ProcessContext& context) noexcept {
        ++process_calls;
        last_context = context;
        last_channels = buffers.size();
        last_frames = buffers.empty() ? 0 : buffers[0].size();
        float peak = 0.0f;
        for (std::size_t k = 0; k < buffers.size(); ++k) {
            const float g = std::exp(set.at(GAIN).get_ch(k) * 0.11512925f);
            for (float& x : buffers[k]) {
                x = x * g + note_level;
                peak = std::max(peak, std::fabs(x));
            }
        }
        note_level = 0.0f;
        set.at(LEVEL).set(peak > 0.0f ? 20.0f * std::log10(peak) : -120.0f);
    }
    void midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t offset) noexcept {
        if (midi_count < received.size()) received[midi_count++] = {status, data1, data2, offset};
        if ((status & 0xF0) == 0x90) note_level += static_cast<float>(data2) / 127.0f;
    }
    std::uint32_t latency_samples() const { return latency; }
    std::uint32_t tail_samples() const { return 2 * latency; }

    // What the tests look at.
    PrepareContext prepared;
    ProcessContext last_context;
    std::size_t prepare_calls = 0;
    std::size_t reset_calls = 0;
    std::size_t process_calls = 0;
    std::size_t last_channels = 0;
    std::size_t last_frames = 0;
    std::array<ReceivedMidi, 2048> received = {};
    std::size_t midi_count = 0;

private:
    ParamSet set;
    std::uint32_t latency = 10;
    float note_level = 0.0f;
};

using TestEffect = TestUnit<1, 64, false>;
using TestInstrument = TestUnit<1, 64, true>;

// The component description the tests open their units with.
inline constexpr AudioComponentDescription TEST_DESCRIPTION = {.componentType = 0x61756678,         // 'aufx'
                                                               .componentSubType = 0x54657374,      // 'Test'
                                                               .componentManufacturer = 0x4C6F6F6D, // 'Loom'
                                                               .componentFlags = 0,
                                                               .componentFlagsMask = 0};

// A unit of plug-in type P opened as a component manager does: the factory, then `Open` with
// a made-up handle; closed through `Close` when it goes.
template <Plugin P>
class OpenUnit {
public:
    explicit OpenUnit(const AudioComponentDescription& description = TEST_DESCRIPTION)
        : interface(au::factory<P>(&description)) {
        interface->Open(interface, handle());
    }
    ~OpenUnit() { interface->Close(interface); }
    OpenUnit(const OpenUnit&) = delete;
    OpenUnit& operator=(const OpenUnit&) = delete;

    // The handle handed to Open, which property listeners receive.
    AudioComponentInstance handle() const noexcept {
        return reinterpret_cast<AudioComponentInstance>(const_cast<OpenUnit*>(this));
    }
    void* self() const noexcept { return interface; }
    au::Instance& instance() const noexcept { return *au::Instance::from(interface); }
    P& plugin() const noexcept { return dynamic_cast<Adapter<P>&>(*instance().inner).plugin; }
    // The method of a selector, cast to its type.
    template <class Method>
    Method method(SInt16 selector) const noexcept {
        return reinterpret_cast<Method>(interface->Lookup(selector));
    }

    AudioComponentPlugInInterface* interface;
};

} // namespace loom::test

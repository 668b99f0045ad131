#pragma once
// A small plug-in for the VST 3 wrapper's tests: a per-channel gain with a polarity switch, a
// logarithmic tone it only stores, a bypass, a peak meter, and a latency chosen by a parameter.
// Compiled into the tests, which drive its objects directly, and built into the bundle
// test_plugin.vst3, which they load as a host would.

#include "loom/core/identity.hpp"
#include "loom/core/param.hpp"
#include "loom/core/plugin.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace loom::test {

class GainPlugin {
public:
    // Parameter indices; host ids are index × 128 + channel.
    static constexpr std::size_t GAIN = 0;    // Float, per channel, dB, -60..12
    static constexpr std::size_t TONE = 1;    // Float, Hz, 20..20000, logarithmic; not used
    static constexpr std::size_t LATENCY = 2; // Choice: None, Short, Long
    static constexpr std::size_t INVERT = 3;  // Toggle: polarity
    static constexpr std::size_t BYPASS = 4;  // Toggle: passes the input through
    static constexpr std::size_t PEAK = 5;    // ReadOnly: largest output magnitude of the last call

    // Latency in samples for each choice of LATENCY; the tail is twice the latency.
    static constexpr std::array<std::uint32_t, 3> LATENCIES = {0, 16, 64};

    GainPlugin();

    static Layout layout();
    ParamSet params() const { return set; }
    void prepare(const PrepareContext& context);
    // y = x × exp(gain_db × 0.11512925) × (invert ? −1 : 1), per channel; x when bypassed.
    void process(Buffers buffers, const ProcessContext& context) noexcept;
    std::uint32_t latency_samples() const { return latency; }
    std::uint32_t tail_samples() const { return 2 * latency; }

    // What the tests look at.
    PrepareContext prepared;
    ProcessContext last_context;
    std::size_t prepare_calls = 0;
    std::size_t process_calls = 0;
    std::size_t last_channels = 0;
    std::size_t last_frames = 0;

private:
    ParamSet set;
    std::uint32_t latency = 0;
};

inline constexpr std::string_view TEST_FEATURES[] = {"audio-effect", "utility", "stereo"};

inline constexpr Identity TEST_IDENTITY = {.id = "loom.test.gain",
                                           .name = "Test Gain",
                                           .vendor = "loom tests",
                                           .url = "https://loom.invalid",
                                           .version = "1.2.3",
                                           .description = "A gain for the VST 3 wrapper's tests.",
                                           .features = TEST_FEATURES};

} // namespace loom::test

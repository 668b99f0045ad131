#pragma once
// A small plug-in for the LV2 wrapper's tests: a per-channel gain with a polarity switch, a
// tone setting it only stores, a bypass, a peak meter, and a latency chosen by a parameter.
// Compiled into the tests, which drive it through its descriptors and look at it directly, and
// built into the bundle test_plugin.lv2.

#include "loom/core/param.hpp"
#include "loom/core/plugin.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace loom::test {

class GainPlugin {
public:
    // Parameter indices.
    static constexpr std::size_t GAIN = 0;    // Float, per channel, dB, -60..12
    static constexpr std::size_t TONE = 1;    // Float, Hz, 20..20000, logarithmic; not used
    static constexpr std::size_t LATENCY = 2; // Choice: None, Short, Long
    static constexpr std::size_t INVERT = 3;  // Toggle: polarity
    static constexpr std::size_t BYPASS = 4;  // Toggle: passes the input through
    static constexpr std::size_t PEAK = 5;    // ReadOnly: largest output magnitude of the last call

    // Latency in samples for each choice of LATENCY.
    static constexpr std::array<std::uint32_t, 3> LATENCIES = {0, 16, 64};

    GainPlugin();

    static Layout layout();
    ParamSet params() const { return set; }
    void prepare(const PrepareContext& context);
    // y = x × exp(gain_db × 0.11512925) × (invert ? −1 : 1) per channel; x when bypassed.
    void process(Buffers buffers, const ProcessContext& context) noexcept;
    std::uint32_t latency_samples() const { return latency; }
    std::uint32_t tail_samples() const { return 0; }

    // What the tests look at.
    PrepareContext prepared;
    std::size_t prepare_calls = 0;
    std::size_t process_calls = 0;
    std::size_t last_channels = 0; // buffers of the last process call
    std::size_t last_frames = 0;
    std::size_t largest_frames = 0; // of every process call so far
    float gain_seen = 0.0f;         // channel 0's gain when the last process call began
    std::uint64_t fp_mode_seen = 0; // the floating-point control register during the last call

private:
    ParamSet set;
    std::uint32_t latency = 0;
};

// The last object the test plug-in's export unit made, for tests that look behind the
// descriptors; null before the first.
GainPlugin* last_made() noexcept;

} // namespace loom::test

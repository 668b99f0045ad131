#pragma once
// The shaper block: drive, bias, one of five curves, removal of the bias's constant, output
// gain. Drive and output glide across the control period. Against aliasing it can run the
// curve at 2 to 16 times the rate, between half-band filters, and average the curve between
// successive samples through its antiderivative.
//
// `phase` picks the filters. "linear" (the default) delays every frequency by the same whole
// number of samples, which the block reports, so the graph delays a dry branch or a node's dry
// signal by exactly as much and a blend of the two lines up at every frequency (half_band.hpp).
// "minimum" runs recursive all-pass half-bands (half_band_iir.hpp): no latency and somewhat less
// arithmetic, but the top of the band is delayed a little more than the bottom, so a `mix` or a
// parallel blend with the dry sound combs slightly there.

#include "blocks/half_band.hpp"
#include "blocks/half_band_iir.hpp"
#include "loom/blocks/block.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace loom {

class Shaper final : public Block {
public:
    static constexpr float NOT_SEEN = std::numeric_limits<float>::quiet_NaN();

    static const BlockInfo INFO;

    // [build] A shaper with every field 0, not started.
    static std::unique_ptr<Block> make();

    // The attenuation every half-band stage is designed for, in its stopband.
    static constexpr double ATTENUATION_DB = 115.0;
    // Successive curve inputs closer than this are averaged through the curve at their
    // midpoint: the difference quotient of the antiderivative would lose its precision.
    static constexpr double CLOSE = 1e-5;

    // Keeps `oversample` (the fifth value, when there is one) and `phase` (the seventh) and
    // works out the latency and tail at 48 kHz, the rate before the first `prepare`.
    void configure(std::span<const float> args) noexcept override;
    // Above 1x designs the filters for the rate and sizes every channel's filter memory
    // (allocates); then `reset`.
    void prepare(float sample_rate, std::uint32_t channel_count) noexcept override;
    // args: `curve`, `drive_db`, `bias`, `output_db`, and `antialias` (the sixth, when there
    // is one; `oversample` and `phase` are fixed and ignored here).
    void control(std::span<const float> args) noexcept override;
    void process(Frame& frame, std::uint32_t period_offset) noexcept override;
    // Samples at the prepared rate by which the filters delay the signal; 0 at 1x.
    std::uint32_t latency() const noexcept override { return delay; }
    // After the input falls silent the linear-phase filters ring on for up to twice the
    // latency (the whole length of the up and down filters), the minimum-phase ones until
    // their memory has decayed out of range (`ringing`), and the antiderivative's average for
    // one sample; 0 at 1x without it. `antialias` is the sixth value, when there is one.
    std::uint32_t tail(std::span<const float> args, float sample_rate) const noexcept override {
        static_cast<void>(sample_rate);
        const bool averaged = args.size() > 5 && args[5] >= 0.5f;
        return 2 * delay + ringing + (stages > 0 || averaged ? 1u : 0u);
    }
    // Zeroes every field, the glide and every channel's filter and antiderivative memory.
    void reset() noexcept override;

    std::uint32_t curve = 0; // 0 tanh, 1 hard, 2 softclip, 3 fold, 4 (and above) tube
    float drive_from = 0.0f; // linear drive at the start and end of the glide
    float drive_to = 0.0f;
    float output_from = 0.0f; // linear output gain at the start and end of the glide
    float output_to = 0.0f;
    float bias = 0.0f;    // added after the drive, before the curve
    float offset = 0.0f;  // curve(bias), removed after the curve
    bool started = false; // a `control` has run since the last `prepare`
    // The `drive_db` and `output_db` the targets were computed from: unchanged values give
    // the same targets, so the exponentials are skipped.
    float seen_drive_db = NOT_SEEN;
    float seen_output_db = NOT_SEEN;

    std::uint32_t stages = 0;      // `oversample`: the rate is multiplied by 2^stages
    bool minimum = false;          // `phase` is "minimum"
    std::uint32_t ringing = 0;     // samples the minimum-phase filters ring on after silence
    bool antialias = false;        // `antialias` of the last `control` is "adaa"
    std::uint32_t delay = 0;       // `latency`
    std::uint32_t padding = 0;     // samples at the high rate that make `delay` a whole number
    std::vector<HalfBand> filters; // one per stage, from the base rate up
    // Every channel's filter memory, `stride` floats each: per stage the up history, the down
    // stage's odd and even histories, then the padding delay (layout in `at`).
    std::vector<float> memory;
    std::size_t stride = 0;
    struct Layout {
        std::size_t up = 0, odd = 0, even = 0;
    };
    std::vector<Layout> at; // per stage
    std::size_t pad_at = 0;
    std::vector<float> scratch; // two high-rate frames and the up stages' odd outputs
    // Minimum phase: one filter per stage, and the memory of every pair of channels, `pair_stride`
    // floats each: per stage the up and then the down stage's (allpass_state_size each).
    std::vector<AllpassHalfBand> allpass;
    std::vector<float> pair_memory;
    std::size_t pair_stride = 0;
    std::vector<float> previous;       // per channel: the last curve input, for the antiderivative
    std::vector<double> previous_area; // per channel: the antiderivative there
    double bias_area = 0.0;            // the antiderivative at `bias`, where a channel rests
};

// [any-thread] The curve `curve` (as in `Shaper::curve`) at `x`.
float shape(std::uint32_t curve, float x) noexcept;

// [any-thread] The antiderivative of the curve `curve` at `x` that is 0 at 0, in 64 bits.
double shape_area(std::uint32_t curve, double x) noexcept;

} // namespace loom

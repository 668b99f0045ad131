#pragma once
// Half-band filters for changing the sample rate by powers of two, designed when a block is
// prepared, and the polyphase up and down stages that run them.
//
// A half-band low-pass has its corner at a quarter of its own rate and a response that is
// symmetric about that corner: every even tap but the centre (0.5) is zero. Doubling the rate
// with it costs one output in two (the other is the input itself), and halving the rate costs
// one input in two. The taps are a windowed ideal half-band, sin(πn/2)/(πn), under a Kaiser
// window whose length and shape follow from the attenuation asked for and the width of the
// transition band. The filters are linear phase: a stage pair (up, then down) delays the
// signal by a whole number of samples at the stage's high rate, worked out by `delay`.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace loom {

// One stage's filter: h[n] for n = −(2m − 1) .. 2m − 1, of which only the odd n are stored
// (the centre is 0.5 and the other even taps are 0). `odd[k]` is h[2m − 1 − 2k] for k = 0 ..
// 2m − 1, the order in which they meet the oldest to the newest input; the list is symmetric.
struct HalfBand {
    std::vector<float> odd;
    // m: half the number of odd taps.
    std::uint32_t half() const noexcept { return static_cast<std::uint32_t>(odd.size() / 2); }
    // Samples at the stage's high rate by which an up stage and then a down stage with this
    // filter delay the signal: 2m for the up stage, 2m − 2 for the down stage.
    std::uint32_t delay() const noexcept { return 4 * half() - 2; }
};

// [main-thread] The half-band whose passband ends at `pass` and whose stopband starts at
// 1/2 − `pass` (both in cycles per sample of the stage's rate, `pass` below 1/4), at least
// `attenuation_db` down there and flat in the passband to within the same ripple. The odd
// taps are scaled so that the gain at 0 Hz is exactly 1 in exact arithmetic. Allocates.
HalfBand design_half_band(double pass, double attenuation_db);

// [any-thread] m of the filter `design_half_band` makes for the same arguments.
std::uint32_t half_band_half(double pass, double attenuation_db) noexcept;

// [any-thread] The response |H| of `filter` at `freq` cycles per sample of the stage's high
// rate, in 64 bits, from the stored 32-bit taps.
double half_band_gain(const HalfBand& filter, double freq) noexcept;

// The stages that take a signal at `rate` Hz up by 2^`stages` and back. The first stage
// passes up to 20 kHz where the rate allows it (and at least 0.45 × `rate`) and stops from
// 0.55 × `rate` (or from its mirror image of the passband edge, if higher); every later
// stage passes what the first one kept and stops its images. Every stage is at least
// `attenuation_db` down in its stopband.
// Allocates.
std::vector<HalfBand> design_stages(double rate, std::uint32_t stages, double attenuation_db);

// [any-thread] Samples at the base rate by which going up and back down through the stages
// `design_stages` makes for the same arguments delays the signal, rounded up to a whole number:
// the result. `pad` receives the samples at the highest rate that make up the difference.
std::uint32_t stages_latency(double rate, std::uint32_t stages, double attenuation_db, std::uint32_t* pad) noexcept;

// The passband edge of the first stage, in Hz, for a base rate of `rate` Hz.
double first_pass_edge(double rate) noexcept;

// The outputs a stage computes at once: the room its histories and scratch need past the
// samples of a call.
inline constexpr std::size_t HALF_BAND_BLOCK = 32;

// [any-thread] Σ taps[k] × x[j + k] over k = 0 .. `count` − 1 for the `HALF_BAND_BLOCK`
// outputs j, into `out`, for symmetric taps of even `count`: the two inputs that meet one tap
// are added before the multiply.
void half_band_dot(const float* taps, std::size_t count, const float* x, float* out) noexcept;

// [audio-thread] Doubles the rate of `n` samples from `in` into `out` (2n samples). `history`
// holds the last 2m − 1 inputs before `in` followed by room for `n` + `HALF_BAND_BLOCK` more;
// `scratch` room for `n` + `HALF_BAND_BLOCK` samples. The history moves on by `n`.
void half_band_up(const HalfBand& filter, float* history, const float* in, std::size_t n, float* out,
                  float* scratch) noexcept;

// [audio-thread] Halves the rate of 2n samples from `in` into `out` (`n` samples). `odd_history`
// holds the last 2m − 1 odd-numbered inputs followed by room for `n` + `HALF_BAND_BLOCK` more, `even_history`
// the last m − 1 even-numbered inputs followed by room for `n` more. Both move on by `n`.
void half_band_down(const HalfBand& filter, float* odd_history, float* even_history, const float* in, std::size_t n,
                    float* out) noexcept;

} // namespace loom

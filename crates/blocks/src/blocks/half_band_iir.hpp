#pragma once
// Minimum-phase half-bands: elliptic half-band low-passes made of two all-pass branches, and
// the polyphase up and down stages that run them with no latency.
//
// H(z) = ½ (A0(z²) + z⁻¹ A1(z²)), each Ai a chain of first-order all-pass sections in z²,
// (a + z⁻²) / (1 + a z⁻²). |A0| = |A1| = 1, so |H|² + |H(−z)|² = 1: the passband ripple is
// tied to the stopband and is below 10⁻⁹ dB for a stopband 110 dB down. Run polyphase, each
// branch works at the lower of the two rates: doubling the rate, the even outputs are A0 of
// the input and the odd ones A1 of it; halving it, an output is the mean of A0 of the even
// inputs and A1 of the odd ones one sample earlier. The phase is not linear: the group delay
// is small at low frequencies and grows toward the band edge.
//
// The coefficients come from the design equations of an odd-order elliptic low-pass whose
// passband and stopband edges mirror each other about a quarter of the rate: the bilinear
// transform's selectivity k = tan²(π fp), the nome q of the complementary modulus, the poles
// from Jacobi's theta series, and each pole pair turned into the coefficient of one
// all-pass section. The order grows until the stopband is as far down as asked.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace loom {

// One stage's filter: the all-pass coefficients of both branches, the same number in each.
struct AllpassHalfBand {
    std::vector<float> branch0; // sections of A0, in the order the signal meets them
    std::vector<float> branch1; // sections of A1
    std::size_t sections() const noexcept { return branch0.size(); }
};

// The most sections one branch of a stage may have.
inline constexpr std::size_t MOST_SECTIONS = 12;

// [main-thread] The elliptic half-band whose passband ends at `pass` (cycles per sample of the
// stage's high rate, below 1/4) and whose stopband, from 1/2 − `pass` up, is at least
// `attenuation_db` down, with the fewest sections that reach it (at most MOST_SECTIONS per
// branch). Allocates.
AllpassHalfBand design_allpass_half_band(double pass, double attenuation_db);

// [any-thread] H of `filter` at `freq` cycles per sample of the stage's high rate, in 64 bits,
// from the stored 32-bit coefficients.
std::complex<double> allpass_half_band_response(const AllpassHalfBand& filter, double freq) noexcept;

// [any-thread] |H| of `filter` at `freq` cycles per sample of the stage's high rate, in 64
// bits, from the stored 32-bit coefficients.
double allpass_half_band_gain(const AllpassHalfBand& filter, double freq) noexcept;

// [any-thread] The group delay of `filter` at `freq`, in samples of the stage's high rate.
double allpass_half_band_delay(const AllpassHalfBand& filter, double freq) noexcept;

// The stages that take a signal at `rate` Hz up by 2^`stages` and back, with the passband and
// stopband edges of the linear-phase stages (half_band.hpp). Allocates.
std::vector<AllpassHalfBand> design_allpass_stages(double rate, std::uint32_t stages, double attenuation_db);

// [any-thread] Samples at the base rate after which the memory of the stages `filters` (from the
// base rate up), run up and back down, has decayed from full scale by 10⁻³⁰ once the input
// falls silent: each section's memory shrinks by its coefficient every sample at the stage's
// lower rate, the largest one sets the pace, and a quarter more is added for the sections'
// sum.
std::uint32_t allpass_ringing(const std::vector<AllpassHalfBand>& filters) noexcept;

// Floats of memory one stage needs per pair of channels, up or down.
inline std::size_t allpass_state_size(const AllpassHalfBand& filter) noexcept { return 8 * filter.sections() + 4; }

// [audio-thread] Doubles the rate of `n` samples of two channels, `in0` and `in1` (which may
// be the same), into `out0` and `out1` (2n samples each, not overlapping the inputs or each
// other). `state` holds the stage's memory for the pair (allpass_state_size floats): lanes 0
// and 1 of each vector belong to channel 0, lanes 2 and 3 to channel 1.
void allpass_up(const AllpassHalfBand& filter, float* state, const float* in0, const float* in1, std::size_t n,
                float* out0, float* out1) noexcept;

// [audio-thread] Halves the rate of 2n samples of two channels, `in0` and `in1`, into `out0`
// and `out1` (n samples each; an output may be its channel's input). Memory as for
// `allpass_up`; the last odd input of each channel is kept in it for the next call.
void allpass_down(const AllpassHalfBand& filter, float* state, const float* in0, const float* in1, std::size_t n,
                  float* out0, float* out1) noexcept;

} // namespace loom

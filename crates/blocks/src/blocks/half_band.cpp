#include "blocks/half_band.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace loom {

namespace {

constexpr double PI = 3.14159265358979323846;

// The modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double x) {
    const double q = x * x / 4.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 500 && term > sum * 1e-17; ++k) {
        term *= q / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
    }
    return sum;
}

} // namespace

// Outputs computed together: four vectors of eight floats, independent sums in flight so that
// the processor is not left waiting on the latency of each addition (on the SSE2 baseline each
// vector is two). Every output is its own sum, taken over the taps in order, so neither the
// instruction set nor the split of a frame changes a bit.
typedef float Vector __attribute__((vector_size(8 * sizeof(float))));
constexpr std::size_t VECTORS = 4;
static_assert(HALF_BAND_BLOCK == VECTORS * 8);

// Σ taps[k] × x[j + k] over k for the outputs j = 0 .. 31, into `out`. The taps are symmetric
// (taps[k] = taps[count − 1 − k], `count` even), so each pair of inputs that meets the same tap
// is added first and multiplied once: taps[k] × (x[j + k] + x[j + count − 1 − k]), over k =
// 0 .. count/2 − 1 in order. As for tanh_in_place (fast_tanh.cpp), the loader picks an AVX2
// copy where the processor has it; neither copy fuses a multiply with an add, so both give the
// same bits.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void half_band_dot(const float* taps, std::size_t count, const float* x, float* out) noexcept {
    std::array<Vector, VECTORS> acc;
    const std::size_t last = count - 1;
    for (std::size_t v = 0; v < VECTORS; ++v) {
        Vector low, high;
        std::memcpy(&low, x + 8 * v, sizeof low);
        std::memcpy(&high, x + last + 8 * v, sizeof high);
        acc[v] = taps[0] * (low + high);
    }
    for (std::size_t k = 1; k < count / 2; ++k) {
        const float c = taps[k];
        for (std::size_t v = 0; v < VECTORS; ++v) {
            Vector low, high;
            std::memcpy(&low, x + k + 8 * v, sizeof low);
            std::memcpy(&high, x + last - k + 8 * v, sizeof high);
            acc[v] += c * (low + high);
        }
    }
    std::memcpy(out, acc.data(), sizeof acc);
}

namespace {

// The largest m `half_band_half` considers.
constexpr std::uint32_t MOST_HALF = 128;

// The 2m odd taps for `pass` and `attenuation_db`, as `HalfBand::odd` orders them, rounded to
// 32 bits: the windowed ideal half-band, scaled so that they add up to 1/2.
void odd_taps(double attenuation_db, std::uint32_t half, float* taps) {
    const double beta = 0.1102 * (attenuation_db - 8.7);
    const double edge = 2.0 * half - 1.0; // the outermost tap
    const double scale = 1.0 / bessel_i0(beta);
    std::array<double, 2 * MOST_HALF> exact{};
    double sum = 0.0;
    for (std::uint32_t k = 0; k < 2 * half; ++k) {
        const double n = edge - 2.0 * k; // odd, from 2m − 1 down to −(2m − 1)
        const double ratio = n / edge;
        const double window = bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) * scale;
        exact[k] = std::sin(PI * n / 2.0) / (PI * n) * window;
        sum += exact[k];
    }
    // The odd taps of a half-band add up to 1/2, the centre the other 1/2.
    for (std::uint32_t k = 0; k < 2 * half; ++k) taps[k] = static_cast<float>(exact[k] * (0.5 / sum));
}

double gain_of(const float* taps, std::uint32_t half, double freq) {
    const double edge = 2.0 * half - 1.0;
    double re = 0.5;
    for (std::uint32_t k = 0; k < 2 * half; ++k)
        re += static_cast<double>(taps[k]) * std::cos(2.0 * PI * freq * (edge - 2.0 * k));
    return std::fabs(re); // the taps are symmetric: the response is real
}

} // namespace

// Kaiser's estimates: a window of N taps with shape β reaches A dB with a transition of
// (A − 7.95) / (14.36 (N − 1)) cycles per sample, and β = 0.1102 (A − 8.7) for A above 50.
// N is raised to the next 4m − 1, the lengths whose outermost taps are odd. The estimate runs
// short for short filters, so m then grows until the stopband, checked on a fine grid, is
// down by the attenuation asked for.
std::uint32_t half_band_half(double pass, double attenuation_db) noexcept {
    const double transition = 0.5 - 2.0 * pass;
    const double span = (attenuation_db - 7.95) / (14.357 * transition); // N − 1
    auto half = static_cast<std::uint32_t>(std::max(1.0, std::ceil((span + 2.0) / 4.0)));
    const double most = std::pow(10.0, -attenuation_db / 20.0);
    for (; half < MOST_HALF; ++half) {
        std::array<float, 2 * MOST_HALF> taps{};
        odd_taps(attenuation_db, half, taps.data());
        double worst = 0.0;
        constexpr int POINTS = 1000;
        for (int i = 0; i <= POINTS; ++i)
            worst = std::max(worst, gain_of(taps.data(), half, 0.5 - pass + pass * i / POINTS));
        if (worst <= most) break;
    }
    return half;
}

HalfBand design_half_band(double pass, double attenuation_db) {
    const std::uint32_t half = half_band_half(pass, attenuation_db);
    HalfBand filter;
    filter.odd.resize(2 * half);
    odd_taps(attenuation_db, half, filter.odd.data());
    return filter;
}

double half_band_gain(const HalfBand& filter, double freq) noexcept {
    return gain_of(filter.odd.data(), filter.half(), freq);
}

double first_pass_edge(double rate) noexcept { return std::clamp(20000.0, 0.45 * rate, 0.46 * rate); }

namespace {

// The passband edge of stage k (from 0) in cycles per sample of its high rate: the first
// stage keeps up to `first_pass_edge`, and each later one up to where the first one stops,
// so its stopband starts where the images of what the first stage let through begin.
double stage_pass(double rate, std::uint32_t k) {
    const double pass = first_pass_edge(rate);
    const double high = rate * std::ldexp(1.0, static_cast<int>(k) + 1);
    return (k == 0 ? pass : rate - pass) / high;
}

} // namespace

std::vector<HalfBand> design_stages(double rate, std::uint32_t stages, double attenuation_db) {
    std::vector<HalfBand> filters;
    for (std::uint32_t k = 0; k < stages; ++k) filters.push_back(design_half_band(stage_pass(rate, k), attenuation_db));
    return filters;
}

// Stage k delays by 4m − 2 samples of its high rate, which is 2^(stages − k − 1) samples at
// the highest rate.
std::uint32_t stages_latency(double rate, std::uint32_t stages, double attenuation_db, std::uint32_t* pad) noexcept {
    std::uint64_t total = 0; // at the highest rate
    for (std::uint32_t k = 0; k < stages; ++k) {
        const std::uint64_t delay =
            4 * static_cast<std::uint64_t>(half_band_half(stage_pass(rate, k), attenuation_db)) - 2;
        total += delay << (stages - k - 1);
    }
    const std::uint64_t factor = std::uint64_t{1} << stages;
    const std::uint64_t latency = (total + factor - 1) / factor;
    if (pad != nullptr) *pad = static_cast<std::uint32_t>(latency * factor - total);
    return static_cast<std::uint32_t>(latency);
}

void half_band_up(const HalfBand& filter, float* history, const float* in, std::size_t n, float* out,
                  float* scratch) noexcept {
    const std::size_t half = filter.half();
    const std::size_t kept = 2 * half - 1;
    const float* taps = filter.odd.data();
    const std::size_t taps_n = filter.odd.size();
    std::memcpy(history + kept, in, n * sizeof(float));
    // The odd outputs, eight at a time; the last block may run past n into the room left for it.
    for (std::size_t j0 = 0; j0 < n; j0 += HALF_BAND_BLOCK) {
        half_band_dot(taps, taps_n, history + j0, scratch + j0);
    }
    // The even outputs are the inputs themselves, m samples late; the odd ones take twice the
    // taps (exactly: a doubling), since every other sample of the raised rate is a zero.
    for (std::size_t j = 0; j < n; ++j) {
        out[2 * j] = history[j + half - 1];
        out[2 * j + 1] = scratch[j] * 2.0f;
    }
    std::memmove(history, history + n, kept * sizeof(float));
}

void half_band_down(const HalfBand& filter, float* odd_history, float* even_history, const float* in, std::size_t n,
                    float* out) noexcept {
    const std::size_t half = filter.half();
    const std::size_t kept = 2 * half - 1;
    const float* taps = filter.odd.data();
    const std::size_t taps_n = filter.odd.size();
    for (std::size_t j = 0; j < n; ++j) {
        even_history[half - 1 + j] = in[2 * j];
        odd_history[kept + j] = in[2 * j + 1];
    }
    for (std::size_t j0 = 0; j0 < n; j0 += HALF_BAND_BLOCK) {
        std::array<float, HALF_BAND_BLOCK> acc;
        half_band_dot(taps, taps_n, odd_history + j0, acc.data());
        const std::size_t count = std::min(HALF_BAND_BLOCK, n - j0);
        for (std::size_t i = 0; i < count; ++i) out[j0 + i] = acc[i] + 0.5f * even_history[j0 + i];
    }
    std::memmove(odd_history, odd_history + n, kept * sizeof(float));
    std::memmove(even_history, even_history + n, (half - 1) * sizeof(float));
}

} // namespace loom

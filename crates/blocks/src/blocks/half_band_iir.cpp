#include "blocks/half_band_iir.hpp"

#include "blocks/half_band.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <utility>

namespace loom {

namespace {

constexpr double PI = 3.14159265358979323846;

// The nome of the complementary modulus k' = √(1 − k²), from its series in
// q0 = (1 − √k') / (2 (1 + √k')).
double nome(double k) {
    const double root = std::sqrt(std::sqrt(1.0 - k * k));
    const double q0 = 0.5 * (1.0 - root) / (1.0 + root);
    return q0 + 2.0 * std::pow(q0, 5) + 15.0 * std::pow(q0, 9) + 150.0 * std::pow(q0, 13);
}

// The 2 × `per_branch` coefficients of the elliptic half-band of order N = 4 × `per_branch`
// + 1 with selectivity k and nome q, ascending. Pole i (1 .. (N − 1)/2) of the analogue
// prototype sits at
//   w = 2 q^¼ Σm (−1)^m q^(m(m+1)) sin((2m + 1) π i / N) / (1 + 2 Σm≥1 (−1)^m q^(m²) cos(2 m π i / N)),
// and becomes the all-pass coefficient (1 − t) / (1 + t), t = √((1 − k w²)(1 − w²/k)) / (1 + w²).
std::vector<double> coefficients(std::size_t per_branch, double k, double q) {
    const auto order = static_cast<double>(4 * per_branch + 1);
    std::vector<double> a;
    for (std::size_t i = 1; i <= 2 * per_branch; ++i) {
        const double angle = PI * static_cast<double>(i) / order;
        double num = 0.0, den = 0.0;
        for (int m = 0; m < 12; ++m) {
            const double sign = (m % 2 == 0) ? 1.0 : -1.0;
            num += sign * std::pow(q, m * (m + 1)) * std::sin((2 * m + 1) * angle);
            if (m > 0) den += sign * std::pow(q, m * m) * std::cos(2 * m * angle);
        }
        const double w = 2.0 * std::pow(q, 0.25) * num / (1.0 + 2.0 * den);
        const double t = std::sqrt((1.0 - k * w * w) * (1.0 - w * w / k)) / (1.0 + w * w);
        a.push_back((1.0 - t) / (1.0 + t));
    }
    std::sort(a.begin(), a.end());
    return a;
}

// A0(z²) or A1(z²) at z⁻¹ = e^(−2πi f), with z⁻² = `z2`.
std::complex<double> branch_response(const std::vector<float>& branch, std::complex<double> z2) {
    std::complex<double> r = 1.0;
    for (const float c : branch) {
        const double a = static_cast<double>(c);
        r *= (a + z2) / (1.0 + a * z2);
    }
    return r;
}

} // namespace

std::complex<double> allpass_half_band_response(const AllpassHalfBand& filter, double freq) noexcept {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * PI * freq);
    return 0.5 * (branch_response(filter.branch0, z1 * z1) + z1 * branch_response(filter.branch1, z1 * z1));
}

namespace {

// The filter of `per_branch` sections a branch, its coefficients rounded to 32 bits.
AllpassHalfBand make_filter(std::size_t per_branch, double k, double q) {
    const std::vector<double> a = coefficients(per_branch, k, q);
    AllpassHalfBand filter;
    for (std::size_t i = 0; i < a.size(); ++i)
        (i % 2 == 0 ? filter.branch0 : filter.branch1).push_back(static_cast<float>(a[i]));
    return filter;
}

} // namespace

double allpass_half_band_gain(const AllpassHalfBand& filter, double freq) noexcept {
    return std::abs(allpass_half_band_response(filter, freq));
}

// Each section (a + z⁻²)/(1 + a z⁻²) delays by 2 (1 − a²) / (1 + 2a cos 2ω + a²) samples at
// ω = 2π f; H's delay is that of the sum, from the phase's slope, taken numerically.
double allpass_half_band_delay(const AllpassHalfBand& filter, double freq) noexcept {
    const double h = 1e-6;
    const double before = std::arg(allpass_half_band_response(filter, freq - h));
    const double after = std::arg(allpass_half_band_response(filter, freq + h));
    double step = after - before;
    if (step > PI) step -= 2.0 * PI;
    if (step < -PI) step += 2.0 * PI;
    return -step / (2.0 * PI * 2.0 * h);
}

AllpassHalfBand design_allpass_half_band(double pass, double attenuation_db) {
    const double t = std::tan(PI * pass);
    const double k = t * t;
    const double q = nome(k);
    const double most = std::pow(10.0, -attenuation_db / 20.0);
    AllpassHalfBand filter;
    for (std::size_t per_branch = 1; per_branch <= MOST_SECTIONS; ++per_branch) {
        filter = make_filter(per_branch, k, q);
        double worst = 0.0;
        constexpr int POINTS = 2000;
        for (int i = 0; i <= POINTS; ++i)
            worst = std::max(worst, allpass_half_band_gain(filter, 0.5 - pass + pass * i / POINTS));
        if (worst <= most) break;
    }
    return filter;
}

std::vector<AllpassHalfBand> design_allpass_stages(double rate, std::uint32_t stages, double attenuation_db) {
    std::vector<AllpassHalfBand> filters;
    const double first = first_pass_edge(rate);
    for (std::uint32_t k = 0; k < stages; ++k) {
        const double high = rate * std::ldexp(1.0, static_cast<int>(k) + 1);
        filters.push_back(design_allpass_half_band((k == 0 ? first : rate - first) / high, attenuation_db));
    }
    return filters;
}

std::uint32_t allpass_ringing(const std::vector<AllpassHalfBand>& filters) noexcept {
    double total = 0.0;
    for (std::size_t k = 0; k < filters.size(); ++k) {
        float largest = 0.0f;
        for (const float c : filters[k].branch0) largest = std::max(largest, std::fabs(c));
        for (const float c : filters[k].branch1) largest = std::max(largest, std::fabs(c));
        // Up and down, at 2^k times the base rate.
        const double samples = 2.0 * std::log(1e-30) / std::log(static_cast<double>(largest));
        total += samples / std::ldexp(1.0, static_cast<int>(k));
    }
    return static_cast<std::uint32_t>(std::ceil(1.25 * total));
}

namespace {

// Four lanes: two branches of each of two channels.
typedef float Quad __attribute__((vector_size(4 * sizeof(float))));

// One sample through a chain of `S` sections per lane, y = a (x − y₋₁) + x₋₁, each section's
// output the next one's input. The memories stay in registers for the call.
template <std::size_t S>
struct Chain {
    // A section's last input is the last output of the section before it, so only the first
    // section's is kept apart: S + 1 vectors of memory, few enough to stay in registers.
    std::array<Quad, S> a, y;
    Quad x0;

    void load(const AllpassHalfBand& filter, const float* state) noexcept {
        for (std::size_t s = 0; s < S; ++s) {
            a[s] = Quad{filter.branch0[s], filter.branch1[s], filter.branch0[s], filter.branch1[s]};
            std::memcpy(&y[s], state + 4 * (S + s), sizeof(Quad));
        }
        std::memcpy(&x0, state, sizeof(Quad));
    }
    // The memory as laid out for the pair: every section's last input, then its last output.
    void store(float* state) const noexcept {
        std::memcpy(state, &x0, sizeof(Quad));
        for (std::size_t s = 0; s < S; ++s) {
            if (s + 1 < S) std::memcpy(state + 4 * (s + 1), &y[s], sizeof(Quad));
            std::memcpy(state + 4 * (S + s), &y[s], sizeof(Quad));
        }
    }
    // y = (a x + x₋₁) − a y₋₁: the feed-forward half waits on nothing from the previous
    // sample, so the recurrence that carries over is only a multiply and a subtraction.
    Quad step(Quad in) noexcept {
        Quad previous = x0;
        x0 = in;
        for (std::size_t s = 0; s < S; ++s) {
            const Quad old = y[s];
            const Quad out = (a[s] * in + previous) - a[s] * old;
            y[s] = out;
            previous = old;
            in = out;
        }
        return in;
    }
};

template <std::size_t S>
void up(const AllpassHalfBand& filter, float* state, const float* in0, const float* in1, std::size_t n, float* out0,
        float* out1) noexcept {
    Chain<S> chain;
    chain.load(filter, state);
    for (std::size_t j = 0; j < n; ++j) {
        const Quad v = chain.step(Quad{in0[j], in0[j], in1[j], in1[j]});
        out0[2 * j] = v[0];
        out0[2 * j + 1] = v[1];
        out1[2 * j] = v[2];
        out1[2 * j + 1] = v[3];
    }
    chain.store(state);
}

template <std::size_t S>
void down(const AllpassHalfBand& filter, float* state, const float* in0, const float* in1, std::size_t n, float* out0,
          float* out1) noexcept {
    Chain<S> chain;
    chain.load(filter, state);
    float* const odd = state + 8 * S;
    float odd0 = odd[0], odd1 = odd[2];
    for (std::size_t j = 0; j < n; ++j) {
        const Quad v = chain.step(Quad{in0[2 * j], odd0, in1[2 * j], odd1});
        odd0 = in0[2 * j + 1];
        odd1 = in1[2 * j + 1];
        out0[j] = 0.5f * (v[0] + v[1]);
        out1[j] = 0.5f * (v[2] + v[3]);
    }
    odd[0] = odd0;
    odd[2] = odd1;
    chain.store(state);
}

using Kernel = void (*)(const AllpassHalfBand&, float*, const float*, const float*, std::size_t, float*,
                        float*) noexcept;

template <std::size_t... I>
constexpr std::array<Kernel, sizeof...(I)> up_kernels(std::index_sequence<I...>) {
    return {&up<I + 1>...};
}
template <std::size_t... I>
constexpr std::array<Kernel, sizeof...(I)> down_kernels(std::index_sequence<I...>) {
    return {&down<I + 1>...};
}

constexpr auto UP = up_kernels(std::make_index_sequence<MOST_SECTIONS>{});
constexpr auto DOWN = down_kernels(std::make_index_sequence<MOST_SECTIONS>{});

} // namespace

void allpass_up(const AllpassHalfBand& filter, float* state, const float* in0, const float* in1, std::size_t n,
                float* out0, float* out1) noexcept {
    UP[filter.sections() - 1](filter, state, in0, in1, n, out0, out1);
}

void allpass_down(const AllpassHalfBand& filter, float* state, const float* in0, const float* in1, std::size_t n,
                  float* out0, float* out1) noexcept {
    DOWN[filter.sections() - 1](filter, state, in0, in1, n, out0, out1);
}

} // namespace loom

#include "blocks/log_cosh.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace loom {

namespace {

// `c` ? a : b on the bits, with both already computed: g++ turns a conditional whose arms
// compute floats into branches (the arms might raise exceptions the source would not), and a
// loop with branches does not vectorise.
inline float pick(bool c, float a, float b) noexcept {
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(c);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) | (std::bit_cast<std::uint32_t>(b) & ~mask));
}

inline float at_most_80(float x) noexcept { return pick(x < 80.0f, x, 80.0f); }

} // namespace

// As for tanh_in_place (fast_tanh.cpp): the loader picks an AVX2 copy where the processor has
// it; neither copy fuses a multiply with an add, so both give the same bits.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void tanh_means(const float* u, std::size_t n, float* mean) noexcept {
    // Per input x: g = e^(−2|x|), 1 / (1 + g), and log(1 + g), the part of the antiderivative
    // log cosh x = |x| + log(1 + g) − log 2 that is not |x|.
    std::array<float, MEANS_RUN + 1> x, g, r, tail;
    for (std::size_t i = 0; i <= n; ++i) {
        x[i] = u[i];
        const float e = exp_minus(at_most_80(2.0f * std::fabs(u[i]))).value;
        g[i] = e;
        r[i] = 1.0f / (1.0f + e);
        tail[i] = log1p_near(e);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float a = x[i];
        const float d = x[i + 1] - a;
        const float size = std::fabs(d);
        // Near: q = 1 / (1 + e^(2 s a)), which is g r when s a ≥ 0 and r otherwise.
        const bool with = (d >= 0.0f) == (a >= 0.0f);
        const float q = pick(with, g[i] * r[i], r[i]);
        const ExpMinus step = exp_minus(at_most_80(2.0f * size));
        const float near = size + log1p_near(-(q * step.complement));
        // Far: the difference of the antiderivatives.
        const float far = (std::fabs(x[i + 1]) - std::fabs(a)) + (tail[i + 1] - tail[i]);
        mean[i] = pick(size < 0.5f, near, far) / d;
    }
}

#if defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void tube_means(const float* u, std::size_t n, float* mean) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const float a = u[i], b = u[i + 1];
        const bool rising = b > a;
        const float lo = pick(rising, a, b), hi = pick(rising, b, a);
        const float p0 = pick(lo > 0.0f, lo, 0.0f), p1 = pick(hi > 0.0f, hi, 0.0f);
        const float n0 = pick(lo < 0.0f, lo, 0.0f), n1 = pick(hi < 0.0f, hi, 0.0f);
        const float up = p1 - p0, down = n1 - n0;
        const float positive = up - exp_minus(at_most_80(p0)).value * exp_minus(at_most_80(up)).complement;
        const float negative = -0.8f * down + 0.64f * (exp_minus(at_most_80(-1.25f * n1)).value *
                                                       exp_minus(at_most_80(1.25f * down)).complement);
        mean[i] = (positive + negative) / (hi - lo);
    }
}

#if defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void fold_means(const float* u, std::size_t n, float* mean) noexcept {
    constexpr float C = 1.5707964f;
    for (std::size_t i = 0; i < n; ++i) {
        const float a = u[i], b = u[i + 1];
        const float half = (C * (b - a)) * 0.5f;
        mean[i] = sine(C * ((a + b) * 0.5f)) * (sine(half) / half);
    }
}

} // namespace loom

#pragma once
// tanh averaged between successive inputs, (log cosh b − log cosh a) / (b − a), in 32-bit
// floats from multiplies, adds and divisions, so that loops over samples vectorise.
//
// Taken as the difference of two antiderivatives the quotient loses every digit to
// cancellation when b is near a. Written around a instead it does not: with d = b − a,
// s = sign(d) and t = tanh a,
//   log cosh b − log cosh a = log(cosh d + t sinh d) = |d| + log(1 − q (1 − e^(−2|d|))),
// q = (1 − s t)/2 = 1 / (1 + e^(2 s a)). Both 1 − e^(−2|d|) and log(1 − w) are computed
// without forming 1 + (something small), so for |d| below ½ the quotient keeps the precision
// of its parts however close b is to a. From ½ up the difference of the antiderivatives,
// |x| + log(1 + e^(−2|x|)) − log 2, is used: there the quotient divides their errors by at
// least ½.
//
// Accuracy (checked over a range in log_cosh_test.cpp): `exp_minus` within 2 ulp of e^(−x)
// and 1 − e^(−x); `log1p_near` within 3 ulp of log(1 + z); the means within 5 × 10⁻⁷ of the
// exact mean for |d| ≥ 10⁻⁵.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace loom {

// e^(−x) and 1 − e^(−x) for 0 ≤ x ≤ 80, each to a few ulp (no cancellation in the second
// for small x). e^(−x) = 2^k e^r, k = round(−x / ln 2), |r| ≤ ln2 / 2, e^r = 1 + s with
// s = r + r² Q(r); then 1 − e^(−x) = (1 − 2^k) − 2^k s, where 1 − 2^k is exact.
struct ExpMinus {
    float value;      // e^(−x)
    float complement; // 1 − e^(−x)
};

inline ExpMinus exp_minus(float x) noexcept {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
    constexpr float LOG2E = 0x1.715476p+0f;
    constexpr float LN2_HI = 0x1.62e4p-1f;
    constexpr float LN2_LO = 0x1.7f7d1cp-20f;
    constexpr float Q4 = 0x1.6d10fcp-10f, Q3 = 0x1.120b62p-7f, Q2 = 0x1.55551ap-5f, Q1 = 0x1.5554dep-3f, Q0 = 0.5f;
    constexpr float ROUNDER = 0x1.8p23f;
    const float y = -x;
    const float rounded = y * LOG2E + ROUNDER;
    const float k = rounded - ROUNDER;
    const float r = (y - k * LN2_HI) - k * LN2_LO;
    const float qr = (((Q4 * r + Q3) * r + Q2) * r + Q1) * r + Q0;
    const float s = r + (r * r) * qr;
    // 2^k from its exponent bits, k from 0 down to −116.
    const std::int32_t k_int =
        static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(rounded) - std::bit_cast<std::uint32_t>(ROUNDER));
    const float two_k = std::bit_cast<float>(static_cast<std::uint32_t>(127 + k_int) << 23);
    return {two_k + two_k * s, (1.0f - two_k) - two_k * s};
}

// log(1 + z) for −0.64 ≤ z ≤ 1: 2 atanh(v) with v = z / (2 + z), |v| ≤ 0.47, by its series
// 2v (1 + v²/3 + v⁴/5 + … + v²⁰/21), whose next term is below 10⁻⁸ of the sum.
inline float log1p_near(float z) noexcept {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
    const float v = z / (2.0f + z);
    const float w = v * v;
    float p = 1.0f / 21.0f;
    p = p * w + 1.0f / 19.0f;
    p = p * w + 1.0f / 17.0f;
    p = p * w + 1.0f / 15.0f;
    p = p * w + 1.0f / 13.0f;
    p = p * w + 1.0f / 11.0f;
    p = p * w + 1.0f / 9.0f;
    p = p * w + 1.0f / 7.0f;
    p = p * w + 1.0f / 5.0f;
    p = p * w + 1.0f / 3.0f;
    return (v + v) + (v + v) * (w * p);
}

// The largest run `tanh_means` takes.
inline constexpr std::size_t MEANS_RUN = 64;

// [any-thread] For i = 0 .. n − 1 (n ≤ MEANS_RUN), `mean`[i] = the mean of tanh between
// u[i] and u[i + 1] (n + 1 inputs), by the formulas above. Where u[i + 1] − u[i] is 0 the
// result is not a number; the caller replaces it (and, by its own rule, the means of inputs
// that close) with tanh at the midpoint.
void tanh_means(const float* u, std::size_t n, float* mean) noexcept;

// [any-thread] The same for the tube curve, 1 − e^(−x) from 0 up and −0.8 (1 − e^(1.25x))
// below: over lo..hi its integral is, for the part p0..p1 at or above 0 (δ = p1 − p0),
// δ − e^(−p0) (1 − e^(−δ)), and for the part n0..n1 below (δn = n1 − n0),
// −0.8 δn + 0.64 e^(1.25 n1) (1 − e^(−1.25 δn)). Each term is at most its span, so its rounding
// errors, divided by the whole span, stay at the level of the curve's own: the means are
// within 4 × 10⁻⁷ of the exact mean.
void tube_means(const float* u, std::size_t n, float* mean) noexcept;

// sin(y) for |y| ≤ 1000, within 2 ulp plus the rounding of y itself: y less the nearest
// multiple k of π/2 (π/2 in three parts, so that each product with k is exact), then the sine
// or cosine series of what is left (|r| ≤ π/4) by the quadrant, k modulo 4.
inline float sine(float y) noexcept {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
    constexpr float TWO_OVER_PI = 0x1.45f306p-1f;
    constexpr float PIO2_1 = 1.5703125f, PIO2_2 = 4.837512969970703125e-4f, PIO2_3 = 7.54978995489188216e-8f;
    constexpr float ROUNDER = 0x1.8p23f;
    const float rounded = y * TWO_OVER_PI + ROUNDER;
    const float k = rounded - ROUNDER;
    const float r = ((y - k * PIO2_1) - k * PIO2_2) - k * PIO2_3;
    const float z = r * r;
    const float sin_r =
        r + r * z * (-1.0f / 6.0f + z * (1.0f / 120.0f + z * (-1.0f / 5040.0f + z * (1.0f / 362880.0f))));
    const float cos_r =
        1.0f - 0.5f * z +
        z * z * (1.0f / 24.0f + z * (-1.0f / 720.0f + z * (1.0f / 40320.0f + z * (-1.0f / 3628800.0f))));
    const std::uint32_t quadrant = std::bit_cast<std::uint32_t>(rounded) & 3u;
    const std::uint32_t use_cos = 0u - (quadrant & 1u);
    const std::uint32_t magnitude =
        (std::bit_cast<std::uint32_t>(cos_r) & use_cos) | (std::bit_cast<std::uint32_t>(sin_r) & ~use_cos);
    return std::bit_cast<float>(magnitude ^ ((quadrant & 2u) << 30));
}

// [any-thread] The same for fold, sin(c x) with c the curve's 32-bit π/2: the mean over a..b is
// sin(c m) × sin(c d/2) / (c d/2), m the midpoint and d = b − a, a product with nothing to
// cancel. Within 4 × 10⁻⁷ plus the rounding of c m.
void fold_means(const float* u, std::size_t n, float* mean) noexcept;

} // namespace loom

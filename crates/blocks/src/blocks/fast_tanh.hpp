#pragma once
// tanh for 32-bit floats from multiplies, adds and one division: no branches, no tables and no
// library call, so a loop over samples vectorises. Within 2 ulp of the correctly rounded tanh.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace loom {

namespace fast_tanh_detail {

// Every bit set where `v` is negative, none elsewhere. The two choices in tanh_of (limit a,
// pick a half) are masks made by this shift rather than conditionals: g++ moves each arm of
// a conditional into a branch of its own, cannot then merge the branches back (their
// floating-point operations might raise exceptions the source would not) and leaves the loop
// unvectorised.
constexpr std::int32_t all_ones_if_negative(std::int32_t v) noexcept { return v >> 31; }

} // namespace fast_tanh_detail

// [any-thread] tanh(x) within 2 ulp of the correctly rounded value for every finite float.
// Odd bit for bit (tanh_of(−x) is −tanh_of(x), so ±0 give ±0); exactly ±1 wherever tanh(x)
// rounds to ±1, ±1 for ±infinity, NaN for NaN; tiny and subnormal x give x.
//
// On a = |x|, whose sign is put back at the end; both halves are computed and one is kept:
// - a ≤ 0.75, and NaN: a + a·z·P(z), z = a², P of degree 5 fitted to (tanh a − a)/a³. Adding
//   the small correction a·z·P last keeps the relative error near half an ulp.
// - 0.75 < a ≤ infinity: 1 − 2/(e^(2a) + 1), where tanh > 0.635 and the fraction is below
//   0.365, so its rounding errors shrink in the result. a is first limited to 9.5 (tanh
//   rounds to 1 from 9.0109 on). e^(2a) = 2^k·e^r with k = round(2a/ln 2) and |r| ≤ ln2/2
//   (ln 2 split in two so that k·ln2_hi is exact), and e^r = 1 + s with s = r + r²·Q(r), Q of
//   degree 4. Dividing through by 2^k gives 2/(e^(2a) + 1) = 2u/((1 + u) + s) with u = 2^−k
//   built from its exponent bits; 1 + u is exact while the fraction matters (k ≤ 23), so the
//   denominator rounds once.
// Every operation rounds once, in the order written, so every instruction set gives the same
// bits: clang would contract a·b + c into fused multiply-adds unasked (Arm64 has them in its
// baseline), which is switched off here; g++ only contracts where FMA instructions are
// enabled, which no build of ours does (the AVX2 copy of tanh_in_place has none).
inline float tanh_of(float x) noexcept {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
    using fast_tanh_detail::all_ones_if_negative;
    constexpr float SPLIT = 0.75f;
    constexpr float LIMIT = 9.5f;
    constexpr float P5 = 0x1.f4908ap-10f, P4 = -0x1.03f99ap-7f, P3 = 0x1.622538p-6f, P2 = -0x1.b9d7aep-5f,
                    P1 = 0x1.111042p-3f, P0 = -0x1.555554p-2f;
    constexpr float LOG2E = 0x1.715476p+0f;
    constexpr float LN2_HI = 0x1.62e4p-1f;    // 15 significant bits: k·LN2_HI is exact for k < 512
    constexpr float LN2_LO = 0x1.7f7d1cp-20f; // ln 2 − LN2_HI
    constexpr float Q4 = 0x1.6d10fcp-10f, Q3 = 0x1.120b62p-7f, Q2 = 0x1.55551ap-5f, Q1 = 0x1.5554dep-3f, Q0 = 0.5f;
    // Adding 1.5·2^23 rounds to an integer held in the low bits of the sum.
    constexpr float ROUNDER = 0x1.8p23f;
    constexpr std::int32_t INFINITY_BITS = 0x7f800000;

    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t sign = bits & 0x80000000u;
    const std::int32_t a_bits = static_cast<std::int32_t>(bits & 0x7fffffffu);
    const float a = std::bit_cast<float>(a_bits);

    const float z = a * a;
    const float pz = ((((P5 * z + P4) * z + P3) * z + P2) * z + P1) * z + P0;
    const float small = a + a * (z * pz);

    // a limited to LIMIT, on the bits (for a ≥ 0 they order as the values do).
    const std::int32_t below_limit = std::bit_cast<std::int32_t>(LIMIT) - a_bits;
    const float t = std::bit_cast<float>(a_bits + (below_limit & all_ones_if_negative(below_limit))) * 2.0f;
    const float rounded = t * LOG2E + ROUNDER;
    const float k = rounded - ROUNDER;
    const float r = (t - k * LN2_HI) - k * LN2_LO;
    const float qr = (((Q4 * r + Q3) * r + Q2) * r + Q1) * r + Q0;
    const float s = r + (r * r) * qr;
    // 127 − k in the exponent field: 2^−k, k from 0 to 27.
    const std::uint32_t k_bits = std::bit_cast<std::uint32_t>(rounded) - std::bit_cast<std::uint32_t>(ROUNDER);
    const float u = std::bit_cast<float>((127u - k_bits) << 23);
    const float large = 1.0f - (u + u) / ((1.0f + u) + s);

    // large where SPLIT < a ≤ infinity; small elsewhere, which carries NaN through.
    const std::int32_t use_large =
        all_ones_if_negative((std::bit_cast<std::int32_t>(SPLIT) - a_bits) & ~(INFINITY_BITS - a_bits));
    const std::int32_t magnitude =
        (std::bit_cast<std::int32_t>(large) & use_large) | (std::bit_cast<std::int32_t>(small) & ~use_large);
    return std::bit_cast<float>(static_cast<std::uint32_t>(magnitude) | sign);
}

// [any-thread] Replaces each of the `n` floats from `x` by its tanh_of. On x86-64 the widest
// vector unit the processor offers (AVX2 or the SSE2 baseline) is chosen when the library loads;
// the results are the same bits on every path.
void tanh_in_place(float* x, std::size_t n) noexcept;

} // namespace loom

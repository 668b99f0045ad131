#include "blocks/clip_means.hpp"

#include <bit>
#include <cstdint>

namespace loom {

namespace {

// `c` ? a : b on the bits, with both already computed: g++ turns a conditional whose arms
// compute floats into branches, and a loop with branches does not vectorise.
inline float pick(bool c, float a, float b) noexcept {
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(c);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) | (std::bit_cast<std::uint32_t>(b) & ~mask));
}

inline float limited(float x) noexcept { return pick(x > 1.0f, 1.0f, pick(x < -1.0f, -1.0f, x)); }

} // namespace

// As for tanh_in_place (fast_tanh.cpp): the loader picks an AVX2 copy where the processor has
// it; neither copy fuses a multiply with an add, so both give the same bits.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void hard_means(const float* u, std::size_t n, float* mean) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const float a = u[i], b = u[i + 1];
        const bool rising = b > a;
        const float lo = pick(rising, a, b), hi = pick(rising, b, a);
        const float cl = limited(lo), ch = limited(hi);
        // How far the span reaches above 1 and below −1.
        const float above = pick(hi > 1.0f, hi, 1.0f) - pick(lo > 1.0f, lo, 1.0f);
        const float below = pick(hi < -1.0f, hi, -1.0f) - pick(lo < -1.0f, lo, -1.0f);
        const float area = ((ch - cl) * (ch + cl)) * 0.5f + (above - below);
        mean[i] = area / (hi - lo);
    }
}

#if defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void softclip_means(const float* u, std::size_t n, float* mean) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const float a = u[i], b = u[i + 1];
        const bool rising = b > a;
        const float lo = pick(rising, a, b), hi = pick(rising, b, a);
        const float cl = limited(lo), ch = limited(hi);
        const float above = pick(hi > 1.0f, hi, 1.0f) - pick(lo > 1.0f, lo, 1.0f);
        const float below = pick(hi < -1.0f, hi, -1.0f) - pick(lo < -1.0f, lo, -1.0f);
        // 1.5 ∫ (x − x³/3) over cl..ch = 1.5 (ch − cl)(ch + cl)(1/2 − (ch² + cl²)/12).
        const float knee = (1.5f * ((ch - cl) * (ch + cl))) * (0.5f - (ch * ch + cl * cl) * (1.0f / 12.0f));
        mean[i] = (knee + (above - below)) / (hi - lo);
    }
}

} // namespace loom

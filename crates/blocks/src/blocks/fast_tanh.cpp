#include "blocks/fast_tanh.hpp"

namespace loom {

// The compiler vectorises this loop once per instruction set named here, and the dynamic
// loader picks the copy for the processor (an indirect function, so x86-64 ELF only). AVX2
// doubles the width of the SSE2 baseline; elsewhere the baseline stands (NEON on Arm64).
// A copy for a set with fused multiply-adds (avx512f, arch=x86-64-v3) would need this file
// built with -ffp-contract=off: g++ contracts there unasked, and its bits would differ.
// ThreadSanitizer builds take the baseline alone: with g++ 12 a program holding an indirect
// function under -fsanitize=thread stops at start-up, before main.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void tanh_in_place(float* x, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) x[i] = tanh_of(x[i]);
}

} // namespace loom

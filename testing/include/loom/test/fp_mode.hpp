#pragma once
// The processor's floating-point control register (MXCSR on x86-64, FPCR on Arm64), for tests
// that check the wrappers switch flush-to-zero on while they process and back afterwards.

#include <cstdint>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace loom::test {

// The register's flush-to-zero bit; 0 on a processor without one.
#if defined(__x86_64__)
inline constexpr std::uint64_t FLUSH_TO_ZERO = 0x8000; // MXCSR bit 15
#elif defined(__aarch64__)
inline constexpr std::uint64_t FLUSH_TO_ZERO = std::uint64_t{1} << 24; // FPCR.FZ
#else
inline constexpr std::uint64_t FLUSH_TO_ZERO = 0;
#endif

// The register's current value; 0 on other processors.
inline std::uint64_t fp_mode() noexcept {
#if defined(__x86_64__)
    return _mm_getcsr();
#elif defined(__aarch64__)
    std::uint64_t fpcr = 0;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
#else
    return 0;
#endif
}

} // namespace loom::test

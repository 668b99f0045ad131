#pragma once
// Spectrum analysis for sound-quality tests: a Hann-windowed FFT of a sine's response, with
// the sine on a bin so that it, its harmonics and its aliases each fall on bins of their own.
//
// With `size` a power of two and the sine on an odd bin b, the harmonic k sits on bin k·b, and
// an alias (a harmonic k·b folded back by m times the rate, |k·b − m·size|) can only land on a
// harmonic's bin when b divides m: never for the folds that matter. The Hann window spreads a
// component that sits on a bin over that bin and its two neighbours and nowhere else, so a bin
// within one of a harmonic counts as that harmonic; every other bin between 20 Hz and 20 kHz
// is alias.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace loom::test {

// In-place radix-2 FFT of a power-of-two number of points, in 64 bits.
inline void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * 3.14159265358979323846 / static_cast<double>(len);
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

// The odd bin of a `size`-point spectrum at `rate` Hz nearest to `freq` Hz.
inline std::size_t odd_bin(double freq, double rate, std::size_t size) {
    const auto bin = static_cast<std::size_t>(std::lround(freq / rate * static_cast<double>(size)));
    return bin | 1u;
}

// What a sine on bin `bin` became: the fundamental's amplitude in dB (full scale 1), and the
// energy of the harmonics (from the second) and of the aliases between 20 Hz and 20 kHz,
// each in dB relative to the fundamental's.
struct Distortion {
    double fundamental_db = 0.0;
    double harmonics_db = 0.0;
    double aliases_db = 0.0;
};

inline double power_db(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

// Analyses `samples` (a whole number of the sine's cycles, a power of two long).
inline Distortion distortion(std::span<const float> samples, std::size_t bin, double rate) {
    const std::size_t n = samples.size();
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w =
            0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(n));
        a[i] = static_cast<double>(samples[i]) * w;
    }
    fft(a);
    double fundamental = 0.0, harmonics = 0.0, aliases = 0.0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double power = std::norm(a[k]);
        const std::size_t nearest = (k + bin / 2) / bin; // the harmonic number closest to bin k
        const bool harmonic = nearest >= 1 && (k + 1 >= nearest * bin && k <= nearest * bin + 1);
        if (harmonic && nearest == 1)
            fundamental += power;
        else if (harmonic)
            harmonics += power;
        else {
            const double freq = static_cast<double>(k) * rate / static_cast<double>(n);
            if (freq >= 20.0 && freq <= 20000.0) aliases += power;
        }
    }
    // A Hann-windowed sine of amplitude A on a bin: A·n/4 on its bin, A·n/8 on each neighbour.
    const double amplitude = std::sqrt(fundamental * 32.0 / 3.0) / static_cast<double>(n);
    return {20.0 * std::log10(amplitude), power_db(harmonics / fundamental), power_db(aliases / fundamental)};
}

} // namespace loom::test

/*
 * Measures audio: peak and RMS of one channel or of all channels together, decibels and crest
 * factor, an in-place radix-2 FFT, and a windowed, averaged spectrum. `measure(Audio)` builds on
 * the one-channel `measure`, and `spectrum` builds on `fft` and `to_db`. `spectrum` cuts the
 * samples into half-overlapping frames, windows and transforms each one, then averages their power
 * per bin.
 */
#include "loom/tool/analysis.hpp"

#include "loom/core/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace loom::tool {

// Peak is the largest absolute sample and RMS the square root of the mean square, both summed in
// double; an empty span gives an RMS of 0 instead of dividing by zero.
Level measure(std::span<const float> samples) {
    Level l;
    double sum = 0.0;
    for (const float s : samples) {
        const double x = s;
        l.peak = std::max(l.peak, std::fabs(x));
        sum += x * x;
    }
    l.rms = samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
    return l;
}

Level measure(const Audio& audio) {
    Level l;
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& c : audio.channels) {
        const Level one = measure(c);
        l.peak = std::max(l.peak, one.peak);
        // Rebuilds each channel's sum of squares from its RMS and length, so the result is the RMS
        // over all samples rather than the mean of the channel RMS values: 100 samples at RMS 1
        // plus 300 at RMS 0 give sqrt(100/400) = 0.5.
        sum += one.rms * one.rms * static_cast<double>(c.size());
        count += c.size();
    }
    l.rms = count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
    return l;
}

double to_db(double linear) {
    // Zero or a negative value gives minus infinity instead of the NaN or pole of log10.
    return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

// Peak over RMS in dB: a sine with peak 1 and RMS 0.7071 gives a ratio of 1.414, about 3.01 dB;
// silence (RMS 0) gives 0.
double crest_db(const Level& level) { return level.rms > 0.0 ? to_db(level.peak / level.rms) : 0.0; }

void fft(std::vector<std::complex<double>>& data) {
    const std::size_t n = data.size();
    if (n < 2) return;
    // Sizes 0 and 1 come back unchanged; any other size that is not a power of two stops the
    // program.
    if ((n & (n - 1)) != 0) fatal("fft: the size must be a power of two");
    // Bit-reversed order, then butterflies of growing span.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        // j is kept as the bit reversal of i by a reversed increment, and swapping only when i < j
        // exchanges each pair once.
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    for (std::size_t span = 2; span <= n; span <<= 1) {
        // A negative angle gives the forward transform, with twiddle factors of e^(-2πi k/span).
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(span);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < n; start += span) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < span / 2; ++k) {
                const std::complex<double> a = data[start + k];
                const std::complex<double> b = data[start + k + span / 2] * w;
                data[start + k] = a + b;
                data[start + k + span / 2] = a - b;
                w *= step;
            }
        }
    }
}

Spectrum spectrum(std::span<const float> samples, double sample_rate, std::size_t size) {
    if (size < 2 || (size & (size - 1)) != 0) fatal("spectrum: the size must be a power of two");
    std::vector<double> window(size);
    double window_sum = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
        // Four-term Blackman-Harris: side lobes below -92 dB, so a pure sine stays a narrow peak.
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size);
        window[i] =
            0.35875 - 0.48829 * std::cos(phase) + 0.14128 * std::cos(2.0 * phase) - 0.01168 * std::cos(3.0 * phase);
        window_sum += window[i];
    }
    std::vector<double> power(size / 2 + 1, 0.0);
    std::size_t frames = 0;
    std::vector<std::complex<double>> data(size);
    // Frames step by half a size. The frames == 0 test makes one zero-padded frame even when the
    // input is shorter than `size`: 3000 samples at size 1024 use starts 0, 512, 1024 and 1536,
    // which is 4 frames.
    for (std::size_t start = 0; frames == 0 || start + size <= samples.size(); start += size / 2) {
        for (std::size_t i = 0; i < size; ++i) {
            const double x = start + i < samples.size() ? samples[start + i] : 0.0;
            data[i] = {x * window[i], 0.0};
        }
        fft(data);
        // Only bins 0..size/2 are kept, because a real input's upper half mirrors them.
        for (std::size_t k = 0; k < power.size(); ++k) power[k] += std::norm(data[k]);
        ++frames;
    }
    // Bin width is rate over size: 48000 / 4096 ≈ 11.72 Hz.
    Spectrum s{sample_rate / static_cast<double>(size), std::vector<double>(power.size())};
    // A sine of amplitude A peaks at A × sum(window) / 2 in its bin.
    const double scale = 2.0 / window_sum;
    for (std::size_t k = 0; k < power.size(); ++k)
        s.db[k] = to_db(std::max(std::sqrt(power[k] / static_cast<double>(frames)) * scale, 1e-12));
    return s;
}

} // namespace loom::tool

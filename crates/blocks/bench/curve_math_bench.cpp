// Cost per value of the math behind the shaper's curves, over a 512-float buffer refilled from
// the same input every iteration: the vectorising tanh (the span form, and the inline form in
// a plain loop of this file) against the C library's tanhf, and the library's sinf and expf
// that the fold and tube curves call. The refill alone is the floor.

#include "blocks/fast_tanh.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t VALUES = 512;

// Curve inputs as high drive produces them: spread evenly over −6 … 6.
const std::vector<float>& inputs() {
    static const std::vector<float> values = [] {
        std::vector<float> v(VALUES);
        std::uint32_t state = 1;
        for (float& x : v) {
            state = state * 1664525u + 1013904223u;
            x = static_cast<float>(state >> 8) * (12.0f / 16777216.0f) - 6.0f;
        }
        return v;
    }();
    return values;
}

// Refills the buffer, applies `apply` to it, and reports the time per value.
template <class Apply>
void per_value(benchmark::State& state, Apply apply) {
    std::vector<float> buffer(VALUES);
    for (auto _ : state) {
        std::copy(inputs().begin(), inputs().end(), buffer.begin());
        apply(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_value"] = benchmark::Counter(static_cast<double>(state.iterations()) * VALUES,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RefillOnly(benchmark::State& state) {
    per_value(state, [](float*, std::size_t) {});
}
BENCHMARK(RefillOnly);

void TanhInPlace(benchmark::State& state) {
    per_value(state, [](float* x, std::size_t n) { loom::tanh_in_place(x, n); });
}
BENCHMARK(TanhInPlace);

void TanhOfLoop(benchmark::State& state) {
    per_value(state, [](float* x, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) x[i] = loom::tanh_of(x[i]);
    });
}
BENCHMARK(TanhOfLoop);

void LibraryTanh(benchmark::State& state) {
    per_value(state, [](float* x, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) x[i] = std::tanh(x[i]);
    });
}
BENCHMARK(LibraryTanh);

// fold: sin(x·π/2).
void LibrarySin(benchmark::State& state) {
    per_value(state, [](float* x, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(x[i] * 1.5707964f);
    });
}
BENCHMARK(LibrarySin);

// tube: 1 − e^(−x) at and above 0, (1 − e^(1.25x))·(−0.8) below.
void LibraryExp(benchmark::State& state) {
    per_value(state, [](float* x, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            x[i] = x[i] >= 0.0f ? 1.0f - std::exp(-x[i]) : (1.0f - std::exp(1.25f * x[i])) * -0.8f;
    });
}
BENCHMARK(LibraryExp);

} // namespace

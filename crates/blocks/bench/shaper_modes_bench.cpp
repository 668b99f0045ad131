// Cost and quality of the shaper's anti-aliasing modes: for each curve × oversample ×
// antialias × phase (above 1x; at 1x there are no filters), the time per channel-sample of a stereo signal at 48 kHz in blocks of 512 frames
// (16 periods of `control` and `process`, as the graph calls them), beside the alias-to-signal
// ratio of that mode for a −1 dBFS sine at 1, 2.5, 5 and 10 kHz with 24 dB of drive (the
// energy between 20 Hz and 20 kHz that is not a harmonic, over the fundamental, in dB).
// `vs_1x` is the cost over that of the same curve at 1x without antialiasing, both timed here
// (the best of five runs of 100 blocks each), and `target` the most it should be where there is
// a target: 3 at 2x, 10 at 8x and 2 for adaa at 1x.

#include "blocks/shaper.hpp"
#include "spectrum.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using loom::Frame;
using loom::Shaper;

constexpr double RATE = 48000.0;
constexpr std::size_t SIZE = 8192;
constexpr std::size_t BLOCK = 512;

const char* const CURVES[] = {"tanh", "hard", "softclip", "fold", "tube"};
const char* const FACTORS[] = {"1x", "2x", "4x", "8x", "16x"};

std::vector<float> arguments(int curve, int oversample, int antialias, int phase, float drive_db) {
    return {
        static_cast<float>(curve), drive_db, 0.0f, 0.0f, static_cast<float>(oversample), static_cast<float>(antialias),
        static_cast<float>(phase)};
}

// The alias-to-signal ratio of a sine on the odd bin nearest `freq`, in dB.
double alias_db(int curve, int oversample, int antialias, int phase, double freq) {
    const std::size_t bin = loom::test::odd_bin(freq, RATE, SIZE);
    const std::vector<float> args = arguments(curve, oversample, antialias, phase, 24.0f);
    Shaper shaper;
    shaper.configure(args);
    shaper.prepare(static_cast<float>(RATE), 1);
    const std::size_t skip = 4096 + shaper.latency();
    const std::size_t total = (skip + SIZE + 31) / 32 * 32;
    std::vector<float> out;
    Frame frame(1);
    frame.len = 32;
    const double step = 2.0 * 3.14159265358979323846 * static_cast<double>(bin) / static_cast<double>(SIZE);
    const float amplitude = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
    for (std::size_t start = 0; start < total; start += 32) {
        shaper.control(args);
        for (std::size_t j = 0; j < 32; ++j)
            frame.channels[0][j] =
                amplitude * static_cast<float>(std::sin(step * static_cast<double>((start + j) % SIZE)));
        shaper.process(frame, 0);
        out.insert(out.end(), frame.channels[0].begin(), frame.channels[0].end());
    }
    return loom::test::distortion(std::span<const float>(out).subspan(skip, SIZE), bin, RATE).aliases_db;
}

// A stereo signal in frames of 32, 512 samples.
std::vector<Frame> block_input() {
    std::vector<Frame> input;
    for (std::size_t start = 0; start < BLOCK; start += 32) {
        Frame frame(2);
        frame.len = 32;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t j = 0; j < 32; ++j)
                frame.channels[c][j] =
                    0.8f * std::sin(0.13f * static_cast<float>(start + j) + 0.7f * static_cast<float>(c));
        input.push_back(std::move(frame));
    }
    return input;
}

// One block through `shaper`: `control` and `process` for every frame.
void run_block(Shaper& shaper, std::span<const float> args, const std::vector<Frame>& input,
               std::vector<Frame>& frames) {
    for (std::size_t p = 0; p < frames.size(); ++p) {
        frames[p].channels = input[p].channels;
        shaper.control(args);
        shaper.process(frames[p], 0);
    }
}

// Seconds per block of a mode: the best of five runs of 100 blocks.
double seconds_per_block(int curve, int oversample, int antialias, int phase) {
    const std::vector<float> args = arguments(curve, oversample, antialias, phase, 24.0f);
    Shaper shaper;
    shaper.configure(args);
    shaper.prepare(static_cast<float>(RATE), 2);
    const std::vector<Frame> input = block_input();
    std::vector<Frame> frames = input;
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) run_block(shaper, args, input, frames);
        benchmark::DoNotOptimize(frames.data());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 100.0);
    }
    return best;
}

void ShaperMode(benchmark::State& state, int curve, int oversample, int antialias, int phase) {
    const std::vector<float> args = arguments(curve, oversample, antialias, phase, 24.0f);
    Shaper shaper;
    shaper.configure(args);
    shaper.prepare(static_cast<float>(RATE), 2);
    const std::vector<Frame> input = block_input();
    std::vector<Frame> frames = input;
    for (auto _ : state) {
        run_block(shaper, args, input, frames);
        benchmark::DoNotOptimize(frames.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_ch_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * BLOCK * 2,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["latency"] = shaper.latency();
    state.counters["vs_1x"] =
        seconds_per_block(curve, oversample, antialias, phase) / seconds_per_block(curve, 0, 0, 0);
    state.counters["target"] = oversample == 1 && antialias == 0   ? 3.0
                               : oversample == 3 && antialias == 0 ? 10.0
                               : oversample == 0 && antialias == 1 ? 2.0
                                                                   : 0.0;
    state.counters["alias_1k"] = alias_db(curve, oversample, antialias, phase, 1000.0);
    state.counters["alias_2k5"] = alias_db(curve, oversample, antialias, phase, 2500.0);
    state.counters["alias_5k"] = alias_db(curve, oversample, antialias, phase, 5000.0);
    state.counters["alias_10k"] = alias_db(curve, oversample, antialias, phase, 10000.0);
}

// Every mode, in table order.
const bool REGISTERED = [] {
    for (int curve = 0; curve < 5; ++curve)
        for (int oversample = 0; oversample < 5; ++oversample)
            for (int antialias = 0; antialias < 2; ++antialias)
                for (int phase = 0; phase < (oversample > 0 ? 2 : 1); ++phase) {
                    const std::string name = std::string("ShaperMode/") + CURVES[curve] + "/" + FACTORS[oversample] +
                                             (antialias != 0 ? "/adaa" : "/off") +
                                             (oversample == 0 ? ""
                                              : phase != 0    ? "/minimum"
                                                              : "/linear");
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                        ShaperMode(state, curve, oversample, antialias, phase);
                    });
                }
    return true;
}();

} // namespace

#include "blocks/onepole.hpp"

#include "blocks/lanes.hpp"
#include "blocks/memory.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>

namespace loom {

namespace {

constexpr std::string_view TYPES[] = {"lowpass", "highpass"};

constexpr ArgInfo ARGS[] = {
    {"type", "", TYPES, "Low-pass or high-pass.", 0.0f, 1.0f, 0.0f, false},
    {"freq", "Hz", {}, "The corner frequency, where the response is 3 dB down.", 1.0f, 24000.0f, 1000.0f, false},
};

// Channels whose recurrences run in one loop (lanes.hpp). A step of the recurrence is three
// dependent operations, so up to eight chains keep the processor busy: per channel, two take
// half the time of one alone and eight a sixth.
constexpr std::size_t WIDTH = 8;

// `Width` channels' memories `y` through `len` samples each: y += a × (x − y), and the sample
// becomes y (low-pass) or x − y (high-pass). All the channels' inputs are read before any
// output is written: the loads need not wait for the stores.
template <std::size_t Width, bool Highpass>
void run(float a, float* memory, const Lanes<Width>& samples, std::uint32_t len) noexcept {
    std::array<float, Width> y;
    for (std::size_t i = 0; i < Width; ++i) y[i] = memory[i];
    for (std::uint32_t j = 0; j < len; ++j) {
        std::array<float, Width> x;
        for (std::size_t i = 0; i < Width; ++i) x[i] = samples[i][j];
        for (std::size_t i = 0; i < Width; ++i) y[i] = y[i] + a * (x[i] - y[i]);
        for (std::size_t i = 0; i < Width; ++i) samples[i][j] = Highpass ? x[i] - y[i] : y[i];
    }
    for (std::size_t i = 0; i < Width; ++i) memory[i] = y[i];
}

} // namespace

const BlockInfo OnePole::INFO = {
    "onepole",
    "A first-order filter with a gentle 6 dB per octave slope. Use it for tone controls, for DC removal with a "
    "high-pass near 5 Hz, and wherever a sharper filter would sound harsh.",
    ARGS,
    {},
    &OnePole::make,
};

std::unique_ptr<Block> OnePole::make() { return std::make_unique<OnePole>(); }

// The smoother has a time constant of 5 ms and steps once per 32-sample period:
// smoothing = 1 − exp(−32 / (rate × 0.005)), about 12.5% of the remaining distance at 48 kHz.
void OnePole::prepare(float rate, std::uint32_t channel_count) noexcept {
    state.assign(channel_count, 0.0f);
    sample_rate = rate;
    smoothing = 1.0f - std::exp(-32.0f / (rate * 0.005f));
    reset();
}

void OnePole::reset() noexcept {
    std::fill(state.begin(), state.end(), 0.0f);
    log_freq = 0.0f;
    started = false;
    coefficient = 0.0f;
    highpass = false;
    seen_freq = seen_log_freq = NOT_SEEN;
    seen_target = 0.0f;
}

// The corner moves toward log2(freq) by `smoothing` per period (the first period after
// `prepare` jumps there), is limited to 1 Hz .. 0.49 × rate, and gives
// a = 1 − exp(−2π × fc / rate).
void OnePole::control(std::span<const float> args) noexcept {
    require_args(args, 2, "onepole: control needs 2 argument values");
    if (args[1] != seen_freq) {
        seen_freq = args[1];
        seen_target = std::log2(args[1]);
    }
    const float target = seen_target;
    if (started) {
        log_freq = log_freq + smoothing * (target - log_freq);
    } else {
        started = true;
        log_freq = target;
    }
    if (log_freq != seen_log_freq) {
        seen_log_freq = log_freq;
        const float fc = std::max(std::min(std::exp2(log_freq), 0.49f * sample_rate), 1.0f);
        coefficient = 1.0f - std::exp((fc * -6.2831855f) / sample_rate);
    }
    highpass = args[0] >= 0.5f;
}

// y += a × (x − y); the low-pass gives y, the high-pass x − y. Channels beyond the prepared
// count are left unchanged. The channels run side by side, each with its own memory, which is
// settled at the end of the frame (memory.hpp).
void OnePole::process(Frame& frame, std::uint32_t offset) noexcept {
    static_cast<void>(offset);
    const std::size_t n = std::min(state.size(), frame.channel_count());
    const float a = coefficient; // a local: the stores below cannot alias it
    auto group = [&]<std::size_t Width>(std::size_t first) {
        Lanes<Width> samples;
        for (std::size_t i = 0; i < Width; ++i) samples[i] = frame.channel(first + i).data();
        float* memory = state.data() + first;
        if (highpass)
            run<Width, true>(a, memory, samples, frame.len);
        else
            run<Width, false>(a, memory, samples, frame.len);
        for (std::size_t i = 0; i < Width; ++i) settle({memory + i, 1});
    };
    side_by_side<WIDTH>(0, n, group);
}

} // namespace loom

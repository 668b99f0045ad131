#include "blocks/shaper.hpp"

#include "blocks/clip_means.hpp"
#include "blocks/fast_tanh.hpp"
#include "blocks/log_cosh.hpp"
#include "blocks/memory.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

namespace loom {

namespace {

constexpr std::string_view CURVES[] = {"tanh", "hard", "softclip", "fold", "tube"};
constexpr std::string_view FACTORS[] = {"1x", "2x", "4x", "8x", "16x"};
constexpr std::string_view ANTIALIAS[] = {"off", "adaa"};
constexpr std::string_view PHASES[] = {"linear", "minimum"};

// clang-format off
constexpr ArgInfo ARGS[] = {
    {"curve", "", CURVES,
     "tanh rounds the peaks smoothly. hard cuts them flat. softclip is a gentle cubic knee. fold wraps the peaks "
     "back on themselves. tube is asymmetric, saturating one half harder than the other.",
     0.0f, 4.0f, 0.0f, false},
    {"drive_db", "dB", {}, "Gain before the curve.", -24.0f, 48.0f, 0.0f, false},
    {"bias", "", {}, "Moves the signal off centre before the curve. The constant this adds is removed after.",
     -1.0f, 1.0f, 0.0f, false},
    {"output_db", "dB", {}, "Gain after the curve.", -48.0f, 24.0f, 0.0f, false},
    {"oversample", "", FACTORS,
     "Runs the curve at this many times the sample rate, between filters that keep everything up to 20 kHz flat, "
     "so the harmonics it makes above half the sample rate are filtered out instead of folding back. Each step "
     "costs more and aliases less: at 8x the aliases of tanh at 24 dB of drive stay 80 dB down up to 5 kHz. With "
     "linear phase it adds about 2 ms of latency, which the plugin reports to the host.",
     0.0f, 4.0f, 0.0f, true},
    {"antialias", "", ANTIALIAS,
     "adaa averages the curve between successive samples through its antiderivative, which lowers the aliases at "
     "any oversampling. It delays the signal by half a sample and softens the very top of the band slightly, as a "
     "two-sample average does.",
     0.0f, 1.0f, 0.0f, false},
    {"phase", "", PHASES,
     "The filters around an oversampled curve. linear delays every frequency alike, by the latency the "
     "plugin reports, so a blend with the dry sound lines up. minimum reports no latency and costs less, "
     "but its filters delay the top of the band more than the bottom: at 48 kHz about 5 samples at 1 kHz, "
     "6 at 10 kHz and 14 at 20 kHz at 2x, and 7, 8 and 17 at 8x, so a blend with the dry sound combs "
     "slightly.",
     0.0f, 1.0f, 0.0f, true},
};
// clang-format on

// The curves. Each maps 0 to 0; all but tube are odd.

// 0, tanh: tanh(x), within 2 ulp of the correctly rounded value (fast_tanh.hpp). Applied to
// a whole frame at once, through the widest vector unit the processor has.
//
// Each curve also has its antiderivative F, 0 at 0, in 64 bits (`area`); written so that no
// large terms cancel.
struct Tanh {
    static constexpr bool IN_PLACE = true;
    // The means between successive inputs, in 32 bits without cancellation (log_cosh.hpp).
    static void means(const float* u, std::size_t n, float* mean) noexcept { tanh_means(u, n, mean); }
    static float at(float x) noexcept { return tanh_of(x); }
    // log cosh x = |x| + log(1 + e^(−2|x|)) − log 2.
    static double area(double x) noexcept {
        const double a = std::fabs(x);
        return a + std::log1p(std::exp(-2.0 * a)) - 0.69314718055994531;
    }
    static void in_place(float* x, std::size_t n) noexcept { tanh_in_place(x, n); }
};

// `c` ? a : b on the bits, both already computed: a conditional whose arms compute doubles
// becomes a branch, and a loop with a branch does not vectorise.
inline double pick(bool c, double a, double b) noexcept {
    const std::uint64_t mask = 0u - static_cast<std::uint64_t>(c);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) | (std::bit_cast<std::uint64_t>(b) & ~mask));
}

// 1, hard: x limited to −1..1.
struct Hard {
    // The means between successive inputs, in 32 bits without cancellation (clip_means.hpp).
    static void means(const float* u, std::size_t n, float* mean) noexcept { hard_means(u, n, mean); }
    static float at(float x) noexcept {
        if (x < -1.0f) return -1.0f;
        if (x > 1.0f) return 1.0f;
        return x;
    }
    // x²/2 within −1..1; |x| − 1/2 beyond.
    static double area(double x) noexcept {
        const double a = std::fabs(x);
        return pick(a <= 1.0, 0.5 * x * x, a - 0.5);
    }
};

// 2, softclip: 1.5·(x − x³/3) within −1..1, meeting ±1 with zero slope at x = ±1; ±1 beyond.
struct SoftClip {
    static void means(const float* u, std::size_t n, float* mean) noexcept { softclip_means(u, n, mean); }
    static float at(float x) noexcept {
        if (x >= 1.0f) return 1.0f;
        if (x <= -1.0f) return -1.0f;
        return 1.5f * (x + (x * (x * x)) / -3.0f);
    }
    // 3x²/4 − x⁴/8 within −1..1 (5/8 at ±1); |x| − 3/8 beyond.
    static double area(double x) noexcept {
        const double a = std::fabs(x);
        const double z = x * x;
        return pick(a < 1.0, 0.75 * z - 0.125 * z * z, a - 0.375);
    }
};

// 3, fold: sin(x·π/2); inputs beyond ±1 fold back toward the centre.
struct Fold {
    static void means(const float* u, std::size_t n, float* mean) noexcept { fold_means(u, n, mean); }
    static float at(float x) noexcept { return std::sin(x * 1.5707964f); }
    // (1 − cos(cx)) / c = 2 sin²(cx/2) / c, with c the 32-bit π/2 the curve uses.
    static double area(double x) noexcept {
        constexpr double C = static_cast<double>(1.5707964f);
        const double s = std::sin(0.5 * C * x);
        return 2.0 * s * s / C;
    }
};

// 4, tube: 1 − e^(−x) for x ≥ 0 (levels off at 1) and (1 − e^(1.25x))·(−0.8) below 0 (bends
// over faster, levels off at −0.8). Both halves leave 0 with slope 1.
struct Tube {
    static void means(const float* u, std::size_t n, float* mean) noexcept { tube_means(u, n, mean); }
    static float at(float x) noexcept {
        if (x >= 0.0f) return 1.0f - std::exp(-x);
        return (1.0f - std::exp(1.25f * x)) * -0.8f;
    }
    // x + (e^(−x) − 1) from 0 up; −0.8x + 0.64 (e^(1.25x) − 1) below 0.
    static double area(double x) noexcept {
        if (x >= 0.0) return x + std::expm1(-x);
        return -0.8 * x + 0.64 * std::expm1(1.25 * x);
    }
};

// sample = o × (curve(bias + sample × d) − offset), with d and o gliding across the period.
// Outside a glide d and o are plain factors, which keeps the loop free of per-sample ramps.
// A curve with an `in_place` form runs in three passes over the frame (drive, curve, output),
// each its own vector loop; every sample sees the same operations in the same order.
template <class Curve>
void shape_frame(const Shaper& s, Frame& frame, std::uint32_t period_offset) noexcept {
    const std::uint32_t len = frame.len;
    const float bias = s.bias;
    const float offset = s.offset;
    const bool steady = s.drive_from == s.drive_to && s.output_from == s.output_to;
    for (std::size_t c = 0; c < frame.channel_count(); ++c) {
        float* samples = frame.channel(c).data();
        if constexpr (requires { Curve::IN_PLACE; }) {
            if (steady) {
                const float d = s.drive_to;
                const float o = s.output_to;
                for (std::uint32_t j = 0; j < len; ++j) samples[j] = bias + samples[j] * d;
                Curve::in_place(samples, len);
                for (std::uint32_t j = 0; j < len; ++j) samples[j] = o * (samples[j] - offset);
            } else {
                const float drive_from = s.drive_from, drive_to = s.drive_to;
                const float output_from = s.output_from, output_to = s.output_to;
                for (std::uint32_t j = 0; j < len; ++j)
                    samples[j] = bias + samples[j] * glide(drive_from, drive_to, period_offset + j);
                Curve::in_place(samples, len);
                for (std::uint32_t j = 0; j < len; ++j)
                    samples[j] = glide(output_from, output_to, period_offset + j) * (samples[j] - offset);
            }
            continue;
        }
        if (steady) {
            const float d = s.drive_to;
            const float o = s.output_to;
            for (std::uint32_t j = 0; j < len; ++j) samples[j] = o * (Curve::at(bias + samples[j] * d) - offset);
            continue;
        }
        const float drive_from = s.drive_from, drive_to = s.drive_to;
        const float output_from = s.output_from, output_to = s.output_to;
        for (std::uint32_t j = 0; j < len; ++j) {
            const float d = glide(drive_from, drive_to, period_offset + j);
            const float o = glide(output_from, output_to, period_offset + j);
            samples[j] = o * (Curve::at(bias + samples[j] * d) - offset);
        }
    }
}

// The curve index of a control value: truncation toward zero. Values of 4 and above all
// select tube and are kept as 4, and a negative or NaN value as 0, so that no conversion
// can overflow.
std::uint32_t curve_index(float value) noexcept {
    if (!(value >= 0.0f)) return 0;
    if (value >= 4.0f) return 4;
    return static_cast<std::uint32_t>(value);
}

// The glide rule at the high rate: sample i of a run that starts at period position `start`
// (in samples of the high rate, `factor` of them per base sample) is (start + i + 1) / (32 ×
// factor) of the way, so the glide ends on the period's last sample as at the base rate, and
// at 1x it is exactly `glide`.
// `per_sample` is 1 / (32 × factor), a power of two, so the product is the exact quotient.
inline float glide_at(float from, float to, std::uint32_t position, float per_sample) noexcept {
    return from + (to - from) * (static_cast<float>(static_cast<std::int32_t>(position + 1)) * per_sample);
}

// The curve averaged between successive inputs u[i − 1] and u[i]: (F(u[i]) − F(u[i − 1])) /
// (u[i] − u[i − 1]), or the curve at the midpoint when they are closer than `Shaper::CLOSE`.
// Worked in passes of up to `RUN` samples over arrays on the stack (the inputs, then their
// antiderivatives, then the quotients), each pass free of dependences from one sample to the
// next so that it can vectorise; p and F(p) carry the last input from call to call.
constexpr std::size_t RUN = MEANS_RUN;
static_assert(CLIP_RUN == RUN);
// sample = o × (curve(bias + sample × d) − offset) over `n` samples at `factor` times the
// rate, starting at position `start` of the period (in high-rate samples), with the curve
// averaged through its antiderivative when `Antialias`.
template <class Curve, bool Antialias>
void shape_run(const Shaper& s, float* x, std::size_t n, std::uint32_t start, std::uint32_t factor, float& p,
               double& p_area) noexcept {
    const float bias = s.bias;
    const float offset = s.offset;
    const float period = 1.0f / static_cast<float>(FRAME_SIZE * factor);
    const float drive_from = s.drive_from, drive_to = s.drive_to;
    const float output_from = s.output_from, output_to = s.output_to;
    if constexpr (Antialias) {
        for (std::size_t first = 0; first < n; first += RUN) {
            const std::size_t m = std::min(RUN, n - first);
            const auto at = start + static_cast<std::uint32_t>(first);
            std::array<float, RUN + 1> u{};
            std::array<double, RUN + 1> area{};
            u[0] = p;
            area[0] = p_area;
            // Outside a glide the factors are plain (glide_at would give these very values).
            const bool steady = drive_from == drive_to && output_from == output_to;
            if (steady) {
                for (std::size_t i = 0; i < m; ++i) u[i + 1] = bias + x[first + i] * drive_to;
            } else {
                for (std::size_t i = 0; i < m; ++i)
                    u[i + 1] = bias + x[first + i] *
                                          glide_at(drive_from, drive_to, at + static_cast<std::uint32_t>(i), period);
            }
            // The means, then the curve at the midpoint where the inputs are too close (a pass
            // that only runs when a check over the run finds any), then the output gain.
            std::array<float, RUN> mean;
            if constexpr (requires { Curve::means; }) {
                Curve::means(u.data(), m, mean.data());
            } else {
                for (std::size_t i = 0; i < m; ++i) area[i + 1] = Curve::area(static_cast<double>(u[i + 1]));
                for (std::size_t i = 0; i < m; ++i) {
                    const double dx = static_cast<double>(u[i + 1]) - static_cast<double>(u[i]);
                    mean[i] = static_cast<float>((area[i + 1] - area[i]) / dx);
                }
            }
            std::uint32_t close = 0;
            for (std::size_t i = 0; i < m; ++i) {
                const double dx = static_cast<double>(u[i + 1]) - static_cast<double>(u[i]);
                close |= static_cast<std::uint32_t>(!(std::fabs(dx) > Shaper::CLOSE));
            }
            for (std::size_t i = 0; i < m && close != 0; ++i) {
                const double dx = static_cast<double>(u[i + 1]) - static_cast<double>(u[i]);
                if (!(std::fabs(dx) > Shaper::CLOSE)) mean[i] = Curve::at((u[i + 1] + u[i]) * 0.5f);
            }
            if (steady) {
                for (std::size_t i = 0; i < m; ++i) x[first + i] = output_to * (mean[i] - offset);
            } else {
                for (std::size_t i = 0; i < m; ++i)
                    x[first + i] = glide_at(output_from, output_to, at + static_cast<std::uint32_t>(i), period) *
                                   (mean[i] - offset);
            }
            p = u[m];
            if constexpr (requires { Curve::means; })
                p_area = Curve::area(static_cast<double>(p));
            else
                p_area = area[m];
        }
    } else if constexpr (requires { Curve::IN_PLACE; }) {
        if (drive_from == drive_to && output_from == output_to) {
            // No glide: glide_at would give these very factors.
            for (std::size_t i = 0; i < n; ++i) x[i] = bias + x[i] * drive_to;
            Curve::in_place(x, n);
            for (std::size_t i = 0; i < n; ++i) x[i] = output_to * (x[i] - offset);
            return;
        }
        for (std::size_t i = 0; i < n; ++i)
            x[i] = bias + x[i] * glide_at(drive_from, drive_to, start + static_cast<std::uint32_t>(i), period);
        Curve::in_place(x, n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = glide_at(output_from, output_to, start + static_cast<std::uint32_t>(i), period) * (x[i] - offset);
    } else if (drive_from == drive_to && output_from == output_to) {
        for (std::size_t i = 0; i < n; ++i) x[i] = output_to * (Curve::at(bias + x[i] * drive_to) - offset);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const auto position = start + static_cast<std::uint32_t>(i);
            const float d = glide_at(drive_from, drive_to, position, period);
            const float o = glide_at(output_from, output_to, position, period);
            x[i] = o * (Curve::at(bias + x[i] * d) - offset);
        }
    }
}

template <bool Antialias>
void shape_any(const Shaper& s, float* x, std::size_t n, std::uint32_t start, std::uint32_t factor, float& p,
               double& p_area) noexcept {
    switch (s.curve) {
    case 0: shape_run<Tanh, Antialias>(s, x, n, start, factor, p, p_area); break;
    case 1: shape_run<Hard, Antialias>(s, x, n, start, factor, p, p_area); break;
    case 2: shape_run<SoftClip, Antialias>(s, x, n, start, factor, p, p_area); break;
    case 3: shape_run<Fold, Antialias>(s, x, n, start, factor, p, p_area); break;
    default: shape_run<Tube, Antialias>(s, x, n, start, factor, p, p_area); break;
    }
}

// Every value finite: the exponent bits of none of them all set.
bool all_finite(const float* v, std::size_t n) noexcept {
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t e = std::bit_cast<std::uint32_t>(v[i]) & 0x7f800000u;
        bad |= static_cast<std::uint32_t>(e == 0x7f800000u);
    }
    return bad == 0;
}

} // namespace

double shape_area(std::uint32_t curve, double x) noexcept {
    switch (curve) {
    case 0: return Tanh::area(x);
    case 1: return Hard::area(x);
    case 2: return SoftClip::area(x);
    case 3: return Fold::area(x);
    default: return Tube::area(x);
    }
}

float shape(std::uint32_t curve, float x) noexcept {
    switch (curve) {
    case 0: return Tanh::at(x);
    case 1: return Hard::at(x);
    case 2: return SoftClip::at(x);
    case 3: return Fold::at(x);
    default: return Tube::at(x);
    }
}

const BlockInfo Shaper::INFO = {
    "shaper",
    "Pushes the signal through a curve. Drive sets how hard, and every curve adds harmonics. Bias moves the signal "
    "off centre before the curve, which adds even harmonics. Harmonics above half the sample rate fold back as "
    "inharmonic aliases, loudest at high drive: oversample and antialias keep them down. Follow it with a low-pass "
    "to tame the top.",
    ARGS,
    {},
    &Shaper::make,
};

std::unique_ptr<Block> Shaper::make() { return std::make_unique<Shaper>(); }

void Shaper::configure(std::span<const float> args) noexcept {
    stages = args.size() > 4 && args[4] >= 0.5f ? std::min(static_cast<std::uint32_t>(args[4] + 0.5f), 4u) : 0u;
    minimum = args.size() > 6 && args[6] >= 0.5f;
    if (minimum) {
        delay = 0;
        padding = 0;
        ringing = allpass_ringing(design_allpass_stages(48000.0, stages, ATTENUATION_DB));
    } else {
        delay = stages_latency(48000.0, stages, ATTENUATION_DB, &padding);
        ringing = 0;
    }
}

// Per channel and stage k (from the base rate up), with n = 32 × 2^k samples coming in: the
// up history (2m − 1 kept, n + HALF_BAND_BLOCK of room), the down stage's odd history (the
// same) and even
// history (m − 1 kept, n of room); then the padding delay (its samples and a high-rate frame).
void Shaper::prepare(float sample_rate, std::uint32_t channel_count) noexcept {
    previous.assign(channel_count, 0.0f);
    previous_area.assign(channel_count, 0.0);
    filters.clear();
    at.clear();
    memory.clear();
    scratch.clear();
    allpass.clear();
    pair_memory.clear();
    stride = 0;
    pair_stride = 0;
    if (stages > 0 && minimum) {
        allpass = design_allpass_stages(static_cast<double>(sample_rate), stages, ATTENUATION_DB);
        ringing = allpass_ringing(allpass);
        delay = 0;
        padding = 0;
        for (const AllpassHalfBand& filter : allpass) pair_stride += 2 * allpass_state_size(filter);
        pair_memory.assign(pair_stride * ((channel_count + 1) / 2), 0.0f);
        const std::size_t high = std::size_t{FRAME_SIZE} << stages;
        scratch.assign(5 * high, 0.0f);
    } else if (stages > 0) {
        const double rate = static_cast<double>(sample_rate);
        filters = design_stages(rate, stages, ATTENUATION_DB);
        delay = stages_latency(rate, stages, ATTENUATION_DB, &padding);
        std::size_t size = 0;
        for (std::uint32_t k = 0; k < stages; ++k) {
            const std::size_t m = filters[k].half();
            const std::size_t n = std::size_t{FRAME_SIZE} << k;
            Layout layout;
            layout.up = size;
            size += 2 * m - 1 + n + HALF_BAND_BLOCK;
            layout.odd = size;
            size += 2 * m - 1 + n + HALF_BAND_BLOCK;
            layout.even = size;
            size += m - 1 + n;
            at.push_back(layout);
        }
        pad_at = size;
        size += padding + (std::size_t{FRAME_SIZE} << stages);
        stride = (size + 15) / 16 * 16;
        memory.assign(stride * channel_count, 0.0f);
        const std::size_t high = std::size_t{FRAME_SIZE} << stages;
        scratch.assign(2 * (high + 16) + high / 2 + HALF_BAND_BLOCK, 0.0f);
    } else {
        delay = 0;
        padding = 0;
    }
    reset();
}

void Shaper::reset() noexcept {
    curve = 0;
    drive_from = drive_to = 0.0f;
    output_from = output_to = 0.0f;
    bias = 0.0f;
    offset = 0.0f;
    started = false;
    seen_drive_db = seen_output_db = NOT_SEEN;
    antialias = false;
    bias_area = 0.0;
    std::fill(memory.begin(), memory.end(), 0.0f);
    std::fill(pair_memory.begin(), pair_memory.end(), 0.0f);
    std::fill(previous.begin(), previous.end(), 0.0f);
    std::fill(previous_area.begin(), previous_area.end(), 0.0);
}

// Switching the antialiasing on, and the first `control` after `prepare`, starts every channel
// from rest (its previous curve input at the bias); a new curve takes the antiderivative of
// the previous inputs anew.
void Shaper::control(std::span<const float> args) noexcept {
    require_args(args, 4, "shaper: control needs 4 argument values");
    const std::uint32_t old_curve = curve;
    const bool was_antialiased = antialias;
    const bool was_started = started;
    curve = curve_index(args[0]);
    bias = args[2];
    offset = shape(curve, bias);
    antialias = args.size() > 5 && args[5] >= 0.5f;
    if (antialias) {
        bias_area = shape_area(curve, static_cast<double>(bias));
        if (!was_started || !was_antialiased) {
            std::fill(previous.begin(), previous.end(), bias);
            std::fill(previous_area.begin(), previous_area.end(), bias_area);
        } else if (curve != old_curve) {
            for (std::size_t c = 0; c < previous.size(); ++c)
                previous_area[c] = shape_area(curve, static_cast<double>(previous[c]));
        }
    }
    const bool same = started && args[1] == seen_drive_db && args[3] == seen_output_db;
    const float drive = same ? drive_to : std::exp(args[1] * 0.11512925f);
    const float output = same ? output_to : std::exp(args[3] * 0.11512925f);
    seen_drive_db = args[1];
    seen_output_db = args[3];
    if (started) {
        drive_from = drive_to;
        output_from = output_to;
    } else {
        started = true;
        drive_from = drive;
        output_from = output;
    }
    drive_to = drive;
    output_to = output;
}

namespace {

// Minimum phase: two channels at a time, side by side in the filters' lanes (lanes 0 and 1 the
// first channel's branches, 2 and 3 the second's), up through the stages, the curve on each
// channel at the high rate, down again. Then each channel's memory is checked (memory.hpp):
// when any of it is not finite the channel starts again from rest, and once all of it has
// decayed below `SILENT` it is set to 0, so the output falls to exactly 0 within the tail.
void process_minimum(Shaper& s, Frame& frame, std::uint32_t period_offset) noexcept {
    const std::size_t n = frame.len;
    const std::uint32_t factor = 1u << s.stages;
    const std::size_t high_n = n * factor;
    const std::uint32_t start = period_offset * factor;
    const std::size_t channel_count = std::min(frame.channel_count(), s.previous.size());
    const std::size_t high = std::size_t{FRAME_SIZE} << s.stages;
    for (std::size_t c = 0; c < channel_count; c += 2) {
        const bool pair = c + 1 < channel_count;
        float* const mem = s.pair_memory.data() + (c / 2) * s.pair_stride;
        float* a0 = s.scratch.data();
        float* b0 = a0 + high;
        float* a1 = b0 + high;
        float* b1 = a1 + high;
        float* const spare = b1 + high; // the second channel's outputs when there is none
        std::memcpy(a0, frame.channel(c).data(), n * sizeof(float));
        if (pair) std::memcpy(a1, frame.channel(c + 1).data(), n * sizeof(float));
        std::size_t len = n;
        float* state = mem;
        for (std::uint32_t k = 0; k < s.stages; ++k) {
            allpass_up(s.allpass[k], state, a0, pair ? a1 : a0, len, b0, pair ? b1 : spare);
            state += 2 * allpass_state_size(s.allpass[k]);
            len *= 2;
            std::swap(a0, b0);
            std::swap(a1, b1);
        }
        for (std::size_t i = 0; i < (pair ? 2u : 1u); ++i) {
            float* x = i == 0 ? a0 : a1;
            if (s.antialias)
                shape_any<true>(s, x, high_n, start, factor, s.previous[c + i], s.previous_area[c + i]);
            else
                shape_any<false>(s, x, high_n, start, factor, s.previous[c + i], s.previous_area[c + i]);
        }
        for (std::uint32_t k = s.stages; k-- > 0;) {
            state -= 2 * allpass_state_size(s.allpass[k]);
            len /= 2;
            allpass_down(s.allpass[k], state + allpass_state_size(s.allpass[k]), a0, pair ? a1 : a0, len, b0,
                         pair ? b1 : spare);
            std::swap(a0, b0);
            std::swap(a1, b1);
        }
        std::memcpy(frame.channel(c).data(), a0, n * sizeof(float));
        if (pair) std::memcpy(frame.channel(c + 1).data(), a1, n * sizeof(float));
        // Lanes 2i and 2i + 1 of every vector of the pair's memory are channel c + i's.
        for (std::size_t i = 0; i < (pair ? 2u : 1u); ++i) {
            bool finite = std::isfinite(s.previous[c + i]) && std::isfinite(s.previous_area[c + i]);
            float largest = 0.0f;
            for (std::size_t v = 2 * i; v < s.pair_stride; v += 4) {
                for (std::size_t l = v; l < v + 2; ++l) {
                    finite = finite && std::isfinite(mem[l]);
                    largest = std::max(largest, std::fabs(mem[l]));
                }
            }
            if (finite && largest >= SILENT) continue;
            for (std::size_t v = 2 * i; v < s.pair_stride; v += 4) mem[v] = mem[v + 1] = 0.0f;
            if (!finite) {
                s.previous[c + i] = s.bias;
                s.previous_area[c + i] = s.bias_area;
            }
        }
    }
}

} // namespace

void Shaper::process(Frame& frame, std::uint32_t period_offset) noexcept {
    if (frame.channel_count() == 0 || frame.len == 0) return;
    if (stages == 0 && !antialias) {
        switch (curve) {
        case 0: shape_frame<Tanh>(*this, frame, period_offset); break;
        case 1: shape_frame<Hard>(*this, frame, period_offset); break;
        case 2: shape_frame<SoftClip>(*this, frame, period_offset); break;
        case 3: shape_frame<Fold>(*this, frame, period_offset); break;
        default: shape_frame<Tube>(*this, frame, period_offset); break;
        }
        return;
    }
    if (minimum && stages > 0) {
        process_minimum(*this, frame, period_offset);
        return;
    }
    // Up through the stages, the curve at the high rate, the padding delay, down again; then
    // the channel's memory is checked (memory.hpp): when any of it is not finite, the channel
    // starts again from rest.
    const std::size_t n = frame.len;
    const std::uint32_t factor = 1u << stages;
    const std::size_t high_n = n * factor;
    const std::uint32_t start = period_offset * factor;
    const std::size_t channel_count = std::min(frame.channel_count(), previous.size());
    const std::size_t high = std::size_t{FRAME_SIZE} << stages;
    for (std::size_t c = 0; c < channel_count; ++c) {
        float* samples = frame.channel(c).data();
        if (stages == 0) {
            shape_any<true>(*this, samples, n, start, 1, previous[c], previous_area[c]);
        } else {
            float* const mem = memory.data() + c * stride;
            float* a = scratch.data();
            float* b = a + high + 16;
            float* odd = b + high + 16;
            std::memcpy(a, samples, n * sizeof(float));
            std::size_t len = n;
            for (std::uint32_t k = 0; k < stages; ++k) {
                half_band_up(filters[k], mem + at[k].up, a, len, b, odd);
                len *= 2;
                std::swap(a, b);
            }
            if (antialias)
                shape_any<true>(*this, a, high_n, start, factor, previous[c], previous_area[c]);
            else
                shape_any<false>(*this, a, high_n, start, factor, previous[c], previous_area[c]);
            if (padding > 0) {
                float* ring = mem + pad_at;
                std::memcpy(ring + padding, a, high_n * sizeof(float));
                std::memcpy(a, ring, high_n * sizeof(float));
                std::memmove(ring, ring + high_n, padding * sizeof(float));
            }
            for (std::uint32_t k = stages; k-- > 0;) {
                len /= 2;
                half_band_down(filters[k], mem + at[k].odd, mem + at[k].even, a, len, b);
                std::swap(a, b);
            }
            std::memcpy(samples, a, n * sizeof(float));
        }
        bool finite = std::isfinite(previous[c]) && std::isfinite(previous_area[c]);
        float* const mem = memory.data() + c * stride;
        for (std::uint32_t k = 0; k < stages && finite; ++k) {
            const std::size_t m = filters[k].half();
            finite = all_finite(mem + at[k].up, 2 * m - 1) && all_finite(mem + at[k].odd, 2 * m - 1) &&
                     all_finite(mem + at[k].even, m - 1);
        }
        if (finite && padding > 0) finite = all_finite(mem + pad_at, padding);
        if (!finite) {
            if (stages > 0) std::fill(mem, mem + stride, 0.0f);
            previous[c] = bias;
            previous_area[c] = bias_area;
        }
    }
}

} // namespace loom

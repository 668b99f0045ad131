/*
 * Checks the Filter block against its designs: each single-section response against its analog
 * prototype, the steep slopes against Butterworth cascades, and the glides of frequency, Q and
 * gain from one control period to the next. It also checks how channels, memory, allocation and
 * too-short arguments are handled. Every test calls prepare, then control, then process. The
 * helpers below build a prepared and controlled filter, give a view of its live sections, and get
 * the designed frequency and Q back from a section's coefficients.
 */
#include "blocks/biquad.hpp"

#include "frames.hpp"
#include "loom/test/allocation_counter.hpp"
#include "loom/test/row_name.hpp"
#include "response.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using loom::Coefficients;
using loom::Filter;
using loom::Frame;
using loom::test::cascade_response;
using loom::test::PI;
using loom::test::signal;
using loom::test::signal_frame;
using loom::test::to_db;
using loom::test::warped;
using Complex = std::complex<double>;

// The five control values in the order control reads them: response type index, frequency in Hz,
// Q, gain in dB and slope index. They are floats because control takes a float array.
struct Args {
    float type, freq, q, gain_db, slope;
};

// The first control after prepare lands on the target with no glide, so the returned filter
// already holds the final design for `args`.
Filter prepared(float rate, std::uint32_t channels, const Args& args) {
    Filter filter;
    filter.prepare(rate, channels);
    const float values[] = {args.type, args.freq, args.q, args.gain_db, args.slope};
    filter.control(values);
    return filter;
}

// Only the first `sections` entries of `coefficients` form the cascade. Any entries past them are
// not run, so responses are taken over this view alone.
std::span<const Coefficients> running(const Filter& filter) {
    return std::span<const Coefficients>(filter.coefficients.data(), filter.sections);
}

// The analog prototype of each single-section response at s = jΩ, with the corner at Ω = 1,
// A = 10^(gain / 40) and the given Q.
Complex prototype(std::uint32_t type, double omega, double q, double gain_db) {
    // The prototype is evaluated on the imaginary axis, at s = jΩ.
    const Complex s(0.0, omega);
    // A is the square root of the linear gain: for example 12 dB gives A ≈ 1.995, and A² ≈ 3.98 is
    // the amplitude that the peak and shelves reach.
    const double a = std::pow(10.0, gain_db / 40.0);
    // This is the shared second-order denominator. At Ω = 1 it reduces to j/Q, so a low-pass has
    // the gain Q at its corner.
    const Complex poles = s * s + s / q + 1.0;
    // Types 0 to 7 are low-pass, high-pass, band-pass, notch, peak, low shelf, high shelf and
    // all-pass; any other index falls through to the all-pass. Worked value for the peak at Ω = 1:
    // the numerator is j·A/Q and the denominator is j/(A·Q), so the centre gain is A², which is
    // the full gain in dB.
    switch (type) {
    case 0: return 1.0 / poles;
    case 1: return s * s / poles;
    case 2: return (s / q) / poles;
    case 3: return (s * s + 1.0) / poles;
    case 4: return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
    // As Ω → 0 this low shelf tends to A·A/1 = A², and as Ω → ∞ it tends to A·(−Ω²)/(A·(−Ω²)) = 1.
    case 5: return a * (s * s + s * (std::sqrt(a) / q) + a) / (a * s * s + s * (std::sqrt(a) / q) + 1.0);
    // This is the mirror of the low shelf: it gives 1 as Ω → 0 and A² as Ω → ∞.
    case 6: return a * (a * s * s + s * (std::sqrt(a) / q) + 1.0) / (s * s + s * (std::sqrt(a) / q) + a);
    // The numerator is the denominator with its middle term negated, so |H| = 1 at every Ω and
    // only the phase changes.
    default: return (s * s - s / q + 1.0) / poles;
    }
}

// |H| of an N-pole Butterworth low-pass (or high-pass) with its corner at Ω = 1.
double butterworth(bool highpass, std::uint32_t poles, double omega) {
    // A high-pass is the low-pass with Ω replaced by 1/Ω.
    const double x = highpass ? 1.0 / omega : omega;
    // At Ω = 1 this is 1/√2 (−3 dB) whatever N is; well above the corner it falls as Ω^−N.
    return 1.0 / std::sqrt(1.0 + std::pow(x, 2.0 * poles));
}

// One row of the response table. `args.type` also selects the prototype, and `corner` can differ
// from `args.freq` when the block limits the frequency.
struct ResponseCase {
    const char* name;
    float rate;
    Args args;
    double corner;    // the frequency the response is designed at
    double tolerance; // relative, for the 32-bit coefficients
};

// In the last row, 30000 Hz at 48 kHz is designed at 0.49 × 48000 = 23520 Hz. Its comparison
// therefore uses 23520 as the corner.
const ResponseCase RESPONSE_CASES[] = {
    {"LowPass", 48000.0f, {0, 1000.0f, 0.70710677f, 0, 0}, 1000.0, 1e-4},
    {"ResonantLowPass", 48000.0f, {0, 1000.0f, 4.0f, 0, 0}, 1000.0, 1e-4},
    {"HighPass", 44100.0f, {1, 2500.0f, 0.5f, 0, 0}, 2500.0, 1e-4},
    {"BandPass", 48000.0f, {2, 1000.0f, 2.0f, 0, 0}, 1000.0, 1e-4},
    {"Notch", 48000.0f, {3, 3000.0f, 1.0f, 0, 0}, 3000.0, 1e-4},
    {"PeakBoost", 48000.0f, {4, 2000.0f, 1.5f, 9.0f, 0}, 2000.0, 1e-4},
    {"PeakCut", 96000.0f, {4, 500.0f, 0.7f, -12.0f, 0}, 500.0, 1e-3},
    {"PeakFullBoost", 48000.0f, {4, 4000.0f, 10.0f, 36.0f, 0}, 4000.0, 1e-4},
    {"LowShelf", 48000.0f, {5, 300.0f, 0.70710677f, 6.0f, 0}, 300.0, 1e-3},
    {"HighShelf", 48000.0f, {6, 5000.0f, 0.70710677f, -8.0f, 0}, 5000.0, 1e-4},
    {"AllPass", 48000.0f, {7, 1500.0f, 0.9f, 0, 0}, 1500.0, 1e-4},
    {"AboveTheLimitIsDesignedAtFortyNinePercent", 48000.0f, {0, 30000.0f, 0.70710677f, 0, 0}, 23520.0, 1e-4},
};

class FilterResponse : public ::testing::TestWithParam<ResponseCase> {};

// Each response is the bilinear transform of its analog prototype with the corner mapped
// exactly; so is the block's section, in magnitude and phase.
TEST_P(FilterResponse, MatchesTheAnalogPrototype) {
    const ResponseCase& row = GetParam();
    // With slope 0, every row must design exactly one section.
    const Filter filter = prepared(row.rate, 1, row.args);
    ASSERT_EQ(filter.sections, 1u);
    // The checked frequencies are spread around the corner, from three octaves below to three
    // octaves above it.
    for (double ratio : {0.125, 0.5, 0.9, 1.0, 1.1, 2.0, 8.0}) {
        const double freq = row.corner * ratio;
        // Frequencies at or above 0.499 of the rate are skipped. In the limited row, for example,
        // 1.1 × 23520 = 25872 Hz lies over 23952 Hz, so only ratios up to 1.0 are checked.
        if (freq >= 0.499 * row.rate) continue;
        // warped gives the prototype frequency for `freq`, with the row's corner at Ω = 1.
        const Complex expected = prototype(static_cast<std::uint32_t>(row.args.type),
                                           warped(freq, row.corner, row.rate), row.args.q, row.args.gain_db);
        const Complex actual = cascade_response(running(filter), freq, row.rate);
        // The bound is relative to |expected| but never below tolerance × 1e-2. Without that
        // floor, values near a notch's zero would be held to an absolute error of almost nothing,
        // which 32-bit coefficients cannot meet.
        EXPECT_LE(std::abs(actual - expected), row.tolerance * std::max(std::abs(expected), 1e-2))
            << "at " << freq << " Hz: " << actual << " against " << expected;
    }
}

INSTANTIATE_TEST_SUITE_P(All, FilterResponse, ::testing::ValuesIn(RESPONSE_CASES), loom::test::RowName{});

// Types 0 and 1 are the low-pass and high-pass. A slope of n gives n + 1 sections and 2(n + 1)
// poles, so slope 3 is an 8-pole cascade. The Q of 9 is passed to show that the cascade does not
// use it.
TEST(Filter, SteepSlopesAreButterworthCascades) {
    for (float type : {0.0f, 1.0f}) {
        for (std::uint32_t slope = 1; slope <= 3; ++slope) {
            SCOPED_TRACE(::testing::Message() << "type " << type << ", slope " << slope);
            const std::uint32_t poles = 2 * (slope + 1);
            const Filter filter = prepared(48000.0f, 1, {type, 1500.0f, 9.0f, 0, static_cast<float>(slope)});
            ASSERT_EQ(filter.sections, slope + 1);
            for (double ratio : {0.125, 0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0, 8.0}) {
                const double freq = 1500.0 * ratio;
                const double expected = butterworth(type == 1.0f, poles, warped(freq, 1500.0, 48000.0));
                const double actual = std::abs(cascade_response(running(filter), freq, 48000.0));
                // The cascade's magnitude must be within 2e-4 of the Butterworth value, taken as a
                // ratio so that deep stopband values are compared fairly.
                EXPECT_NEAR(actual / expected, 1.0, 2e-4) << freq << " Hz";
            }
        }
    }
}

// A low-pass section at its own corner has the gain Q, so each section of a cascade shows
// which Q it was designed with, whatever the `q` argument says.
TEST(Filter, CascadesRunTheButterworthQsHighestFirst) {
    // `qs` lists the Q expected of each section, in running order.
    struct Row {
        float slope, q;
        std::vector<double> qs;
    };
    // In the slope 0 row the single section keeps the given Q of 7. The other rows expect the
    // Butterworth Qs for 4, 6 and 8 poles, highest first, whatever the `q` argument is (0.2 and 40
    // included).
    const Row rows[] = {{0, 7.0f, {7.0}},
                        {1, 7.0f, {1.3066, 0.5412}},
                        {2, 0.2f, {1.9319, 0.7071, 0.5176}},
                        {3, 40.0f, {2.5629, 0.9000, 0.6013, 0.5098}}};
    for (const Row& row : rows) {
        const Filter filter = prepared(48000.0f, 1, {0, 2000.0f, row.q, 0, row.slope});
        ASSERT_EQ(filter.sections, row.qs.size()) << row.slope;
        for (std::size_t j = 0; j < row.qs.size(); ++j)
            EXPECT_NEAR(std::abs(loom::test::section_response(filter.coefficients[j], 2000.0, 48000.0)), row.qs[j],
                        1e-4)
                << "slope " << row.slope << ", section " << j;
    }
}

// Well above the corner an N-pole low-pass falls 6.02 N dB per octave: 24, 36 and 48 dB for
// the steep slopes (the bilinear transform adds a little as the octave nears Nyquist).
TEST(Filter, SteepSlopesFallTheirDecibelsPerOctave) {
    // The corner is at 100 Hz and the octave measured runs from 1000 to 2000 Hz, ten and twenty
    // times the corner.
    for (std::uint32_t slope = 0; slope <= 3; ++slope) {
        const double poles = 2.0 * (slope + 1);
        const Filter filter = prepared(48000.0f, 1, {0, 100.0f, 0.70710677f, 0, static_cast<float>(slope)});
        const double drop = to_db(std::abs(cascade_response(running(filter), 1000.0, 48000.0))) -
                            to_db(std::abs(cascade_response(running(filter), 2000.0, 48000.0)));
        // For each pole, the allowed drop is 20·log10 2 ≈ 6.02 dB ± 0.06 dB. For slope 3 (8
        // poles), for example, the drop must be 48.16 ± 0.48 dB.
        EXPECT_NEAR(drop, 20.0 * std::log10(2.0) * poles, 0.06 * poles) << "slope " << slope;
    }
}

// Sines through `process` show the designed response: −3 dB at the corner for every slope,
// and the Butterworth values below and above it.
TEST(Filter, SinesThroughTheBlockFollowTheResponse) {
    for (std::uint32_t slope = 0; slope <= 3; ++slope) {
        const std::uint32_t poles = 2 * (slope + 1);
        const float args[] = {0.0f, 1000.0f, 0.70710677f, 0.0f, static_cast<float>(slope)};
        for (double freq : {500.0, 1000.0, 2000.0, 3000.0}) {
            Filter filter;
            // A fresh two-channel filter is used for each frequency, so no memory carries over
            // between measurements.
            filter.prepare(48000.0f, 2);
            // The lambda gives measured_gain the control call to make with the fixed arguments.
            const double gain = loom::test::measured_gain(filter, 2, freq, 48000.0, [&] { filter.control(args); });
            const double expected = butterworth(false, poles, warped(freq, 1000.0, 48000.0));
            // The measured level must be within 0.01 dB of the warped Butterworth magnitude, which
            // is −3.01 dB at 1000 Hz for every slope.
            EXPECT_NEAR(to_db(gain), to_db(expected), 0.01) << "slope " << slope << ", " << freq << " Hz";
        }
    }
}

// The designed frequency of a section, recovered from its coefficients: every response has
// a1 = −2k / a0 and a2 = (1 − α) / a0 with a0 = 1 + α, so k = cos w0 = −a1 / (1 + a2).
double designed_freq(const Coefficients& c, double rate) {
    // This follows from a1 = −2k/(1 + α) and 1 + a2 = 2/(1 + α): their quotient −a1/(1 + a2) is
    // exactly k, whatever α and the numerator are.
    const double k = -static_cast<double>(c.a1) / (1.0 + static_cast<double>(c.a2));
    // acos(k) is w0 = 2π·f/rate, which is turned back into Hz here.
    return std::acos(k) * rate / (2.0 * PI);
}

// The designed Q of a band-pass section: α = (1 − a2) / (1 + a2) and Q = sin w0 / (2α).
double designed_q(const Coefficients& c, double rate) {
    // Solving a2 = (1 − α)/(1 + α) for α gives α = (1 − a2)/(1 + a2).
    const double alpha = (1.0 - static_cast<double>(c.a2)) / (1.0 + static_cast<double>(c.a2));
    // This takes the band-pass relation α = sin w0/(2Q) and solves it for Q.
    return std::sin(2.0 * PI * designed_freq(c, rate) / rate) / (2.0 * alpha);
}

TEST(Filter, DesignedFrequencyIsHeldToFiveHertzAndFortyNinePercent) {
    // 30000 Hz at 48 kHz and 24000 Hz at 44.1 kHz are both held to 0.49 of the rate: 23520 and
    // 21609 Hz. 12000 Hz lies below the limit and is kept as given.
    EXPECT_NEAR(designed_freq(prepared(48000.0f, 1, {0, 30000.0f, 0.70710677f, 0, 0}).coefficients[0], 48000.0),
                23520.0, 0.05);
    EXPECT_NEAR(designed_freq(prepared(44100.0f, 1, {1, 24000.0f, 0.70710677f, 0, 0}).coefficients[0], 44100.0),
                21609.0, 0.05);
    EXPECT_NEAR(designed_freq(prepared(48000.0f, 1, {2, 12000.0f, 1.0f, 0, 0}).coefficients[0], 48000.0), 12000.0,
                0.05);
    const auto same = [](const Coefficients& a, const Coefficients& b) {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    // design_section takes the type, frequency, Q, gain in dB and rate. 2 Hz and 5 Hz giving
    // identical coefficients shows that frequencies below 5 Hz are raised to 5 Hz.
    EXPECT_TRUE(same(loom::design_section(1, 2.0, 0.7, 0.0, 48000.0), loom::design_section(1, 5.0, 0.7, 0.0, 48000.0)));
    EXPECT_TRUE(
        same(loom::design_section(0, 30000.0, 0.7, 0.0, 48000.0), loom::design_section(0, 23520.0, 0.7, 0.0, 48000.0)));
    // 5 and 6 Hz must differ, so the floor does not swallow frequencies just above it.
    EXPECT_FALSE(
        same(loom::design_section(1, 5.0, 0.7, 0.0, 48000.0), loom::design_section(1, 6.0, 0.7, 0.0, 48000.0)));
    // A Q below 0.05 is designed at 0.05.
    EXPECT_TRUE(
        same(loom::design_section(2, 1000.0, 0.01, 0.0, 48000.0), loom::design_section(2, 1000.0, 0.05, 0.0, 48000.0)));
}

// Frequency and Q move in octaves and the gain in dB, each by 1 − exp(−32 / 240) ≈ 12.5 % of
// the remaining distance per period at 48 kHz; the first period after `prepare` is at the
// target.
TEST(Filter, FrequencyQAndGainGlideByOneStepPerPeriod) {
    // 32 samples per period and a 5 ms time constant at 48 kHz give 1 − exp(−32/240) ≈ 0.1248.
    const double s = 1.0 - std::exp(-32.0 / (48000.0 * 0.005));
    EXPECT_NEAR(s, 0.125, 5e-4);

    Filter filter;
    filter.prepare(48000.0f, 1);
    const float start[] = {2.0f, 100.0f, 1.0f, 0.0f, 0.0f};
    // The jump goes 6.64 octaves up in frequency (100 to 10000 Hz) and 3 octaves up in Q (1 to 8).
    const float jump[] = {2.0f, 10000.0f, 8.0f, 0.0f, 0.0f};
    // This is the first control since prepare, so it lands exactly on 100 Hz and Q 1.
    filter.control(start);
    EXPECT_NEAR(designed_freq(filter.coefficients[0], 48000.0), 100.0, 0.1);
    EXPECT_NEAR(designed_q(filter.coefficients[0], 48000.0), 1.0, 2e-3);
    for (int period = 1; period <= 30; ++period) {
        filter.control(jump);
        // `left` is the share of the log distance still to go after `period` steps. For example,
        // at period 1 it is 0.8752, which gives 2^(13.288 − 0.8752 × 6.644) ≈ 178 Hz and Q = 2^(3
        // × 0.1248) ≈ 1.30.
        const double left = std::pow(1.0 - s, period);
        const double freq = std::exp2(std::log2(10000.0) - left * (std::log2(10000.0) - std::log2(100.0)));
        const double q = std::exp2(3.0 - left * 3.0);
        EXPECT_NEAR(designed_freq(filter.coefficients[0], 48000.0) / freq, 1.0, 2e-3) << period;
        EXPECT_NEAR(designed_q(filter.coefficients[0], 48000.0) / q, 1.0, 2e-3) << period;
    }

    // The peak's gain at its centre is the glided gain.
    filter.prepare(48000.0f, 1);
    const float flat[] = {4.0f, 1000.0f, 1.0f, 0.0f, 0.0f};
    const float boost[] = {4.0f, 1000.0f, 1.0f, 12.0f, 0.0f};
    filter.control(flat);
    // A peak with 0 dB gain must be flat, with exactly unity gain at its centre.
    EXPECT_NEAR(to_db(std::abs(cascade_response(running(filter), 1000.0, 48000.0))), 0.0, 1e-5);
    for (int period = 1; period <= 10; ++period) {
        filter.control(boost);
        // The gain glides linearly in dB. Period 1, for example, reaches 12 × 0.1248 ≈ 1.50 dB.
        const double gain = 12.0 * (1.0 - std::pow(1.0 - s, period));
        EXPECT_NEAR(to_db(std::abs(cascade_response(running(filter), 1000.0, 48000.0))), gain, 1e-4) << period;
    }
    filter.prepare(48000.0f, 1);
    // Straight after prepare, the boost is reached in the first period without any glide.
    filter.control(boost);
    EXPECT_NEAR(to_db(std::abs(cascade_response(running(filter), 1000.0, 48000.0))), 12.0, 1e-4);
}

TEST(Filter, SlopeAndGainAreIgnoredWhereTheyDoNotApply) {
    // Flattens every coefficient of the live sections into one vector, so two designs can be
    // compared exactly.
    const auto design = [](Args args) {
        const Filter filter = prepared(48000.0f, 1, args);
        std::vector<float> values;
        for (const Coefficients& c : running(filter)) values.insert(values.end(), {c.b0, c.b1, c.b2, c.a1, c.a2});
        return values;
    };
    // Whole-number float steps are exact, so all eight types 0 to 7 are visited.
    for (float type = 0.0f; type <= 7.0f; type += 1.0f) {
        SCOPED_TRACE(type);
        const std::vector<float> plain = design({type, 700.0f, 2.0f, 0.0f, 0.0f});
        // Slope applies only to the low-pass and high-pass (types 0 and 1); for the others, slopes
        // 1 and 3 must give the same coefficients as slope 0.
        if (type >= 2.0f) {
            EXPECT_EQ(design({type, 700.0f, 2.0f, 0.0f, 3.0f}), plain);
            EXPECT_EQ(design({type, 700.0f, 2.0f, 0.0f, 1.0f}), plain);
        }
        // Gain applies only to the peak and the two shelves (types 4 to 6). For every other type,
        // +18 dB and −30 dB must leave the design unchanged.
        const bool uses_gain = type >= 4.0f && type <= 6.0f;
        EXPECT_EQ(design({type, 700.0f, 2.0f, 18.0f, 0.0f}) == plain, !uses_gain);
        EXPECT_EQ(design({type, 700.0f, 2.0f, -30.0f, 0.0f}) == plain, !uses_gain);
    }
    // Indices past the last are held to it: type 7 and slope 3.
    EXPECT_EQ(design({9.0f, 700.0f, 2.0f, 0.0f, 0.0f}), design({7.0f, 700.0f, 2.0f, 0.0f, 0.0f}));
    EXPECT_EQ(design({0.0f, 700.0f, 2.0f, 0.0f, 6.0f}), design({0.0f, 700.0f, 2.0f, 0.0f, 3.0f}));
}

TEST(Filter, MadeAndPreparedStatesArePassThrough) {
    // make returns a Block, which is cast here to inspect the Filter's fields.
    const std::unique_ptr<loom::Block> block = Filter::make();
    const Filter& made = static_cast<const Filter&>(*block);
    // A made filter has no channel memory and holds one section with b0 = 1 and every other
    // coefficient 0, so it passes its input unchanged.
    EXPECT_TRUE(made.state.empty());
    EXPECT_EQ(made.sections, 1u);
    EXPECT_FALSE(made.log_freq.started || made.log_q.started || made.gain_db.started);
    for (const Coefficients& c : made.coefficients)
        EXPECT_TRUE(c.b0 == 1.0f && c.b1 == 0.0f && c.b2 == 0.0f && c.a1 == 0.0f && c.a2 == 0.0f);

    // Before its first control a prepared filter passes the signal.
    Filter filter = prepared(48000.0f, 2, {0, 300.0f, 2.0f, 0, 3});
    Frame frame = signal_frame(2, 32);
    filter.process(frame, 0);
    // Preparing again with 3 channels gives 3 zeroed memories of 8 floats (two per section, for at
    // most 4 sections). It also puts back one pass-through section, clears the glide flags and
    // recomputes the smoothing step for 44.1 kHz.
    filter.prepare(44100.0f, 3);
    EXPECT_EQ(filter.state.size(), 3u);
    for (const auto& memory : filter.state) EXPECT_EQ(memory, (std::array<float, 8>{}));
    EXPECT_EQ(filter.sections, 1u);
    EXPECT_FALSE(filter.log_freq.started || filter.log_q.started || filter.gain_db.started);
    // The smoothing step is compared exactly, so it must be worked out with the same float
    // expression.
    EXPECT_EQ(filter.smoothing, 1.0f - std::exp(-32.0f / (44100.0f * 0.005f)));
    Frame through = signal_frame(3, 32);
    filter.process(through, 0);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::uint32_t j = 0; j < 32; ++j) EXPECT_EQ(through.channels[c][j], signal(c, j));
}

// Channels run two by two: with an odd count the last runs alone, and every channel gets the
// cascade of transposed direct form II sections it has alone, sample for sample.
TEST(Filter, EveryChannelRunsItsOwnCascadeWhateverTheCount) {
    for (const std::uint32_t channels : {1u, 3u, 5u}) {
        SCOPED_TRACE(::testing::Message() << channels << " channels");
        // Slope 3 gives four sections, so each channel uses all 8 of its memory values.
        Filter filter = prepared(48000.0f, channels, {0, 2000.0f, 0.70710677f, 0, 3});
        const std::span<const Coefficients> sections = running(filter);
        ASSERT_EQ(sections.size(), 4u);
        // This is the reference memory: s1 and s2 of section s sit at 2s and 2s + 1, the same
        // layout the block's state is compared against at the end.
        std::vector<std::array<float, 8>> memory(channels, std::array<float, 8>{});
        for (std::size_t period = 0; period < 3; ++period) {
            // The third argument starts the signal at sample 32 × period, so successive frames
            // continue one signal.
            Frame frame = signal_frame(channels, 32, 32 * period);
            filter.process(frame, 0);
            for (std::size_t c = 0; c < channels; ++c)
                for (std::uint32_t j = 0; j < 32; ++j) {
                    // The reference cascade is carried across periods in single precision, using
                    // the same operation order as the block's section.
                    float x = signal(c, 32 * period + j);
                    for (std::size_t s = 0; s < sections.size(); ++s) {
                        const Coefficients& k = sections[s];
                        float& s1 = memory[c][2 * s];
                        float& s2 = memory[c][2 * s + 1];
                        const float y = k.b0 * x + s1;
                        s1 = s2 + k.b1 * x - k.a1 * y;
                        s2 = k.b2 * x - k.a2 * y;
                        x = y;
                    }
                    // Exact equality holds only if the block evaluates each section in this same
                    // float order.
                    ASSERT_EQ(frame.channels[c][j], x) << c << " " << j;
                }
        }
        EXPECT_EQ(filter.state, memory);
    }
}

TEST(Filter, ChannelsBeyondThePreparedOnesAreUnchanged) {
    // Prepared for one channel, the filter is then given a three-channel frame: channel 0 must be
    // filtered, and channels 1 and 2 must come out untouched.
    Filter filter = prepared(48000.0f, 1, {0, 500.0f, 0.70710677f, 0, 1});
    Frame frame = signal_frame(3, 32);
    filter.process(frame, 0);
    bool changed = false;
    for (std::uint32_t j = 0; j < 32; ++j) {
        changed = changed || frame.channels[0][j] != signal(0, j);
        EXPECT_EQ(frame.channels[1][j], signal(1, j));
        EXPECT_EQ(frame.channels[2][j], signal(2, j));
    }
    EXPECT_TRUE(changed);

    // A filter that was never prepared has no channel memory and leaves the frame as it is.
    Filter unprepared;
    Frame untouched = signal_frame(2, 32);
    unprepared.process(untouched, 0);
    EXPECT_EQ(untouched.channels[0][5], signal(0, 5));
}

TEST(Filter, SilenceAfterASignalEmptiesTheMemoryWithoutDenormals) {
    const float args[] = {0.0f, 1000.0f, 0.70710677f, 0.0f, 3.0f};
    Filter filter;
    filter.prepare(48000.0f, 2);
    // Twenty loud periods fill the memory of an 8-pole low-pass before the silent periods start.
    for (std::size_t period = 0; period < 20; ++period) {
        filter.control(args);
        Frame loud = signal_frame(2, 32, 32 * period);
        filter.process(loud, 0);
    }
    bool all_zero = false;
    // At most 400 silent periods (12800 samples) are run, stopping as soon as every memory value
    // is exactly zero.
    for (int period = 0; period < 400 && !all_zero; ++period) {
        filter.control(args);
        Frame silence(2);
        silence.len = 32;
        filter.process(silence, 0);
        all_zero = true;
        for (const auto& memory : filter.state)
            for (float m : memory) {
                // Every memory value must be either exactly zero or at least 1e-20 in size, so
                // decaying values must not linger as tiny numbers on their way down.
                EXPECT_TRUE(m == 0.0f || std::fabs(m) >= 1e-20f) << m;
                all_zero = all_zero && m == 0.0f;
            }
    }
    EXPECT_TRUE(all_zero);
}

TEST(Filter, ResponseOrSlopeChangeKeepsTheMemory) {
    // Switching to a 24 dB slope runs section 0 on from its memory; the new section 1 starts
    // from rest.
    Filter switching = prepared(48000.0f, 1, {0, 800.0f, 0.70710677f, 0, 0});
    Frame first = signal_frame(1, 32);
    switching.process(first, 0);
    const std::array<float, 8> before = switching.state[0];
    // A value of 0 here would make the check below unable to tell kept memory from cleared memory.
    EXPECT_NE(before[0], 0.0f);
    const float steep[] = {0.0f, 800.0f, 0.70710677f, 0.0f, 1.0f};
    // Slope 1 adds a second section. Section 0 keeps its memory, and section 1 starts from zeros.
    switching.control(steep);
    const Coefficients section0 = switching.coefficients[0];
    Frame second = signal_frame(1, 1, 32);
    switching.process(second, 0);
    const float x = signal(0, 32);
    // Section 0 continues from its stored s1.
    const float y0 = section0.b0 * x + before[0];
    // Section 1's stored s1 is zero, so its output is b0 times its input.
    const float y1 = switching.coefficients[1].b0 * y0;
    EXPECT_EQ(second.channels[0][0], y1);
}

TEST(Filter, PeriodSplitOverSeveralCallsEqualsOneCall) {
    // The two argument sets change the type, slope and gain between them, so the split comparison
    // runs across a change of the cascade's length.
    const float first[] = {4.0f, 300.0f, 3.0f, 9.0f, 0.0f};
    const float second[] = {0.0f, 5000.0f, 1.0f, -9.0f, 3.0f};
    Filter whole;
    Filter pieces;
    whole.prepare(48000.0f, 2);
    pieces.prepare(48000.0f, 2);
    loom::test::expect_split_equals_whole(whole, pieces, first, second, 20);
}

TEST(Filter, ControlAndProcessDoNotAllocate) {
    Filter filter;
    filter.prepare(48000.0f, 2);
    Frame frame = signal_frame(2, 32);
    Frame wide = signal_frame(3, 32);
    const float steep[] = {1.0f, 200.0f, 0.7f, 0.0f, 3.0f};
    const float shelf[] = {5.0f, 900.0f, 1.2f, 6.0f, 0.0f};
    // The counter is expected to count allocations from here on. Both control and process run
    // inside its scope.
    loom::test::AllocationCounter counter;
    for (int period = 0; period < 8; ++period) {
        // Alternating a 4-section high-pass with a 1-section shelf changes the cascade's length
        // every period.
        filter.control(period % 2 == 0 ? steep : shelf);
        filter.process(frame, 0);
        // The wide frame has more channels than were prepared and a shorter length, which covers
        // the extra-channel and partial-period paths.
        wide.len = 10;
        filter.process(wide, 0);
    }
    EXPECT_EQ(counter.count(), 0u);
}

TEST(FilterDeathTest, TooFewArgumentValuesAreFatal) {
    Filter filter;
    filter.prepare(48000.0f, 1);
    const float four[] = {0.0f, 1000.0f, 0.7f, 0.0f};
    // control must stop the program when given fewer than five values.
    EXPECT_DEATH(filter.control(four), "filter: control needs 5 argument values");
}

} // namespace

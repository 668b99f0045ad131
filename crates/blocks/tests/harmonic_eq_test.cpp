/*
 * Tests a block that places up to 32 peaking bands on the harmonics of a fundamental. They check
 * where the bands sit, what gain and Q each band gets, how values glide from one control call to
 * the next, and how `process` runs audio through the active bands. Each test builds a full
 * argument vector from the block's declared defaults, then calls `prepare`, then `control`, then
 * `process`, in that order. Responses are measured from the block's stored coefficients: `band_db`
 * evaluates one section, `centre` finds its peak by golden-section search and `measured_q` finds
 * its half-gain edges by bisection. Several tests read the block's public fields directly: active
 * flags, coefficients, per-channel memory and smoothed values.
 */
#include "blocks/harmonic_eq.hpp"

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
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using loom::Coefficients;
using loom::Frame;
using loom::HarmonicEq;
using loom::test::section_response;
using loom::test::signal;
using loom::test::signal_frame;
using loom::test::to_db;

using Settings = std::vector<std::pair<std::string_view, float>>;

// The argument list: every default, with the named arguments set.
std::vector<float> arguments(const Settings& settings) {
    // Starting from every default in INFO.args order means any argument a test does not name keeps
    // its default value.
    std::vector<float> values;
    for (const loom::ArgInfo& arg : HarmonicEq::INFO.args) values.push_back(arg.default_value);
    for (const auto& [name, value] : settings) {
        std::size_t i = 0;
        while (i < values.size() && HarmonicEq::INFO.args[i].name != name) ++i;
        // A name that is not found leaves i equal to values.size(); the check reports that name,
        // and the next line skips the write so the vector is never indexed out of range.
        EXPECT_LT(i, values.size()) << name;
        if (i < values.size()) values[i] = value;
    }
    return values;
}

// `prepare` comes before `control`, so this first control call lands straight on its targets and
// the returned block already has its final bands.
HarmonicEq prepared(float rate, std::uint32_t channels, const Settings& settings) {
    HarmonicEq eq;
    eq.prepare(rate, channels);
    eq.control(arguments(settings));
    return eq;
}

// Band numbers are 1-based harmonic numbers while `active` is indexed from 0. The result comes out
// in ascending order, so tests can compare it with an expected list directly.
std::vector<std::uint32_t> active_bands(const HarmonicEq& eq) {
    std::vector<std::uint32_t> bands;
    for (std::uint32_t k = 1; k <= 32; ++k)
        if (eq.active[k - 1]) bands.push_back(k);
    return bands;
}

// A cut gives a negative value; callers that want the size of the lift take its absolute value.
double band_db(const Coefficients& band, double freq, double rate) {
    return to_db(std::abs(section_response(band, freq, rate)));
}

// The frequency within lo .. hi where the band's boost or cut is largest, by golden-section
// search (a peaking bell has one extremum, at its centre).
double centre(const Coefficients& band, double lo, double hi, double rate) {
    // Keeps the search below the Nyquist frequency, rate / 2.
    hi = std::min(hi, 0.499 * rate);
    const auto lift = [&](double f) { return std::fabs(band_db(band, f, rate)); };
    // The golden-ratio conjugate, about 0.618. Each step keeps the part of lo .. hi that holds the
    // larger lift and shrinks the interval by that factor, so 200 steps narrow a 0.8 f .. 1.25 f
    // bracket far below the 1e-3 tolerance the tests use.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 200; ++i) {
        const double a = hi - ratio * (hi - lo);
        const double b = lo + ratio * (hi - lo);
        // Comparing |dB| lets the same search find the peak of a boost and the dip of a cut.
        if (lift(a) > lift(b))
            hi = b;
        else
            lo = a;
    }
    return (lo + hi) / 2.0;
}

// The Q of a band from its half-gain points: the bilinear transform of a peaking bell has
// them where tan(π f / rate) lies tan(π fc / rate) / Q apart.
double measured_q(const Coefficients& band, double fc, double rate) {
    // The half-gain level in dB: for a 12 dB bell the edges are where the band reads 6 dB.
    const double half = band_db(band, fc, rate) / 2.0;
    const auto edge = [&](double inside, double outside) {
        for (int i = 0; i < 200; ++i) {
            const double mid = (inside + outside) / 2.0;
            // Bisection keeps `inside` on the side where the lift still exceeds half, so it
            // converges onto the crossing between fc and the outer bound.
            if (std::fabs(band_db(band, mid, rate)) > std::fabs(half))
                inside = mid;
            else
                outside = mid;
        }
        return (inside + outside) / 2.0;
    };
    // The outer bounds must lie beyond the half-gain points for the bisection to be bracketed; the
    // upper bound is capped just under rate / 2.
    const double lo = edge(fc, fc / 4.0);
    const double hi = edge(fc, std::min(fc * 4.0, 0.4999 * rate));
    const auto t = [&](double f) { return std::tan(loom::test::PI * f / rate); };
    // Inverting the rule above gives Q = tan(π fc / rate) / (tan(π hi / rate) − tan(π lo / rate)),
    // which undoes the frequency warping of the bilinear transform.
    return t(fc) / (t(hi) - t(lo));
}

// One expected band: its harmonic number, the frequency where its gain is checked and its centre
// is sought, and the gain in dB expected there.
struct Band {
    std::uint32_t k;
    double freq, gain_db;
};

// One row of the parameterised test: settings override the defaults, and bands lists the expected
// active bands in ascending k.
struct PlacementCase {
    const char* name;
    float rate;
    Settings settings;
    std::vector<Band> bands; // exactly the active ones
};

// log2 of a harmonic number, for the tilt rule.
double octaves(double k) { return std::log2(k); }

// clang-format off
const PlacementCase PLACEMENT_CASES[] = {
    {"FromTheSecondHarmonic", 48000.0f,
     {{"first", 2.0f}, {"gain_db", 3.0f}, {"trim_1_db", 6.0f}, {"trim_8_db", -2.0f}},
     {{2, 220, 3}, {3, 330, 3}, {4, 440, 3}, {5, 550, 3}, {6, 660, 3}, {7, 770, 3}, {8, 880, 1}, {9, 990, 3}}},
    {"LastHarmonicIsThirtyTwo", 48000.0f,
     {{"first", 30.0f}, {"gain_db", -4.0f}},
     {{30, 3300, -4}, {31, 3410, -4}, {32, 3520, -4}}},
    {"StopsBelowFortyFivePercentOfTheRate", 48000.0f,
     {{"fundamental_hz", 2000.0f}, {"harmonics", 32.0f}, {"gain_db", 2.0f}},
     {{1, 2000, 2}, {2, 4000, 2}, {3, 6000, 2}, {4, 8000, 2}, {5, 10000, 2},
      {6, 12000, 2}, {7, 14000, 2}, {8, 16000, 2}, {9, 18000, 2}, {10, 20000, 2}}},
    {"StretchMovesTheBands", 48000.0f,
     {{"fundamental_hz", 100.0f}, {"first", 4.0f}, {"harmonics", 5.0f}, {"stretch", 0.01f}, {"gain_db", 6.0f}},
     {{4, 400 * std::sqrt(1.16), 6}, {5, 500 * std::sqrt(1.25), 6}, {6, 600 * std::sqrt(1.36), 6},
      {7, 700 * std::sqrt(1.49), 6}, {8, 800 * std::sqrt(1.64), 6}}},
    {"TiltAddsPerOctaveOfHarmonicNumber", 48000.0f,
     {{"gain_db", -6.0f}, {"tilt_db_oct", 3.0f}},
     {{1, 110, -6}, {2, 220, -3}, {3, 330, -6 + 3 * octaves(3)}, {5, 550, -6 + 3 * octaves(5)},
      {6, 660, -6 + 3 * octaves(6)}, {7, 770, -6 + 3 * octaves(7)}, {8, 880, 3}}},
    {"OddAlone", 48000.0f, {{"odd_db", 6.0f}}, {{1, 110, 6}, {3, 330, 6}, {5, 550, 6}, {7, 770, 6}}},
    {"EvenAlone", 44100.0f, {{"even_db", -5.0f}}, {{2, 220, -5}, {4, 440, -5}, {6, 660, -5}, {8, 880, -5}}},
    {"TrimsActOnTheirHarmonics", 48000.0f,
     {{"trim_1_db", 1.0f}, {"trim_2_db", -2.0f}, {"trim_4_db", 4.0f}, {"trim_7_db", -7.0f}, {"trim_8_db", 8.0f},
      {"harmonics", 12.0f}, {"gain_db", 0.5f}},
     {{1, 110, 1.5}, {2, 220, -1.5}, {3, 330, 0.5}, {4, 440, 4.5}, {5, 550, 0.5}, {6, 660, 0.5},
      {7, 770, -6.5}, {8, 880, 8.5}, {9, 990, 0.5}, {10, 1100, 0.5}, {11, 1210, 0.5}, {12, 1320, 0.5}}},
    {"GainIsHeldToThirtySixDecibels", 48000.0f,
     {{"gain_db", 24.0f}, {"odd_db", 24.0f}, {"trim_1_db", 2.0f}, {"harmonics", 3.0f}},
     {{1, 110, 36}, {2, 220, 24}, {3, 330, 36}}},
    {"TwoHundredthsOfADecibelIsActive", 48000.0f,
     {{"gain_db", 0.02f}, {"harmonics", 2.0f}},
     {{1, 110, 0.02}, {2, 220, 0.02}}},
    {"LessThanTwoHundredthsOfADecibelIsInactive", 48000.0f, {{"gain_db", -0.0199f}, {"harmonics", 32.0f}}, {}},
    {"CountsRoundHalvesAwayFromZero", 48000.0f,
     {{"first", 1.5f}, {"harmonics", 2.5f}, {"gain_db", 3.0f}},
     {{2, 220, 3}, {3, 330, 3}, {4, 440, 3}}},
    {"CountsRoundDown", 48000.0f,
     {{"first", 2.49f}, {"harmonics", 1.4f}, {"gain_db", 3.0f}},
     {{2, 220, 3}}},
};
// clang-format on

class HarmonicEqPlacement : public ::testing::TestWithParam<PlacementCase> {};

// The rows show the placement rules. With no fundamental set, band k sits at 110 k. With stretch
// 0.01, band 4 at a 100 Hz fundamental sits at 400·sqrt(1 + 0.01·16). With tilt 3 dB/oct on a −6
// dB gain, band 8 reads −6 + 3·3 = 3. At 2000 Hz the bands stop at 10, because 22000 Hz exceeds
// 0.45·48000 = 21600.
TEST_P(HarmonicEqPlacement, BandsSitOnTheHarmonicsWithTheirGains) {
    const PlacementCase& row = GetParam();
    const HarmonicEq eq = prepared(row.rate, 1, row.settings);
    std::vector<std::uint32_t> expected;
    for (const Band& band : row.bands) expected.push_back(band.k);
    // ASSERT ends the row on a mismatch, so the per-band loop below only runs against the expected
    // active set.
    ASSERT_EQ(active_bands(eq), expected);
    for (const Band& band : row.bands) {
        SCOPED_TRACE(::testing::Message() << "band " << band.k);
        const Coefficients& c = eq.bands[band.k - 1];
        // Gains add up and are then held: band 7 in the trims row reads 0.5 − 7 = −6.5, and band 1
        // in the clamp row reads 24 + 24 + 2 = 50, held at 36.
        EXPECT_NEAR(band_db(c, band.freq, row.rate), band.gain_db, 0.002);
        // A band of 0.02 dB is too flat for its centre to be found.
        if (std::fabs(band.gain_db) > 0.1) {
            // Searches from 0.8 f to 1.25 f, a factor of 1.25 either way, and requires the peak to
            // lie within 0.1 % of the expected frequency.
            EXPECT_NEAR(centre(c, band.freq * 0.8, band.freq * 1.25, row.rate) / band.freq, 1.0, 1e-3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, HarmonicEqPlacement, ::testing::ValuesIn(PLACEMENT_CASES), loom::test::RowName{});

TEST(HarmonicEq, BandwidthIsAFractionOfTheFundamental) {
    // bandwidth 0.25 at 100 Hz: every band 25 Hz wide, so Q = k / 0.25.
    const HarmonicEq eq = prepared(48000.0f, 1, {{"fundamental_hz", 100.0f}, {"harmonics", 10.0f}, {"gain_db", 12.0f}});
    // Ten harmonics at 100 Hz reach only 1000 Hz, so none is dropped by the frequency limit.
    ASSERT_EQ(active_bands(eq).size(), 10u);
    for (std::uint32_t k : {1u, 2u, 5u, 10u})
        EXPECT_NEAR(measured_q(eq.bands[k - 1], 100.0 * k, 48000.0) / (4.0 * k), 1.0, 1e-3) << "band " << k;

    // bandwidth 0.02 at 20 Hz asks Q = 50 k: 250 for band 5, 300 for band 6, and band 7 is
    // held to 300.
    const HarmonicEq narrow = prepared(
        8000.0f, 1, {{"fundamental_hz", 20.0f}, {"bandwidth", 0.02f}, {"gain_db", -12.0f}, {"harmonics", 8.0f}});
    for (std::uint32_t k : {5u, 6u, 7u, 8u}) {
        // min(50 k, 300) gives 250, 300, 300 and 300 for bands 5 to 8, so bands 7 and 8 both sit
        // at the cap.
        const double q = std::min(50.0 * k, 300.0);
        EXPECT_NEAR(measured_q(narrow.bands[k - 1], 20.0 * k, 8000.0) / q, 1.0, 2e-3) << "band " << k;
    }
}

// The fundamental and the bandwidth glide in octaves, gains and trims in dB, each by
// 1 − exp(−32 / (rate × 0.008)) of the remaining distance per period; the first period after
// `prepare` is at the targets.
TEST(HarmonicEq, ValuesGlideByOneStepPerPeriod) {
    const double rate = 48000.0;
    // At 48000 Hz the exponent is −32 / 384 ≈ −0.0833, giving s ≈ 0.0800 per period.
    const double s = 1.0 - std::exp(-32.0 / (rate * 0.008));
    EXPECT_NEAR(s, 0.08, 1e-3);
    HarmonicEq eq;
    eq.prepare(48000.0f, 1);
    eq.control(arguments({{"fundamental_hz", 100.0f}, {"harmonics", 1.0f}, {"gain_db", 0.0f}, {"trim_1_db", 3.0f}}));
    ASSERT_EQ(active_bands(eq), std::vector<std::uint32_t>{1});
    EXPECT_NEAR(band_db(eq.bands[0], 100.0, rate), 3.0, 1e-3);
    // Q is 4 for band 1 at 100 Hz with the default bandwidth, matching the previous test.
    EXPECT_NEAR(measured_q(eq.bands[0], 100.0, rate), 4.0, 4e-3);

    // Every glided value jumps at once: the fundamental rises two octaves, gain goes from 0 to 12,
    // the trim from 3 to −6, and the bandwidth from its default 0.25 to 1, also two octaves.
    const std::vector<float> jump = arguments({{"fundamental_hz", 400.0f},
                                               {"harmonics", 1.0f},
                                               {"gain_db", 12.0f},
                                               {"trim_1_db", -6.0f},
                                               {"bandwidth", 1.0f}});
    for (int period = 1; period <= 12; ++period) {
        eq.control(jump);
        // The fraction of each distance still to go after `period` steps: 0.92 after period 1 and
        // about 0.37 after period 12.
        const double left = std::pow(1.0 - s, period);
        // Both values move by two octaves, so each lies 2·left octaves short of its target.
        const double f0 = std::exp2(std::log2(400.0) - left * 2.0);
        const double bw = std::exp2(-left * 2.0);
        // The band's gain is gain_db plus trim_1. For period 1 this is 12·0.08 + (−6 + 9·0.92) =
        // 0.96 + 2.28 = 3.24 dB.
        const double gain = 12.0 * (1.0 - left) + (-6.0 + 9.0 * left);
        SCOPED_TRACE(period);
        EXPECT_NEAR(centre(eq.bands[0], f0 * 0.8, f0 * 1.25, rate) / f0, 1.0, 1e-3);
        EXPECT_NEAR(band_db(eq.bands[0], f0, rate), gain, 2e-3);
        // For band 1, Q = 1 / bandwidth, so the product should stay 1 at every step.
        EXPECT_NEAR(measured_q(eq.bands[0], f0, rate) * bw, 1.0, 2e-3);
    }

    // A second prepare drops the glide, so the next control lands on the targets: 400 Hz and 12 −
    // 6 = 6 dB.
    eq.prepare(48000.0f, 1);
    eq.control(jump);
    EXPECT_NEAR(centre(eq.bands[0], 320.0, 500.0, rate) / 400.0, 1.0, 1e-3);
    EXPECT_NEAR(band_db(eq.bands[0], 400.0, rate), 6.0, 1e-3);
}

// Sines through `process` follow the product of the active bands' responses. Even bands that
// glided to silence keep their old coefficients but no longer run.
TEST(HarmonicEq, SignalRunsThroughTheActiveBandsOnly) {
    // Of the default eight harmonics, odd_db acts on bands 1, 3, 5 and 7 and even_db on bands 2,
    // 4, 6 and 8.
    const std::vector<float> both = arguments({{"fundamental_hz", 1000.0f}, {"odd_db", 6.0f}, {"even_db", 9.0f}});
    const std::vector<float> odd_only = arguments({{"fundamental_hz", 1000.0f}, {"odd_db", 6.0f}});
    HarmonicEq eq;
    eq.prepare(48000.0f, 2);
    eq.control(both);
    ASSERT_EQ(active_bands(eq).size(), 8u);
    // After 100 periods the even gain has shrunk to 9·0.92^100 ≈ 0.002 dB, below the 0.02 dB
    // threshold, so the even bands go inactive.
    for (int period = 0; period < 100; ++period) eq.control(odd_only);
    ASSERT_EQ(active_bands(eq), (std::vector<std::uint32_t>{1, 3, 5, 7}));
    // A b0 other than 1 shows that band 2 is not pass-through, so a matching measurement below can
    // only come from skipping it.
    EXPECT_NE(eq.bands[1].b0, 1.0f);
    for (double freq : {1000.0, 1500.0, 2000.0, 3000.0, 4000.0, 7000.0}) {
        std::complex<double> expected = 1.0;
        for (std::uint32_t k : {1u, 3u, 5u, 7u}) expected *= section_response(eq.bands[k - 1], freq, 48000.0);
        // The lambda re-sends odd_only, keeping the targets unchanged while measured_gain drives
        // the block.
        const double gain = loom::test::measured_gain(eq, 2, freq, 48000.0, [&] { eq.control(odd_only); });
        EXPECT_NEAR(to_db(gain), to_db(std::abs(expected)), 0.005) << freq << " Hz";
    }
}

TEST(HarmonicEq, ADepartingBandLeavesItsMemoryAtRest) {
    HarmonicEq eq = prepared(48000.0f, 2, {{"gain_db", 6.0f}, {"harmonics", 4.0f}});
    Frame frame = signal_frame(2, 32);
    eq.process(frame, 0);
    // state[c] holds two floats per band, at 2(k−1) and 2(k−1)+1, so slot 2b is the first memory
    // of band b+1 on channel 1.
    for (std::uint32_t b = 0; b < 4; ++b) EXPECT_NE(eq.state[1][2 * b], 0.0f) << b;
    // Bands 1 to 3 leave (their numbers now lie before `first`); band 4 stays.
    eq.control(arguments({{"gain_db", 6.0f}, {"harmonics", 1.0f}, {"first", 4.0f}}));
    ASSERT_EQ(active_bands(eq), std::vector<std::uint32_t>{4});
    Frame next = signal_frame(2, 32, 32);
    eq.process(next, 0);
    for (std::size_t c = 0; c < 2; ++c) {
        // Slots 0 to 5 belong to bands 1 to 3 and must be zero, while slot 6, the first memory of
        // band 4, keeps running.
        for (std::uint32_t slot = 0; slot < 6; ++slot) EXPECT_EQ(eq.state[c][slot], 0.0f) << c << " " << slot;
        EXPECT_NE(eq.state[c][6], 0.0f);
    }
}

// With every argument at its default no band is active, and the output must equal the input bit
// for bit over several periods.
TEST(HarmonicEq, DefaultsPassTheSignalUnchanged) {
    HarmonicEq eq;
    eq.prepare(48000.0f, 2);
    for (std::size_t period = 0; period < 3; ++period) {
        eq.control(arguments({}));
        EXPECT_TRUE(active_bands(eq).empty());
        Frame frame = signal_frame(2, 32, 32 * period);
        eq.process(frame, 0);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::uint32_t j = 0; j < 32; ++j) ASSERT_EQ(frame.channels[c][j], signal(c, 32 * period + j));
    }
}

TEST(HarmonicEq, MadeAndPreparedStatesAreAtRest) {
    // The cast gives access to HarmonicEq's fields; before any prepare the memory is empty and
    // every band is pass-through.
    const std::unique_ptr<loom::Block> block = HarmonicEq::make();
    const HarmonicEq& made = static_cast<const HarmonicEq&>(*block);
    EXPECT_TRUE(made.state.empty());
    EXPECT_TRUE(active_bands(made).empty());
    EXPECT_FALSE(made.log_fundamental.started || made.stretch.started || made.trims[7].started);
    for (const Coefficients& c : made.bands)
        EXPECT_TRUE(c.b0 == 1.0f && c.b1 == 0.0f && c.b2 == 0.0f && c.a1 == 0.0f && c.a2 == 0.0f);

    HarmonicEq eq = prepared(48000.0f, 2, {{"gain_db", 6.0f}});
    Frame frame = signal_frame(2, 32);
    eq.process(frame, 0);
    // Re-preparing a used block at a new rate and channel count must resize the memory, zero it,
    // reset the bands and glides, and recompute the smoothing.
    eq.prepare(96000.0f, 3);
    EXPECT_EQ(eq.state.size(), 3u);
    for (const auto& memory : eq.state) EXPECT_EQ(memory, (std::array<float, 64>{}));
    EXPECT_TRUE(active_bands(eq).empty());
    EXPECT_EQ(eq.bands[0].b0, 1.0f);
    EXPECT_EQ(eq.bands[0].a1, 0.0f);
    EXPECT_FALSE(eq.log_fundamental.started || eq.gain_db.started || eq.log_bandwidth.started || eq.trims[0].started);
    EXPECT_EQ(eq.gain_db.value, 0.0f);
    // Compared exactly: 1 − exp(−32 / 768) ≈ 0.0408 at 96 kHz, in float.
    EXPECT_EQ(eq.smoothing, 1.0f - std::exp(-32.0f / (96000.0f * 0.008f)));
}

// Channels run two by two: with an odd count the last runs alone, and every channel passes
// through the active bands in ascending order, each a transposed direct form II section,
// sample for sample as it does alone.
TEST(HarmonicEq, EveryChannelRunsItsOwnBandsWhateverTheCount) {
    // One, three and five channels cover a single channel and an odd last channel left over after
    // the pairs.
    for (const std::uint32_t channels : {1u, 3u, 5u}) {
        SCOPED_TRACE(::testing::Message() << channels << " channels");
        HarmonicEq eq =
            prepared(48000.0f, channels, {{"fundamental_hz", 440.0f}, {"odd_db", 6.0f}, {"even_db", -4.0f}});
        const std::vector<std::uint32_t> bands = active_bands(eq);
        ASSERT_EQ(bands.size(), 8u);
        // The reference memory is laid out like eq.state, with two floats per band at 2(k−1).
        std::vector<std::array<float, 64>> memory(channels, std::array<float, 64>{});
        for (std::size_t period = 0; period < 3; ++period) {
            Frame frame = signal_frame(channels, 32, 32 * period);
            eq.process(frame, 0);
            for (std::size_t c = 0; c < channels; ++c)
                for (std::uint32_t j = 0; j < 32; ++j) {
                    float x = signal(c, 32 * period + j);
                    for (const std::uint32_t k : bands) {
                        const Coefficients& band = eq.bands[k - 1];
                        float& s1 = memory[c][2 * (k - 1)];
                        float& s2 = memory[c][2 * (k - 1) + 1];
                        // y = b0 x + s1, then both memories are updated from x and y; a1 and a2
                        // are subtracted, so they act as denominator coefficients.
                        const float y = band.b0 * x + s1;
                        s1 = s2 + band.b1 * x - band.a1 * y;
                        s2 = band.b2 * x - band.a2 * y;
                        x = y;
                    }
                    // ASSERT_EQ demands bitwise equality, so the block must produce the same float
                    // results as this loop.
                    ASSERT_EQ(frame.channels[c][j], x) << c << " " << j;
                }
        }
        // The memory must match too, so the next period starts from the same state.
        EXPECT_EQ(eq.state, memory);
    }
}

TEST(HarmonicEq, ChannelsBeyondThePreparedOnesAreUnchanged) {
    // Prepared for one channel but given three: channel 0 must change under the 6 dB bands, while
    // channels 1 and 2 pass untouched.
    HarmonicEq eq = prepared(48000.0f, 1, {{"gain_db", 6.0f}});
    Frame frame = signal_frame(3, 32);
    eq.process(frame, 0);
    bool changed = false;
    for (std::uint32_t j = 0; j < 32; ++j) {
        changed = changed || frame.channels[0][j] != signal(0, j);
        EXPECT_EQ(frame.channels[1][j], signal(1, j));
        EXPECT_EQ(frame.channels[2][j], signal(2, j));
    }
    EXPECT_TRUE(changed);
}

TEST(HarmonicEq, SilenceAfterASignalEmptiesTheMemoryWithoutDenormals) {
    // At 500 Hz all 32 harmonics, up to 16000 Hz, lie below 21600 Hz, so every band's memory gets
    // filled.
    const std::vector<float> args = arguments({{"fundamental_hz", 500.0f}, {"harmonics", 32.0f}, {"gain_db", 9.0f}});
    HarmonicEq eq;
    eq.prepare(48000.0f, 1);
    for (std::size_t period = 0; period < 10; ++period) {
        eq.control(args);
        Frame loud = signal_frame(1, 32, 32 * period);
        eq.process(loud, 0);
    }
    bool all_zero = false;
    // Up to 2000 silent periods; the loop stops as soon as every slot is exactly zero.
    for (int period = 0; period < 2000 && !all_zero; ++period) {
        eq.control(args);
        Frame silence(1);
        silence.len = 32;
        eq.process(silence, 0);
        all_zero = true;
        for (float m : eq.state[0]) {
            // Each slot must be exactly zero or at least 1e-20 in size, which rules out values
            // that have drifted into the tiny range, denormals included.
            ASSERT_TRUE(m == 0.0f || std::fabs(m) >= 1e-20f) << m;
            all_zero = all_zero && m == 0.0f;
        }
    }
    EXPECT_TRUE(all_zero);
}

TEST(HarmonicEq, PeriodSplitOverSeveralCallsEqualsOneCall) {
    const std::vector<float> first = arguments({{"gain_db", 6.0f}, {"tilt_db_oct", -3.0f}});
    const std::vector<float> second = arguments({{"fundamental_hz", 300.0f}, {"odd_db", -9.0f}, {"stretch", 0.01f}});
    HarmonicEq whole;
    HarmonicEq pieces;
    whole.prepare(48000.0f, 2);
    pieces.prepare(48000.0f, 2);
    // Both blocks are prepared identically, so any difference between them comes from how the
    // period is split.
    loom::test::expect_split_equals_whole(whole, pieces, first, second, 7);
}

TEST(HarmonicEq, ControlAndProcessDoNotAllocate) {
    HarmonicEq eq;
    eq.prepare(48000.0f, 2);
    const std::vector<float> full = arguments({{"fundamental_hz", 60.0f}, {"harmonics", 32.0f}, {"gain_db", -6.0f}});
    const std::vector<float> other = arguments({{"fundamental_hz", 50.0f}, {"harmonics", 32.0f}, {"odd_db", 6.0f}});
    Frame frame = signal_frame(2, 32);
    // The counter starts after prepare and after the vectors and frame are built, so only
    // allocations inside control and process are counted.
    loom::test::AllocationCounter counter;
    for (int period = 0; period < 8; ++period) {
        // Alternating the targets changes the fundamental every period, so the bands glide and
        // their coefficients are recomputed inside the counted region.
        eq.control(period % 2 == 0 ? full : other);
        eq.process(frame, 0);
    }
    EXPECT_EQ(counter.count(), 0u);
}

TEST(HarmonicEqDeathTest, TooFewArgumentValuesAreFatal) {
    HarmonicEq eq;
    eq.prepare(48000.0f, 1);
    const std::vector<float> sixteen(16, 1.0f);
    // Sixteen values, one short of the 17 that the message names, must end the process with that
    // message.
    EXPECT_DEATH(eq.control(sixteen), "harmonic_eq: control needs 17 argument values");
}

} // namespace

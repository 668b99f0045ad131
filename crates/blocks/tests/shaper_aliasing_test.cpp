// The shaper against aliasing: the half-band filters it designs, the latency it reports, the
// antiderivatives of its curves, and the spectra of a sine through every curve and mode.

#include "blocks/half_band.hpp"
#include "blocks/half_band_iir.hpp"
#include "blocks/shaper.hpp"

#include "frames.hpp"
#include "loom/test/row_name.hpp"
#include "spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace {

using loom::Frame;
using loom::Shaper;
using loom::test::Distortion;

constexpr double RATE = 48000.0;
constexpr std::size_t SIZE = 8192;   // analysed samples: 5.86 Hz per bin at 48 kHz
constexpr std::size_t SETTLE = 4096; // samples run first, for the filters and the glides
const float MINUS_ONE_DB = static_cast<float>(std::pow(10.0, -1.0 / 20.0));

// The odd bins nearest 1, 2.5, 5 and 10 kHz: 1001.95, 2501.95, 4998.05 and 10001.95 Hz.
const std::size_t BIN_1K = loom::test::odd_bin(1000.0, RATE, SIZE);
const std::size_t BIN_2K5 = loom::test::odd_bin(2500.0, RATE, SIZE);
const std::size_t BIN_5K = loom::test::odd_bin(5000.0, RATE, SIZE);
const std::size_t BIN_10K = loom::test::odd_bin(10000.0, RATE, SIZE);

// Oversample choice (0 = 1x .. 4 = 16x), antialias choice (0 off, 1 adaa) and phase choice
// (0 linear, 1 minimum).
struct Mode {
    float oversample;
    float antialias;
    float phase = 0.0f;
};

const char* const PHASE_NAMES[] = {"linear", "minimum"};

// A mono sine of amplitude `amplitude` on bin `bin` through a shaper with `curve` and
// `drive_db` (bias and output 0), 32 samples at a time; the analysis of the samples after
// the first `SETTLE` plus the latency. Cached: the table tests ask for the same runs.
Distortion measure(std::uint32_t curve, Mode mode, std::size_t bin, float drive_db = 24.0f,
                   float amplitude = MINUS_ONE_DB) {
    static std::map<std::tuple<std::uint32_t, float, float, float, std::size_t, float, float>, Distortion> cache;
    const auto key = std::make_tuple(curve, mode.oversample, mode.antialias, mode.phase, bin, drive_db, amplitude);
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
    Shaper shaper;
    const float args[] = {static_cast<float>(curve), drive_db, 0.0f, 0.0f, mode.oversample, mode.antialias, mode.phase};
    shaper.configure(args);
    shaper.prepare(static_cast<float>(RATE), 1);
    const std::size_t skip = SETTLE + shaper.latency();
    const std::size_t total = (skip + SIZE + 31) / 32 * 32;
    std::vector<float> out;
    out.reserve(total);
    Frame frame(1);
    frame.len = 32;
    const double step = 2.0 * 3.14159265358979323846 * static_cast<double>(bin) / static_cast<double>(SIZE);
    for (std::size_t start = 0; start < total; start += 32) {
        shaper.control(args);
        for (std::size_t j = 0; j < 32; ++j)
            frame.channels[0][j] =
                amplitude * static_cast<float>(std::sin(step * static_cast<double>((start + j) % SIZE)));
        shaper.process(frame, 0);
        out.insert(out.end(), frame.channels[0].begin(), frame.channels[0].end());
    }
    const Distortion result = loom::test::distortion(std::span<const float>(out).subspan(skip, SIZE), bin, RATE);
    cache.emplace(key, result);
    return result;
}

const char* const CURVE_NAMES[] = {"tanh", "hard", "softclip", "fold", "tube"};

// ---------------------------------------------------------------------------------------------
// The filters.

// Through `stages` stages up at `rate`: the gain at `freq` Hz (of the highest rate) of the
// whole interpolator, each stage's response taken at its own rate.
double chain_gain(const std::vector<loom::HalfBand>& filters, double rate, double freq) {
    double gain = 1.0;
    double high = 2.0 * rate;
    for (const loom::HalfBand& filter : filters) {
        gain *= loom::half_band_gain(filter, freq / high);
        high *= 2.0;
    }
    return gain;
}

// Up and back down, every frequency up to 20 kHz passes within ±0.05 dB; every image, from
// 0.55 × the rate to half the highest rate, is at least 110 dB down on the way up (and, the
// filters being the same, every alias on the way down).
TEST(HalfBand, EveryChainIsFlatTo20kHzAndStopsFrom055TimesTheRate) {
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0}) {
        for (std::uint32_t stages = 1; stages <= 4; ++stages) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, " << (1u << stages) << "x");
            const std::vector<loom::HalfBand> filters = loom::design_stages(rate, stages, Shaper::ATTENUATION_DB);
            ASSERT_EQ(filters.size(), stages);
            double worst_pass = 0.0;
            for (double f = 0.0; f <= std::min(20000.0, 0.45 * rate); f += 25.0) {
                const double up_and_down = chain_gain(filters, rate, f) * chain_gain(filters, rate, f);
                worst_pass = std::max(worst_pass, std::fabs(20.0 * std::log10(up_and_down)));
            }
            EXPECT_LE(worst_pass, 0.05);
            const double top = rate * std::ldexp(1.0, static_cast<int>(stages)) / 2.0;
            double worst_stop = -400.0;
            for (double f = 0.55 * rate; f <= top; f += rate / 2000.0)
                worst_stop = std::max(worst_stop, 20.0 * std::log10(chain_gain(filters, rate, f) + 1e-20));
            EXPECT_LE(worst_stop, -110.0);
        }
    }
}

// The minimum-phase stages: the same floors as the linear-phase ones.
TEST(AllpassHalfBand, EveryChainIsFlatTo20kHzAndStopsFrom055TimesTheRate) {
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0}) {
        for (std::uint32_t stages = 1; stages <= 4; ++stages) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, " << (1u << stages) << "x");
            const std::vector<loom::AllpassHalfBand> filters =
                loom::design_allpass_stages(rate, stages, Shaper::ATTENUATION_DB);
            ASSERT_EQ(filters.size(), stages);
            const auto gain = [&](double f) {
                double g = 1.0;
                double high = 2.0 * rate;
                for (const loom::AllpassHalfBand& filter : filters) {
                    g *= loom::allpass_half_band_gain(filter, f / high);
                    high *= 2.0;
                }
                return g;
            };
            double worst_pass = 0.0;
            for (double f = 0.0; f <= std::min(20000.0, 0.45 * rate); f += 25.0)
                worst_pass = std::max(worst_pass, std::fabs(20.0 * std::log10(gain(f) * gain(f))));
            EXPECT_LE(worst_pass, 0.05);
            const double top = rate * std::ldexp(1.0, static_cast<int>(stages)) / 2.0;
            double worst_stop = -400.0;
            for (double f = 0.55 * rate; f <= top; f += rate / 2000.0)
                worst_stop = std::max(worst_stop, 20.0 * std::log10(gain(f) + 1e-20));
            EXPECT_LE(worst_stop, -110.0);
            // Later stages have far wider transitions and need far fewer sections.
            for (std::size_t k = 0; k < filters.size(); ++k) {
                EXPECT_EQ(filters[k].branch0.size(), filters[k].branch1.size());
                if (k > 0) {
                    EXPECT_LT(filters[k].sections(), filters[0].sections());
                }
                for (const float a : filters[k].branch0) EXPECT_TRUE(a > 0.0f && a < 1.0f);
                for (const float a : filters[k].branch1) EXPECT_TRUE(a > 0.0f && a < 1.0f);
            }
        }
    }
}

// Minimum phase has no latency; a sine through a curve that passes it unchanged (hard, no
// drive) comes out with the gain and phase of the stages' responses, up and back down, worked
// out from the designed coefficients: the polyphase branches are the filter they stand for.
TEST(ShaperOversampling, MinimumPhaseShiftsEachSineByTheStagesPhase) {
    for (const float rate : {44100.0f, 48000.0f}) {
        for (float oversample = 1.0f; oversample <= 4.0f; oversample += 1.0f) {
            for (const double freq : {1000.0, 7000.0, 15000.0, 19000.0}) {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, choice " << oversample << ", " << freq << " Hz");
                Shaper shaper;
                const float args[] = {1.0f, 0.0f, 0.0f, 0.0f, oversample, 0.0f, 1.0f};
                shaper.configure(args);
                shaper.prepare(rate, 2);
                EXPECT_EQ(shaper.latency(), 0u);
                std::complex<double> h = 1.0;
                double high = 2.0 * rate;
                for (const loom::AllpassHalfBand& filter : shaper.allpass) {
                    const std::complex<double> stage = loom::allpass_half_band_response(filter, freq / high);
                    h *= stage * stage; // up, then down
                    high *= 2.0;
                }
                const double w = 2.0 * 3.14159265358979 * freq / static_cast<double>(rate);
                Frame frame(2);
                frame.len = 32;
                double worst = 0.0;
                for (std::size_t start = 0; start < 4096; start += 32) {
                    shaper.control(args);
                    for (std::size_t c = 0; c < 2; ++c)
                        for (std::size_t j = 0; j < 32; ++j)
                            frame.channels[c][j] = static_cast<float>(
                                0.7 * std::sin(w * static_cast<double>(start + j) + static_cast<double>(c)));
                    shaper.process(frame, 0);
                    for (std::size_t c = 0; c < 2; ++c)
                        for (std::size_t j = 0; j < 32; ++j) {
                            if (start + j < 2048) continue;
                            const double expected =
                                0.7 * std::abs(h) *
                                std::sin(w * static_cast<double>(start + j) + static_cast<double>(c) + std::arg(h));
                            worst = std::max(worst, std::fabs(frame.channels[c][j] - expected));
                        }
                }
                EXPECT_LT(worst, 1e-5);
            }
        }
    }
}

// A half-band: every even tap but the centre is zero by construction, so what is stored are
// the odd taps; they are symmetric and add up to one half.
TEST(HalfBand, OddTapsAreSymmetricAndAddUpToOneHalf) {
    for (const double pass : {0.2, 0.1125, 0.05}) {
        const loom::HalfBand filter = loom::design_half_band(pass, 115.0);
        ASSERT_EQ(filter.odd.size() % 2, 0u);
        EXPECT_EQ(filter.half(), loom::half_band_half(pass, 115.0));
        double sum = 0.0;
        for (std::size_t k = 0; k < filter.odd.size(); ++k) {
            EXPECT_EQ(filter.odd[k], filter.odd[filter.odd.size() - 1 - k]) << k;
            sum += filter.odd[k];
        }
        EXPECT_NEAR(sum, 0.5, 1e-6);
        EXPECT_NEAR(loom::half_band_gain(filter, 0.0), 1.0, 1e-6);
        EXPECT_NEAR(loom::half_band_gain(filter, 0.25), 0.5, 1e-6); // the corner, by symmetry
    }
}

// With the hard curve and no drive a signal within ±1 passes the curve unchanged, so the
// output is the input delayed by exactly the reported latency (up to the filters' ripple).
TEST(ShaperOversampling, OutputIsTheInputDelayedByTheReportedLatency) {
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (float oversample = 1.0f; oversample <= 4.0f; oversample += 1.0f) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, choice " << oversample);
            Shaper shaper;
            const float args[] = {1.0f, 0.0f, 0.0f, 0.0f, oversample, 0.0f};
            shaper.configure(args);
            shaper.prepare(rate, 1);
            const std::uint32_t latency = shaper.latency();
            EXPECT_GT(latency, 0u);
            EXPECT_LT(latency, 128u);
            // Two sines well inside the passband.
            const auto input = [&](std::size_t i) {
                const double t = static_cast<double>(i) / static_cast<double>(rate);
                return static_cast<float>(0.4 * std::sin(2.0 * 3.14159265358979 * 997.0 * t) +
                                          0.3 * std::sin(2.0 * 3.14159265358979 * 7001.0 * t + 1.0));
            };
            Frame frame(1);
            frame.len = 32;
            double worst = 0.0;
            for (std::size_t start = 0; start < 4096; start += 32) {
                shaper.control(args);
                for (std::size_t j = 0; j < 32; ++j) frame.channels[0][j] = input(start + j);
                shaper.process(frame, 0);
                for (std::size_t j = 0; j < 32; ++j)
                    if (start + j >= 1024)
                        worst = std::max(
                            worst, static_cast<double>(std::fabs(frame.channels[0][j] - input(start + j - latency))));
            }
            EXPECT_LT(worst, 1e-4);
        }
    }
}

// After the input falls silent the filters ring for less than the reported tail; from then on
// every output is exactly 0, whatever the curve, bias and mode. At 1x without adaa there is
// no tail.
TEST(ShaperOversampling, FallsSilentWithinItsTail) {
    for (float oversample = 0.0f; oversample <= 4.0f; oversample += 1.0f)
        for (float antialias : {0.0f, 1.0f})
            for (float phase : {0.0f, 1.0f})
                for (float curve : {0.0f, 1.0f, 3.0f, 4.0f}) {
                    SCOPED_TRACE(::testing::Message()
                                 << curve << " " << oversample << " " << antialias << " " << phase);
                    Shaper shaper;
                    const float args[] = {curve, 18.0f, 0.4f, 0.0f, oversample, antialias, phase};
                    shaper.configure(args);
                    shaper.prepare(44100.0f, 1);
                    const std::uint32_t tail = shaper.tail(args, 44100.0f);
                    // Minimum phase: no latency, and the filters ring for a while.
                    EXPECT_EQ(shaper.ringing > 0, phase > 0.0f && oversample > 0.0f);
                    EXPECT_EQ(tail,
                              oversample == 0.0f && antialias == 0.0f ? 0u : 2 * shaper.latency() + shaper.ringing + 1);
                    constexpr std::size_t LOUD = 200;
                    Frame frame(1);
                    frame.len = 32;
                    for (std::size_t start = 0; start < LOUD + tail + 64; start += 32) {
                        shaper.control(args);
                        for (std::size_t j = 0; j < 32; ++j)
                            frame.channels[0][j] = start + j < LOUD ? loom::test::signal(0, start + j) : 0.0f;
                        shaper.process(frame, 0);
                        for (std::size_t j = 0; j < 32; ++j) {
                            if (start + j >= LOUD + tail) {
                                ASSERT_EQ(frame.channels[0][j], 0.0f) << start + j;
                            }
                        }
                    }
                }
}

// ---------------------------------------------------------------------------------------------
// The antiderivatives.

// Each antiderivative's slope is its curve, on both sides of every knee and across zero, and
// it is 0 at 0; the curve is the block's own.
TEST(ShaperAntiderivative, SlopeOfEveryAntiderivativeIsItsCurve) {
    const double points[] = {-40.0, -3.0, -1.5,   -1.0001, -0.9999, -0.5, -0.01,
                             0.01,  0.3,  0.9999, 1.0001,  2.0,     7.5,  250.0};
    for (std::uint32_t curve = 0; curve < 5; ++curve) {
        SCOPED_TRACE(CURVE_NAMES[curve]);
        EXPECT_EQ(loom::shape_area(curve, 0.0), 0.0);
        for (const double x : points) {
            const double h = 1e-6;
            const double slope = (loom::shape_area(curve, x + h) - loom::shape_area(curve, x - h)) / (2.0 * h);
            // The curve takes the product x·π/2 in 32 bits for fold: its rounding moves the sine.
            const double rounding = curve == 3 ? std::fabs(x) * 2e-7 : 0.0;
            EXPECT_NEAR(slope, loom::shape(curve, static_cast<float>(x)), 2e-6 + rounding) << x;
        }
    }
}

// The antiderivatives are continuous where their formulas change: at ±1 for hard and
// softclip, at 0 for the tube.
TEST(ShaperAntiderivative, ContinuousAtEveryKnee) {
    const struct {
        std::uint32_t curve;
        double knee;
    } knees[] = {{1, 1.0}, {1, -1.0}, {2, 1.0}, {2, -1.0}, {4, 0.0}};
    for (const auto& k : knees) {
        const double below = loom::shape_area(k.curve, std::nextafter(k.knee, -1e9));
        const double above = loom::shape_area(k.curve, std::nextafter(k.knee, 1e9));
        EXPECT_NEAR(below, above, 1e-12) << k.curve << " at " << k.knee;
    }
    EXPECT_DOUBLE_EQ(loom::shape_area(1, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(loom::shape_area(2, 1.0), 0.625);
    EXPECT_NEAR(loom::shape_area(0, 20.0), 20.0 - std::log(2.0), 1e-12);
    EXPECT_NEAR(loom::shape_area(3, 2.0), 4.0 / 3.14159265358979, 1e-6);
}

// With adaa a step from a to b comes out as the curve's mean over a..b, and a constant as the
// curve itself; at 1x the block has no latency.
TEST(ShaperAntiderivative, AveragesTheCurveBetweenSuccessiveInputs) {
    for (std::uint32_t curve = 0; curve < 5; ++curve) {
        SCOPED_TRACE(CURVE_NAMES[curve]);
        Shaper shaper;
        const float args[] = {static_cast<float>(curve), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        shaper.configure(args);
        shaper.prepare(48000.0f, 1);
        EXPECT_EQ(shaper.latency(), 0u);
        shaper.control(args);
        Frame frame = loom::test::mono_frame({0.0f, 1.5f, 1.5f, -0.5f});
        shaper.process(frame, 0);
        const auto mean = [&](double a, double b) {
            return (loom::shape_area(curve, b) - loom::shape_area(curve, a)) / (b - a);
        };
        EXPECT_EQ(frame.channels[0][0], 0.0f);
        EXPECT_NEAR(frame.channels[0][1], mean(0.0, 1.5), 1e-6);
        EXPECT_EQ(frame.channels[0][2], loom::shape(curve, 1.5f));
        EXPECT_NEAR(frame.channels[0][3], mean(1.5, -0.5), 1e-6);
    }
}

// ---------------------------------------------------------------------------------------------
// The modes, frame by frame.

// Silence gives silence, exactly, in every mode and for every curve and bias.
TEST(ShaperOversampling, SilenceStaysSilentInEveryMode) {
    for (float oversample : {0.0f, 1.0f, 3.0f})
        for (float antialias : {0.0f, 1.0f})
            for (float phase : {0.0f, 1.0f})
                for (float curve : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
                    Shaper shaper;
                    const float args[] = {curve, 48.0f, 0.7f, 12.0f, oversample, antialias, phase};
                    shaper.configure(args);
                    shaper.prepare(48000.0f, 2);
                    for (int period = 0; period < 4; ++period) {
                        shaper.control(args);
                        Frame frame(2);
                        frame.len = 32;
                        shaper.process(frame, 0);
                        for (std::size_t c = 0; c < 2; ++c)
                            for (std::uint32_t j = 0; j < 32; ++j)
                                ASSERT_EQ(frame.channels[c][j], 0.0f) << curve << " " << oversample << " " << antialias;
                    }
                }
}

// Periods split over several calls give the samples of whole periods, with drive and output
// gliding, in every mode.
TEST(ShaperOversampling, PeriodSplitOverSeveralCallsEqualsOneCall) {
    for (float oversample : {0.0f, 1.0f, 2.0f, 4.0f})
        for (float antialias : {0.0f, 1.0f})
            for (float phase : {0.0f, 1.0f})
                for (std::uint32_t split : {1u, 13u, 31u}) {
                    SCOPED_TRACE(::testing::Message()
                                 << oversample << " " << antialias << " " << phase << " at " << split);
                    const float first[] = {0.0f, 12.0f, 0.2f, -3.0f, oversample, antialias, phase};
                    const float second[] = {0.0f, 30.0f, 0.2f, 2.0f, oversample, antialias, phase};
                    Shaper whole, pieces;
                    for (Shaper* s : {&whole, &pieces}) {
                        s->configure(first);
                        s->prepare(48000.0f, 2);
                    }
                    loom::test::expect_split_equals_whole(whole, pieces, first, second, split);
                }
}

// The sixth argument absent or "off", the fifth absent or "1x" and the seventh absent or
// "linear": the same bits. At 1x the phase changes nothing.
TEST(ShaperOversampling, DefaultModesGiveTheSameBitsAsFourArguments) {
    for (float curve : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f})
        for (float phase : {0.0f, 1.0f}) {
            const float four[] = {curve, 9.0f, 0.3f, -2.0f};
            const float six[] = {curve, 9.0f, 0.3f, -2.0f, 0.0f, 0.0f, phase};
            Shaper a, b;
            a.configure(four);
            b.configure(six);
            a.prepare(48000.0f, 2);
            b.prepare(48000.0f, 2);
            for (std::size_t period = 0; period < 3; ++period) {
                a.control(four);
                b.control(six);
                Frame x = loom::test::signal_frame(2, 32, 32 * period);
                Frame y = x;
                a.process(x, 0);
                b.process(y, 0);
                EXPECT_EQ(x.channels, y.channels);
            }
            EXPECT_EQ(b.latency(), 0u);
        }
}

// ---------------------------------------------------------------------------------------------
// Measured quality: a −1 dBFS sine at 48 kHz with 24 dB of drive, alias-to-signal ratio
// (everything between 20 Hz and 20 kHz that is not a harmonic, over the fundamental).

struct AliasCase {
    const char* name;
    std::uint32_t curve;
    Mode mode;
    double floor_1k, floor_2k5, floor_5k; // the most alias allowed, dB
};

const AliasCase ALIAS_CASES[] = {
    {"Tanh8x", 0, {3.0f, 0.0f}, -90.0, -90.0, -75.0},
    {"Tanh8xAdaa", 0, {3.0f, 1.0f}, -90.0, -90.0, -75.0},
    {"Tanh16x", 0, {4.0f, 0.0f}, -90.0, -90.0, -75.0},
    {"Hard8xAdaa", 1, {3.0f, 1.0f}, -70.0, -70.0, -60.0},
    {"Hard16xAdaa", 1, {4.0f, 1.0f}, -70.0, -70.0, -60.0},
    {"Tanh8xMinimum", 0, {3.0f, 0.0f, 1.0f}, -90.0, -90.0, -75.0},
    {"Tanh8xAdaaMinimum", 0, {3.0f, 1.0f, 1.0f}, -90.0, -90.0, -75.0},
    {"Tanh16xMinimum", 0, {4.0f, 0.0f, 1.0f}, -90.0, -90.0, -75.0},
    {"Hard8xAdaaMinimum", 1, {3.0f, 1.0f, 1.0f}, -70.0, -70.0, -60.0},
    {"Hard16xAdaaMinimum", 1, {4.0f, 1.0f, 1.0f}, -70.0, -70.0, -60.0},
};

class ShaperAliasFloor : public ::testing::TestWithParam<AliasCase> {};

TEST_P(ShaperAliasFloor, StaysBelowItsFloor) {
    const AliasCase& row = GetParam();
    EXPECT_LE(measure(row.curve, row.mode, BIN_1K).aliases_db, row.floor_1k);
    EXPECT_LE(measure(row.curve, row.mode, BIN_2K5).aliases_db, row.floor_2k5);
    EXPECT_LE(measure(row.curve, row.mode, BIN_5K).aliases_db, row.floor_5k);
}

INSTANTIATE_TEST_SUITE_P(All, ShaperAliasFloor, ::testing::ValuesIn(ALIAS_CASES), loom::test::RowName{});

// adaa alone, at 1x: at least 6 dB fewer aliases than plain 1x for every curve at 1, 2.5 and
// 5 kHz, and at least 10 dB for tanh and hard at 2.5 and 5 kHz.
TEST(ShaperAliasing, AdaaAloneLowersTheAliasesOfEveryCurve) {
    for (std::uint32_t curve = 0; curve < 5; ++curve)
        for (const std::size_t bin : {BIN_1K, BIN_2K5, BIN_5K}) {
            const double off = measure(curve, {0.0f, 0.0f}, bin).aliases_db;
            const double adaa = measure(curve, {0.0f, 1.0f}, bin).aliases_db;
            const double gain = curve <= 1 && bin != BIN_1K ? 10.0 : 6.0;
            EXPECT_LE(adaa, off - gain) << CURVE_NAMES[curve] << " bin " << bin << ": off " << off << ", adaa " << adaa;
        }
}

// Oversampling keeps the fundamental: within 0.1 dB of the same curve at 16x, for every curve,
// factor and frequency. adaa may take up to the response of a two-sample average at the high
// rate, cos(π f / rate), more off: on a saturated curve it takes less, since it averages the
// curve's input, not its output. Fold is left out with adaa: at 24 dB of drive the sine sweeps
// across seven folds, and when the input moves across a good part of a fold in one sample the
// average of the curve along the way is a different curve (its fundamental comes out 0.1 dB
// louder at 2x and 1 kHz and up to 5 dB louder at 2x and 10 kHz; 0.03 dB at 16x).
// Each phase is held to its own 16x.
TEST(ShaperAliasing, EveryOversampledModeKeepsTheFundamentalOf16x) {
    for (std::uint32_t curve = 0; curve < 5; ++curve)
        for (const std::size_t bin : {BIN_1K, BIN_2K5, BIN_5K, BIN_10K})
            for (float phase : {0.0f, 1.0f}) {
                const double reference = measure(curve, {4.0f, 0.0f, phase}, bin).fundamental_db;
                for (float oversample : {1.0f, 2.0f, 3.0f})
                    for (float antialias : {0.0f, 1.0f}) {
                        if (curve == 3 && antialias > 0.0f) continue;
                        const double high = RATE * std::ldexp(1.0, static_cast<int>(oversample));
                        const double freq = static_cast<double>(bin) * RATE / SIZE;
                        const double droop =
                            antialias > 0.0f ? -20.0 * std::log10(std::cos(3.14159265358979 * freq / high)) : 0.0;
                        const double level = measure(curve, {oversample, antialias, phase}, bin).fundamental_db;
                        const auto where = ::testing::Message()
                                           << CURVE_NAMES[curve] << " bin " << bin << " choice " << oversample
                                           << " adaa " << antialias << " " << PHASE_NAMES[phase > 0.0f ? 1 : 0];
                        EXPECT_LE(level, reference + 0.1) << where;
                        EXPECT_GE(level, reference - droop - 0.1) << where;
                    }
            }
}

TEST(ShaperAliasing, QuietSinePassesEveryMode) {
    for (float oversample = 0.0f; oversample <= 4.0f; oversample += 1.0f)
        for (float antialias : {0.0f, 1.0f})
            for (float phase : {0.0f, 1.0f}) {
                const Distortion d = measure(0, {oversample, antialias, phase}, BIN_1K, 0.0f, 0.1f);
                const auto where = ::testing::Message() << oversample << " " << antialias << " " << phase;
                EXPECT_NEAR(d.fundamental_db, -20.0, 0.05) << where;
                EXPECT_LT(d.harmonics_db, -60.0) << where;
                EXPECT_LT(d.aliases_db, -60.0) << where;
            }
}

} // namespace

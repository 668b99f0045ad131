/*
 * Checks the shaper's formula, output = o × (curve(bias + x·d) − curve(bias)) with d and o the
 * drive and output gains, against a local copy of the five curves. `shape_once` prepares a fresh
 * shaper at 48 kHz, sends one four-argument control (curve, drive dB, bias, output dB) and
 * processes one frame. The glide tests instead keep one shaper across two periods, so the second
 * period's drive and output ramp from the first period's values. `tolerance` relaxes the exact
 * comparison only for tanh.
 */
#include "blocks/shaper.hpp"

#include "frames.hpp"
#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using loom::Frame;
using loom::Shaper;
using loom::test::mono_frame;
using loom::test::signal;
using loom::test::signal_frame;

// The five curves as the block's table gives them; tanh correctly rounded (through double),
// which the block's own tanh meets within 2 ulp.
float expected_curve(std::uint32_t curve, float x) {
    // Callers map every curve number of 4 and above to 4 before calling, so only the default
    // branch is ever reached for the tube.
    switch (curve) {
    case 0: return static_cast<float>(std::tanh(static_cast<double>(x)));
    case 1: return x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
    case 2:
        if (x >= 1.0f) return 1.0f;
        if (x <= -1.0f) return -1.0f;
        // At x = 0.5 this gives 1.5 × (0.5 − 0.041667) = 0.6875, the value the point table
        // expects; the branches above make ±1 come out exactly.
        return 1.5f * (x + (x * (x * x)) / -3.0f);
    // The product x·π/2 is rounded in float, as the block does it: x = 1 gives the peak 1 and x =
    // 1.5 gives sin(3π/4) ≈ 0.70711.
    case 3: return std::sin(x * 1.5707964f);
    // At x = 1 this is 1 − e⁻¹ ≈ 0.63212; at x = −1 it is (1 − e^−1.25) × −0.8 ≈ −0.57080.
    default: return x >= 0.0f ? 1.0f - std::exp(-x) : (1.0f - std::exp(1.25f * x)) * -0.8f;
    }
}

// The spacing of floats at |x|.
float ulp(float x) {
    const float a = std::fabs(x);
    // Stepping toward 2a + 1 always moves upward, so at a = 0 it still returns the smallest
    // positive float rather than 0.
    return std::nextafter(a, 2.0f * a + 1.0f) - a;
}

// The allowed distance of o × (curve(u) − curve(bias)) from the value worked out here: exact
// for every curve but tanh, which may be 2 ulp off at each of its two values, and then the
// subtraction and the product may each round the other way.
float tolerance(std::uint32_t curve, float o, float at_u, float at_bias, float expected) {
    // Every curve but tanh must match bit for bit.
    if (curve != 0) return 0.0f;
    return std::fabs(o) * (2.0f * ulp(at_u) + 2.0f * ulp(at_bias) + ulp(at_u - at_bias)) + ulp(expected);
}

// One period through a freshly prepared shaper with the given arguments.
Frame shape_once(float curve, float drive_db, float bias, float output_db, Frame frame) {
    Shaper shaper;
    // The tests compare each output sample with the input at the same index, so they rely on this
    // unconfigured shaper adding no latency.
    shaper.prepare(48000.0f, static_cast<std::uint32_t>(frame.channel_count()));
    const float args[] = {curve, drive_db, bias, output_db};
    // Control must come before process; the first period after prepare takes its targets without a
    // glide.
    shaper.control(args);
    shaper.process(frame, 0);
    return frame;
}

struct PointCase {
    const char* name;
    float curve;
    float input;
    float output; // the value the curve's description gives
    // The allowed distance from `output`; 0 where the description is exact in float.
    float tolerance;
};

// The last row shows curve numbers above 4 are treated as the tube.
const PointCase POINT_CASES[] = {
    {"HardPassesWithin", 1.0f, 0.7f, 0.7f, 0.0f},
    {"HardCutsAbove", 1.0f, 1.5f, 1.0f, 0.0f},
    {"HardCutsBelow", 1.0f, -3.0f, -1.0f, 0.0f},
    {"HardKeepsOne", 1.0f, -1.0f, -1.0f, 0.0f},
    {"SoftclipHalf", 2.0f, 0.5f, 0.6875f, 1e-7f},
    {"SoftclipNegativeHalf", 2.0f, -0.5f, -0.6875f, 1e-7f},
    {"SoftclipOneIsExactlyOne", 2.0f, 1.0f, 1.0f, 0.0f},
    {"SoftclipAboveIsOne", 2.0f, 1.25f, 1.0f, 0.0f},
    {"SoftclipBelowIsMinusOne", 2.0f, -1.0f, -1.0f, 0.0f},
    {"TanhHalf", 0.0f, 0.5f, 0.46211716f, 1e-7f},
    {"TanhLarge", 0.0f, -1.5f, -0.90514825f, 1e-7f},
    {"FoldOneIsPeak", 3.0f, 1.0f, 1.0f, 1e-7f},
    {"FoldHalf", 3.0f, 0.5f, 0.70710677f, 1e-7f},
    {"FoldBeyondFoldsBack", 3.0f, 1.5f, 0.70710677f, 1e-6f},
    {"TubePositive", 4.0f, 1.0f, 0.63212056f, 1e-6f},
    {"TubeNegative", 4.0f, -1.0f, -0.57079616f, 1e-6f},
    {"TubeIndexSevenIsTube", 7.0f, -1.0f, -0.57079616f, 1e-6f},
};

class ShaperPoint : public ::testing::TestWithParam<PointCase> {};

TEST_P(ShaperPoint, PlainCurveMatchesItsDescription) {
    const PointCase& row = GetParam();
    const Frame out = shape_once(row.curve, 0.0f, 0.0f, 0.0f, mono_frame({row.input, 0.0f}));
    // The same mapping of curve numbers to the table's five curves that `expected_curve` relies
    // on.
    const std::uint32_t index = row.curve >= 4.0f ? 4u : static_cast<std::uint32_t>(row.curve);
    const float expected = expected_curve(index, row.input);
    // Two checks: the local formula (exact, or within 2 ulp for tanh) and the described value
    // within its row tolerance.
    EXPECT_NEAR(out.channels[0][0], expected, index == 0 ? 2.0f * ulp(expected) : 0.0f);
    EXPECT_NEAR(out.channels[0][0], row.output, row.tolerance);
    // With bias 0 a zero input gives curve(0) − curve(0), exactly 0.
    EXPECT_EQ(out.channels[0][1], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(All, ShaperPoint, ::testing::ValuesIn(POINT_CASES), loom::test::RowName{});

TEST(Shaper, EveryCurveAndGainMatchesTheFormula) {
    // 5 is included to check that it shapes as the tube.
    for (float curve : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        for (float bias : {-1.0f, -0.3f, 0.0f, 0.5f, 1.0f}) {
            const float drive_db = 9.0f;
            const float output_db = -4.5f;
            const Frame out = shape_once(curve, drive_db, bias, output_db, signal_frame(2, 32));
            const std::uint32_t index = curve >= 4.0f ? 4u : static_cast<std::uint32_t>(curve);
            // 0.11512925 is ln(10)/20, so exp(dB × it) = 10^(dB/20); 9 dB gives about 2.818.
            const float d = std::exp(drive_db * 0.11512925f);
            const float o = std::exp(output_db * 0.11512925f);
            for (std::size_t c = 0; c < 2; ++c)
                for (std::uint32_t j = 0; j < 32; ++j) {
                    const float at_u = expected_curve(index, bias + signal(c, j) * d);
                    // Subtracting curve(bias) keeps a zero input at zero whatever the bias.
                    const float at_bias = expected_curve(index, bias);
                    const float expected = o * (at_u - at_bias);
                    ASSERT_NEAR(out.channels[c][j], expected, tolerance(index, o, at_u, at_bias, expected))
                        << curve << " " << bias << " " << c << "," << j;
                }
        }
    }
}

TEST(Shaper, SilenceStaysSilentForEveryCurveAndBias) {
    for (float curve : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
        for (float bias : {-1.0f, -0.5f, 0.25f, 0.5f, 1.0f}) {
            // Even with 48 dB of drive and 24 dB of output, a zero input gives curve(bias) −
            // curve(bias), exactly 0.
            const Frame out = shape_once(curve, 48.0f, bias, 24.0f, mono_frame(std::vector<float>(32, 0.0f)));
            for (std::uint32_t j = 0; j < 32; ++j)
                EXPECT_EQ(out.channels[0][j], 0.0f) << "curve " << curve << " bias " << bias;
        }
    }
}

TEST(Shaper, FoldWrapsTwoBackToTheCentre) {
    // 20·log10(2) dB of drive makes an input of 1 into x = 2, and sin(π) is about 0.
    const Frame out = shape_once(3.0f, 6.0206f, 0.0f, 0.0f, mono_frame({1.0f, -1.0f}));
    EXPECT_NEAR(out.channels[0][0], 0.0f, 1e-4f);
    EXPECT_NEAR(out.channels[0][1], 0.0f, 1e-4f);
}

TEST(Shaper, DriveGlidesToItsNewTargetAcrossThePeriod) {
    Shaper shaper;
    shaper.prepare(48000.0f, 1);
    const float plain[] = {1.0f, 0.0f, 0.0f, 0.0f};
    const float driven[] = {1.0f, 12.0f, 0.0f, 0.0f};
    shaper.control(plain);
    Frame first = signal_frame(1, 32);
    for (float& x : first.channels[0]) x *= 0.1f;
    const Frame input = first;
    shaper.process(first, 0);
    // The hard curve at 0 dB passes the 0.1-scaled signal unchanged since it stays within ±1.
    for (std::uint32_t j = 0; j < 32; ++j) EXPECT_EQ(first.channels[0][j], input.channels[0][j]) << j;

    shaper.control(driven);
    Frame second = input;
    shaper.process(second, 0);
    const float target = std::exp(12.0f * 0.11512925f);
    EXPECT_NEAR(target, 3.98107f, 1e-5f);
    for (std::uint32_t j = 0; j < 32; ++j) {
        // Sample j uses 1 + (target − 1)(j + 1)/32, so j = 15 gives 1 + 2.98107 × 0.5 ≈ 2.4905,
        // and j = 31 reaches the target itself.
        const float d = 1.0f + (target - 1.0f) * static_cast<float>(j + 1) / 32.0f;
        EXPECT_EQ(second.channels[0][j], input.channels[0][j] * d) << j;
    }
    EXPECT_EQ(second.channels[0][31], input.channels[0][31] * target);
}

TEST(Shaper, OutputGainGlidesAndCurveSwitchesAtOnce) {
    Shaper shaper;
    shaper.prepare(48000.0f, 2);
    const float before[] = {0.0f, 0.0f, 0.2f, 6.0f};
    const float after[] = {4.0f, 0.0f, -0.6f, -12.0f};
    shaper.control(before);
    Frame first = signal_frame(2, 32);
    shaper.process(first, 0);
    shaper.control(after);
    // Only 12 samples, from signal index 32, but the glide still spans a whole 32-sample period.
    Frame second = signal_frame(2, 12, 32);
    shaper.process(second, 0);
    const float from = std::exp(6.0f * 0.11512925f);
    const float to = std::exp(-12.0f * 0.11512925f);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::uint32_t j = 0; j < 12; ++j) {
            // From 6 dB (≈1.9953) toward −12 dB (≈0.2512), sample j at (j + 1)/32 of the way.
            const float o = from + (to - from) * static_cast<float>(j + 1) / 32.0f;
            const float x = -0.6f + signal(c, 32 + j);
            // The tube curve and the bias of −0.6 apply from the first sample: neither glides.
            EXPECT_EQ(second.channels[c][j], o * (expected_curve(4, x) - expected_curve(4, -0.6f))) << c << "," << j;
        }
}

// tanh runs over the whole frame at once; drive and output still glide sample by sample.
TEST(Shaper, TanhGlidesDriveAndOutputAcrossThePeriod) {
    Shaper shaper;
    shaper.prepare(48000.0f, 2);
    const float before[] = {0.0f, 0.0f, 0.25f, 0.0f};
    const float after[] = {0.0f, 18.0f, 0.25f, -6.0f};
    shaper.control(before);
    Frame first = signal_frame(2, 32);
    shaper.process(first, 0);
    shaper.control(after);
    Frame second = signal_frame(2, 20, 32);
    // Offset 5 puts sample j at period position 5 + j, so the first sample's glide fraction is
    // 6/32.
    shaper.process(second, 5); // from period position 5 on
    const float drive = std::exp(18.0f * 0.11512925f);
    const float to = std::exp(-6.0f * 0.11512925f);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::uint32_t j = 0; j < 20; ++j) {
            const float p = static_cast<float>(5 + j + 1) / 32.0f;
            // Drive glides up from 1, the 0 dB of the previous control, toward about 7.943 at 18
            // dB.
            const float d = 1.0f + (drive - 1.0f) * p;
            const float o = 1.0f + (to - 1.0f) * p;
            const float at_u = expected_curve(0, 0.25f + signal(c, 32 + j) * d);
            const float at_bias = expected_curve(0, 0.25f);
            const float expected = o * (at_u - at_bias);
            EXPECT_NEAR(second.channels[c][j], expected, tolerance(0, o, at_u, at_bias, expected)) << c << "," << j;
        }
}

TEST(Shaper, FirstPeriodAfterPrepareHasNoGlide) {
    Shaper shaper;
    shaper.prepare(48000.0f, 1);
    const float loud[] = {1.0f, 30.0f, 0.0f, 0.0f};
    shaper.control(loud);
    Frame discard = signal_frame(1, 32);
    shaper.process(discard, 0);

    // Preparing again discards the 30 dB drive, so this period jumps straight to the quiet
    // targets.
    shaper.prepare(48000.0f, 1);
    const float quiet[] = {1.0f, -20.0f, 0.0f, 10.0f};
    shaper.control(quiet);
    Frame frame = signal_frame(1, 32);
    shaper.process(frame, 0);
    const float d = std::exp(-20.0f * 0.11512925f);
    const float o = std::exp(10.0f * 0.11512925f);
    // −20 dB of drive keeps the signal inside ±1, where the hard curve is the identity.
    for (std::uint32_t j = 0; j < 32; ++j) EXPECT_EQ(frame.channels[0][j], o * (signal(0, j) * d)) << j;
}

TEST(Shaper, MadeStateIsAllZero) {
    const std::unique_ptr<loom::Block> block = Shaper::make();
    // `make` hands back a Block; the cast relies on it being a Shaper.
    const Shaper& shaper = static_cast<const Shaper&>(*block);
    EXPECT_EQ(shaper.curve, 0u);
    EXPECT_EQ(shaper.drive_to, 0.0f);
    EXPECT_EQ(shaper.offset, 0.0f);
    // Checked before any configure, prepare or control.
    EXPECT_FALSE(shaper.started);
}

} // namespace

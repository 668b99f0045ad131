/*
 * Checks the Gain block: the level in dB, inversion, constant-power panning for two channels, and
 * how a change of arguments glides across the next 32-sample period. expected_gains repeats the
 * block's formulas with the same float constants, so most results can be compared bit for bit. The
 * first control after prepare or reset lands on its target with no glide. process takes a sample
 * offset within the period, and the glide position is taken from that offset.
 */
#include "blocks/gain.hpp"

#include "frames.hpp"
#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using loom::Frame;
using loom::Gain;
using loom::test::signal;
using loom::test::signal_frame;

// The gains worked out as written for the block: g = exp(dB × 0.11512925), negated when
// inverted; with two channels left = s·1.4142135·cos θ and right = s·1.4142135·sin θ for
// θ = (pan + 1) × 0.7853982; otherwise both s.
struct Gains {
    // Left and right apply only when two channels were prepared; any other count uses mono on
    // every channel.
    float left, right, mono;
};
Gains expected_gains(float gain_db, float pan, float invert, std::uint32_t channels) {
    const float g = std::exp(gain_db * 0.11512925f);
    // invert below 0.5 keeps the sign, while 1 negates it.
    const float s = invert < 0.5f ? g : -g;
    if (channels != 2) return {s, s, s};
    // Pan −1 gives θ = 0 (all left, s·1.414), pan 0 gives π/4 (s on both sides) and pan 1 gives
    // π/2 (all right).
    const float theta = (pan + 1.0f) * 0.7853982f;
    return {s * 1.4142135f * std::cos(theta), s * 1.4142135f * std::sin(theta), s};
}

struct ConstantCase {
    const char* name;
    std::uint32_t prepared;       // channels given to prepare
    std::uint32_t frame_channels; // channels of the processed frame
    float gain_db, pan, invert;
    std::vector<float> factors; // per frame channel, as the block's text describes them
    float tolerance;            // relative to 1, for the described factors
};

const ConstantCase CONSTANT_CASES[] = {
    {"UnityMono", 1, 1, 0.0f, 0.0f, 0.0f, {1.0f}, 0.0f},
    {"MinusSixHalves", 1, 1, -6.0206f, 0.0f, 0.0f, {0.5f}, 1e-7f},
    {"MinusNinetySixIsSmallNotZero", 1, 1, -96.0f, 0.0f, 0.0f, {1.5848932e-5f}, 1e-10f},
    {"InvertNegates", 1, 1, 0.0f, 0.0f, 1.0f, {-1.0f}, 0.0f},
    {"StereoPanLeft", 2, 2, 0.0f, -1.0f, 0.0f, {1.4142135f, 0.0f}, 0.0f},
    {"StereoPanRight", 2, 2, 0.0f, 1.0f, 0.0f, {0.0f, 1.4142135f}, 1e-7f},
    {"StereoCentre", 2, 2, 0.0f, 0.0f, 0.0f, {1.0f, 1.0f}, 1e-7f},
    {"StereoPanGainInvert", 2, 2, 6.0f, 0.5f, 1.0f, {-1.0798282f, -2.6069358f}, 1e-6f},
    {"MonoIgnoresPan", 1, 1, 0.0f, -1.0f, 0.0f, {1.0f}, 0.0f},
    {"ThreeChannelsIgnorePan", 3, 3, -6.0206f, -1.0f, 0.0f, {0.5f, 0.5f, 0.5f}, 1e-7f},
    {"StereoExtraChannelsTakeRight", 2, 3, 0.0f, -1.0f, 0.0f, {1.4142135f, 0.0f, 0.0f}, 0.0f},
    {"StereoOneChannelFrameTakesLeft", 2, 1, 0.0f, 1.0f, 0.0f, {0.0f}, 1e-7f},
};

class GainConstant : public ::testing::TestWithParam<ConstantCase> {};

// Each row runs two periods with the same arguments. The second period must stay exactly at the
// target, which also shows that an unchanged control starts no glide.
TEST_P(GainConstant, FirstPeriodMultipliesByTheTarget) {
    const ConstantCase& row = GetParam();
    Gain gain;
    gain.prepare(44100.0f, row.prepared);
    const float args[] = {row.gain_db, row.pan, row.invert};
    gain.control(args);
    const Gains g = expected_gains(row.gain_db, row.pan, row.invert, row.prepared);
    for (std::size_t period = 0; period < 2; ++period) {
        Frame frame = signal_frame(row.frame_channels, 32, 32 * period);
        gain.process(frame, 0);
        for (std::size_t c = 0; c < row.frame_channels; ++c) {
            // With two prepared channels, frame channel 0 takes left and every later channel takes
            // right. This is why a third frame channel gets the right factor.
            const float factor = row.prepared != 2 ? g.mono : c == 0 ? g.left : g.right;
            EXPECT_NEAR(factor, row.factors[c], row.tolerance) << "channel " << c;
            for (std::uint32_t j = 0; j < 32; ++j)
                ASSERT_EQ(frame.channels[c][j], signal(c, 32 * period + j) * factor) << "channel " << c << ", " << j;
        }
        gain.control(args);
    }
}

INSTANTIATE_TEST_SUITE_P(All, GainConstant, ::testing::ValuesIn(CONSTANT_CASES), loom::test::RowName{});

// cos²θ + sin²θ = 1, so for every pan the left and right targets squared sum to 2s².
TEST(Gain, PanIsConstantPower) {
    for (float pan : {-1.0f, -0.6f, -0.1f, 0.0f, 0.35f, 0.9f, 1.0f}) {
        Gain gain;
        gain.prepare(48000.0f, 2);
        const float args[] = {-3.0f, pan, 0.0f};
        gain.control(args);
        const float s = std::exp(-3.0f * 0.11512925f);
        EXPECT_NEAR(gain.to_left * gain.to_left + gain.to_right * gain.to_right, 2.0f * s * s, 1e-6f) << pan;
    }
}

TEST(Gain, ChangeBetweenPeriodsGlidesAcrossTheNextPeriod) {
    Gain gain;
    gain.prepare(48000.0f, 1);
    const float unity[] = {0.0f, 0.0f, 0.0f};
    const float quiet[] = {-96.0f, 0.0f, 0.0f};
    gain.control(unity);
    Frame first = signal_frame(1, 32);
    gain.process(first, 0);

    // The change comes between periods, so the second period ramps from 1 toward g.
    gain.control(quiet);
    Frame second = signal_frame(1, 32, 32);
    gain.process(second, 0);
    const float g = std::exp(-96.0f * 0.11512925f);
    for (std::uint32_t j = 0; j < 32; ++j) {
        // The ramp is linear and reaches the target at the last sample. For example, j = 15 gives
        // a factor of 1 + (g − 1)/2.
        const float factor = 1.0f + (g - 1.0f) * static_cast<float>(j + 1) / 32.0f;
        EXPECT_EQ(second.channels[0][j], signal(0, 32 + j) * factor) << j;
    }
    // Sample 31 is 1 + (g − 1), within rounding of 1.0 of g.
    EXPECT_NEAR(1.0f + (g - 1.0f), g, 6e-8f);

    gain.control(quiet);
    Frame third = signal_frame(1, 32, 64);
    gain.process(third, 0);
    // Once the glide has finished, the same arguments hold the factor exactly at g.
    for (std::uint32_t j = 0; j < 32; ++j) EXPECT_EQ(third.channels[0][j], signal(0, 64 + j) * g) << j;
}

TEST(Gain, StereoPanGlidesEachSide) {
    Gain gain;
    gain.prepare(48000.0f, 2);
    const float left[] = {0.0f, -1.0f, 0.0f};
    const float right[] = {0.0f, 1.0f, 0.0f};
    gain.control(left);
    // The first control lands on the left pan. The second sets the right pan as its new target, so
    // the next period glides between the two.
    gain.control(right);
    const Gains from = expected_gains(0.0f, -1.0f, 0.0f, 2);
    const Gains to = expected_gains(0.0f, 1.0f, 0.0f, 2);
    Frame frame = signal_frame(2, 12, 20);
    gain.process(frame, 20);
    for (std::uint32_t j = 0; j < 12; ++j) {
        // The frame starts at offset 20 within the period. The glide fraction for its sample j is
        // (20 + j + 1)/32, so it reaches 1 at the period's end rather than at the frame's end.
        const float u = static_cast<float>(20 + j + 1) / 32.0f;
        EXPECT_EQ(frame.channels[0][j], signal(0, 20 + j) * (from.left + (to.left - from.left) * u)) << j;
        EXPECT_EQ(frame.channels[1][j], signal(1, 20 + j) * (from.right + (to.right - from.right) * u)) << j;
    }
}

// The pan law is worked out again only when the pan moves: level, invert and pan changes in
// any order, and a reset between them, always leave exactly the targets of the last arguments.
TEST(Gain, TargetsFollowEveryArgumentChange) {
    Gain gain;
    gain.prepare(48000.0f, 2);
    struct Step {
        float gain_db, pan, invert;
        bool reset_first;
    };
    const Step steps[] = {
        {0.0f, 0.3f, 0.0f, false},  {-6.0f, 0.3f, 0.0f, false},  {-6.0f, -0.7f, 0.0f, false},
        {4.5f, -0.7f, 1.0f, false}, {4.5f, -0.7f, 1.0f, false},  {4.5f, 0.9f, 1.0f, true},
        {-12.0f, 0.9f, 0.0f, true}, {-12.0f, 0.0f, 0.0f, false},
    };
    for (const Step& step : steps) {
        // After a reset, the next control must still leave exactly the targets of its own
        // arguments.
        if (step.reset_first) gain.reset();
        const float args[] = {step.gain_db, step.pan, step.invert};
        gain.control(args);
        const Gains g = expected_gains(step.gain_db, step.pan, step.invert, 2);
        // The targets must match expected_gains bit for bit, so the block has to compute them with
        // the same float expressions.
        EXPECT_EQ(gain.to_left, g.left) << step.gain_db << " " << step.pan;
        EXPECT_EQ(gain.to_right, g.right) << step.gain_db << " " << step.pan;
        EXPECT_EQ(gain.to_mono, g.mono) << step.gain_db << " " << step.pan;
    }
}

TEST(Gain, FirstPeriodAfterPrepareHasNoGlide) {
    Gain gain;
    gain.prepare(48000.0f, 1);
    const float unity[] = {0.0f, 0.0f, 0.0f};
    gain.control(unity);
    Frame before = signal_frame(1, 32);
    gain.process(before, 0);

    // Preparing again after a unity period clears the glide, so −40 dB inverted applies from
    // sample 0.
    gain.prepare(48000.0f, 1);
    const float far[] = {-40.0f, 0.0f, 1.0f};
    gain.control(far);
    Frame frame = signal_frame(1, 32);
    gain.process(frame, 0);
    const float g = -std::exp(-40.0f * 0.11512925f);
    // −40 dB is 0.01 in linear gain, and it is negated here by the invert flag.
    EXPECT_NEAR(g, -0.01f, 1e-8f);
    for (std::uint32_t j = 0; j < 32; ++j) EXPECT_EQ(frame.channels[0][j], signal(0, j) * g) << j;
}

TEST(Gain, MadeStateIsAllZero) {
    // make returns a Block, which is cast to read the Gain's fields. Before prepare, it has no
    // channels, zero gains and no started glide.
    const std::unique_ptr<loom::Block> block = Gain::make();
    const Gain& gain = static_cast<const Gain&>(*block);
    EXPECT_EQ(gain.channels, 0u);
    EXPECT_EQ(gain.from_left, 0.0f);
    EXPECT_EQ(gain.to_mono, 0.0f);
    EXPECT_FALSE(gain.started);
}

} // namespace

/*
 * Checks OnePole: after prepare(rate, channels) and control({type, freq}), each prepared channel
 * runs y += a·(x − y) and writes y for type 0 or x − y for type 1. Extra channels in the frame
 * pass through unchanged. The corner is kept as log2 of the frequency. The first control after
 * prepare sets it outright, and each later one moves it a fixed fraction toward the target. From
 * the corner, a = 1 − exp(−2π·fc/rate), with fc limited to 0.49 of the rate. Between frames a
 * non-finite memory restarts at zero and a tiny one is flushed. Most expected outputs are rebuilt
 * in floats with the same operations and compared exactly.
 */
#include "blocks/onepole.hpp"

#include "frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using loom::Frame;
using loom::OnePole;
using loom::test::mono_frame;
using loom::test::signal;
using loom::test::signal_frame;

// The coefficient for a corner of `fc` Hz, as the block defines it: 1 − exp(fc·(−2π) / rate).
float expected_coefficient(float fc, float rate) { return 1.0f - std::exp((fc * -6.2831855f) / rate); }

// The corner of a first period: 2^log2(freq), which need not be exactly `freq` in floats.
float corner(float freq) { return std::exp2(std::log2(freq)); }

// The smoother step per period: 1 − exp(−32 / (rate × 0.005)).
float expected_smoothing(float rate) { return 1.0f - std::exp(-32.0f / (rate * 0.005f)); }

// Sets the corner with the first control after prepare, so it lands on log2(freq) at once, with no
// smoothing.
OnePole prepared(float rate, std::uint32_t channels, float type, float freq) {
    OnePole filter;
    filter.prepare(rate, channels);
    const float args[] = {type, freq};
    filter.control(args);
    return filter;
}

// The first output sample for a unit impulse into an empty memory is the coefficient.
float impulse_answer(OnePole& filter) {
    // With an empty memory, y = 0 + a·(1 − 0) = a, so this reads back the coefficient in use.
    Frame frame = mono_frame({1.0f});
    filter.process(frame, 0);
    return frame.channels[0][0];
}

TEST(OnePole, LowPassFollowsTheRecursion) {
    OnePole filter = prepared(48000.0f, 2, 0.0f, 1000.0f);
    const float a = expected_coefficient(corner(1000.0f), 48000.0f);
    float y[2] = {0.0f, 0.0f};
    for (std::size_t period = 0; period < 3; ++period) {
        Frame frame = signal_frame(2, 32, 32 * period);
        // The second argument, 7 here and 0 elsewhere, leaves the recursion unchanged from the
        // first sample.
        filter.process(frame, 7);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::uint32_t j = 0; j < 32; ++j) {
                y[c] = y[c] + a * (signal(c, 32 * period + j) - y[c]);
                ASSERT_EQ(frame.channels[c][j], y[c]) << period << " " << c << " " << j;
            }
        // A control at the frequency already reached leaves the coefficient as it was, so `a`
        // holds for every period.
        const float args[] = {0.0f, 1000.0f};
        filter.control(args);
    }
}

// Channels run side by side in groups of eight, four, two and one: every count, odd ones and
// those that leave a remainder included, gives each channel the recursion it has alone.
TEST(OnePole, EveryChannelFollowsItsOwnRecursionWhateverTheCount) {
    // The counts leave every remainder after groups of eight, four, two and one; 15 = 8 + 4 + 2 +
    // 1 uses each group once.
    for (const std::uint32_t channels : {1u, 3u, 5u, 7u, 9u, 15u}) {
        for (const float type : {0.0f, 1.0f}) {
            SCOPED_TRACE(::testing::Message() << channels << " channels, type " << type);
            OnePole filter = prepared(48000.0f, channels, type, 3000.0f);
            const float a = expected_coefficient(corner(3000.0f), 48000.0f);
            std::vector<float> y(channels, 0.0f);
            for (std::size_t period = 0; period < 3; ++period) {
                Frame frame = signal_frame(channels, 32, 32 * period);
                filter.process(frame, 0);
                for (std::size_t c = 0; c < channels; ++c)
                    for (std::uint32_t j = 0; j < 32; ++j) {
                        const float x = signal(c, 32 * period + j);
                        y[c] = y[c] + a * (x - y[c]);
                        ASSERT_EQ(frame.channels[c][j], type == 0.0f ? y[c] : x - y[c]) << c << " " << j;
                    }
            }
            // Even for the high-pass, state keeps the low-pass memory y, not the output x − y.
            EXPECT_EQ(filter.state, y);
        }
    }
}

TEST(OnePole, HighPassIsTheComplementOfTheLowPass) {
    OnePole low = prepared(44100.0f, 2, 0.0f, 2500.0f);
    OnePole high = prepared(44100.0f, 2, 1.0f, 2500.0f);
    for (std::size_t period = 0; period < 4; ++period) {
        Frame lp = signal_frame(2, 32, 32 * period);
        Frame hp = lp;
        low.process(lp, 0);
        high.process(hp, 0);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::uint32_t j = 0; j < 32; ++j) {
                const float x = signal(c, 32 * period + j);
                ASSERT_EQ(hp.channels[c][j], x - lp.channels[c][j]);
                // Adding the two outputs back rounds once more, so the sum is only near x even
                // though hp is exactly x − lp.
                ASSERT_NEAR(hp.channels[c][j] + lp.channels[c][j], x, 1e-6f);
            }
    }
}

TEST(OnePole, ConstantInputSettles) {
    // In floats the memory stops moving once a·(x − y) is below half a step of y, a few
    // tenths of a millionth here.
    OnePole low = prepared(48000.0f, 1, 0.0f, 1000.0f);
    OnePole high = prepared(48000.0f, 1, 1.0f, 1000.0f);
    Frame lp;
    Frame hp;
    for (int period = 0; period < 200; ++period) {
        lp = mono_frame(std::vector<float>(32, 0.75f));
        hp = lp;
        low.process(lp, 0);
        high.process(hp, 0);
    }
    EXPECT_NEAR(lp.channels[0][31], 0.75f, 1e-6f);
    EXPECT_NEAR(hp.channels[0][31], 0.0f, 1e-6f);
}

TEST(OnePole, CornerIsLimitedBelowNyquist) {
    struct Row {
        float rate, freq, corner;
    };
    // The limit is 0.49·rate: 0.49·44100 = 21609, 0.49·48000 = 23520 and 0.49·8000 = 3920. The
    // value 21000 is under the 21609 limit, so it is used as given.
    const Row rows[] = {{44100.0f, 24000.0f, 21609.0f},
                        {48000.0f, 24000.0f, 23520.0f},
                        {8000.0f, 5000.0f, 3920.0f},
                        {44100.0f, 1.0f, 1.0f},
                        {44100.0f, 21000.0f, corner(21000.0f)}};
    for (const Row& row : rows) {
        OnePole filter = prepared(row.rate, 1, 0.0f, row.freq);
        EXPECT_EQ(impulse_answer(filter), expected_coefficient(row.corner, row.rate)) << row.rate << " " << row.freq;
    }
}

TEST(OnePole, CornerMovesByOneSmoothingStepPerPeriod) {
    OnePole filter = prepared(48000.0f, 1, 0.0f, 1000.0f);
    EXPECT_EQ(impulse_answer(filter), expected_coefficient(corner(1000.0f), 48000.0f));

    // Silence leaves the memory empty for the next impulse.
    filter.prepare(48000.0f, 1);
    const float first[] = {0.0f, 1000.0f};
    const float second[] = {0.0f, 2000.0f};
    // After prepare the first control jumps straight to 1000 Hz, and the silent frame keeps the
    // memory at zero for the impulse below.
    filter.control(first);
    Frame silence = mono_frame(std::vector<float>(32, 0.0f));
    filter.process(silence, 0);
    filter.control(second);
    const float s = expected_smoothing(48000.0f);
    EXPECT_NEAR(s, 0.125f, 5e-4f);
    // One step covers s ≈ 0.125 of the octave: log2 1000 ≈ 9.966 becomes ≈ 10.09, a corner near
    // 1090 Hz.
    const float log_freq = std::log2(1000.0f) + s * (std::log2(2000.0f) - std::log2(1000.0f));
    EXPECT_EQ(impulse_answer(filter), expected_coefficient(std::exp2(log_freq), 48000.0f));
}

TEST(OnePole, SweepReachesNinetyFivePercentAfterTwentyThreePeriods) {
    OnePole filter = prepared(48000.0f, 1, 0.0f, 1000.0f);
    const float target[] = {0.0f, 2000.0f};
    const float start = std::log2(1000.0f);
    std::vector<float> covered; // of the one octave, after each period
    // After n periods the covered part of the octave is 1 − (1 − s)^n, with 1 − s = exp(−32/240) ≈
    // 0.875. That gives 1 − exp(−2.93) ≈ 0.947 after 22 periods and 1 − exp(−3.07) ≈ 0.953 after
    // 23, so 0.95 is crossed at the 23rd.
    for (int period = 1; period <= 23; ++period) {
        filter.control(target);
        covered.push_back(filter.log_freq - start);
    }
    EXPECT_LT(covered[21], 0.95f);
    EXPECT_GT(covered[22], 0.95f);
}

TEST(OnePole, TypeSwitchKeepsTheMemory) {
    OnePole switching = prepared(48000.0f, 1, 0.0f, 3000.0f);
    OnePole reference = prepared(48000.0f, 1, 0.0f, 3000.0f);
    Frame a = signal_frame(1, 32);
    Frame b = a;
    switching.process(a, 0);
    reference.process(b, 0);
    const float high[] = {1.0f, 3000.0f};
    const float low[] = {0.0f, 3000.0f};
    // Only the output changes with the type; the shared memory keeps running, so the high-pass
    // output is exactly x minus the reference's low-pass.
    switching.control(high);
    reference.control(low);
    Frame hp = signal_frame(1, 32, 32);
    Frame lp = hp;
    switching.process(hp, 0);
    reference.process(lp, 0);
    for (std::uint32_t j = 0; j < 32; ++j) EXPECT_EQ(hp.channels[0][j], signal(0, 32 + j) - lp.channels[0][j]) << j;
}

TEST(OnePole, TinyMemoryBecomesExactlyZero) {
    OnePole filter = prepared(48000.0f, 2, 0.0f, 1000.0f);
    const float a = expected_coefficient(corner(1000.0f), 48000.0f);
    // After 32 silent samples a memory m becomes m·(1 − a)^32, about 0.015·m here.
    filter.state = {5e-19f, 1e-17f};
    Frame silence = signal_frame(2, 32);
    for (auto& samples : silence.channels) samples.fill(0.0f);
    filter.process(silence, 0);
    EXPECT_EQ(filter.state[0], 0.0f);
    float y = 1e-17f;
    for (int j = 0; j < 32; ++j) y = y + a * (0.0f - y);
    EXPECT_GT(std::fabs(y), 1e-20f);
    EXPECT_EQ(filter.state[1], y);

    // With no samples only the flush runs.
    filter.state = {-9e-21f, 2e-20f};
    // With no samples the flush still runs: −9e-21 goes to zero and 2e-20 is kept.
    silence.len = 0;
    filter.process(silence, 0);
    EXPECT_EQ(filter.state[0], 0.0f);
    EXPECT_EQ(filter.state[1], 2e-20f);
}

// A NaN or an infinity in the input spoils the rest of its frame, but the memory starts the
// next frame from 0, so finite input is finite again from there on (a kept NaN would never
// leave the recursion).
TEST(OnePole, NonFiniteMemoryStartsAgainFromZero) {
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        for (const float type : {0.0f, 1.0f}) {
            OnePole filter = prepared(48000.0f, 2, type, 1000.0f);
            Frame spoiled = signal_frame(2, 32);
            // The bad value goes into channel 1 only, so channel 0 shows the clearing is per
            // channel.
            spoiled.channels[1][5] = bad;
            filter.process(spoiled, 0);
            EXPECT_EQ(filter.state[1], 0.0f);
            EXPECT_NE(filter.state[0], 0.0f);

            // A new single-channel filter gives what channel 1 must produce once its memory
            // restarts at zero.
            OnePole fresh = prepared(48000.0f, 1, type, 1000.0f);
            Frame next = signal_frame(2, 32, 32);
            Frame expected = signal_frame(1, 32, 32);
            for (std::uint32_t j = 0; j < 32; ++j) expected.channels[0][j] = next.channels[1][j];
            filter.process(next, 0);
            fresh.process(expected, 0);
            for (std::uint32_t j = 0; j < 32; ++j) EXPECT_EQ(next.channels[1][j], expected.channels[0][j]) << j;
        }
    }
}

TEST(OnePole, ChannelsBeyondThePreparedOnesAreUnchanged) {
    OnePole filter = prepared(48000.0f, 1, 0.0f, 500.0f);
    Frame frame = signal_frame(3, 32);
    filter.process(frame, 0);
    const float a = expected_coefficient(corner(500.0f), 48000.0f);
    float y = 0.0f;
    for (std::uint32_t j = 0; j < 32; ++j) {
        y = y + a * (signal(0, j) - y);
        EXPECT_EQ(frame.channels[0][j], y);
        EXPECT_EQ(frame.channels[1][j], signal(1, j));
        EXPECT_EQ(frame.channels[2][j], signal(2, j));
    }
    ASSERT_EQ(filter.state.size(), 1u);

    // Never prepared, the filter has no channels in its state, so it writes nothing to the frame.
    OnePole unprepared;
    Frame untouched = signal_frame(2, 32);
    unprepared.process(untouched, 0);
    EXPECT_EQ(untouched.channels[1][5], signal(1, 5));
}

TEST(OnePole, PrepareSetsTheSmootherAndClearsTheRest) {
    OnePole filter = prepared(44100.0f, 2, 1.0f, 3000.0f);
    filter.state = {0.5f, -0.5f};
    // Preparing again resizes the memory to the new channel count and resets the corner,
    // coefficient, type and start flag. It also recomputes the smoothing step for the new rate.
    filter.prepare(96000.0f, 3);
    EXPECT_EQ(filter.state, std::vector<float>(3, 0.0f));
    EXPECT_EQ(filter.sample_rate, 96000.0f);
    EXPECT_EQ(filter.smoothing, expected_smoothing(96000.0f));
    EXPECT_EQ(filter.log_freq, 0.0f);
    EXPECT_EQ(filter.coefficient, 0.0f);
    EXPECT_FALSE(filter.started);
    EXPECT_FALSE(filter.highpass);
    const float args[] = {1.0f, 3000.0f};
    // The first control after a prepare sets log_freq to exactly log2(3000), with no smoothing
    // step.
    filter.control(args);
    EXPECT_EQ(filter.log_freq, std::log2(3000.0f));
    EXPECT_TRUE(filter.highpass);
}

} // namespace

/*
 * Tests the Stereo block, which rewrites the first two channels of a frame in one of five modes
 * picked by the first of four control values (mode, width, mid dB, side dB). In the tests, modes 0
 * to 4 act as width-and-levels, encode, decode, mono and swap, and frames of any other channel
 * count pass through unchanged. Each test prepares a block at 48 kHz, sends it control values,
 * then processes 32-sample periods. Outputs are compared with sums worked out in 64 bits: exactly
 * where 24-bit input makes them representable, otherwise within 1e-6. Other tests check the glide
 * of width and levels across a period, a mode change at the period boundary, allocation-free
 * control and process, and the fatal short argument list.
 */
#include "blocks/stereo.hpp"

#include "frames.hpp"
#include "loom/test/allocation_counter.hpp"
#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using loom::Frame;
using loom::Stereo;
using loom::test::signal;
using loom::test::signal_frame;

// Samples as a 24-bit converter gives them: whole multiples of 2^-23 within ±0.9. Sums and
// differences of two such samples are exact in 32-bit floats.
float pcm(std::size_t channel, std::size_t index) {
    // Scaling by 2^23 and rounding puts the sample on the 24-bit grid: for a signal value of 0.5,
    // 0.5·0.6 = 0.3, and 0.3·8388608 = 2516582.4 rounds to 2516582, giving 2516582/8388608.
    return std::round(signal(channel, index) * 0.6f * 8388608.0f) / 8388608.0f;
}

// Sample j of channel c is pcm(c, start + j), so calls with start 0, 32, 64 continue one waveform
// from period to period.
Frame pcm_frame(std::size_t channels, std::uint32_t len, std::size_t start = 0) {
    Frame frame(channels);
    frame.len = len;
    for (std::size_t c = 0; c < channels; ++c)
        for (std::uint32_t j = 0; j < len; ++j) frame.channels[c][j] = pcm(c, start + j);
    return frame;
}

// Each channel holds one constant value; the default length of 32 is a whole period in these
// tests.
Frame pair_frame(float left, float right, std::uint32_t len = 32) {
    Frame frame(2);
    frame.len = len;
    frame.channels[0].fill(left);
    frame.channels[1].fill(right);
    return frame;
}

// control is called right after prepare, which the glide test shows makes the values hold from the
// first sample rather than gliding in.
Stereo prepared(std::uint32_t channels, float mode, float width = 1.0f, float mid_db = 0.0f, float side_db = 0.0f) {
    Stereo stereo;
    stereo.prepare(48000.0f, channels);
    const float args[] = {mode, width, mid_db, side_db};
    stereo.control(args);
    return stereo;
}

// One parameterised row: the four control values and whether outputs may be compared bit for bit.
struct ModeCase {
    const char* name;
    float mode, width, mid_db, side_db;
    bool exact; // the output is exactly representable for 24-bit input
};

// Rows are exact only where the output is a copy, a sum, a difference or a halving of 24-bit
// samples; rows with dB levels or a width of 2 are compared within a tolerance.
const ModeCase MODE_CASES[] = {
    {"WidthOneIsUnchanged", 0, 1, 0, 0, true},
    {"WidthZeroIsTheMonoSum", 0, 0, 0, 0, true},
    {"WidthTwoDoublesTheSide", 0, 2, 0, 0, false},
    {"MidLevel", 0, 1, -6, 0, false},
    {"SideLevelAndWidth", 0, 1.5f, 3, -9, false},
    {"Encode", 1, 1, 0, 0, true},
    {"EncodeIgnoresTheWidthArguments", 1, 2, -6, 12, true},
    {"Decode", 2, 1, 0, 0, true},
    {"Mono", 3, 0.5f, 0, 0, true},
    {"Swap", 4, 1, 0, 0, true},
};

// The two outputs for inputs L and R, worked out in 64 bits from the mode's definition.
std::pair<double, double> expected_pair(const ModeCase& row, double l, double r) {
    // The mode is truncated to an int; 4, and any value not matched below, is treated as swap.
    switch (static_cast<int>(row.mode)) {
    // Mid is the scaled half-sum and side the scaled half-difference. With width 0 the side
    // vanishes and both outputs are (l + r) / 2, the mono sum.
    case 0: {
        const double mid = std::pow(10.0, row.mid_db / 20.0) * (l + r) / 2.0;
        const double side = row.width * std::pow(10.0, row.side_db / 20.0) * (l - r) / 2.0;
        return {mid + side, mid - side};
    }
    case 1: return {(l + r) / 2.0, (l - r) / 2.0};
    // Decode undoes encode: (l+r)/2 + (l−r)/2 = l and (l+r)/2 − (l−r)/2 = r.
    case 2: return {l + r, l - r};
    case 3: return {(l + r) / 2.0, (l + r) / 2.0};
    default: return {r, l};
    }
}

class StereoMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(StereoMode, GivesTheDefinedPair) {
    const ModeCase& row = GetParam();
    Stereo stereo = prepared(2, row.mode, row.width, row.mid_db, row.side_db);
    // Two periods. Before the second, control is sent the same values again, so the second period
    // shows that repeating unchanged values alters nothing.
    for (std::size_t period = 0; period < 2; ++period) {
        Frame frame = pcm_frame(2, 32, 32 * period);
        stereo.process(frame, 0);
        for (std::uint32_t j = 0; j < 32; ++j) {
            const auto [left, right] = expected_pair(row, pcm(0, 32 * period + j), pcm(1, 32 * period + j));
            if (row.exact) {
                // Exact rows need the float outputs to equal the 64-bit results rounded to float.
                ASSERT_EQ(frame.channels[0][j], static_cast<float>(left)) << j;
                ASSERT_EQ(frame.channels[1][j], static_cast<float>(right)) << j;
            } else {
                ASSERT_NEAR(frame.channels[0][j], left, 1e-6) << j;
                ASSERT_NEAR(frame.channels[1][j], right, 1e-6) << j;
            }
        }
        const float args[] = {row.mode, row.width, row.mid_db, row.side_db};
        stereo.control(args);
    }
}

INSTANTIATE_TEST_SUITE_P(All, StereoMode, ::testing::ValuesIn(MODE_CASES), loom::test::RowName{});

// Frames are 3 samples long and sample 2 is read. For −6 dB, 10^(−6/20) ≈ 0.50119 against 0.501 is
// a gap of about 1.9e-4, inside the 3e-4 tolerance. With opposite inputs the mid is 0, so the same
// level leaves ±1 untouched.
TEST(Stereo, WorkedPairs) {
    struct Row {
        const char* name;
        float mode, mid_db, left, right, out_left, out_right, tolerance;
    };
    const Row rows[] = {
        {"EncodeLeftOnly", 1, 0, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f},
        {"DecodeMidAndSide", 2, 0, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f},
        {"MonoOfOppositesIsSilence", 3, 0, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f},
        {"MidMinusSixHalvesTheMid", 0, -6, 1.0f, 1.0f, 0.501f, 0.501f, 3e-4f},
        {"MidMinusSixLeavesTheSide", 0, -6, 1.0f, -1.0f, 1.0f, -1.0f, 0.0f},
    };
    for (const Row& row : rows) {
        Stereo stereo = prepared(2, row.mode, 1.0f, row.mid_db);
        Frame frame = pair_frame(row.left, row.right, 3);
        stereo.process(frame, 0);
        EXPECT_NEAR(frame.channels[0][2], row.out_left, row.tolerance) << row.name;
        EXPECT_NEAR(frame.channels[1][2], row.out_right, row.tolerance) << row.name;
    }
}

// Both directions are exact for 24-bit samples, because sums and halvings of them are
// representable in 32-bit floats. Each block works in place on the same frame.
TEST(Stereo, EncodeThenDecodeRestoresTheInputExactly) {
    Stereo encode = prepared(2, 1);
    Stereo decode = prepared(2, 2);
    for (std::size_t period = 0; period < 4; ++period) {
        Frame frame = pcm_frame(2, 32, 32 * period);
        encode.process(frame, 0);
        decode.process(frame, 0);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::uint32_t j = 0; j < 32; ++j) ASSERT_EQ(frame.channels[c][j], pcm(c, 32 * period + j));
        // And the other way round.
        decode.process(frame, 0);
        encode.process(frame, 0);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::uint32_t j = 0; j < 32; ++j) ASSERT_EQ(frame.channels[c][j], pcm(c, 32 * period + j));
    }
}

// Every mode is tried with width 0 and −12/+6 dB, values that would change a two-channel frame, on
// 1, 3 and 4 channels.
TEST(Stereo, AnyOtherChannelCountPassesUnchanged) {
    for (std::uint32_t channels : {1u, 3u, 4u}) {
        for (float mode = 0.0f; mode <= 4.0f; mode += 1.0f) {
            Stereo stereo = prepared(channels, mode, 0.0f, -12.0f, 6.0f);
            Frame frame = signal_frame(channels, 32);
            stereo.process(frame, 0);
            for (std::size_t c = 0; c < channels; ++c)
                for (std::uint32_t j = 0; j < 32; ++j)
                    ASSERT_EQ(frame.channels[c][j], signal(c, j)) << channels << " channels, mode " << mode;
        }
    }
    // A made block has not been prepared for two channels.
    Stereo made;
    Frame frame = signal_frame(2, 32);
    made.process(frame, 0);
    EXPECT_EQ(frame.channels[1][3], signal(1, 3));
}

// Swap mode on a block prepared for two channels: a three-channel frame has channels 0 and 1
// exchanged and channel 2 kept, and a one-channel frame is unchanged.
TEST(Stereo, OnlyTheFirstTwoChannelsOfAFrameAreTouched) {
    Stereo stereo = prepared(2, 4);
    Frame wide = signal_frame(3, 32);
    stereo.process(wide, 0);
    Frame narrow = signal_frame(1, 32);
    stereo.process(narrow, 0);
    for (std::uint32_t j = 0; j < 32; ++j) {
        EXPECT_EQ(wide.channels[0][j], signal(1, j));
        EXPECT_EQ(wide.channels[1][j], signal(0, j));
        EXPECT_EQ(wide.channels[2][j], signal(2, j));
        EXPECT_EQ(narrow.channels[0][j], signal(0, j));
    }
}

TEST(Stereo, WidthAndLevelsGlideAcrossThePeriod) {
    // Width 1 to 0: the side gain falls linearly from 1 to 0, reaching it on sample 31.
    Stereo stereo = prepared(2, 0, 1.0f);
    const float narrow[] = {0.0f, 0.0f, 0.0f, 0.0f};
    stereo.control(narrow);
    // The period is split into 20 + 12 samples, and the second call is given offset 20, so the
    // glide carries on from sample 20. For sample j the side gain is 1 − (j+1)/32. At j = 19 that
    // is 0.375, so left = 0.6875 and right = 0.3125.
    Frame head = pair_frame(1.0f, 0.0f, 20);
    Frame tail = pair_frame(1.0f, 0.0f, 12);
    stereo.process(head, 0);
    stereo.process(tail, 20);
    for (std::uint32_t j = 0; j < 32; ++j) {
        const double side = 1.0 - (j + 1) / 32.0;
        const Frame& frame = j < 20 ? head : tail;
        const std::uint32_t i = j < 20 ? j : j - 20;
        EXPECT_EQ(frame.channels[0][i], static_cast<float>(0.5 + 0.5 * side)) << j;
        EXPECT_EQ(frame.channels[1][i], static_cast<float>(0.5 - 0.5 * side)) << j;
    }
    // On the period's last sample (j = 31) the side gain reaches 0, leaving the mono sum 0.5 on
    // both channels.
    EXPECT_EQ(tail.channels[0][11], 0.5f);
    EXPECT_EQ(tail.channels[1][11], 0.5f);

    // Right after prepare the new width holds from the first sample.
    stereo.prepare(48000.0f, 2);
    stereo.control(narrow);
    Frame at_once = pair_frame(1.0f, 0.0f);
    stereo.process(at_once, 0);
    for (std::uint32_t j = 0; j < 32; ++j) EXPECT_EQ(at_once.channels[1][j], 0.5f) << j;

    // The mid gain glides in linear terms from 1 to the factor of −24 dB.
    const float quiet[] = {0.0f, 1.0f, -24.0f, 0.0f};
    Stereo mid = prepared(2, 0);
    mid.control(quiet);
    Frame frame = pair_frame(1.0f, 1.0f);
    mid.process(frame, 0);
    // 0.11512925 is ln(10)/20, so this is 10^(−24/20) ≈ 0.0631.
    const float g = std::exp(-24.0f * 0.11512925f);
    EXPECT_NEAR(g, 0.0631f, 1e-4f);
    for (std::uint32_t j = 0; j < 32; ++j) {
        // With L = R = 1 the side is 0 and both outputs equal the mid gain. The gain moves
        // linearly: j = 0 gives 1 + (g−1)/32 ≈ 0.9707, and j = 31 gives g.
        const float gm = 1.0f + (g - 1.0f) * (static_cast<float>(j + 1) / 32.0f);
        EXPECT_EQ(frame.channels[0][j], gm) << j;
        EXPECT_EQ(frame.channels[1][j], gm) << j;
    }
}

// The block starts in encode mode and is switched to swap before the period; the very first sample
// is already swapped, with no crossfade between modes.
TEST(Stereo, ModeSwitchesAtThePeriodBoundary) {
    Stereo stereo = prepared(2, 1);
    const float swap[] = {4.0f, 1.0f, 0.0f, 0.0f};
    stereo.control(swap);
    Frame frame = pair_frame(0.25f, -0.75f);
    stereo.process(frame, 0);
    EXPECT_EQ(frame.channels[0][0], -0.75f);
    EXPECT_EQ(frame.channels[1][0], 0.25f);
}

TEST(Stereo, ControlAndProcessDoNotAllocate) {
    Stereo stereo;
    stereo.prepare(48000.0f, 2);
    Frame frame = signal_frame(2, 32);
    loom::test::AllocationCounter counter;
    for (int period = 0; period < 10; ++period) {
        // Each period changes the mode (cycling 0 to 4), switches the width between 0.3 and 1.7,
        // and sets nonzero levels. Allocations are counted only after prepare and the frame's
        // construction.
        const float args[] = {static_cast<float>(period % 5), period % 2 == 0 ? 0.3f : 1.7f, -3.0f, 6.0f};
        stereo.control(args);
        stereo.process(frame, 0);
    }
    EXPECT_EQ(counter.count(), 0u);
}

TEST(StereoDeathTest, TooFewArgumentValuesAreFatal) {
    Stereo stereo;
    stereo.prepare(48000.0f, 2);
    const float three[] = {0.0f, 1.0f, 0.0f};
    // Three values instead of four must end the process with this message.
    EXPECT_DEATH(stereo.control(three), "stereo: control needs 4 argument values");
}

} // namespace

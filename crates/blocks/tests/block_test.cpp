#include "loom/blocks/block.hpp"
#include "loom/blocks/catalogue.hpp"
#include "loom/blocks/frame.hpp"

#include "frames.hpp"
#include "loom/test/allocation_counter.hpp"
#include "loom/test/row_name.hpp"
#include "runs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using loom::Block;
using loom::Frame;
using loom::FRAME_SIZE;

TEST(Frame, IsMadeSilentWithNoValidSamples) {
    const Frame frame(3);
    EXPECT_EQ(FRAME_SIZE, 32u);
    ASSERT_EQ(frame.channel_count(), 3u);
    EXPECT_EQ(frame.len, 0u);
    for (const auto& samples : frame.channels)
        for (float x : samples) EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(Frame().channel_count(), 0u);
}

TEST(Frame, ChannelIsTheFirstLenSamples) {
    Frame frame(2);
    frame.len = 5;
    frame.channel(1)[4] = 2.5f;
    EXPECT_EQ(frame.channel(1).size(), 5u);
    EXPECT_EQ(frame.channels[1][4], 2.5f);
    EXPECT_EQ(frame.channel(0).data(), frame.channels[0].data());
}

TEST(FrameDeathTest, LenAboveThirtyTwoIsFatal) {
    Frame frame(1);
    frame.len = 33;
    EXPECT_DEATH(frame.channel(0), "frame: len is above 32");
}

TEST(FrameDeathTest, ChannelBeyondTheLastIsFatal) {
    Frame frame(2);
    EXPECT_DEATH(frame.channel(2), "frame: channel index beyond the last channel");
}

TEST(Glide, FollowsTheClosedForm) {
    struct Row {
        float from, to;
    };
    const Row rows[] = {{0.0f, 1.0f}, {1.0f, 0.25f}, {-3.0f, 5.0f}, {2.0f, 2.0f}, {1.0f, 1.584893471e-05f}};
    for (const Row& row : rows) {
        for (std::uint32_t p = 0; p < 32; ++p) {
            const float expected = row.from + (row.to - row.from) * (static_cast<float>(p) + 1.0f) / 32.0f;
            EXPECT_EQ(loom::glide(row.from, row.to, p), expected) << row.from << " to " << row.to << " at " << p;
        }
    }
    EXPECT_EQ(loom::glide(0.0f, 1.0f, 0), 1.0f / 32.0f);
    EXPECT_EQ(loom::glide(0.0f, 0.3f, 31), 0.3f);
    EXPECT_EQ(loom::glide(0.7f, 1.2f, 31), 1.2f);
    EXPECT_EQ(loom::glide(2.0f, 2.0f, 13), 2.0f);
}

// A block that provides only what it must; the rest are the contract's defaults.
class Minimal final : public Block {
public:
    void prepare(float, std::uint32_t) noexcept override {}
    void control(std::span<const float>) noexcept override {}
    void process(Frame&, std::uint32_t) noexcept override {}
    void reset() noexcept override {}
};

TEST(Block, DefaultsAnswerZero) {
    Minimal block;
    const float args[] = {1.0f, 2.0f, 3.0f};
    block.configure(args);
    EXPECT_EQ(block.latency(), 0u);
    EXPECT_EQ(block.tail(args, 48000.0f), 0u);
    EXPECT_EQ(block.tail({}, 8000.0f), 0u);
    for (std::uint32_t i : {0u, 1u, 31u, 4000000000u}) EXPECT_EQ(block.meter(i), 0.0f);
}

// Two periods of argument values for every block that can be made; the second period differs
// in every gliding argument.
struct PeriodCase {
    const char* name;
    std::vector<float> first, second;
};

const PeriodCase PERIOD_CASES[] = {
    {"gain", {0.0f, -0.3f, 0.0f}, {-12.0f, 0.8f, 1.0f}},
    {"shaper", {0.0f, 6.0f, 0.2f, -3.0f}, {0.0f, 18.0f, 0.2f, 2.0f}},
    {"shaper_tube", {4.0f, -6.0f, -0.4f, 0.0f}, {4.0f, 30.0f, -0.4f, -20.0f}},
    {"onepole", {0.0f, 500.0f}, {1.0f, 9000.0f}},
};

class MadeBlock : public ::testing::TestWithParam<PeriodCase> {
protected:
    std::unique_ptr<Block> make(std::uint32_t channels = 2) const {
        std::string_view name = GetParam().name;
        name = name.substr(0, name.find('_'));
        const loom::BlockInfo* info = loom::find(name);
        EXPECT_NE(info, nullptr);
        std::unique_ptr<Block> block = info->make();
        std::vector<float> defaults;
        for (const loom::ArgInfo& arg : info->args) defaults.push_back(arg.default_value);
        block->configure(defaults);
        block->prepare(48000.0f, channels);
        return block;
    }
};

// Runs a period split into pieces of the given lengths and returns channel by channel output.
std::vector<float> run_period(Block& block, const std::vector<std::uint32_t>& pieces, std::size_t start) {
    std::vector<float> out;
    std::uint32_t offset = 0;
    std::vector<Frame> frames;
    for (std::uint32_t len : pieces) {
        Frame frame = loom::test::signal_frame(2, len, start + offset);
        block.process(frame, offset);
        frames.push_back(frame);
        offset += len;
    }
    for (std::size_t c = 0; c < 2; ++c)
        for (const Frame& frame : frames)
            for (std::uint32_t j = 0; j < frame.len; ++j) out.push_back(frame.channels[c][j]);
    return out;
}

TEST_P(MadeBlock, PeriodSplitOverSeveralCallsEqualsOneCall) {
    const std::vector<std::vector<std::uint32_t>> splits = {
        {20, 12}, {1, 30, 1}, std::vector<std::uint32_t>(32, 1), {7, 0, 25}};
    for (const std::vector<std::uint32_t>& split : splits) {
        std::unique_ptr<Block> whole = make();
        std::unique_ptr<Block> pieces = make();
        for (std::size_t period = 0; period < 3; ++period) {
            // No glide, a glide to the second values, a glide back.
            const std::vector<float>& args = period == 1 ? GetParam().second : GetParam().first;
            whole->control(args);
            pieces->control(args);
            const std::vector<float> expected = run_period(*whole, {32}, period * 32);
            EXPECT_EQ(run_period(*pieces, split, period * 32), expected) << "period " << period;
        }
    }
}

TEST_P(MadeBlock, ControlAndProcessDoNotAllocate) {
    std::unique_ptr<Block> block = make();
    Frame frame = loom::test::signal_frame(2, 32);
    Frame wide = loom::test::signal_frame(3, 32);
    loom::test::AllocationCounter counter;
    for (int period = 0; period < 8; ++period) {
        block->control(period % 2 == 0 ? GetParam().first : GetParam().second);
        block->process(frame, 0);
        frame.len = 10;
        block->process(frame, 0);
        wide.len = 22;
        block->process(wide, 10);
        frame.len = 32;
        static_cast<void>(block->latency());
        static_cast<void>(block->tail(GetParam().first, 48000.0f));
        static_cast<void>(block->meter(0));
    }
    EXPECT_EQ(counter.count(), 0u);
}

TEST_P(MadeBlock, KeepsTheContractDefaults) {
    std::unique_ptr<Block> block = make();
    block->control(GetParam().second);
    EXPECT_EQ(block->latency(), 0u);
    EXPECT_EQ(block->tail(GetParam().first, 48000.0f), 0u);
    EXPECT_EQ(block->tail(GetParam().second, 8000.0f), 0u);
    for (std::uint32_t i : {0u, 1u, 7u}) EXPECT_EQ(block->meter(i), 0.0f);
}

TEST_P(MadeBlock, EmptyFrameIsLeftAlone) {
    std::unique_ptr<Block> block = make();
    block->control(GetParam().first);
    Frame none;
    block->process(none, 0);
    Frame empty = loom::test::signal_frame(2, 32);
    empty.len = 0;
    block->process(empty, 5);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::uint32_t j = 0; j < 32; ++j) EXPECT_EQ(empty.channels[c][j], loom::test::signal(c, j));
}

TEST_P(MadeBlock, PrepareAgainEqualsFresh) {
    std::unique_ptr<Block> fresh = make();
    std::unique_ptr<Block> reused = make();
    reused->control(GetParam().first);
    static_cast<void>(run_period(*reused, {32}, 0));
    reused->control(GetParam().second);
    static_cast<void>(run_period(*reused, {19}, 32));
    reused->prepare(48000.0f, 2);
    for (std::size_t period = 0; period < 2; ++period) {
        const std::vector<float>& args = period == 0 ? GetParam().second : GetParam().first;
        fresh->control(args);
        reused->control(args);
        EXPECT_EQ(run_period(*reused, {32}, 64 + 32 * period), run_period(*fresh, {32}, 64 + 32 * period));
    }
}

INSTANTIATE_TEST_SUITE_P(All, MadeBlock, ::testing::ValuesIn(PERIOD_CASES), loom::test::RowName{});

TEST(BlockDeathTest, TooFewArgumentValuesAreFatal) {
    struct Row {
        std::string_view name;
        std::size_t count;
        std::string_view message;
    };
    const Row rows[] = {{"gain", 3, "gain: control needs 3 argument values"},
                        {"shaper", 4, "shaper: control needs 4 argument values"},
                        {"onepole", 2, "onepole: control needs 2 argument values"}};
    for (const Row& row : rows) {
        std::unique_ptr<Block> block = loom::find(row.name)->make();
        block->prepare(48000.0f, 1);
        const std::vector<float> short_list(row.count - 1, 0.5f);
        EXPECT_DEATH(block->control(short_list), std::string(row.message));
    }
}

// ---------------------------------------------------------------------------------------------
// Every block of the catalogue: reset, and recovery from a NaN or an infinity in the input.

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// One block of the catalogue with argument values that put every memory it has to work: its
// filters, envelopes, detector, feedback, rings and LFOs. The fixed arguments are configured.
struct EveryCase {
    const char* name;
    std::string_view block;
    std::vector<float> args;
    // A +inf is a real peak to this block: its envelope reacts to it, as it would to any
    // loud sample, and takes its release time to forget it.
    bool inf_is_a_peak = false;
};

const EveryCase EVERY_CASES[] = {
    {"Gain", "gain", {-6.0f, 0.3f, 1.0f}},
    {"Shaper", "shaper", {4.0f, 12.0f, 0.3f, -3.0f}},
    {"ShaperAdaa", "shaper", {3.0f, 12.0f, 0.3f, -3.0f, 0.0f, 1.0f}},
    {"Shaper2x", "shaper", {0.0f, 24.0f, 0.1f, 0.0f, 1.0f, 0.0f}},
    {"Shaper8xAdaa", "shaper", {1.0f, 24.0f, 0.3f, -3.0f, 3.0f, 1.0f}},
    {"OnePole", "onepole", {1.0f, 800.0f}},
    // Four Butterworth sections.
    {"Filter", "filter", {0.0f, 2000.0f, 0.707f, 0.0f, 3.0f}},
    // 0.2 ms: the bad sample comes back through the feedback within its own frame.
    {"Delay", "delay", {0.2f, 0.6f, 5000.0f, 0.0f, 0.05f, 3.0f, 10.0f}},
    {"DelayPingPong", "delay", {0.2f, 0.6f, 5000.0f, 1.0f, 0.0f, 0.5f, 10.0f}},
    // RMS detector behind a 100 Hz high-pass, 1 ms of lookahead.
    {"Dynamics", "dynamics", {0.0f, -30.0f, 4.0f, 6.0f, 1.0f, 5.0f, 0.0f, 0.0f, 1.0f, 100.0f, 1.0f, 1.0f, 80.0f}},
    {"DynamicsPeak",
     "dynamics",
     {0.0f, -30.0f, 4.0f, 6.0f, 1.0f, 5.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.5f, 0.0f, 80.0f},
     true},
    {"Tremolo", "tremolo", {5.0f, 0.8f, 0.0f, 90.0f}},
    {"HarmonicEq",
     "harmonic_eq",
     {1000.0f, 8.0f, 1.0f, 6.0f, 1.0f, 2.0f, -2.0f, 1.0f, 0.001f, 1.0f, -1.0f, 2.0f, -2.0f, 3.0f, -3.0f, 4.0f, -4.0f}},
    {"Stereo", "stereo", {0.0f, 1.5f, 2.0f, -3.0f}},
};

class EveryBlock : public ::testing::TestWithParam<EveryCase> {
protected:
    // The row's block, configured with its arguments and prepared for two channels at 48 kHz.
    std::unique_ptr<Block> make() const {
        const loom::BlockInfo* info = loom::find(GetParam().block);
        EXPECT_NE(info, nullptr);
        std::unique_ptr<Block> block = info->make();
        block->configure(GetParam().args);
        block->prepare(48000.0f, 2);
        return block;
    }
    // `periods` periods of `input` under the row's arguments.
    std::vector<std::vector<float>> run(Block& block, std::size_t periods, const loom::test::Input& input) const {
        return loom::test::run_periods(block, {GetParam().args}, 2, periods, input);
    }
};

// White noise in -1..1 from a hash of the position, different on every channel.
float noise(std::size_t channel, std::size_t index) {
    auto s = static_cast<std::uint32_t>(index * 2654435761u + channel * 40503u + 1u);
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
}

TEST_P(EveryBlock, ResetEqualsAFreshPrepareAndDoesNotAllocate) {
    const loom::BlockInfo* info = loom::find(GetParam().block);
    ASSERT_NE(info, nullptr);
    std::vector<float> defaults;
    for (const loom::ArgInfo& arg : info->args) defaults.push_back(arg.default_value);

    std::unique_ptr<Block> fresh = make();
    std::unique_ptr<Block> used = make();
    // Noise under other settings, long enough to fill every ring, stopping inside a period:
    // every memory, glide and phase is away from where a prepare leaves it.
    static_cast<void>(loom::test::run_periods(*used, {defaults, GetParam().args}, 2, 20, noise));
    static_cast<void>(loom::test::run_periods(*used, {defaults}, 2, 1, noise, {13}));
    {
        const loom::test::AllocationCounter counter;
        used->reset();
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(run(*used, 12, loom::test::signal), run(*fresh, 12, loom::test::signal));
}

// One bad sample on channel 0 in period 3, then clean input. From the end of that period
// (plus the block's latency) every sample is finite. When the block was at rest before, it is
// at rest again after: its output then equals that of a block that never saw the sample.
TEST_P(EveryBlock, ForgetsANonFiniteSample) {
    constexpr std::size_t BAD_PERIOD = 3;
    constexpr std::size_t BAD = BAD_PERIOD * 32 + 7;
    constexpr std::size_t AFTER = (BAD_PERIOD + 1) * 32;
    for (const float bad : {NaN, INF}) {
        SCOPED_TRACE(bad);
        std::unique_ptr<Block> block = make();
        const std::size_t from = AFTER + block->latency();
        const std::vector<std::vector<float>> out = run(*block, 16, [&](std::size_t c, std::size_t i) {
            return c == 0 && i == BAD ? bad : loom::test::signal(c, i);
        });
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = from; i < out[c].size(); ++i)
                ASSERT_TRUE(std::isfinite(out[c][i])) << "channel " << c << " sample " << i;

        if (bad == INF && GetParam().inf_is_a_peak) continue;
        // Silence but for the bad sample up to the end of its period, then the signal.
        const auto quiet_then_signal = [&](bool with_bad) {
            return [&, with_bad](std::size_t c, std::size_t i) {
                if (i >= AFTER) return loom::test::signal(c, i);
                return with_bad && c == 0 && i == BAD ? bad : 0.0f;
            };
        };
        std::unique_ptr<Block> faulted = make();
        std::unique_ptr<Block> clean = make();
        const std::vector<std::vector<float>> got = run(*faulted, 16, quiet_then_signal(true));
        const std::vector<std::vector<float>> expected = run(*clean, 16, quiet_then_signal(false));
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = from; i < got[c].size(); ++i)
                ASSERT_EQ(got[c][i], expected[c][i]) << "channel " << c << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(All, EveryBlock, ::testing::ValuesIn(EVERY_CASES), loom::test::RowName{});

} // namespace

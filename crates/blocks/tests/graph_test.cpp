/*
 * Tests Graph, the compiled form of a GraphSpec. from_spec builds a tree of BlockNode, Chain,
 * Parallel and MixNode nodes over a block catalogue, and prepare sizes the graph for a rate and a
 * channel count. process cuts each host buffer into 32-sample control periods: parameter slots and
 * modulators are evaluated as each period opens, and changes glide across that period. Most tests
 * drive small graphs with the Probe block, which logs its calls, can delay, reports a tail and
 * records its argument values. Its output is compared with values worked out here: decibel
 * factors, glides, latency alignment, mix and bypass crossfades, and modulator shapes. Later
 * groups cover tail_for, tempo and rate limits, channel counts, processing without allocation, and
 * reset.
 */
#include "loom/blocks/graph.hpp"

#include "blocks/delay.hpp"
#include "frames.hpp"
#include "probe_block.hpp"
#include "loom/test/allocation_counter.hpp"
#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using loom::BlockNode;
using loom::Chain;
using loom::Graph;
using loom::GraphSpec;
using loom::MixNode;
using loom::Node;
using loom::Parallel;
using loom::ParamInfo;
using loom::ParamKind;
using loom::ParamSet;
using loom::PrepareContext;
using loom::ProcessContext;
using loom::Result;
using loom::test::Probe;
using loom::test::ProbeCall;

using Names = std::vector<std::string_view>;
using Signal = std::vector<std::vector<float>>;

// These are used to plant bad samples in the input and check how they pass through.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// The parameters the test graphs bind to, in slot order.
// clang-format off
constexpr ParamInfo TABLE[] = {
    {.id = "gain", .min = -200.0f, .max = 200.0f},
    {.id = "mix", .min = -10.0f, .max = 10.0f, .default_value = 1.0f},
    {.id = "bypass", .kind = ParamKind::Toggle},
    {.id = "x", .min = -1e6f, .max = 1e6f},
    {.id = "tail", .min = 0.0f, .max = 1e6f},
    {.id = "meter", .min = -10.0f, .max = 10.0f},
    {.id = "count", .min = 0.0f, .max = 1e9f},
};
// clang-format on
const Names NAMES = {"gain", "mix", "bypass", "x", "tail", "meter", "count"};
// These are indices into TABLE and NAMES. The graph's slots start with the parameters in this
// order, and the modulator slots follow from NAMES.size() in the order the modulators are listed.
enum Slot : std::size_t { GAIN, MIX, BYPASS, X, TAIL, METER, COUNT };

// 10^(dB/20) as the engine computes it: exp(dB × ln(10)/20) with ln(10)/20 as a 32-bit float.
float db_factor(float db) { return std::exp(db * 0.11512925f); }

// The glide rule: period position p (0 to 31) is (p + 1)/32 of the way from `from` to `to`.
float ramp(float from, float to, std::size_t p) { return from + (to - from) * static_cast<float>(p + 1) / 32.0f; }

// The factor of -6.0206 dB: one half, to float precision.
const float HALF = db_factor(-6.0206f);

// Compiles the text against TEST_BLOCKS and aborts the whole test program on failure, since every
// later step needs a graph. A parse error is passed on through loom::fail, so both stages report
// the same way.
Graph build(std::string_view text, const Names& names = NAMES) {
    Result<GraphSpec> description = GraphSpec::from_str(text);
    Result<Graph> graph =
        description ? Graph::from_spec(*description, names, loom::test::TEST_BLOCKS) : loom::fail(description.error());
    if (!graph) {
        ADD_FAILURE() << "does not compile: " << graph.error();
        std::abort();
    }
    return std::move(*graph);
}

// Only the tempo is set; the rest of the context keeps its defaults.
ProcessContext at_tempo(std::optional<double> tempo) {
    ProcessContext context;
    context.tempo = tempo;
    return context;
}

// A max_frames of 4096 covers every single call made in these tests, the longest being 600 frames.
void prepare(Graph& graph, std::uint32_t channels, float sample_rate = 48000.0f) {
    graph.prepare(PrepareContext{.max_frames = 4096, .sample_rate = sample_rate, .channels = channels});
}

// `channels` channels of the test signal, `length` samples each.
Signal make_signal(std::size_t channels, std::size_t length) {
    Signal out(channels, std::vector<float>(length));
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < length; ++i) out[c][i] = loom::test::signal(c, i);
    return out;
}

// Processes samples `from` .. `from + count - 1` of every channel of `audio` in one call.
void run(Graph& graph, ParamSet& params, Signal& audio, std::size_t from, std::size_t count,
         const ProcessContext& context = {}) {
    // At most eight channels fit here, which is enough for every call that goes through run. The
    // 65-channel test builds its own spans.
    std::array<std::span<float>, 8> spans{};
    for (std::size_t c = 0; c < audio.size(); ++c) spans[c] = std::span<float>(audio[c]).subspan(from, count);
    // Passing exactly audio.size() spans lets a test hand the graph fewer or more buffers than it
    // was prepared for.
    graph.process(params, std::span<const std::span<float>>(spans.data(), audio.size()), context);
}

// These helpers assume the node kinds the test built. std::get and dynamic_cast to a reference
// both throw on a mismatch, so a wrong assumption fails loudly.
const MixNode& mix_of(const Node& node) { return *std::get<std::unique_ptr<MixNode>>(node.kind); }
const Node& child(const Node& node, std::size_t i) { return std::get<Chain>(node.kind).nodes[i]; }
const BlockNode& block_of(const Node& node) { return std::get<BlockNode>(node.kind); }
Probe& probe_of(const Node& node) { return dynamic_cast<Probe&>(*block_of(node).block); }

class GraphRun : public ::testing::Test {
protected:
    ParamSet params = ParamSet::with_channels(TABLE, 8);
};

// ---------------------------------------------------------------------------------------------
// Control periods across host buffers.

TEST_F(GraphRun, BuffersAreCutAtPeriodBoundaries) {
    Graph graph = build(R"~({"block":"probe"})~");
    prepare(graph, 1);
    Probe& probe = probe_of(graph.root_node());
    // After prepare the log holds exactly one entry. It is cleared so that only the process calls
    // are compared.
    EXPECT_EQ(probe.logged(), (std::vector<ProbeCall>{{'R', 0, 0}}));
    probe.clear();

    Signal audio = make_signal(1, 133);
    run(graph, params, audio, 0, 100);
    // A control update opens every period, the fourth too: sample 96 starts a period.
    EXPECT_EQ(probe.logged(), (std::vector<ProbeCall>{{'C', 0, 0},
                                                      {'P', 0, 32},
                                                      {'C', 0, 0},
                                                      {'P', 0, 32},
                                                      {'C', 0, 0},
                                                      {'P', 0, 32},
                                                      {'C', 0, 0},
                                                      {'P', 0, 4}}));
    // period_position is how far into the open period the graph stands: 100 - 3 × 32 = 4.
    EXPECT_EQ(graph.period_position(), 4u);

    probe.clear();
    run(graph, params, audio, 100, 28);
    // The next 28 samples finish the open period from position 4 without a new control update,
    // which brings the position back to 0.
    EXPECT_EQ(probe.logged(), (std::vector<ProbeCall>{{'P', 4, 28}}));
    EXPECT_EQ(graph.period_position(), 0u);

    probe.clear();
    run(graph, params, audio, 128, 5);
    // Only the next buffer opens a new period, with its update, even though it is just 5 samples
    // long.
    EXPECT_EQ(probe.logged(), (std::vector<ProbeCall>{{'C', 0, 0}, {'P', 0, 5}}));
    // A probe with no delay leaves the audio untouched.
    EXPECT_EQ(audio, make_signal(1, 133));
}

TEST_F(GraphRun, ParameterChangeLandsAtTheNextPeriod) {
    Graph graph = build(R"~({"block":"gain","args":{"gain_db":"gain"}})~");
    prepare(graph, 1);
    const Signal input = make_signal(1, 110);
    Signal audio = input;
    run(graph, params, audio, 0, 40);
    params.at(GAIN).set(-6.0206f); // at period position 8
    run(graph, params, audio, 40, 30);
    run(graph, params, audio, 70, 40);
    // The change made at sample 40 waits for the update at sample 64. Samples 64 to 95 then ramp
    // from 1 to HALF, and from sample 96 on the factor stays HALF.
    for (std::size_t n = 0; n < 110; ++n) {
        SCOPED_TRACE(n);
        if (n < 64)
            EXPECT_EQ(audio[0][n], input[0][n]);
        else if (n < 96)
            EXPECT_FLOAT_EQ(audio[0][n], input[0][n] * ramp(1.0f, HALF, n - 64));
        else
            EXPECT_FLOAT_EQ(audio[0][n], input[0][n] * HALF);
    }
}

TEST_F(GraphRun, SplitBuffersGiveTheSameOutput) {
    // Modulators make every period's values differ; the output must not depend on where
    // the host cuts its buffers.
    constexpr std::string_view TEXT =
        R"~({"modulators":[{"id":"lfo","rate":170},{"id":"sq","shape":"square","rate":90}],"chain":[{"block":"gain","args":{"gain_db":"lfo * 12"}},{"parallel":[{"node":{"block":"probe","args":{"delay":7}},"gain_db":"sq * 6"},{"node":{"block":"shaper","args":{"drive_db":"lfo * 6"}}}]}],"mix":"(sq + 1) / 2"})~";
    const Signal input = make_signal(2, 300);
    Graph whole = build(TEXT);
    prepare(whole, 2, 8000.0f);
    Signal expected = input;
    run(whole, params, expected, 0, 300);

    Graph split = build(TEXT);
    prepare(split, 2, 8000.0f);
    Signal audio = input;
    std::size_t at = 0;
    // These lengths sum to 300 and split periods at many different offsets, including a call of
    // zero length.
    for (std::size_t length : {1, 31, 33, 64, 7, 0, 100, 64}) {
        run(split, params, audio, at, length);
        at += length;
    }
    ASSERT_EQ(at, 300u);
    // The comparison is exact: where the host cuts its buffers may not change a single bit.
    EXPECT_EQ(audio, expected);
}

TEST_F(GraphRun, FirstControlAfterPrepareDoesNotGlide) {
    Graph graph =
        build(R"~({"parallel":[{"node":{"block":"gain","args":{"gain_db":"gain"}},"gain_db":"x"}],"mix":"mix"})~");
    const Signal input = make_signal(1, 64);
    // The loop runs twice with different settings. The second prepare follows a run that left
    // glides in flight, and prepare must apply the current values at once, with no ramp from the
    // old ones.
    for (const float gain : {-20.0f, 6.0f}) {
        SCOPED_TRACE(gain);
        params.at(GAIN).set(gain);
        params.at(X).set(-6.0206f);
        params.at(MIX).set(0.25f);
        prepare(graph, 1);
        Signal audio = input;
        run(graph, params, audio, 0, 64);
        for (std::size_t n = 0; n < 64; ++n) {
            // From the first sample on, the wet signal is the block gain times the branch gain of
            // x (which gives HALF), blended at mix 0.25 with no glide.
            const float wet = input[0][n] * db_factor(gain) * HALF;
            EXPECT_FLOAT_EQ(audio[0][n], input[0][n] + 0.25f * (wet - input[0][n])) << n;
        }
        params.at(MIX).set(0.75f);
        params.at(X).set(0.0f);
        params.at(GAIN).set(0.0f);
        run(graph, params, audio, 0, 32); // leaves glides in flight before the next prepare
    }
}

// ---------------------------------------------------------------------------------------------
// Mix, bypass and channel selection.

TEST_F(GraphRun, BypassCrossfadesAndStopsTheInnerNode) {
    Graph graph =
        build(R"~({"chain":[{"block":"gain","args":{"gain_db":-6.0206}},{"block":"probe"}],"bypass":"bypass"})~");
    prepare(graph, 1);
    Probe& probe = probe_of(child(mix_of(graph.root_node()).node, 1));
    const Signal input = make_signal(1, 6 * 32);
    Signal audio = input;
    // Bypass is set before each of six periods. The probe's processed count stops growing while
    // the bypass is fully on (periods 2 and 3) but grows during the crossfade periods 1 and 4.
    const float bypass_before_period[] = {0, 1, 1, 1, 0, 0};
    const std::uint64_t processed_after_period[] = {32, 64, 64, 64, 96, 128};
    for (std::size_t period = 0; period < 6; ++period) {
        params.at(BYPASS).set(bypass_before_period[period]);
        run(graph, params, audio, period * 32, 32);
        EXPECT_EQ(probe.processed, processed_after_period[period]) << period;
    }
    for (std::size_t n = 0; n < 6 * 32; ++n) {
        SCOPED_TRACE(n);
        const float x = input[0][n];
        const float wet = x * HALF;
        // By period the output is: wet, a fade from wet to dry, dry, dry, a fade from dry to wet,
        // then wet. ramp gives the wet amount at each position.
        switch (n / 32) {
        case 0:
        case 5: EXPECT_EQ(audio[0][n], wet); break;
        case 1: EXPECT_FLOAT_EQ(audio[0][n], x + ramp(1.0f, 0.0f, n % 32) * (wet - x)); break;
        case 2:
        case 3: EXPECT_EQ(audio[0][n], x); break;
        case 4: EXPECT_FLOAT_EQ(audio[0][n], x + ramp(0.0f, 1.0f, n % 32) * (wet - x)); break;
        }
    }
}

// The sample bit for bit: a NaN keeps its payload and an infinity stays what it was.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

TEST_F(GraphRun, BypassedOutputIsTheInputDelayedByTheLatency) {
    Graph graph = build(
        R"~({"chain":[{"block":"gain","args":{"gain_db":-6.0206}},{"block":"probe","args":{"delay":5}}],"bypass":"bypass"})~");
    // The probe's delay of 5 gives the chain a latency of 5, and the dry path is delayed by the
    // same amount to line up with it.
    EXPECT_EQ(graph.latency_samples(), 5u);
    prepare(graph, 1);
    Probe& probe = probe_of(child(mix_of(graph.root_node()).node, 1));
    params.at(BYPASS).set(1.0f);
    Signal input = make_signal(1, 160);
    input[0][10] = NaN; // bad samples come out as they went in, 5 samples later
    input[0][18] = INF;
    input[0][40] = -INF;
    Signal audio = input;
    run(graph, params, audio, 0, 20);
    run(graph, params, audio, 20, 50);
    run(graph, params, audio, 70, 26);
    // Bypass is already on when the first control update lands, and a first update does not glide,
    // so the probe never runs in these 96 samples.
    EXPECT_EQ(probe.processed, 0u);
    params.at(BYPASS).set(0.0f);
    run(graph, params, audio, 96, 64);
    for (std::size_t n = 0; n < 160; ++n) {
        SCOPED_TRACE(n);
        // The dry path is the input delayed by 5, with zeros for the first 5 samples, and it is
        // compared bit for bit.
        const float dry = n < 5 ? 0.0f : input[0][n - 5];
        if (n < 96) {
            EXPECT_EQ(bits(audio[0][n]), bits(dry));
        } else if (n < 128) {
            // The inner node stood still while bypassed: its delay holds silence until it has
            // been fed 5 samples again.
            const float wet = n < 101 ? 0.0f : input[0][n - 5] * HALF;
            EXPECT_FLOAT_EQ(audio[0][n], dry + ramp(0.0f, 1.0f, n - 96) * (wet - dry));
        } else {
            EXPECT_EQ(audio[0][n], input[0][n - 5] * HALF);
        }
    }
}

// A node that has run fully wet keeps its dry ring fed: when the bypass comes on, the dry
// side is the input of L samples ago, never audio left over from before.
TEST_F(GraphRun, BypassAfterAFullyWetRunBlendsInTheDelayedInput) {
    Graph graph = build(R"~({"block":"probe","args":{"delay":40},"bypass":"bypass"})~");
    prepare(graph, 1);
    const Signal input = make_signal(1, 256);
    Signal audio = input;
    run(graph, params, audio, 0, 128); // fully wet: the probe delays by 40
    params.at(BYPASS).set(1.0f);
    run(graph, params, audio, 128, 128);
    for (std::size_t n = 40; n < 256; ++n) {
        SCOPED_TRACE(n);
        const float delayed = input[0][n - 40];
        if (n < 128 || n >= 160) {
            EXPECT_EQ(audio[0][n], delayed); // wet before, dry after the crossfade: both delayed by 40
        } else {
            // The blend is delayed + g × 0 here because wet and dry are the same sample. It shows
            // the dry ring holds the input from 40 samples earlier.
            EXPECT_FLOAT_EQ(audio[0][n], delayed + ramp(1.0f, 0.0f, n - 128) * (delayed - delayed));
        }
    }
}

struct BypassCase {
    const char* name;
    const char* bypass; // the bypass expression
    float x;            // the value of parameter x
    bool bypassed;
};

// The bypass is on from 0.5 up; the row just below 0.5 uses the float nearest under it. NaN and
// positive infinity count as on, and negative infinity counts as off. (x - 2) ^ 0.5 at x = 0 is
// the square root of -2, a NaN, and exp(1000) overflows to infinity.
const BypassCase BYPASSES[] = {
    {"Half", "x", 0.5f, true},
    {"JustBelowHalf", "x", 0.49999997f, false},
    {"Negative", "x", -1.0f, false},
    {"AboveOne", "x", 7.0f, true},
    {"NaN", "(x - 2) ^ 0.5", 0.0f, true},
    {"Infinity", "exp(x)", 1000.0f, true},
    {"MinusInfinity", "-exp(x)", 1000.0f, false},
};

class GraphBypass : public ::testing::TestWithParam<BypassCase> {
protected:
    ParamSet params = ParamSet::with_channels(TABLE, 8);
};

TEST_P(GraphBypass, FromHalfUp) {
    const BypassCase& row = GetParam();
    // A bypass wins over any mix.
    Graph graph = build(R"~({"block":"gain","args":{"gain_db":-6.0206},"mix":0.25,"bypass":")~" +
                        std::string(row.bypass) + R"~("})~");
    prepare(graph, 1);
    params.at(X).set(row.x);
    const Signal input = make_signal(1, 40);
    Signal audio = input;
    run(graph, params, audio, 0, 40);
    for (std::size_t n = 0; n < 40; ++n) {
        if (row.bypassed)
            EXPECT_EQ(audio[0][n], input[0][n]) << n;
        else
            EXPECT_FLOAT_EQ(audio[0][n], input[0][n] + 0.25f * (input[0][n] * HALF - input[0][n])) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(All, GraphBypass, ::testing::ValuesIn(BYPASSES), loom::test::RowName{});

struct MixCase {
    const char* name;
    const char* mix;  // the mix expression
    float x;          // the value of parameter x
    float wet_amount; // the amount it gives
};

// The mix amount is limited to 0 to 1: a negative value gives all dry and a value above 1 gives
// all wet. NaN and both infinities also give all wet, whereas for bypass a negative infinity
// counts as off.
const MixCase MIX_CASES[] = {
    {"Quarter", "x", 0.25f, 0.25f},
    {"Half", "x", 0.5f, 0.5f},
    {"Zero", "x", 0.0f, 0.0f},
    {"NegativeIsDry", "x", -1.0f, 0.0f},
    {"AboveOneIsWet", "x", 3.0f, 1.0f},
    {"NaNIsWet", "(x - 2) ^ 0.5", 0.0f, 1.0f},
    {"InfinityIsWet", "exp(x)", 1000.0f, 1.0f},
    {"MinusInfinityIsWet", "-exp(x)", 1000.0f, 1.0f},
};

class GraphMix : public ::testing::TestWithParam<MixCase> {
protected:
    ParamSet params = ParamSet::with_channels(TABLE, 8);
};

TEST_P(GraphMix, BlendsDelayedDryWithWet) {
    const MixCase& row = GetParam();
    Graph graph = build(
        R"~({"chain":[{"block":"gain","args":{"gain_db":-6.0206}},{"block":"probe","args":{"delay":3}}],"mix":")~" +
        std::string(row.mix) + R"~("})~");
    prepare(graph, 1);
    params.at(X).set(row.x);
    const Signal input = make_signal(1, 96);
    Signal audio = input;
    run(graph, params, audio, 0, 50);
    run(graph, params, audio, 50, 46);
    for (std::size_t n = 0; n < 96; ++n) {
        // The dry side is delayed by the probe's 3 samples, and the wet side is that same delayed
        // input at HALF. Amounts of 0 and 1 are checked exactly, and others within 1e-6.
        const float dry = n < 3 ? 0.0f : input[0][n - 3];
        const float wet = dry * HALF;
        if (row.wet_amount == 0.0f)
            EXPECT_EQ(audio[0][n], dry) << n;
        else if (row.wet_amount == 1.0f)
            EXPECT_EQ(audio[0][n], wet) << n;
        else
            EXPECT_NEAR(audio[0][n], (1.0f - row.wet_amount) * dry + row.wet_amount * wet, 1e-6f) << n;
    }
    // All dry: the inner node never runs.
    EXPECT_EQ(probe_of(child(mix_of(graph.root_node()).node, 1)).processed, row.wet_amount == 0.0f ? 0u : 96u);
}

INSTANTIATE_TEST_SUITE_P(All, GraphMix, ::testing::ValuesIn(MIX_CASES), loom::test::RowName{});

TEST_F(GraphRun, OnlyListedChannelsAreProcessed) {
    // Only channel 1 goes through the inner chain. Channel 0 still gets the chain's 3-sample
    // latency, so it stays in line with channel 1.
    Graph graph = build(
        R"~({"chain":[{"block":"gain","args":{"gain_db":-6.0206}},{"block":"probe","args":{"delay":3}}],"only":[1],"mix":"mix"})~");
    prepare(graph, 2);
    const Signal input = make_signal(2, 64);
    Signal audio = input;
    params.at(MIX).set(1.0f);
    run(graph, params, audio, 0, 32);
    params.at(MIX).set(0.5f);
    run(graph, params, audio, 32, 32);
    for (std::size_t n = 0; n < 64; ++n) {
        SCOPED_TRACE(n);
        const float dry0 = n < 3 ? 0.0f : input[0][n - 3];
        const float dry1 = n < 3 ? 0.0f : input[1][n - 3];
        EXPECT_EQ(audio[0][n], dry0);
        // The mix starts at 1 with no glide, then from sample 32 glides to 0.5 over one period.
        const float amount = n < 32 ? 1.0f : ramp(1.0f, 0.5f, n - 32);
        EXPECT_FLOAT_EQ(audio[1][n], dry1 + amount * (dry1 * HALF - dry1));
    }
}

TEST_F(GraphRun, OnlyBeyondTheChannelsLeavesAllDry) {
    // An only list naming just channel 5 on a 2-channel graph processes nothing. Both channels
    // still come out delayed by the latency of 3.
    Graph graph = build(
        R"~({"chain":[{"block":"gain","args":{"gain_db":-6.0206}},{"block":"probe","args":{"delay":3}}],"only":[5]})~");
    prepare(graph, 2);
    const Signal input = make_signal(2, 40);
    Signal audio = input;
    run(graph, params, audio, 0, 40);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t n = 0; n < 40; ++n) EXPECT_EQ(audio[c][n], n < 3 ? 0.0f : input[c][n - 3]) << c << ", " << n;
}

// ---------------------------------------------------------------------------------------------
// Parallel branches: latency alignment and gains.

TEST_F(GraphRun, ParallelLinesUpItsBranches) {
    Graph graph = build(
        R"~({"parallel":[{"node":{"block":"gain","args":{"gain_db":-6.0206}}},{"node":{"block":"probe","args":{"delay":96}}}]})~");
    // The gain branch has no latency and is delayed by 96 to meet the probe branch. The sum of the
    // two is x × HALF + x, where x is the input from 96 samples back. The buffer lengths 100, 7,
    // 93 and 100 cross the latency and period boundaries at odd points.
    EXPECT_EQ(graph.latency_samples(), 96u);
    prepare(graph, 2);
    const Signal input = make_signal(2, 300);
    Signal audio = input;
    std::size_t at = 0;
    for (std::size_t length : {100, 7, 93, 100}) {
        run(graph, params, audio, at, length);
        at += length;
    }
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t n = 0; n < 300; ++n) {
            const float x = n < 96 ? 0.0f : input[c][n - 96];
            EXPECT_FLOAT_EQ(audio[c][n], x * HALF + x) << c << ", " << n;
        }
}

struct LatencyCase {
    const char* name;
    std::string_view text;
    std::uint32_t latency;
};

// Chains add their latencies, and a parallel takes its longest branch. A mix keeps its inner
// latency even when bypassed and fully dry, and an only list does not change it. In the nested
// case the latency is 10 + max(20, 5) = 30.
const LatencyCase LATENCIES[] = {
    {"Block", R"~({"block":"probe","args":{"delay":17}})~", 17},
    {"EmptyChain", R"~({"chain":[]})~", 0},
    {"ChainSums",
     R"~({"chain":[{"block":"probe","args":{"delay":10}},{"block":"gain"},{"block":"probe","args":{"delay":20}}]})~",
     30},
    {"ParallelTakesTheLongest",
     R"~({"parallel":[{"node":{"block":"probe","args":{"delay":10}}},{"node":{"block":"probe","args":{"delay":30}}},{"node":{"block":"gain"}}]})~",
     30},
    {"BypassedMixKeepsItsInnerLatency", R"~({"block":"probe","args":{"delay":7},"bypass":1,"mix":0})~", 7},
    {"Nested",
     R"~({"chain":[{"block":"probe","args":{"delay":10}},{"parallel":[{"node":{"block":"probe","args":{"delay":20}}},{"node":{"block":"probe","args":{"delay":5}}}],"only":[0]}]})~",
     30},
};

class GraphLatency : public ::testing::TestWithParam<LatencyCase> {};

// The latency is known from the description before prepare, and prepare does not change it.
TEST_P(GraphLatency, Reports) {
    Graph graph = build(GetParam().text);
    EXPECT_EQ(graph.latency_samples(), GetParam().latency);
    prepare(graph, 2);
    EXPECT_EQ(graph.latency_samples(), GetParam().latency);
}

INSTANTIATE_TEST_SUITE_P(All, GraphLatency, ::testing::ValuesIn(LATENCIES), loom::test::RowName{});

TEST_F(GraphRun, ParallelBranchesWithDifferentLatenciesAlign) {
    // Latencies 10, 30 and 0: the branches are delayed by 20, 0 and 30 more.
    Graph graph = build(
        R"~({"parallel":[{"node":{"block":"probe","args":{"delay":10}},"gain_db":-6.0206},{"node":{"block":"probe","args":{"delay":30}}},{"node":{"block":"gain","args":{"gain_db":-6.0206}},"gain_db":-6.0206}]})~");
    prepare(graph, 1);
    const Signal input = make_signal(1, 128);
    Signal audio = input;
    run(graph, params, audio, 0, 128);
    for (std::size_t n = 0; n < 128; ++n) {
        const float x = n < 30 ? 0.0f : input[0][n - 30];
        // Branch 1 is the probe (10) plus a -6 dB branch gain, giving x × HALF. Branch 2 gives x.
        // Branch 3 has a -6 dB block and a -6 dB branch gain, giving x × HALF². All are aligned to
        // the longest latency, 30.
        EXPECT_FLOAT_EQ(audio[0][n], x * HALF + x + x * HALF * HALF) << n;
    }
}

struct BranchGainCase {
    const char* name;
    const char* gain_db; // the branch gain expression
    float x;             // the value of parameter x
    float factor;        // the factor it gives
};

// Branch gains are limited to -96 to +48 dB, and NaN gives 0 dB, a factor of 1. Infinities are
// limited like any other out-of-range value.
const BranchGainCase BRANCH_GAINS[] = {
    {"MinusSixIsHalf", "x", -6.0206f, 0.5f},
    {"Zero", "x", 0.0f, 1.0f},
    {"NaNIsOne", "(x - 2) ^ 0.5", 0.0f, 1.0f},
    {"LimitedAbove", "x", 100.0f, db_factor(48.0f)},
    {"LimitedBelow", "x", -1000.0f, db_factor(-96.0f)},
    {"InfinityLimited", "exp(x)", 1000.0f, db_factor(48.0f)},
    {"MinusInfinityLimited", "-exp(x)", 1000.0f, db_factor(-96.0f)},
};

class GraphBranchGain : public ::testing::TestWithParam<BranchGainCase> {
protected:
    ParamSet params = ParamSet::with_channels(TABLE, 8);
};

TEST_P(GraphBranchGain, ScalesTheBranch) {
    const BranchGainCase& row = GetParam();
    // The second branch at -96 dB adds a near-silent copy, so the output shows the first branch's
    // factor.
    Graph graph = build(R"~({"parallel":[{"node":{"block":"gain"},"gain_db":")~" + std::string(row.gain_db) +
                        R"~("},{"node":{"block":"gain","args":{"gain_db":-96}}}]})~");
    prepare(graph, 1);
    params.at(X).set(row.x);
    const Signal input = make_signal(1, 64);
    Signal audio = input;
    run(graph, params, audio, 0, 64);
    const float quiet = db_factor(-96.0f);
    // The tolerance scales with the factor, because at +48 dB (about 251) float rounding grows
    // with the size of the result.
    for (std::size_t n = 0; n < 64; ++n)
        EXPECT_NEAR(audio[0][n], input[0][n] * row.factor + input[0][n] * quiet, 2e-6f * std::max(1.0f, row.factor))
            << n;
}

INSTANTIATE_TEST_SUITE_P(All, GraphBranchGain, ::testing::ValuesIn(BRANCH_GAINS), loom::test::RowName{});

TEST_F(GraphRun, BranchGainGlides) {
    Graph graph = build(R"~({"parallel":[{"node":{"block":"gain"},"gain_db":"x"}]})~");
    prepare(graph, 1);
    const Signal input = make_signal(1, 96);
    Signal audio = input;
    run(graph, params, audio, 0, 32);
    params.at(X).set(-6.0206f);
    run(graph, params, audio, 32, 64);
    for (std::size_t n = 0; n < 96; ++n) {
        // x is set after one period, lands at the second period's update, and glides over that
        // period to HALF.
        const float factor = n < 32 ? 1.0f : n < 64 ? ramp(1.0f, HALF, n - 32) : HALF;
        EXPECT_FLOAT_EQ(audio[0][n], input[0][n] * factor) << n;
    }
}

// ---------------------------------------------------------------------------------------------
// Modulators.

// One modulator worked out period by period from its phase, as written for the run time.
struct ModelModulator {
    int shape = 0; // 0 sine, 1 triangle, 2 saw, 3 square, 4 random
    float phase = 0.0f;
    // This is the generator state of the random shape, stepped once each time the phase wraps.
    std::uint32_t state = 0;
    // This is the random value output until the next wrap.
    float held = 0.0f;

    // A 32-bit xorshift step with shifts 13, 17 and 5. The casts keep the left shifts in 32 bits.
    static std::uint32_t step(std::uint32_t s) {
        s ^= static_cast<std::uint32_t>(s << 13);
        s ^= s >> 17;
        s ^= static_cast<std::uint32_t>(s << 5);
        return s;
    }
    // Maps the full 32-bit range onto [-1, 1): 0 gives -1, and the largest state gives just under
    // 1.
    static float bipolar(std::uint32_t s) { return static_cast<float>(s) / 4294967296.0f * 2.0f - 1.0f; }

    ModelModulator(int wave, std::uint32_t index) : shape(wave) {
        // Each modulator's seed is its index plus one, times a fixed constant, modulo 2^32. It is
        // forced odd before the first step, so the xorshift never starts from zero.
        const auto seed = static_cast<std::uint32_t>((std::uint64_t{index} + 1) * 2654435769ull % 4294967296ull);
        state = step(seed | 1u);
        held = bipolar(state);
    }

    // The output of this period, then the phase moved on by one period.
    float advance(float rate, float sample_rate) {
        // Shapes read the phase at the start of the period, in 0 to 1. Sine is sin(2πt). The
        // triangle runs from -1 at 0 up to 1 at 0.5 and back. The saw runs from -1 to 1. The
        // square is 1 for the first half of the cycle.
        const float t = phase;
        float out = 0.0f;
        switch (shape) {
        case 0: out = std::sin(t * 6.2831855f); break;
        case 1: out = std::fabs(t - 0.5f) * -4.0f + 1.0f; break;
        case 2: out = t + t - 1.0f; break;
        case 3: out = t < 0.5f ? 1.0f : -1.0f; break;
        default: out = held; break;
        }
        // The phase moves by rate × 32 / sample_rate per period; for example, 100 Hz at 8000 Hz
        // moves it 0.4. The random value is redrawn only when the phase reaches or passes 1, and
        // the phase then keeps only its fraction.
        const float w = t + (rate * 32.0f) / sample_rate;
        if (shape == 4 && w >= 1.0f) {
            state = step(state);
            held = bipolar(state);
        }
        phase = w - std::trunc(w);
        return out;
    }
};

TEST_F(GraphRun, ModulatorShapes) {
    Graph graph = build(
        R"~({"modulators":[{"id":"a","shape":"sine","rate":100},{"id":"b","shape":"triangle","rate":110},{"id":"c","shape":"saw","rate":100},{"id":"d","shape":"square","rate":70},{"id":"e","shape":"random","rate":100},{"id":"f","shape":"random","rate":13}],"chain":[]})~");
    const float rates[] = {100, 110, 100, 70, 100, 13};
    const int shapes[] = {0, 1, 2, 3, 4, 4};
    std::vector<float> first_run;
    // Two rounds run on the same graph, each after a fresh prepare. They must give the same 240
    // values (40 periods of 6 modulators), so prepare must restart every modulator.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        prepare(graph, 1, 8000.0f);
        std::vector<ModelModulator> model;
        for (std::uint32_t i = 0; i < 6; ++i) model.emplace_back(shapes[i], i);
        std::vector<float> outputs;
        Signal audio = make_signal(1, 32);
        for (int period = 0; period < 40; ++period) {
            run(graph, params, audio, 0, 32);
            for (std::size_t i = 0; i < 6; ++i) {
                const float expected = model[i].advance(rates[i], 8000.0f);
                // The modulator slots follow the seven parameter slots.
                const float got = graph.slot_values()[NAMES.size() + i];
                outputs.push_back(got);
                EXPECT_FLOAT_EQ(got, expected) << "modulator " << i << ", period " << period;
                EXPECT_GE(got, -1.0f);
                EXPECT_LE(got, 1.0f);
            }
        }
        if (round == 0)
            first_run = outputs;
        else
            EXPECT_EQ(outputs, first_run);
    }
}

TEST_F(GraphRun, RandomModulatorHoldsItsSeedUntilThePhaseWraps) {
    Graph graph = build(R"~({"modulators":[{"id":"r","shape":"random","rate":100}],"chain":[]})~");
    prepare(graph, 1, 8000.0f);
    // Rate 100 at 8000 Hz moves the phase 0.4 per period: it wraps during the third period,
    // so the first new value shows in the fourth.
    const std::uint32_t s0 = ModelModulator::step(0x9E3779B9u);
    const std::uint32_t s1 = ModelModulator::step(s0);
    const std::uint32_t s2 = ModelModulator::step(s1);
    const float held0 = static_cast<float>(s0) / 4294967296.0f * 2.0f - 1.0f;
    const float held1 = static_cast<float>(s1) / 4294967296.0f * 2.0f - 1.0f;
    const float held2 = static_cast<float>(s2) / 4294967296.0f * 2.0f - 1.0f;
    // Phases 0, 0.4 and 0.8 show held0. The third period moves 0.8 to 1.2, wrapping and redrawing,
    // so held1 shows in the fourth and fifth periods. The fifth period moves 0.6 to 1.0, wrapping
    // again, so held2 shows in the sixth.
    const float expected[] = {held0, held0, held0, held1, held1, held2};
    Signal audio = make_signal(1, 32);
    for (float value : expected) {
        run(graph, params, audio, 0, 32);
        EXPECT_EQ(graph.slot_values()[NAMES.size()], value);
    }
    EXPECT_NE(held0, held1);
}

TEST_F(GraphRun, SawAtOneHertzStartsAtMinusOne) {
    // With no rate given the rate is 1 Hz. A single sample opens the first period, which outputs
    // -1 from phase 0 and moves the phase on by 32/48000 straight away.
    Graph graph = build(R"~({"modulators":[{"id":"s","shape":"saw"}],"chain":[]})~");
    prepare(graph, 1, 48000.0f);
    Signal audio = make_signal(1, 96);
    run(graph, params, audio, 0, 1);
    EXPECT_EQ(graph.slot_values()[NAMES.size()], -1.0f);
    EXPECT_NEAR(graph.modulator_list()[0].phase, 32.0f / 48000.0f, 1e-9f);
    run(graph, params, audio, 1, 95);
    // After 96 samples three periods have opened. The third reads phase 2 × 32/48000, which gives
    // -1 + 2 × 64/48000.
    EXPECT_NEAR(graph.slot_values()[NAMES.size()], -1.0f + 2.0f * 64.0f / 48000.0f, 1e-6f);
}

struct RateCase {
    const char* name;
    const char* rate; // the rate expression
    float x;          // the value of parameter x
    float used;       // the rate it gives
};

// Rates are limited to 0.001 to 200 Hz, and NaN gives 1 Hz.
const RateCase RATES[] = {
    {"InRange", "x", 50.0f, 50.0f},
    {"AboveIsLimited", "x", 1000.0f, 200.0f},
    {"ZeroIsRaised", "x", 0.0f, 0.001f},
    {"NegativeIsRaised", "x", -5.0f, 0.001f},
    {"NaNIsOne", "(x - 2) ^ 0.5", 0.0f, 1.0f},
    {"InfinityIsLimited", "exp(x)", 1000.0f, 200.0f},
};

class GraphModulatorRate : public ::testing::TestWithParam<RateCase> {
protected:
    ParamSet params = ParamSet::with_channels(TABLE, 8);
};

TEST_P(GraphModulatorRate, IsMadeSafe) {
    const RateCase& row = GetParam();
    Graph graph =
        build(R"~({"modulators":[{"id":"s","shape":"saw","rate":")~" + std::string(row.rate) + R"~("}],"chain":[]})~");
    prepare(graph, 1, 8000.0f);
    params.at(X).set(row.x);
    Signal audio = make_signal(1, 64);
    run(graph, params, audio, 0, 64);
    // Two periods run, and the second reports the saw at one step of phase: 2 × step - 1.
    const float step = (row.used * 32.0f) / 8000.0f;
    EXPECT_FLOAT_EQ(graph.slot_values()[NAMES.size()], step + step - 1.0f);
}

INSTANTIATE_TEST_SUITE_P(All, GraphModulatorRate, ::testing::ValuesIn(RATES), loom::test::RowName{});

TEST_F(GraphRun, ModulatorsReadThisPeriodsParametersAndEarlierModulators) {
    // b follows a of this period; c follows d of the period before (its slot is not yet
    // updated); a follows the parameter x of this period.
    Graph graph = build(
        R"~({"modulators":[{"id":"a","shape":"saw","rate":"x"},{"id":"b","shape":"saw","rate":"(a + 1) * 100"},{"id":"c","shape":"saw","rate":"(d + 1) * 100"},{"id":"d","shape":"saw","rate":90}],"block":"gain","args":{"gain_db":"a * 10"}})~");
    prepare(graph, 1, 8000.0f);
    ModelModulator a(2, 0), b(2, 1), c(2, 2), d(2, 3);
    float d_before = 0.0f; // slots start at 0
    Signal audio = make_signal(1, 32);
    for (int period = 0; period < 12; ++period) {
        SCOPED_TRACE(period);
        const float x = period < 5 ? 100.0f : 170.0f;
        params.at(X).set(x);
        run(graph, params, audio, 0, 32);
        const float va = a.advance(x, 8000.0f);
        // The model applies the same 0.001 to 200 Hz limit to rates that the graph does.
        const float vb = b.advance(std::clamp((va + 1.0f) * 100.0f, 0.001f, 200.0f), 8000.0f);
        const float vc = c.advance(std::clamp((d_before + 1.0f) * 100.0f, 0.001f, 200.0f), 8000.0f);
        d_before = d.advance(90.0f, 8000.0f);
        const std::span<const float> slots = graph.slot_values().subspan(NAMES.size());
        EXPECT_FLOAT_EQ(slots[0], va);
        EXPECT_FLOAT_EQ(slots[1], vb);
        EXPECT_FLOAT_EQ(slots[2], vc);
        EXPECT_FLOAT_EQ(slots[3], d_before);
        // Block arguments see the modulators of this period.
        EXPECT_FLOAT_EQ(block_of(graph.root_node()).values[0], va * 10.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Argument values, meters, tail, tempo.

struct SafeCase {
    const char* name;
    const char* args;            // the probe's argument object
    float x;                     // the value of parameter x
    std::array<float, 4> values; // delay, tail_ms, kind, level as they reach control
};

// clang-format off
const SafeCase SAFE_VALUES[] = {
    {"Unbound", "{}", 0.0f, {0.0f, 0.0f, 1.0f, 7.0f}},
    {"InRange", R"~({"tail_ms":"x","level":"x * 2"})~", 12.5f, {0.0f, 12.5f, 1.0f, 25.0f}},
    {"LimitedBelow", R"~({"tail_ms":"x","level":"x"})~", -2000.0f, {0.0f, 0.0f, 1.0f, -1000.0f}},
    {"LimitedAbove", R"~({"level":"x"})~", 1e5f, {0.0f, 0.0f, 1.0f, 1000.0f}},
    {"NaNIsDefault", R"~({"tail_ms":"(x - 2) ^ 0.5","kind":"(x - 2) ^ 0.5","level":"(x - 2) ^ 0.5"})~", 0.0f,
     {0.0f, 0.0f, 1.0f, 7.0f}},
    {"ChoiceHalfRoundsUp", R"~({"kind":"x"})~", 0.5f, {0.0f, 0.0f, 1.0f, 7.0f}},
    {"ChoiceJustBelowHalf", R"~({"kind":"x"})~", 0.49f, {0.0f, 0.0f, 0.0f, 7.0f}},
    {"ChoiceOneAndAHalf", R"~({"kind":"x"})~", 1.5f, {0.0f, 0.0f, 2.0f, 7.0f}},
    {"ChoiceLimitedThenRounded", R"~({"kind":"x"})~", 7.2f, {0.0f, 0.0f, 2.0f, 7.0f}},
    {"ChoiceBelowZero", R"~({"kind":"x"})~", -0.5f, {0.0f, 0.0f, 0.0f, 7.0f}},
    {"Infinity", R"~({"level":"exp(x)"})~", 1000.0f, {0.0f, 0.0f, 1.0f, 1000.0f}},
};
// clang-format on

class GraphSafeValues : public ::testing::TestWithParam<SafeCase> {
protected:
    ParamSet params = ParamSet::with_channels(TABLE, 8);
};

// Each probe argument has its own range and default, as the rows show. Unbound, the values are
// delay 0, tail_ms 0, kind 1 and level 7. Level is limited to ±1000 and tail_ms to 0 and up. Kind
// is a choice limited to 0 to 2 and rounded half up. NaN gives the default.
TEST_P(GraphSafeValues, ReachControl) {
    const SafeCase& row = GetParam();
    Graph graph = build(R"~({"block":"probe","args":)~" + std::string(row.args) + "}");
    prepare(graph, 1);
    params.at(X).set(row.x);
    Signal audio = make_signal(1, 32);
    run(graph, params, audio, 0, 32);
    // Both what the probe's control received and what the node holds for the period are compared.
    EXPECT_EQ(probe_of(graph.root_node()).last, row.values);
    const std::vector<float>& values = block_of(graph.root_node()).values;
    EXPECT_EQ(values, std::vector<float>(row.values.begin(), row.values.end()));
}

INSTANTIATE_TEST_SUITE_P(All, GraphSafeValues, ::testing::ValuesIn(SAFE_VALUES), loom::test::RowName{});

TEST_F(GraphRun, MetersAreWrittenAfterEveryBuffer) {
    Graph graph = build(R"~({"block":"probe","args":{"level":"x"},"meters":{"level":"meter","count":"count"}})~");
    prepare(graph, 1);
    Signal audio = make_signal(1, 100);
    params.at(X).set(5.0f);
    run(graph, params, audio, 0, 40);
    // The level meter mirrors the probe's level argument, and count is the number of samples
    // processed so far, 40.
    EXPECT_EQ(params.at(METER).get(), 5.0f);
    EXPECT_EQ(params.at(COUNT).get(), 40.0f);

    // Written through the parameter's value rule.
    params.at(X).set(50.0f);
    run(graph, params, audio, 40, 30);
    EXPECT_EQ(params.at(METER).get(), 10.0f);
    // count reaches 70, well inside its range of up to 1e9, so the value rule leaves it as it is.
    EXPECT_EQ(params.at(COUNT).get(), 70.0f);

    // A buffer of no samples still writes the meters; no buffers at all writes nothing.
    params.at(METER).set(-3.0f);
    params.at(COUNT).set(0.0f);
    run(graph, params, audio, 70, 0);
    EXPECT_EQ(params.at(METER).get(), 10.0f);
    EXPECT_EQ(params.at(COUNT).get(), 70.0f);
    params.at(METER).set(-3.0f);
    graph.process(params, {}, ProcessContext{});
    EXPECT_EQ(params.at(METER).get(), -3.0f);
}

TEST_F(GraphRun, MetersInsideEveryKindOfNodeAreWritten) {
    Graph graph = build(
        R"~({"chain":[{"parallel":[{"node":{"block":"probe","args":{"level":3},"meters":{"level":"meter"},"bypass":"bypass"}}]},{"block":"probe","meters":{"count":"count"},"mix":0.5}]})~");
    prepare(graph, 1);
    params.at(BYPASS).set(1.0f);
    Signal audio = make_signal(1, 50);
    run(graph, params, audio, 0, 50);
    EXPECT_EQ(params.at(METER).get(), 3.0f);
    EXPECT_EQ(params.at(COUNT).get(), 50.0f);
}

TEST_F(GraphRun, MeterBoundPastTheParameterSetIsSkipped) {
    // The graph knows one more parameter name than the set it is run with.
    Names names = NAMES;
    names.push_back("extra");
    Graph graph =
        build(R"~({"block":"probe","args":{"level":"extra + 2"},"meters":{"level":"extra","count":"count"}})~", names);
    prepare(graph, 1);
    Signal audio = make_signal(1, 40);
    run(graph, params, audio, 0, 40);
    EXPECT_EQ(params.at(COUNT).get(), 40.0f);
    // The missing parameter's slot is never read, so it keeps its value after compiling.
    EXPECT_EQ(probe_of(graph.root_node()).last[3], 2.0f);
}

TEST_F(GraphRun, TailFollowsTheCurrentParameterValues) {
    Graph graph = build(R"~({"block":"probe","args":{"tail_ms":"tail"}})~");
    prepare(graph, 1);
    params.at(TAIL).set(10.0f);
    Signal audio = make_signal(1, 32);
    run(graph, params, audio, 0, 32);
    // 10 ms at 48 kHz is 480 samples.
    EXPECT_EQ(graph.tail_for(params), 480u);
    params.at(TAIL).set(20.0f);
    // tail_for reads the set it is given rather than the period's slots, so 20 ms gives 960
    // without any processing.
    EXPECT_EQ(graph.tail_for(params), 960u);
    // The period's own values are not touched.
    EXPECT_EQ(block_of(graph.root_node()).values[1], 10.0f);
    // Made safe as for control: limited to the argument's range.
    params.at(TAIL).set(1e6f);
    // 1e6 ms would be 48,000,000 samples. 4,800,000 is 100,000 ms at 48 kHz, the most tail_ms
    // takes.
    EXPECT_EQ(graph.tail_for(params), 4800000u);
    prepare(graph, 1, 96000.0f);
    params.at(TAIL).set(10.0f);
    // After preparing at 96 kHz, 10 ms is 960 samples.
    EXPECT_EQ(graph.tail_for(params), 960u);
}

struct TailCase {
    const char* name;
    std::string_view text;
    std::uint32_t tail; // at 48000 Hz with the parameter tail at 10 ms
};

// In the chain, 480 + 48 (1 ms) = 528. The parallel takes max(480, 960). NaN gives tail_ms its
// default of 0. The square modulator's slot holds 1 from the first period at phase 0, so (1 + 1) ×
// 10 ms gives 960.
const TailCase TAILS[] = {
    {"ChainSums",
     R"~({"chain":[{"block":"probe","args":{"tail_ms":"tail"}},{"block":"gain"},{"block":"probe","args":{"tail_ms":1}}]})~",
     528},
    {"ParallelTakesTheLongest",
     R"~({"parallel":[{"node":{"block":"probe","args":{"tail_ms":"tail"}}},{"node":{"block":"probe","args":{"tail_ms":"tail * 2"}}}]})~",
     960},
    {"BypassedMixKeepsItsInnerTail", R"~({"block":"probe","args":{"tail_ms":"tail"},"bypass":1,"mix":0})~", 480},
    {"NaNIsTheDefault", R"~({"block":"probe","args":{"tail_ms":"(tail - 20) ^ 0.5"}})~", 0},
    {"ModulatorSlotsKeepTheirLastValues",
     R"~({"modulators":[{"id":"sq","shape":"square"}],"block":"probe","args":{"tail_ms":"(sq + 1) * tail"}})~", 960},
};

class GraphTail : public ::testing::TestWithParam<TailCase> {
protected:
    ParamSet params = ParamSet::with_channels(TABLE, 8);
};

TEST_P(GraphTail, Reports) {
    Graph graph = build(GetParam().text);
    prepare(graph, 1);
    params.at(TAIL).set(10.0f);
    Signal audio = make_signal(1, 32);
    // One period is run first, so the modulator slots hold values when tail_for reads them.
    run(graph, params, audio, 0, 32);
    EXPECT_EQ(graph.tail_for(params), GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(All, GraphTail, ::testing::ValuesIn(TAILS), loom::test::RowName{});

TEST(GraphManySlots, TailReadsBeyondTheStackSlots) {
    // With 256 and then 300 parameters, tail_for must read both the last slot and the first: 7 + 3
    // = 10 ms, which is 480 samples.
    for (const std::size_t count : {256, 300}) {
        SCOPED_TRACE(count);
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < count; ++i) ids.push_back("p" + std::to_string(i));
        std::vector<ParamInfo> table;
        Names names;
        for (const std::string& id : ids) {
            table.push_back(ParamInfo{.id = id, .min = 0.0f, .max = 1000.0f});
            names.push_back(id);
        }
        ParamSet params = ParamSet::with_channels(table, 1);
        const std::string last = ids.back();
        Graph graph = build(R"~({"block":"probe","args":{"tail_ms":")~" + last + R"~( + p0"}})~", names);
        prepare(graph, 1);
        params.at(count - 1).set(7.0f);
        params.at(0).set(3.0f);
        EXPECT_EQ(graph.tail_for(params), 480u);
    }
}

struct TempoCase {
    const char* name;
    std::optional<double> tempo;
    float used;
};

// Tempos below 20, non-finite tempos, and tempos beyond the float range are replaced by 120. 20
// itself and the largest float are kept.
const TempoCase TEMPOS[] = {
    {"Absent", std::nullopt, 120.0f},
    {"BelowTwenty", 19.9, 120.0f},
    {"Twenty", 20.0, 20.0f},
    {"Ordinary", 140.5, 140.5f},
    {"Zero", 0.0, 120.0f},
    {"Negative", -90.0, 120.0f},
    {"Infinity", std::numeric_limits<double>::infinity(), 120.0f},
    {"MinusInfinity", -std::numeric_limits<double>::infinity(), 120.0f},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), 120.0f},
    {"BeyondFloat", 1e300, 120.0f},
    {"LargestFloat", 3.4028234663852886e38, 3.4028234663852886e38f},
};

class GraphTempo : public ::testing::TestWithParam<TempoCase> {
protected:
    ParamSet params = ParamSet::with_channels(TABLE, 8);
};

TEST_P(GraphTempo, IsTakenOrReplaced) {
    // bpm / 1e36 keeps the level inside its ±1000 range even for the largest float (about 340), so
    // the probe shows the tempo as the expression saw it.
    Graph graph = build(R"~({"block":"probe","args":{"level":"bpm / 1e36"}})~");
    prepare(graph, 1);
    Signal audio = make_signal(1, 32);
    // A first call at 90 sets a known tempo, so a missing or bad tempo is seen to give 120 rather
    // than keep 90.
    run(graph, params, audio, 0, 32, at_tempo(90.0));
    EXPECT_EQ(graph.current_tempo(), 90.0f);
    run(graph, params, audio, 0, 32, at_tempo(GetParam().tempo));
    EXPECT_EQ(graph.current_tempo(), GetParam().used);
    // The expressions of the period see it.
    EXPECT_EQ(probe_of(graph.root_node()).last[3], GetParam().used / 1e36f);
}

INSTANTIATE_TEST_SUITE_P(All, GraphTempo, ::testing::ValuesIn(TEMPOS), loom::test::RowName{});

TEST_F(GraphRun, TempoIsSetByEmptyBuffersButNotByNoBuffers) {
    Graph graph = build(R"~({"block":"probe"})~");
    prepare(graph, 1);
    Signal audio = make_signal(1, 32);
    // A zero-length call takes its tempo, but a call with no buffers at all leaves the tempo at
    // 90.
    run(graph, params, audio, 0, 0, at_tempo(90.0));
    EXPECT_EQ(graph.current_tempo(), 90.0f);
    graph.process(params, {}, at_tempo(60.0));
    EXPECT_EQ(graph.current_tempo(), 90.0f);
}

struct RateCaseForPrepare {
    const char* name;
    float rate;
    float used;
};

// clang-format off
const RateCaseForPrepare SAMPLE_RATES[] = {
    {"Ordinary", 44100.0f, 44100.0f},
    {"Lowest", 8000.0f, 8000.0f},
    {"BelowIsRaised", 4000.0f, 8000.0f},
    {"ZeroIsRaised", 0.0f, 8000.0f},
    {"NegativeIsRaised", -48000.0f, 8000.0f},
    {"NaNIsRaised", NaN, 8000.0f},
};
// clang-format on

class GraphSampleRate : public ::testing::TestWithParam<RateCaseForPrepare> {
protected:
    ParamSet params = ParamSet::with_channels(TABLE, 8);
};

// Rates below 8000, zero, negative rates and NaN are raised to 8000. The block is prepared at the
// limited rate, and the rate name in expressions reads the same value.
TEST_P(GraphSampleRate, IsAtLeast8000) {
    Graph graph = build(R"~({"block":"probe","args":{"level":"rate / 100"}})~");
    prepare(graph, 1, GetParam().rate);
    EXPECT_EQ(probe_of(graph.root_node()).sample_rate, GetParam().used);
    Signal audio = make_signal(1, 32);
    run(graph, params, audio, 0, 32);
    EXPECT_EQ(probe_of(graph.root_node()).last[3], GetParam().used / 100.0f);
}

INSTANTIATE_TEST_SUITE_P(All, GraphSampleRate, ::testing::ValuesIn(SAMPLE_RATES), loom::test::RowName{});

// ---------------------------------------------------------------------------------------------
// Host buffers.

TEST_F(GraphRun, SamplesBelowTheFlushLevelComeOutAsZero) {
    Graph graph = build(R"~({"block":"gain"})~");
    prepare(graph, 1);
    // The 32-bit float nearest 1e-30.
    EXPECT_EQ(static_cast<double>(1e-30f), 1.0000000031710769e-30);
    // below is the float just under 1e-30 toward zero. It, the tiny 1e-40 and everything else
    // smaller in size come out as 0, while 1e-30 itself and larger values keep their value.
    const float below = std::nextafter(1e-30f, 0.0f);
    const std::vector<float> in = {1e-31f,  -1e-31f,        below,  -below, 1e-30f,
                                   -1e-30f, 1.0000001e-30f, 1e-40f, 0.25f,  -0.0f};
    const std::vector<float> out = {0.0f, 0.0f, 0.0f, 0.0f, 1e-30f, -1e-30f, 1.0000001e-30f, 0.0f, 0.25f, 0.0f};
    Signal audio = {in};
    run(graph, params, audio, 0, in.size());
    EXPECT_EQ(audio[0], out);
}

TEST_F(GraphRun, MissingChannelsAreFedSilenceAndDropped) {
    Graph graph = build(R"~({"block":"probe","args":{"delay":3}})~");
    prepare(graph, 2);
    const Signal input = make_signal(2, 120);
    Signal audio = input;
    run(graph, params, audio, 0, 40);
    Signal first(audio.begin(), audio.begin() + 1);
    run(graph, params, first, 40, 40);
    // Only channel 0 is passed for the middle 40 samples, and its output is copied back into
    // audio.
    std::copy(first[0].begin() + 40, first[0].begin() + 80, audio[0].begin() + 40);
    run(graph, params, audio, 80, 40);
    for (std::size_t n = 0; n < 120; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(audio[0][n], n < 3 ? 0.0f : input[0][n - 3]);
        if (n < 40) {
            EXPECT_EQ(audio[1][n], n < 3 ? 0.0f : input[1][n - 3]);
        } else if (n >= 80) {
            // Channel 1 was fed silence through samples 40 to 79.
            EXPECT_EQ(audio[1][n], n < 83 ? 0.0f : input[1][n - 3]);
        }
    }
}

TEST_F(GraphRun, ExtraBuffersKeepTheirInput) {
    // Three buffers go to a graph prepared for two channels. The first two are processed, and the
    // third passes through untouched.
    Graph graph = build(R"~({"block":"gain","args":{"gain_db":-6.0206}})~");
    prepare(graph, 2);
    const Signal input = make_signal(3, 50);
    Signal audio = input;
    run(graph, params, audio, 0, 50);
    for (std::size_t n = 0; n < 50; ++n) {
        EXPECT_FLOAT_EQ(audio[0][n], input[0][n] * HALF);
        EXPECT_FLOAT_EQ(audio[1][n], input[1][n] * HALF);
    }
    EXPECT_EQ(audio[2], input[2]);
}

TEST_F(GraphRun, NoBuffersDoNothing) {
    Graph graph = build(R"~({"block":"probe","meters":{"count":"count"}})~");
    prepare(graph, 1);
    Signal audio = make_signal(1, 40);
    run(graph, params, audio, 0, 10);
    Probe& probe = probe_of(graph.root_node());
    probe.clear();
    params.at(COUNT).set(0.0f);
    // With no spans at all, no block is called, the period position stays at 10, and the meter is
    // not written.
    graph.process(params, {}, ProcessContext{});
    EXPECT_TRUE(probe.logged().empty());
    EXPECT_EQ(graph.period_position(), 10u);
    EXPECT_EQ(params.at(COUNT).get(), 0.0f);
}

TEST_F(GraphRun, ZeroLengthBuffersTouchNoAudio) {
    Graph graph = build(R"~({"block":"probe","meters":{"count":"count"}})~");
    prepare(graph, 2);
    Probe& probe = probe_of(graph.root_node());
    probe.clear();
    Signal audio = make_signal(2, 8);
    // A zero-length buffer opens no period and leaves the position at 0, so the next buffer opens
    // one with its control update.
    run(graph, params, audio, 0, 0);
    EXPECT_TRUE(probe.logged().empty());
    EXPECT_EQ(graph.period_position(), 0u);
    EXPECT_EQ(audio, make_signal(2, 8));
    // The next buffer still opens with a control update.
    run(graph, params, audio, 0, 8);
    EXPECT_EQ(probe.logged(), (std::vector<ProbeCall>{{'C', 0, 0}, {'P', 0, 8}}));
}

TEST_F(GraphRun, NoChannelsPreparesOne) {
    // A graph prepared for 0 channels runs one. Channel 0 is processed, and channel 1 passes
    // through even though the only list names it.
    Graph graph = build(R"~({"block":"gain","args":{"gain_db":-6.0206},"only":[0,1]})~");
    prepare(graph, 0);
    const Signal input = make_signal(2, 40);
    Signal audio = input;
    run(graph, params, audio, 0, 40);
    for (std::size_t n = 0; n < 40; ++n) EXPECT_FLOAT_EQ(audio[0][n], input[0][n] * HALF);
    EXPECT_EQ(audio[1], input[1]);
}

// ---------------------------------------------------------------------------------------------
// Prepare, and processing without allocation.

// Every kind of node with the blocks that exist: modulators of every shape, a block, a chain,
// a parallel with gains and latency, and mixes with bypass, mix and only.
constexpr std::string_view EVERYTHING =
    R"~({"modulators":[{"id":"lfo","shape":"sine","rate":3},{"id":"rnd","shape":"random","rate":"x + 50"},{"id":"tri","shape":"triangle","rate":7},{"id":"saw","shape":"saw","rate":"gain + 20"},{"id":"sq","shape":"square","rate":"rnd * 10 + 10"}],"chain":[{"block":"gain","args":{"gain_db":"gain + lfo * 3","pan":"tri","invert":"sq > 0"}},{"parallel":[{"node":{"block":"shaper","args":{"curve":"x","drive_db":"rnd * 12","bias":"saw * 0.1"}},"gain_db":"gain / 2"},{"node":{"block":"onepole","args":{"type":"highpass","freq":"note(60 + 24 * tri)"}},"gain_db":-3},{"node":{"chain":[{"block":"probe","args":{"delay":40,"tail_ms":"tail","level":"lfo"},"meters":{"level":"meter","count":"count"}}],"mix":"mix","only":[1]}}]},{"block":"onepole","args":{"freq":"2000 + 1000 * lfo"},"mix":"mix"}],"bypass":"bypass","mix":"mix"})~";

// Parameter changes made before each call of the scripted run: (parameter, value).
struct Change {
    std::size_t param;
    float value;
};
struct Call {
    // The number of frames passed in the call.
    std::size_t length;
    // How many channels are passed in the call: 1 to 3, some fewer or more than prepared.
    std::size_t buffers;
    // Applied to the parameters just before the call.
    Change change;
};
// clang-format off
constexpr Call SCRIPT[] = {
    {64, 2, {GAIN, 3.0f}},   {31, 2, {MIX, 0.4f}},   {1, 2, {BYPASS, 1.0f}}, {100, 2, {X, 2.0f}},
    {0, 2, {BYPASS, 0.0f}},  {45, 1, {MIX, -1.0f}},  {70, 3, {MIX, 1.0f}},  {32, 2, {X, 3.6f}},
    {7, 2, {GAIN, -12.0f}},  {96, 2, {BYPASS, 1.0f}}, {64, 2, {BYPASS, 0.0f}}, {50, 2, {TAIL, 25.0f}},
};
// clang-format on

// Runs the script on `graph` from its present state, giving the output of every call.
Signal run_script(Graph& graph, ParamSet& params, const Signal& input) {
    // Each call copies its slice of the input into vectors of exactly call.length, so every span
    // ends at the slice. Channels not passed in a call keep their input in the result.
    Signal audio = input;
    std::size_t at = 0;
    for (const Call& call : SCRIPT) {
        params.at(call.change.param).set(call.change.value);
        Signal part(call.buffers, std::vector<float>(call.length));
        for (std::size_t c = 0; c < call.buffers; ++c)
            std::copy_n(input[c].begin() + static_cast<std::ptrdiff_t>(at), call.length, part[c].begin());
        run(graph, params, part, 0, call.length, at_tempo(100.0));
        for (std::size_t c = 0; c < call.buffers; ++c)
            std::copy_n(part[c].begin(), call.length, audio[c].begin() + static_cast<std::ptrdiff_t>(at));
        at += call.length;
    }
    return audio;
}

// Puts every parameter back to its table default, so two runs start from the same values.
void reset_params(ParamSet& params) {
    for (std::size_t i = 0; i < params.size(); ++i) params.at(i).set(params.at(i).info().default_value);
}

TEST_F(GraphRun, PrepareResetsEverything) {
    const Signal input = make_signal(3, 600);
    Graph fresh = build(EVERYTHING);
    prepare(fresh, 2);
    reset_params(params);
    const Signal expected = run_script(fresh, params, input);

    Graph used = build(EVERYTHING);
    // The used graph is prepared with 3 channels at 44.1 kHz and run at another tempo with other
    // settings, stopping inside a period.
    prepare(used, 3, 44100.0f);
    params.at(GAIN).set(9.0f);
    params.at(MIX).set(0.3f);
    Signal warm_up = make_signal(3, 77);
    run(used, params, warm_up, 0, 77, at_tempo(150.0));
    ASSERT_NE(used.period_position(), 0u);

    // Preparing again with the fresh graph's rate and channel count must erase all of that.
    prepare(used, 2);
    EXPECT_EQ(used.period_position(), 0u);
    // Every modulator restarts from the seed it had when compiled.
    const Graph seeded = build(EVERYTHING);
    for (std::size_t i = 0; i < used.modulator_list().size(); ++i) {
        EXPECT_EQ(used.modulator_list()[i].phase, 0.0f);
        EXPECT_EQ(used.modulator_list()[i].state, seeded.modulator_list()[i].state);
        EXPECT_EQ(used.modulator_list()[i].held, seeded.modulator_list()[i].held);
    }
    reset_params(params);
    // The output must match bit for bit, and the modulators must end in the same state as the
    // fresh graph's.
    EXPECT_EQ(run_script(used, params, input), expected);
    for (std::size_t i = 0; i < used.modulator_list().size(); ++i) {
        EXPECT_EQ(used.modulator_list()[i].state, fresh.modulator_list()[i].state);
        EXPECT_EQ(used.modulator_list()[i].phase, fresh.modulator_list()[i].phase);
    }
}

TEST_F(GraphRun, ProcessDoesNotAllocate) {
    Graph graph = build(EVERYTHING);
    prepare(graph, 2);
    const Signal input = make_signal(3, 600);
    Signal audio = input;
    std::array<std::span<float>, 3> spans{};
    std::size_t total = 0;
    std::uint32_t latency = 0;
    std::uint32_t tail = 0;
    // Counting starts after prepare, so every process and tail_for call in the script must
    // allocate nothing.
    const loom::test::AllocationCounter counter;
    std::size_t at = 0;
    for (const Call& call : SCRIPT) {
        params.at(call.change.param).set(call.change.value);
        for (std::size_t c = 0; c < call.buffers; ++c) spans[c] = std::span<float>(audio[c]).subspan(at, call.length);
        graph.process(params, std::span<const std::span<float>>(spans.data(), call.buffers),
                      at_tempo(100.0 + static_cast<double>(at)));
        latency += graph.latency_samples();
        tail += graph.tail_for(params);
        at += call.length;
        ++total;
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(total, std::size(SCRIPT));
    // Only the probe inside the parallel has latency, 40, and it holds on every call.
    EXPECT_EQ(latency, 40u * std::size(SCRIPT));
    EXPECT_GT(tail, 0u);
}

} // namespace

namespace {

// Every block of the catalogue in one graph: a dynamics block with 5 ms of lookahead sets the
// latency, a delay sets the tail, and nothing allocates once prepared.
constexpr std::string_view ALL_BLOCKS = R"~({
  "modulators": [{"id": "lfo", "shape": "triangle", "rate": 0.5}],
  "chain": [
    {"block": "gain", "args": {"gain_db": "gain", "pan": "lfo * 0.5"}},
    {"block": "filter", "args": {"type": "highpass", "freq": "60 + x * 100", "slope": "24"}},
    {"block": "onepole", "args": {"freq": 12000}},
    {"block": "shaper", "args": {"curve": "softclip", "drive_db": "x * 12"}},
    {"block": "dynamics", "args": {"lookahead_ms": 5, "detector": "rms"}, "meters": {"gain_reduction_db": "meter"}},
    {"parallel": [
      {"node": {"block": "delay", "args": {"time_ms": "tail", "mode": "pingpong", "mod_depth_ms": 2}}, "gain_db": -6},
      {"node": {"block": "tremolo", "args": {"depth": "mix", "stereo_phase": 180}}}
    ]},
    {"block": "harmonic_eq", "args": {"fundamental_hz": 110, "odd_db": "x * 6"}},
    {"block": "stereo", "args": {"width": "1 + x"}, "mix": "mix", "bypass": "bypass"}
  ]
})~";

TEST_F(GraphRun, EveryBlockRunsWithoutAllocatingAndReportsItsLookahead) {
    Graph graph = build(ALL_BLOCKS);
    prepare(graph, 2, 48000.0f);
    EXPECT_EQ(graph.latency_samples(), 240u); // 5 ms at 48 kHz
    Signal audio = make_signal(2, 4096);
    // The first 512 samples run before the counter exists, so only the later calls are counted.
    run(graph, params, audio, 0, 512);
    std::array<std::span<float>, 2> spans{};
    const loom::test::AllocationCounter counter;
    std::uint32_t tail = 0;
    // Calls are 333 frames long, not a multiple of the 32-sample period, starting from 512 while a
    // whole call fits. That makes 10 calls, ending at sample 3842.
    for (std::size_t at = 512, n = 0; at + 333 <= audio[0].size(); at += 333, ++n) {
        params.at(0).set(static_cast<float>(n % 7) - 3.0f);    // gain
        params.at(1).set(static_cast<float>(n % 3) / 2.0f);    // mix
        params.at(2).set(static_cast<float>(n % 5 == 4));      // bypass
        params.at(3).set(static_cast<float>(n % 4) / 3.0f);    // x
        params.at(4).set(100.0f + static_cast<float>(n * 10)); // tail (the delay time)
        for (std::size_t c = 0; c < 2; ++c) spans[c] = std::span<float>(audio[c]).subspan(at, 333);
        graph.process(params, spans, {});
        tail = graph.tail_for(params);
        EXPECT_EQ(graph.latency_samples(), 240u);
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_GT(tail, 0u);
    // Every output sample must be finite, the uncounted first 512 included.
    for (const auto& channel : audio)
        for (float x : channel) ASSERT_TRUE(std::isfinite(x));
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Reset, limits, and what a hostile host can hand the graph.

// Every kind of node around all nine blocks: modulators, chains, a parallel whose branches
// have gains and different latencies (the dynamics lookahead), and mixes with bypass, mix and
// only.
constexpr std::string_view ALL_KINDS = R"~({
  "modulators": [{"id": "lfo", "shape": "sine", "rate": 3}, {"id": "rnd", "shape": "random", "rate": "x + 50"}],
  "chain": [
    {"block": "gain", "args": {"gain_db": "gain + lfo * 3", "pan": "lfo * 0.5"}},
    {"parallel": [
      {"node": {"chain": [
        {"block": "dynamics", "args": {"lookahead_ms": 1, "detector": "rms", "sidechain_hpf_hz": 100}},
        {"block": "filter", "args": {"type": "peak", "freq": "1000 + 500 * lfo", "gain_db": 6}}
      ]}, "gain_db": "gain / 2"},
      {"node": {"block": "delay", "args": {"time_ms": "20 + 10 * rnd", "feedback": 0.5, "max_ms": 50},
                "mix": "mix"}, "gain_db": -6},
      {"node": {"block": "tremolo", "args": {"depth": 0.7, "stereo_phase": 180}, "only": [1], "mix": "mix"}}
    ]},
    {"block": "shaper", "args": {"curve": "x", "drive_db": "rnd * 12"}},
    {"block": "onepole", "args": {"freq": "2000 + 1000 * lfo"}, "mix": "mix"},
    {"block": "harmonic_eq", "args": {"fundamental_hz": 220, "odd_db": "x * 3"}, "bypass": "bypass"},
    {"block": "stereo", "args": {"width": "1 + lfo * 0.5"}, "only": [0]}
  ],
  "bypass": "bypass", "mix": "mix"
})~";

// White noise in -1..1 from a hash of the position, different on every channel.
Signal make_noise(std::size_t channels, std::size_t length) {
    Signal out(channels, std::vector<float>(length));
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < length; ++i) {
            // Position and channel are mixed with two constants and then stirred by a 32-bit
            // xorshift. Dividing by 2^31 and subtracting 1 gives a value in -1 to 1.
            auto s = static_cast<std::uint32_t>(i * 2654435761u + c * 40503u + 1u);
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            out[c][i] = static_cast<float>(s) / 2147483648.0f - 1.0f;
        }
    return out;
}

TEST_F(GraphRun, ResetEqualsAFreshPrepareAndDoesNotAllocate) {
    const Signal input = make_signal(3, 600);
    Graph fresh = build(ALL_KINDS);
    prepare(fresh, 2);
    EXPECT_EQ(fresh.latency_samples(), 48u); // the lookahead: 1 ms at 48 kHz
    reset_params(params);
    const Signal expected = run_script(fresh, params, input);

    Graph used = build(ALL_KINDS);
    prepare(used, 2);
    // Noise with the bypass coming on, other settings, and a stop inside a period.
    Signal noise = make_noise(2, 300);
    params.at(GAIN).set(6.0f);
    params.at(X).set(2.0f);
    params.at(MIX).set(0.6f);
    run(used, params, noise, 0, 160, at_tempo(150.0));
    params.at(BYPASS).set(1.0f);
    run(used, params, noise, 160, 77, at_tempo(150.0));
    // The used graph stops 237 samples in, which is 13 into a period (237 = 7 × 32 + 13).
    ASSERT_NE(used.period_position(), 0u);
    {
        const loom::test::AllocationCounter counter;
        // Unlike prepare, reset takes no rate or channel count, and it must allocate nothing
        // itself.
        used.reset();
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(used.period_position(), 0u);
    EXPECT_EQ(used.latency_samples(), 48u);
    reset_params(params);
    // After reset and default parameters, the script gives exactly the fresh graph's output.
    EXPECT_EQ(run_script(used, params, input), expected);
}

TEST_F(GraphRun, ResetReachesEveryBlockAndKeepsTheSettings) {
    Graph graph = build(
        R"~({"chain":[{"block":"probe","args":{"delay":3,"level":"x"}},{"parallel":[{"node":{"block":"probe"}}]}]})~");
    prepare(graph, 2, 44100.0f);
    Probe& first = probe_of(child(graph.root_node(), 0));
    Probe& second = probe_of(std::get<Parallel>(child(graph.root_node(), 1).kind).branches[0].node);
    params.at(X).set(5.0f);
    Signal audio = make_signal(2, 40);
    run(graph, params, audio, 0, 40, at_tempo(90.0));
    // The reset count from prepare is the baseline, and each probe must gain exactly one from
    // graph.reset.
    const std::size_t resets = first.resets;
    graph.reset();
    EXPECT_EQ(first.resets, resets + 1);
    EXPECT_EQ(second.resets, resets + 1);
    // reset clears the probe's processed count but keeps the rate and channel count from prepare.
    EXPECT_EQ(first.processed, 0u);
    EXPECT_EQ(first.sample_rate, 44100.0f);
    EXPECT_EQ(first.channels, 2u);
    // The slots and the tempo stay as the last period left them.
    EXPECT_EQ(graph.slot_values()[X], 5.0f);
    EXPECT_EQ(graph.current_tempo(), 90.0f);
}

// A block that reports the largest latency and tail there are, so that sums reach the limit.
class Endless final : public loom::Block {
public:
    void prepare(float, std::uint32_t) noexcept override {}
    void control(std::span<const float>) noexcept override {}
    void process(loom::Frame&, std::uint32_t) noexcept override {}
    void reset() noexcept override {}
    std::uint32_t latency() const noexcept override { return UINT32_MAX; }
    std::uint32_t tail(std::span<const float>, float) const noexcept override { return UINT32_MAX; }
};

std::unique_ptr<loom::Block> make_endless() { return std::make_unique<Endless>(); }

constexpr loom::BlockInfo ENDLESS_INFO = {"endless", "", {}, {}, &make_endless};

TEST_F(GraphRun, ChainSumsStopAtTheLargestCount) {
    // The nine blocks of loom::ALL plus endless are passed as the catalogue in place of
    // TEST_BLOCKS.
    const std::array<const loom::BlockInfo*, 10> catalogue = {
        loom::ALL[0], loom::ALL[1], loom::ALL[2], loom::ALL[3], loom::ALL[4],
        loom::ALL[5], loom::ALL[6], loom::ALL[7], loom::ALL[8], &ENDLESS_INFO,
    };
    // The delay's tail is 7 repeats of 100 ms (33 600 samples) and the dynamics latency 48:
    // wrapped, the first chain would report a tail of 33 599 and the second a latency of 47.
    const std::string_view texts[] = {
        R"~({"chain":[{"block":"endless"},{"block":"delay","args":{"time_ms":100}}]})~",
        R"~({"chain":[{"block":"dynamics","args":{"lookahead_ms":1}},{"block":"endless"}]})~",
        R"~({"chain":[{"chain":[{"block":"endless"}]},{"chain":[{"block":"delay","args":{"time_ms":100}},{"block":"dynamics","args":{"lookahead_ms":1}}]}]})~",
    };
    for (const std::string_view text : texts) {
        SCOPED_TRACE(text);
        Result<GraphSpec> description = GraphSpec::from_str(text);
        ASSERT_TRUE(description);
        Result<Graph> graph = Graph::from_spec(*description, NAMES, catalogue);
        ASSERT_TRUE(graph) << graph.error();
        prepare(*graph, 2);
        // The sums stop at UINT32_MAX instead of wrapping, at any depth of nesting.
        EXPECT_EQ(graph->latency_samples(), UINT32_MAX);
        EXPECT_EQ(graph->tail_for(params), UINT32_MAX);
    }
}

// With the bypass fully on the output is the dry sample itself, infinities and NaN included;
// during the crossfade the blend stands, so an infinity meeting its own wet copy gives NaN.
TEST_F(GraphRun, FullyBypassedNodeGivesTheDrySampleExactly) {
    Graph graph = build(R"~({"block":"gain","args":{"gain_db":-6.0206},"bypass":"bypass"})~");
    prepare(graph, 1);
    Signal input = make_signal(1, 3 * 32);
    input[0][32 + 10] = INF;  // in the crossfade
    input[0][32 + 31] = -INF; // its last sample, where the wet amount has reached 0
    input[0][64 + 3] = INF;   // bypassed
    input[0][64 + 4] = NaN;
    input[0][64 + 5] = -INF;
    Signal audio = input;
    run(graph, params, audio, 0, 32);
    params.at(BYPASS).set(1.0f);
    run(graph, params, audio, 32, 64);
    for (std::size_t n = 0; n < 3 * 32; ++n) {
        SCOPED_TRACE(n);
        const float x = input[0][n];
        if (n < 32) {
            // Before the bypass the output is exactly the wet signal.
            EXPECT_EQ(audio[0][n], x * HALF);
        } else if (n == 32 + 10) {
            // In the crossfade, x × HALF - x is INF - INF, a NaN, and the blend carries it to the
            // output.
            EXPECT_TRUE(std::isnan(audio[0][n]));
        } else if (n < 32 + 31) {
            const float g = ramp(1.0f, 0.0f, n - 32);
            EXPECT_FLOAT_EQ(audio[0][n], x + g * (x * HALF - x));
        } else {
            // From the last sample of the crossfade on, the wet amount is 0 and the output is the
            // input's exact bits.
            EXPECT_EQ(bits(audio[0][n]), bits(x));
        }
    }
}

TEST_F(GraphRun, ChannelOutsideOnlyGivesTheDrySampleExactly) {
    // Channel 0 is outside the only list. It passes bit for bit, bad values included, and with no
    // latency in the graph nothing delays it.
    Graph graph = build(R"~({"block":"gain","args":{"gain_db":-6.0206},"only":[1]})~");
    prepare(graph, 2);
    Signal input = make_signal(2, 40);
    input[0][3] = INF;
    input[0][4] = NaN;
    input[0][35] = -INF;
    Signal audio = input;
    run(graph, params, audio, 0, 40);
    for (std::size_t n = 0; n < 40; ++n) {
        EXPECT_EQ(bits(audio[0][n]), bits(input[0][n])) << n;
        EXPECT_FLOAT_EQ(audio[1][n], input[1][n] * HALF) << n;
    }
}

struct ChannelCase {
    const char* name;
    std::uint32_t asked;
    std::size_t used;
};

// Channel counts are held to 1 to 64.
const ChannelCase CHANNEL_COUNTS[] = {
    {"NoneIsOne", 0, 1},
    {"Three", 3, 3},
    {"Highest", 64, 64},
    {"AboveIsLowered", 65, 64},
    {"LargestIsLowered", UINT32_MAX, 64},
};

class GraphChannels : public ::testing::TestWithParam<ChannelCase> {
protected:
    ParamSet params = ParamSet::with_channels(TABLE, 8);
};

// 65 buffers: the prepared channels are processed, the rest keep their input.
TEST_P(GraphChannels, AreHeldToOneToSixtyFour) {
    Graph graph = build(R"~({"block":"gain","args":{"gain_db":-6.0206}})~");
    prepare(graph, GetParam().asked);
    const Signal input = make_signal(65, 40);
    Signal audio = input;
    std::vector<std::span<float>> spans;
    for (std::vector<float>& channel : audio) spans.emplace_back(channel);
    graph.process(params, spans, ProcessContext{});
    for (std::size_t c = 0; c < 65; ++c)
        for (std::size_t n = 0; n < 40; ++n) {
            const float expected = c < GetParam().used ? input[c][n] * HALF : input[c][n];
            ASSERT_EQ(audio[c][n], expected) << "channel " << c << " sample " << n;
        }
}

INSTANTIATE_TEST_SUITE_P(All, GraphChannels, ::testing::ValuesIn(CHANNEL_COUNTS), loom::test::RowName{});

TEST_F(GraphRun, SampleRateIsAtMostTheHighest) {
    // Rates above 768 kHz, infinity included, are lowered to 768000, so rate / 1000 gives 768.
    for (const float rate : {768000.0f, 1e9f, INF}) {
        Graph graph = build(R"~({"block":"probe","args":{"level":"rate / 1000"}})~");
        prepare(graph, 1, rate);
        EXPECT_EQ(probe_of(graph.root_node()).sample_rate, 768000.0f) << rate;
        Signal audio = make_signal(1, 32);
        run(graph, params, audio, 0, 32);
        EXPECT_EQ(probe_of(graph.root_node()).last[3], 768.0f) << rate;
    }
}

// Asked for 1 GHz, the graph sizes its blocks for 768 kHz: a 10 ms ring of 7 680 samples
// plus the delay's 24 spare ones, and a 10 ms lookahead of 7 680.
TEST_F(GraphRun, RingsAreSizedForTheHighestRateAtMost) {
    Graph graph = build(
        R"~({"chain":[{"block":"delay","args":{"max_ms":10}},{"block":"dynamics","args":{"lookahead_ms":10}}]})~");
    prepare(graph, 1, 1e9f);
    const auto& delay = dynamic_cast<const loom::Delay&>(*block_of(child(graph.root_node(), 0)).block);
    ASSERT_EQ(delay.lines.size(), 1u);
    // 7704 is 7680 + 24.
    EXPECT_EQ(delay.lines[0].buffer.size(), 7704u);
    // 10 ms of lookahead at 768 kHz is 7680 samples.
    EXPECT_EQ(graph.latency_samples(), 7680u);
}

// No parameters and no modulators: no slots to copy when the tail is worked out.
TEST_F(GraphRun, TailWithoutSlots) {
    Graph graph = build(R"~({"block":"delay","args":{"time_ms":100,"feedback":0}})~", Names{});
    prepare(graph, 1);
    EXPECT_TRUE(graph.slot_values().empty());
    EXPECT_EQ(graph.tail_for(params), 4800u); // one repeat of 100 ms at 48 kHz
    // A second call gives the same value, so tail_for leaves nothing changed behind it.
    EXPECT_EQ(graph.tail_for(params), 4800u);
}

} // namespace

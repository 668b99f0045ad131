// Reel as data: its description compiles against its table into the blocks it names, its
// parameters read and show as the table says, and its sound is what the blocks' formulas give
// for an impulse: the dry sound untouched, the first echo at the delay time, the second one fed
// back through the damping, ping-pong and width, and a bypass that passes the input. Reel runs
// its tape saturation at 16x, whose filters spread an impulse over many samples; the echo tests
// run Reel's description with the curve at the base rate, where a lone impulse stays a lone
// sample, and Reel itself is held to its latency, its dry sound and its aliases.
#include "reel/identity.hpp"
#include "reel/reel.hpp"

#include "loom/blocks/catalogue.hpp"

#include "loom/blocks/graph.hpp"
#include "loom/core/param_text.hpp"
#include "loom/core/state.hpp"
#include "loom/test/row_name.hpp"
#include "spectrum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using loom::ParamKind;
using Signal = std::vector<std::vector<float>>;

constexpr float RATE = 48000.0f;
// ln(10)/20 as the engine's 32-bit constant: g dB is the factor exp(g × DB).
constexpr float DB = 0.11512925f;

enum Index : std::size_t { TIME, FEEDBACK, LEVEL, MODE, WOW, DRIVE, SQUASH, TONE, LOW_CUT, WIDTH, BYPASS };

std::vector<std::string_view> ids() {
    std::vector<std::string_view> out;
    for (const loom::ParamInfo& info : reel::PARAMS) out.push_back(info.id);
    return out;
}

// The block names of a chain node, in order.
std::vector<std::string_view> block_names(const loom::Node& node) {
    std::vector<std::string_view> out;
    for (const loom::Node& child : std::get<loom::Chain>(node.kind).nodes)
        out.push_back(std::get<loom::BlockNode>(child.kind).info->name);
    return out;
}

// The latency of a tanh shaper at 16x, 48 kHz: the only block of Reel that delays.
std::uint32_t shaper_latency() {
    const std::unique_ptr<loom::Block> shaper = loom::find("shaper")->make();
    const float args[] = {0.0f, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f};
    shaper->configure(args);
    shaper->prepare(RATE, 2);
    return shaper->latency();
}

// Reel's description with the tape's curve at the base rate: "16x" taken out.
std::string base_rate_graph() {
    std::string text(reel::GRAPH);
    const std::string sixteen = R"(,"oversample":"16x")";
    const std::size_t at = text.find(sixteen);
    if (at != std::string::npos) text.erase(at, sixteen.size());
    return text;
}

struct BaseRateDesign {
    static constexpr const std::array<loom::ParamInfo, 11>& PARAMS = reel::PARAMS;
    static inline const std::string TEXT = base_rate_graph();
    static inline const std::string_view GRAPH = TEXT;
    static loom::Layout layout() { return reel::Design::layout(); }
};

using BaseRateReel = loom::GraphPlugin<BaseRateDesign>;

TEST(ReelDescription, CompilesIntoADryBranchBesideTheTapeBranch) {
    const auto graph = loom::Graph::from_str(reel::GRAPH, ids());
    ASSERT_TRUE(graph.has_value()) << graph.error();
    ASSERT_EQ(graph->modulator_list().size(), 1u);
    EXPECT_EQ(graph->modulator_list()[0].shape, loom::Shape::Sine);
    EXPECT_EQ(graph->slot_values().size(), reel::PARAMS.size() + 1);
    EXPECT_EQ(graph->latency_samples(), shaper_latency());

    // A bypass around two branches: the dry sound (an empty chain at 0 dB) and the tape at
    // `level` dB.
    const auto& root = std::get<std::unique_ptr<loom::MixNode>>(graph->root_node().kind);
    ASSERT_TRUE(root->bypass.has_value());
    EXPECT_FALSE(root->mix.has_value());
    const auto& branches = std::get<loom::Parallel>(root->node.kind).branches;
    ASSERT_EQ(branches.size(), 2u);
    EXPECT_TRUE(block_names(branches[0].node).empty());
    EXPECT_FALSE(branches[0].gain.has_value());
    EXPECT_TRUE(branches[1].gain.has_value());
    const std::vector<std::string_view> tape = {"shaper", "delay", "filter", "filter", "dynamics", "stereo"};
    EXPECT_EQ(block_names(branches[1].node), tape);
    // The curve at 16x ("16x" is choice 4), without the antiderivative, between linear-phase
    // filters.
    const auto& shaper = std::get<loom::BlockNode>(std::get<loom::Chain>(branches[1].node.kind).nodes[0].kind);
    ASSERT_EQ(shaper.args.size(), 7u);
    EXPECT_EQ(std::get<loom::Const>(shaper.args[4]).value, 4.0f);
    EXPECT_EQ(std::get<loom::Const>(shaper.args[5]).value, 0.0f);
    EXPECT_EQ(std::get<loom::Const>(shaper.args[6]).value, 0.0f);
    EXPECT_EQ(base_rate_graph().size() + 19, reel::GRAPH.size());

    // Every parameter drives something: a block argument, the tape branch's level or the bypass.
    std::vector<const loom::Expr*> bound = {&*root->bypass, &*branches[1].gain};
    for (const loom::Node& child : std::get<loom::Chain>(branches[1].node.kind).nodes)
        for (const loom::Arg& arg : std::get<loom::BlockNode>(child.kind).args)
            if (const auto* e = std::get_if<loom::Expr>(&arg)) bound.push_back(e);
    for (std::size_t i = 0; i < reel::PARAMS.size(); ++i) {
        std::vector<float> zero(reel::PARAMS.size() + 1, 0.0f);
        std::vector<float> one = zero;
        one[i] = 1.0f;
        const bool read = std::any_of(bound.begin(), bound.end(), [&](const loom::Expr* e) {
            return loom::eval(*e, {.values = zero, .sample_rate = RATE, .tempo = 120.0f}) !=
                   loom::eval(*e, {.values = one, .sample_rate = RATE, .tempo = 120.0f});
        });
        EXPECT_TRUE(read) << reel::PARAMS[i].id;
    }
}

TEST(Reel, IsBuiltFromItsTableWithSixtyFourChannels) {
    reel::Reel plugin;
    const loom::ParamSet params = plugin.params();
    ASSERT_EQ(params.size(), 11u);
    EXPECT_EQ(params.max_channels(), 64u);
    EXPECT_EQ(plugin.latency_samples(), shaper_latency());
    const loom::Layout layout = reel::Reel::layout();
    ASSERT_EQ(layout.inputs.size(), 1u);
    ASSERT_EQ(layout.outputs.size(), 1u);
    EXPECT_EQ(layout.inputs[0].name, "Main");
    EXPECT_EQ(layout.outputs[0].name, "Main");
    EXPECT_EQ(loom::channel_range(layout.inputs[0].channels), (loom::ChannelRange{1, 64}));
    EXPECT_EQ(loom::channel_range(layout.outputs[0].channels), (loom::ChannelRange{1, 64}));
    EXPECT_FALSE(loom::plugin_is_instrument<reel::Reel>());
    // Magic, version and count, then one cell and its value per parameter.
    EXPECT_EQ(loom::state::save(params).size(), 12u + 11u * 8u);
    EXPECT_EQ(reel::IDENTITY.id, "velloran-labs.reel");
    EXPECT_EQ(reel::IDENTITY.vendor, "Velloran Labs");
}

struct TableRow {
    const char* name;
    std::string_view id, label, unit, group;
    float min, max, default_value;
    ParamKind kind;
    bool log;
    const char* display; // of the default
};

const TableRow TABLE[] = {
    {"Time", "time", "Time", "ms", "Echo", 40, 1500, 375, ParamKind::Float, true, "375.00 ms"},
    {"Feedback", "feedback", "Feedback", "%", "Echo", 0, 95, 40, ParamKind::Float, false, "40.00 %"},
    {"Level", "level", "Echo Level", "dB", "Echo", -48, 6, -6, ParamKind::Float, false, "-6.00 dB"},
    {"Mode", "mode", "Mode", "", "Echo", 0, 1, 0, ParamKind::Choice, false, "Tape"},
    {"Wow", "wow", "Wow", "%", "Tape", 0, 100, 20, ParamKind::Float, false, "20.00 %"},
    {"Drive", "drive", "Drive", "dB", "Tape", 0, 24, 6, ParamKind::Float, false, "6.00 dB"},
    {"Squash", "squash", "Squash", "%", "Tape", 0, 100, 25, ParamKind::Float, false, "25.00 %"},
    {"Tone", "tone", "Tone", "Hz", "Tone", 1000, 12000, 4000, ParamKind::Float, true, "4000.00 Hz"},
    {"LowCut", "low_cut", "Low Cut", "Hz", "Tone", 20, 1000, 150, ParamKind::Float, true, "150.00 Hz"},
    {"Width", "width", "Width", "%", "Stereo", 0, 200, 100, ParamKind::Float, false, "100.00 %"},
    {"Bypass", "bypass", "Bypass", "", "", 0, 1, 0, ParamKind::Toggle, false, "Off"},
};

TEST(ReelParams, FollowTheTableInIndexOrder) {
    reel::Reel plugin;
    const loom::ParamSet params = plugin.params();
    ASSERT_EQ(params.size(), std::size(TABLE));
    for (std::size_t i = 0; i < std::size(TABLE); ++i) {
        const TableRow& row = TABLE[i];
        SCOPED_TRACE(row.name);
        const loom::Param& p = params.at(i);
        const loom::ParamInfo& info = p.info();
        EXPECT_EQ(info.id, row.id);
        EXPECT_EQ(info.name, row.label);
        EXPECT_EQ(info.unit, row.unit);
        EXPECT_EQ(info.group, row.group);
        EXPECT_FALSE(info.description.empty());
        EXPECT_EQ(info.min, row.min);
        EXPECT_EQ(info.max, row.max);
        EXPECT_EQ(info.default_value, row.default_value);
        EXPECT_EQ(info.kind, row.kind);
        EXPECT_EQ(info.log, row.log);
        EXPECT_FALSE(info.per_channel);
        EXPECT_EQ(p.cells(), 1u);
        EXPECT_EQ(p.get(), row.default_value);
        EXPECT_EQ(info.display(p.get()), row.display);
    }
    const std::vector<std::string_view> modes(params.at(MODE).info().choices.begin(),
                                              params.at(MODE).info().choices.end());
    EXPECT_EQ(modes, (std::vector<std::string_view>{"Tape", "Ping-Pong"}));
}

struct TextCase {
    const char* name;
    std::size_t index;
    float value; // for the display
    const char* display;
    std::string_view text; // typed by a user
    float read;            // what it is read as
};

const TextCase TEXTS[] = {
    {"TimeInMilliseconds", TIME, 250, "250.00 ms", "250 ms", 250},
    {"FeedbackInPercent", FEEDBACK, 62.5f, "62.50 %", "62.5%", 62.5f},
    {"LevelInDecibels", LEVEL, -12, "-12.00 dB", " -12 dB ", -12},
    {"ModeByName", MODE, 1, "Ping-Pong", " ping-pong ", 1},
    {"ModeByIndex", MODE, 0, "Tape", "0", 0},
    {"ToneInHertz", TONE, 8000, "8000.00 Hz", "8000Hz", 8000},
    {"LowCutInHertz", LOW_CUT, 80, "80.00 Hz", "80", 80},
    {"WidthInPercent", WIDTH, 200, "200.00 %", "200 %", 200},
    {"BypassOn", BYPASS, 1, "On", "on", 1},
};

class ReelText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReelText, ShowsAndReadsBack) {
    const TextCase& row = GetParam();
    const loom::ParamInfo& info = reel::PARAMS[row.index];
    EXPECT_EQ(info.display(row.value), row.display);
    EXPECT_EQ(loom::text_to_float(info, row.text), std::optional<float>(row.read));
    EXPECT_EQ(loom::text_to_float(info, info.display(row.value)), std::optional<float>(row.value));
}

INSTANTIATE_TEST_SUITE_P(All, ReelText, ::testing::ValuesIn(TEXTS), loom::test::RowName{});

TEST(ReelParams, ValuesOutsideTheTableAreCorrected) {
    reel::Reel plugin;
    loom::ParamSet params = plugin.params();
    struct Row {
        std::size_t index;
        float set, stored;
    };
    const Row rows[] = {{TIME, 5000, 1500}, {TIME, 1, 40}, {FEEDBACK, 120, 95}, {LEVEL, -100, -48},
                        {MODE, 0.6f, 1},    {MODE, 7, 1},  {TONE, NAN, 4000},   {BYPASS, 0.5f, 1}};
    for (const Row& row : rows) {
        params.at(row.index).set(row.set);
        EXPECT_EQ(params.at(row.index).get(), row.stored) << reel::PARAMS[row.index].id << " " << row.set;
    }
}

// Parameter values for a sound test; wow stays 0, so the delay time is exactly `time`.
struct Settings {
    float time = 200, feedback = 40, level = -6, mode = 0, drive = 6, squash = 0, tone = 4000, low_cut = 150,
          width = 100, bypass = 0;
};

// A stereo Reel (or `Plugin`, built from Reel's table) at 48 kHz with `s` set before its first
// buffer.
template <class Plugin>
class MachineOf {
public:
    explicit MachineOf(const Settings& s) {
        params.set_channels(2);
        plugin.prepare({.max_frames = 512, .sample_rate = RATE, .channels = 2});
        const float values[] = {s.time,   s.feedback, s.level,   s.mode,  0.0f,    s.drive,
                                s.squash, s.tone,     s.low_cut, s.width, s.bypass};
        for (std::size_t i = 0; i < std::size(values); ++i) params.at(i).set(values[i]);
    }

    // `input` processed in host buffers of 100 samples (periods straddle them).
    Signal run(Signal input) {
        for (std::size_t at = 0; at < input[0].size(); at += 100) {
            const std::size_t n = std::min<std::size_t>(100, input[0].size() - at);
            std::vector<std::span<float>> buffers;
            for (auto& channel : input) buffers.emplace_back(channel.data() + at, n);
            plugin.process(buffers, loom::ProcessContext{});
        }
        return input;
    }

    Plugin plugin;
    loom::ParamSet params = plugin.params();
};

// The echo tests' machine: Reel's description with the curve at the base rate.
using Machine = MachineOf<BaseRateReel>;

Signal impulse(float left, float right, std::size_t frames) {
    Signal out(2, std::vector<float>(frames, 0.0f));
    out[0][0] = left;
    out[1][0] = right;
    return out;
}

// The delay in samples: fs × time_ms × 0.001.
float delay_samples(float time_ms) { return RATE * time_ms * 0.001f; }

// b0 / a0 of a 12 dB low-pass or high-pass section at Q 1/√2, designed from the cookbook
// formulas in 64 bits at the frequency the filter glides to: 2^log2(freq) in 32 bits.
float section_b0(bool highpass, float freq) {
    const float f = std::exp2(std::log2(freq));
    const float q = std::exp2(std::log2(0.70710677f));
    const double f0 = std::min(std::max(static_cast<double>(f), 5.0), 0.49 * static_cast<double>(RATE));
    const double w0 = 2.0 * std::numbers::pi * f0 / static_cast<double>(RATE);
    const double k = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * std::max(static_cast<double>(q), 0.05));
    return static_cast<float>((highpass ? (1.0 + k) / 2.0 : (1.0 - k) / 2.0) / (1.0 + alpha));
}

// The sound as the tape records it: tanh saturation, drive in and the same gain out.
float recorded(float x, const Settings& s) { return std::exp(-s.drive * DB) * std::tanh(std::exp(s.drive * DB) * x); }

// What playback makes of a lone recorded sample y that reaches the filters at rest: the first
// sample of both filters' responses, the compressor at rest (its first step from 0 dB towards
// the target, plus make-up) and the branch level. The stereo block passes a sample that is the
// same on both sides.
float played(float y, const Settings& s) {
    const float filtered = section_b0(false, s.tone) * (section_b0(true, s.low_cut) * y);
    const float threshold = s.squash * -0.3f;
    const float over = 20.0f * std::log10(std::max(std::fabs(filtered), 1e-9f)) - threshold;
    // Ratio 4 and the default 6 dB knee; the rows stay clear of the knee.
    const float target = over > 3.0f ? (1.0f / 4.0f - 1.0f) * over : 0.0f;
    const float attack = std::exp(-1.0f / (5.0f * 0.001f * RATE));
    const float gain = target + attack * (0.0f - target);
    const float makeup = std::min((1.0f - 1.0f / 4.0f) * threshold * -0.5f, 24.0f);
    return std::exp(s.level * DB) * filtered * std::exp((makeup + gain) * DB);
}

// The feedback low-pass coefficient: 1 − exp(−2π tone / fs).
float damp(const Settings& s) { return 1.0f - std::exp((s.tone * -6.2831855f) / RATE); }

::testing::AssertionResult near(float actual, float expected) {
    if (std::fabs(actual - expected) <= 1e-5f * std::fabs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

struct EchoCase {
    const char* name;
    float amplitude;
    Settings settings;
};

const EchoCase ECHOES[] = {
    {"Defaults", 0.25f, {}},
    {"LoudAndDriven", 1.0f, {.feedback = 80, .level = 0, .drive = 24, .tone = 12000}},
    {"DarkAndThin", 1.0f, {.time = 100, .feedback = 50, .tone = 1000, .low_cut = 600}},
    {"QuietEchoes", 0.5f, {.feedback = 95, .level = -48, .drive = 0}},
    {"Squashed", 1.0f, {.level = 0, .drive = 0, .squash = 100, .tone = 12000}},
};

class ReelEcho : public ::testing::TestWithParam<EchoCase> {};

// An impulse on both sides: the dry impulse passes at once, exactly; nothing follows until the
// delay time; then the first echo, the recorded impulse as playback gives it. Its feedback,
// through the feedback low-pass, makes the second echo one delay time later, when the filters
// have long come to rest. With the compressor on, its release still holds the gain down then,
// so the second echo is checked only without it.
TEST_P(ReelEcho, ArrivesAtTheDelayTimeAtTheLevelTheBlocksGive) {
    const EchoCase& row = GetParam();
    const Settings& s = row.settings;
    const float d = delay_samples(s.time);
    ASSERT_EQ(d, std::floor(d)) << "the delay falls on a whole sample, between no two";
    const auto D = static_cast<std::size_t>(d);
    Machine machine(s);
    const Signal out = machine.run(impulse(row.amplitude, row.amplitude, 2 * D + 100));
    for (std::size_t ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(out[ch][0], row.amplitude);
        for (std::size_t n = 1; n < D; ++n) ASSERT_EQ(out[ch][n], 0.0f) << "sample " << n;
        const float y = recorded(row.amplitude, s);
        EXPECT_TRUE(near(out[ch][D], played(y, s)));
        if (s.squash == 0.0f) {
            EXPECT_TRUE(near(out[ch][2 * D], played(s.feedback / 100.0f * (damp(s) * y), s)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, ReelEcho, ::testing::ValuesIn(ECHOES), loom::test::RowName{});

// Ping-pong: the mono sum (half the recorded left impulse) enters the left line; the first echo comes
// back on the left only, and its feedback crosses to the right for the second.
TEST(ReelSound, PingPongBouncesTheEchoesFromLeftToRight) {
    const Settings s = {.mode = 1};
    const auto D = static_cast<std::size_t>(delay_samples(s.time));
    Machine machine(s);
    const Signal out = machine.run(impulse(1.0f, 0.0f, 2 * D + 100));
    const float y = 0.5f * recorded(1.0f, s);
    EXPECT_TRUE(near(out[0][D], played(y, s)));
    EXPECT_EQ(out[1][D], 0.0f);
    EXPECT_EQ(out[0][2 * D], 0.0f);
    EXPECT_TRUE(near(out[1][2 * D], played(s.feedback / 100.0f * (damp(s) * y), s)));
}

// Tape mode keeps an echo of the left side on the left; the width then sets the side signal
// S = w (L − R) / 2 against the mid M = (L + R) / 2: left M + S, right M − S.
TEST(ReelSound, WidthSpreadsOrNarrowsTheEchoes) {
    struct Row {
        float width, left, right;
    };
    const Row rows[] = {{0, 0.5f, 0.5f}, {100, 1.0f, 0.0f}, {200, 1.5f, -0.5f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        const Settings s = {.width = row.width};
        const auto D = static_cast<std::size_t>(delay_samples(s.time));
        Machine machine(s);
        const Signal out = machine.run(impulse(0.25f, 0.0f, D + 1));
        // Each line saw only its own side, and the compressor is at rest at 0 dB.
        const float echo = played(recorded(0.25f, s), s);
        EXPECT_TRUE(near(out[0][D], row.left * echo));
        if (row.right == 0.0f) {
            EXPECT_EQ(out[1][D], 0.0f);
        } else {
            EXPECT_TRUE(near(out[1][D], row.right * echo));
        }
    }
}

// Noise, so that the dry sound is anything but simple: until the first echo the output is the
// input, sample for sample, as late as Reel's latency (nothing before it).
TEST(ReelSound, TheDrySoundPassesUntouched) {
    const Settings s = {.time = 100};
    const float d = delay_samples(s.time);
    ASSERT_EQ(d, std::floor(d)) << "the delay falls on a whole sample, between no two";
    Signal input(2, std::vector<float>(static_cast<std::size_t>(d)));
    std::uint32_t seed = 5;
    for (auto& channel : input)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        }
    MachineOf<reel::Reel> machine(s);
    const std::uint32_t latency = machine.plugin.latency_samples();
    ASSERT_EQ(latency, shaper_latency());
    const Signal out = machine.run(input);
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t n = 0; n < out[ch].size(); ++n)
            ASSERT_EQ(out[ch][n], n < latency ? 0.0f : input[ch][n - latency]) << ch << " " << n;
}

// A −1 dBFS sine on a bin near 5 kHz, at every drive: everything between 20 Hz and 20 kHz
// that is not a harmonic stays more than 80 dB below the fundamental. No feedback, the
// brightest tone, the echo at full level; the compressor stays below its threshold.
TEST(ReelSound, TheTapeKeepsItsAliasesBelowMinus80dBAt5kHz) {
    constexpr std::size_t SIZE = 8192;
    const std::size_t bin = loom::test::odd_bin(5000.0, RATE, SIZE);
    for (const float drive : {0.0f, 12.0f, 24.0f}) {
        const Settings s = {.time = 40, .feedback = 0, .level = 0, .drive = drive, .tone = 12000, .low_cut = 20};
        MachineOf<reel::Reel> machine(s);
        const std::size_t settle = 16384;
        Signal input(2, std::vector<float>(settle + SIZE));
        const double step = 2.0 * std::numbers::pi * static_cast<double>(bin) / static_cast<double>(SIZE);
        for (auto& channel : input)
            for (std::size_t n = 0; n < channel.size(); ++n)
                channel[n] = 0.89125094f * static_cast<float>(std::sin(step * static_cast<double>(n % SIZE)));
        const Signal out = machine.run(input);
        const loom::test::Distortion d =
            loom::test::distortion(std::span<const float>(out[0]).subspan(settle, SIZE), bin, RATE);
        EXPECT_LT(d.aliases_db, -80.0) << "drive " << drive;
    }
}

// Bypass switched on while the echoes ring: the crossfade takes 32 samples from the next
// period start, and from then on the output is the input.
TEST(ReelSound, BypassPassesTheInputOnceItsCrossfadeIsOver) {
    Settings s = {.feedback = 90, .level = 6};
    const auto D = static_cast<std::size_t>(delay_samples(s.time));
    MachineOf<reel::Reel> machine(s);
    const std::size_t latency = machine.plugin.latency_samples();
    (void)machine.run(impulse(1.0f, 1.0f, D + 40)); // the first echo is out, the next ones are on tape
    machine.params.at(BYPASS).set(1.0f);
    Signal input(2, std::vector<float>(3 * D, 0.25f));
    const Signal out = machine.run(input);
    // D + 40 = 9640 samples were processed, 8 into a period: this one ends 24 samples on, the
    // crossfade ends with the next. The input passes as late as Reel's latency.
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t n = 24 + 32 + latency; n < out[ch].size(); ++n) ASSERT_EQ(out[ch][n], 0.25f) << ch << " " << n;
}

} // namespace

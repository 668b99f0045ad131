/*
 * Checks that GraphPlugin<Design> behaves as the graph compiled from its design's JSON. It takes
 * its layout and parameter table from the design and hands out one shared parameter set. It gives
 * the same samples, latency and tail as the same description compiled with Graph::from_str and run
 * against a separately built ParamSet. A design whose description binds an unknown name stops the
 * process during construction, with a message listing the names it could have used. The helpers
 * make repeatable stereo noise and pass its two channels to the plug-in as spans.
 */
#include "loom/blocks/graph_plugin.hpp"

#include "loom/test/allocation_counter.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace {

using loom::ParamInfo;
using loom::ParamKind;
using Signal = std::vector<std::vector<float>>;

// The three slots are, in order, level, time and bypass. The direct graph below is compiled with
// the same ids in the same order, so slot i of the plug-in's set and slot i of `direct` hold the
// same parameter.
constexpr ParamInfo TABLE[] = {
    {.id = "level", .name = "Level", .unit = "dB", .min = -24.0f, .max = 6.0f, .default_value = 0.0f},
    {.id = "time", .name = "Time", .unit = "ms", .min = 1.0f, .max = 50.0f, .default_value = 10.0f},
    {.id = "bypass", .name = "Bypass", .kind = ParamKind::Toggle},
};

// A lookahead (latency), a gain and an echo (a tail that follows `time`), with a bypass.
struct Design {
    static constexpr std::span<const ParamInfo> PARAMS = TABLE;
    static constexpr std::string_view GRAPH =
        R"({"bypass":"bypass","chain":[{"block":"dynamics","args":{"lookahead_ms":1,"threshold_db":0}},)"
        R"({"block":"gain","args":{"gain_db":"level"}},)"
        R"({"block":"delay","args":{"time_ms":"time","feedback":0.5,"max_ms":60},"mix":0.5}]})";
    static loom::Layout layout() {
        return {.inputs = {{.name = "In", .channels = loom::Fixed{2}}},
                .outputs = {{.name = "Out", .channels = loom::Fixed{2}}}};
    }
};

using Plugin = loom::GraphPlugin<Design>;
static_assert(loom::Plugin<Plugin>);

// A description that binds a name the table does not have.
struct Broken {
    static constexpr std::span<const ParamInfo> PARAMS = TABLE;
    static constexpr std::string_view GRAPH = R"({"block":"gain","args":{"gain_db":"drive"}})";
    static loom::Layout layout() { return {}; }
};

// Each sample advances a 32-bit linear congruential state, which wraps modulo 2^32. The top 24
// bits divided by 2^23 give a value in [-1, 1). The same seed gives the same buffer, so a copy can
// feed the direct graph identical input.
Signal noise(std::size_t frames, std::uint32_t seed) {
    Signal out(2, std::vector<float>(frames));
    for (auto& channel : out)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        }
    return out;
}

void process(Plugin& plugin, Signal& audio) {
    std::array<std::span<float>, 2> buffers = {std::span<float>(audio[0]), std::span<float>(audio[1])};
    plugin.process(buffers, loom::ProcessContext{});
}

TEST(GraphPlugin, TakesItsLayoutAndParametersFromTheDesign) {
    Plugin plugin;
    const loom::Layout layout = Plugin::layout();
    ASSERT_EQ(layout.inputs.size(), 1u);
    EXPECT_EQ(layout.inputs[0].name, "In");
    EXPECT_EQ(loom::channel_range(layout.outputs[0].channels), (loom::ChannelRange{2, 2}));
    loom::ParamSet params = plugin.params();
    ASSERT_EQ(params.size(), 3u);
    // The plug-in's set holds 64 channels although the layout asks for two. The direct set below
    // is also built with 64, so the two sets match.
    EXPECT_EQ(params.max_channels(), 64u);
    for (std::size_t i = 0; i < params.size(); ++i) EXPECT_EQ(params.at(i).info().id, TABLE[i].id);
    // The set obtained through params() is set here, and the change is read back through a second
    // params() call.
    params.at(1).set(30.0f);
    EXPECT_EQ(plugin.params().at(1).get(), 30.0f); // every reference is the same set
}

// The plug-in is its graph: the same samples as the description compiled and run directly
// against a set of the same table, and the same latency and tail, before and after prepare.
TEST(GraphPlugin, ProcessesReportsAndResetsAsItsGraph) {
    Plugin plugin;
    loom::ParamSet params = plugin.params();
    const std::array<std::string_view, 3> ids = {"level", "time", "bypass"};
    auto graph = loom::Graph::from_str(Design::GRAPH, ids);
    ASSERT_TRUE(graph.has_value()) << graph.error();
    loom::ParamSet direct = loom::ParamSet::with_channels(TABLE, 64);

    // Latency and tail are compared before prepare as well as after it. The tail is read with the
    // defaults in `direct`, which match the plug-in's untouched set.
    EXPECT_EQ(plugin.latency_samples(), graph->latency_samples());
    EXPECT_EQ(plugin.tail_samples(), graph->tail_for(direct));
    const loom::PrepareContext context = {.max_frames = 256, .sample_rate = 48000.0f, .channels = 2};
    plugin.prepare(context);
    graph->prepare(context);
    EXPECT_EQ(plugin.latency_samples(), 48u); // 1 ms of lookahead
    // There are twelve buffers of 37 + 11n frames, so each buffer ends at a different point inside
    // the 32-frame control periods. Level steps through 0, -3, ... -12 dB, time climbs from 5 ms
    // by 4 per buffer to 49 ms, and bypass is on in every fourth buffer (n % 4 == 3).
    for (std::size_t n = 0; n < 12; ++n) {
        const float values[] = {-3.0f * static_cast<float>(n % 5), 5.0f + 4.0f * static_cast<float>(n),
                                n % 4 == 3 ? 1.0f : 0.0f};
        for (std::size_t i = 0; i < 3; ++i) {
            params.at(i).set(values[i]);
            direct.at(i).set(values[i]);
        }
        // The tail follows the present time, before any audio is processed with it.
        EXPECT_EQ(plugin.tail_samples(), graph->tail_for(direct));
        Signal mine = noise(37 + n * 11, static_cast<std::uint32_t>(n));
        Signal theirs = mine;
        process(plugin, mine);
        std::array<std::span<float>, 2> buffers = {std::span<float>(theirs[0]), std::span<float>(theirs[1])};
        graph->process(direct, buffers, loom::ProcessContext{});
        ASSERT_EQ(mine, theirs) << "buffer " << n;
        // Halfway through, the plug-in is reset under an allocation counter and the direct graph
        // is reset too. The buffers after that check that both resets leave the two sides in the
        // same state.
        if (n == 6) {
            const loom::test::AllocationCounter counter;
            plugin.reset();
            EXPECT_EQ(counter.count(), 0u);
            graph->reset();
        }
    }
}

// The pattern is anchored at both ends and ends in a newline, so the death message must be exactly
// this one line and nothing more.
TEST(GraphPluginDeath, StopsWhenItsDescriptionDoesNotCompile) {
    EXPECT_DEATH(loom::GraphPlugin<Broken>{},
                 "^the graph was checked against the parameters when it was set: graph: gain\\.gain_db: 'drive' is "
                 "not a parameter, a modulator or a built-in name\\. The names available are: level, time, bypass\n$");
}

} // namespace

#pragma once
// `GraphPlugin`: a plug-in made from data. A design type names what varies between graph-based
// plug-ins (the parameter table, the graph description and the bus layout); the plug-in owns
// the parameter set built from the table (64 channels at most) and the graph compiled from the
// description against the table's ids, and hands every operation of the contract to the graph.
//
//   struct Design {
//       static constexpr std::span<const loom::ParamInfo> PARAMS = TABLE;
//       static constexpr std::string_view GRAPH = R"({"block":"gain","args":{"gain_db":"level"}})";
//       static loom::Layout layout();
//   };
//   using Level = loom::GraphPlugin<Design>;   // a `loom::Plugin`
//
// The description and the table are the plug-in's own built-in data: a description that does
// not compile against the table is a fatal stop when the plug-in is built, as is an invalid
// table (see `ParamSet::with_channels`).

#include "loom/blocks/graph.hpp"
#include "loom/core/param.hpp"
#include "loom/core/plugin.hpp"

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

namespace loom {

// What a graph-based plug-in varies: its parameter table (in index order), its description
// text and its bus layout.
template <class D>
concept GraphDesign = requires {
    {std::span<const ParamInfo>(D::PARAMS)};
    {std::string_view(D::GRAPH)};
    { D::layout() } -> std::same_as<Layout>;
};

// [main-thread] The graph of `description` compiled against the ids of `table`, in table
// order. A description that does not compile is a fatal stop: "the graph was checked against
// the parameters when it was set: " and the compiler's message.
Graph compile_built_in(std::string_view description, std::span<const ParamInfo> table);

template <GraphDesign D>
class GraphPlugin {
public:
    // [main-thread] Builds the parameter set (64 channels at most), then compiles the graph.
    GraphPlugin()
        : parameters(ParamSet::with_channels(std::span<const ParamInfo>(D::PARAMS), MAX_CHANNELS)),
          graph(compile_built_in(D::GRAPH, std::span<const ParamInfo>(D::PARAMS))) {}

    static Layout layout() { return D::layout(); }
    // [any-thread] A new reference to the parameter set.
    ParamSet params() const { return parameters; }
    // [main-thread, never during process]
    void prepare(const PrepareContext& context) { graph.prepare(context); }
    // [audio-thread or main-thread, never during process] Clears the graph's processing state
    // in place, without allocating.
    void reset() noexcept { graph.reset(); }
    // [audio-thread]
    void process(Buffers buffers, const ProcessContext& context) noexcept {
        graph.process(parameters, buffers, context);
    }
    // [any-thread, never during process]
    std::uint32_t latency_samples() const noexcept { return graph.latency_samples(); }
    // [any-thread, never during process] From the parameters' present values.
    std::uint32_t tail_samples() const noexcept { return graph.tail_for(parameters); }

private:
    ParamSet parameters;
    Graph graph;
};

} // namespace loom

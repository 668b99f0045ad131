#pragma once
// Kiln, a saturator: drive into a soft (tanh) or hard clipper, a one-pole tone low-pass and a
// click-free bypass. Kiln is data: its parameter table, its built-in graph description and its
// bus layout, made into a plug-in by the framework's graph plug-in.

#include "loom/blocks/graph_plugin.hpp"
#include "loom/core/param.hpp"
#include "loom/core/plugin.hpp"

#include <array>
#include <string_view>

namespace kiln {

// The parameter table, in index order: drive, mode, tone, bypass.
extern const std::array<loom::ParamInfo, 4> PARAMS;

// The signal path: a bypass around gain (drive), shaper (mode) and a tone low-pass.
inline constexpr std::string_view GRAPH = R"({"bypass":"bypass","chain":[{"block":"gain","args":{"gain_db":"drive"}},)"
                                          R"({"block":"shaper","args":{"curve":"mode"}},)"
                                          R"({"block":"onepole","args":{"type":"lowpass","freq":"tone"}}]})";

// What makes the graph plug-in into Kiln.
struct Design {
    static constexpr const std::array<loom::ParamInfo, 4>& PARAMS = kiln::PARAMS;
    static constexpr std::string_view GRAPH = kiln::GRAPH;
    // One input bus "Main" of 1 to 64 channels, one output bus "Main" of any count.
    static loom::Layout layout();
};

using Kiln = loom::GraphPlugin<Design>;

static_assert(loom::Plugin<Kiln>);

} // namespace kiln

#pragma once
// Reel, a stereo tape echo: repeats that saturate like tape, drift in pitch with its wow and
// flutter, lose treble on every pass, compress, go straight or ping-pong, and sit beside the
// untouched dry sound. Reel is data: its parameter table, its built-in graph
// description and its bus layout, made into a plug-in by the framework's graph plug-in.

#include "loom/blocks/graph_plugin.hpp"
#include "loom/core/param.hpp"
#include "loom/core/plugin.hpp"

#include <array>
#include <string_view>

namespace reel {

// The parameter table, in index order: time, feedback, level, mode, wow, drive, squash, tone,
// low_cut, width, bypass.
extern const std::array<loom::ParamInfo, 11> PARAMS;

// The signal path: beside the dry sound, a branch at `level` dB runs the tape: tanh saturation
// as the sound is recorded, whose output gain undoes its drive, run at 16 times the rate so that
// even full drive keeps its aliases more than 80 dB down at 5 kHz (the cheapest mode that does;
// its filters add a latency the graph aligns the dry sound to); a delay whose time swings with
// the slow `drift` modulator (wow) and its own faster LFO (flutter), with damped feedback; a
// high-pass and a low-pass on playback; a compressor; and the stereo width of the echoes. A
// bypass wraps it all.
inline constexpr std::string_view GRAPH =
    R"({"modulators":[{"id":"drift","shape":"sine","rate":0.7}],"bypass":"bypass","parallel":[)"
    R"({"node":{"chain":[]}},)"
    R"({"node":{"chain":[)"
    R"({"block":"shaper","args":{"curve":"tanh","drive_db":"drive","output_db":"-drive","oversample":"16x"}},)"
    R"({"block":"delay","args":{"time_ms":"time + wow * 0.03 * drift","feedback":"feedback / 100",)"
    R"("damp_hz":"tone","mode":"mode","mod_depth_ms":"wow * 0.002","mod_rate_hz":5,"max_ms":1600}},)"
    R"({"block":"filter","args":{"type":"highpass","freq":"low_cut"}},)"
    R"({"block":"filter","args":{"type":"lowpass","freq":"tone"}},)"
    R"({"block":"dynamics","args":{"threshold_db":"squash * -0.3","ratio":4,"attack_ms":5,"release_ms":200,)"
    R"("auto_makeup":"on"}},)"
    R"({"block":"stereo","args":{"width":"width / 100"}}]},"gain_db":"level"}]})";

// What makes the graph plug-in into Reel.
struct Design {
    static constexpr const std::array<loom::ParamInfo, 11>& PARAMS = reel::PARAMS;
    static constexpr std::string_view GRAPH = reel::GRAPH;
    // One input bus "Main" of 1 to 64 channels, one output bus "Main" of any count.
    static loom::Layout layout();
};

using Reel = loom::GraphPlugin<Design>;

static_assert(loom::Plugin<Reel>);

} // namespace reel

/*
 * Builds Kiln's editor: a title and one display, the transfer-curve plot. Each `TransferCurve`
 * compiles its own graph of just the gain and shaper, bound to `PARAMS`, and prepares it once for
 * a single channel at 48000 Hz with room for `SETTLE + POINTS` frames. On each draw, `draw` asks
 * `curve` to run that graph over a fixed ramp at the present parameter values, then plots the
 * result over axes and an identity diagonal.
 */
#include "kiln/editor.hpp"

#include "kiln/kiln.hpp"

#include "loom/blocks/graph_plugin.hpp"

#include <span>
#include <string_view>

namespace kiln {

namespace {

namespace gui = loom::gui;

// The saturation of Kiln's signal path without its tone filter and bypass: what maps a sample
// to a sample, so that a ramp through it traces the curve.
constexpr std::string_view CURVE_GRAPH = R"({"chain":[{"block":"gain","args":{"gain_db":"drive"}},)"
                                         R"({"block":"shaper","args":{"curve":"mode"}}]})";
// Samples run before the ramp, so that the glides towards the present values are over.
constexpr std::size_t SETTLE = 64;

std::unique_ptr<gui::Plot> make_transfer_curve() { return std::make_unique<TransferCurve>(); }

} // namespace

const gui::Display TRANSFER_CURVE = {.name = "Transfer curve", .make = make_transfer_curve};
const gui::EditorSpec EDITOR = {.title = "Kiln", .display = &TRANSFER_CURVE};

TransferCurve::TransferCurve() : graph(loom::compile_built_in(CURVE_GRAPH, PARAMS)), samples(SETTLE + POINTS) {
    graph.prepare({.max_frames = SETTLE + POINTS, .sample_rate = 48000.0f, .channels = 1});
}

const std::vector<float>& TransferCurve::curve(const loom::ParamSet& params) {
    graph.reset();
    // Resetting first, then feeding zeros, means every call starts from the same state and the
    // parameter glides finish before the ramp reaches the shaper.
    for (std::size_t i = 0; i < SETTLE; ++i) samples[i] = 0.0f;
    for (std::size_t i = 0; i < POINTS; ++i)
        samples[SETTLE + i] = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(POINTS - 1);
    // `params` is const, so the graph is handed a local copy of the values.
    loom::ParamSet values = params;
    const std::span<float> buffer(samples);
    graph.process(values, std::span<const std::span<float>>(&buffer, 1), {});
    // Drops the settling outputs, keeping exactly `POINTS` values, one per ramp sample.
    output.assign(samples.begin() + SETTLE, samples.end());
    return output;
}

void TransferCurve::draw(gui::Canvas& canvas, gui::Rect area, const loom::ParamSet& params) {
    const gui::Color grid{58, 62, 72, 255};
    const float cx = area.x + area.w / 2.0f, cy = area.y + area.h / 2.0f;
    // A 6-pixel margin keeps a full-scale output of ±1 inside the area.
    const float sx = area.w / 2.0f - 6.0f, sy = area.h / 2.0f - 6.0f; // full scale
    canvas.stroke(gui::Path()
                      .move_to({area.x, cy})
                      .line_to({area.x + area.w, cy})
                      .move_to({cx, area.y})
                      .line_to({cx, area.y + area.h}),
                  gui::Stroke{1}, grid);
    // The diagonal is the identity, output equal to input; where the curve leaves it, the
    // saturation is shaping the signal.
    canvas.stroke(gui::Path().move_to({cx - sx, cy + sy}).line_to({cx + sx, cy - sy}), gui::Stroke{1},
                  gui::Color{72, 76, 88, 255});
    const std::vector<float>& out = curve(params);
    gui::Path line;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // `out.size()` is `POINTS`, so this gives back the same x as the ramp sample that produced
        // `out[i]`.
        const float x = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(out.size() - 1);
        line.line_to({cx + x * sx, cy - out[i] * sy});
    }
    canvas.stroke(line, gui::Stroke{2, gui::Join::Round, gui::Cap::Round}, gui::Color{240, 160, 60, 255});
}

} // namespace kiln

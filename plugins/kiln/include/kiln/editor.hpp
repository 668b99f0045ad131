#pragma once
// Kiln's editor: the title, and its display "Transfer curve", the curve the saturation applies
// at the present drive and mode, found by running Kiln's own gain and shaper on a ramp.

#include "loom/blocks/graph.hpp"
#include "loom/core/param.hpp"
#include "loom/gui/editor.hpp"

#include <cstddef>
#include <vector>

namespace kiln {

extern const loom::gui::Display TRANSFER_CURVE;
extern const loom::gui::EditorSpec EDITOR;

// The plot: a graph of Kiln's gain and shaper, bound to Kiln's parameters.
class TransferCurve final : public loom::gui::Plot {
public:
    static constexpr std::size_t POINTS = 161; // samples of the ramp, from -1 to 1 (full scale)

    TransferCurve();
    // [main-thread] The output for each point of the ramp at the present values of `params`.
    const std::vector<float>& curve(const loom::ParamSet& params);
    void draw(loom::gui::Canvas& canvas, loom::gui::Rect area, const loom::ParamSet& params) override;

private:
    loom::Graph graph;
    std::vector<float> samples; // the settling run, then the ramp
    std::vector<float> output;  // the curve last worked out
};

} // namespace kiln

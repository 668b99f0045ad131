/*
 * Kiln's parameter table and bus layout, which the graph plug-in reads through `Design`. The
 * table's order gives the indices that `params.at(0)` to `params.at(3)` use, and its ids are the
 * names `GRAPH` binds its block arguments to.
 */
#include "kiln/kiln.hpp"

namespace kiln {

namespace {

// Labels for the mode choice: index 0 is Soft and index 1 is Hard, matching the range 0 to 1 of
// `mode`.
constexpr std::array<std::string_view, 2> MODES = {"Soft", "Hard"};

} // namespace

const std::array<loom::ParamInfo, 4> PARAMS = {{
    {.id = "drive",
     .name = "Drive",
     .description = "How hard the signal is pushed into the clipper.",
     .unit = "dB",
     .group = "Saturation",
     .min = 0.0f,
     .max = 24.0f,
     .default_value = 6.0f,
     .kind = loom::ParamKind::Float},
    {.id = "mode",
     .name = "Mode",
     .description = "Soft rounds the peaks with a tanh curve and Hard cuts them flat.",
     .group = "Saturation",
     .choices = MODES,
     .min = 0.0f,
     .max = 1.0f,
     .default_value = 0.0f,
     .kind = loom::ParamKind::Choice},
    {.id = "tone",
     .name = "Tone",
     .description = "Cutoff of the low-pass that follows the clipper.",
     .unit = "Hz",
     .group = "Tone",
     .min = 200.0f,
     .max = 16000.0f,
     .default_value = 8000.0f,
     .kind = loom::ParamKind::Float,
     .log = true},
    {.id = "bypass",
     .name = "Bypass",
     .description = "Passes the audio through unchanged.",
     .min = 0.0f,
     .max = 1.0f,
     .default_value = 0.0f,
     .kind = loom::ParamKind::Toggle},
}};

loom::Layout Design::layout() {
    // The input takes 1 to 64 channels, while the output accepts any count.
    return {.inputs = {{.name = "Main", .channels = loom::Range{1, 64}}},
            .outputs = {{.name = "Main", .channels = loom::Any{}}}};
}

} // namespace kiln

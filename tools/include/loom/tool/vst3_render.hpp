#pragma once
// Offline processing through a VST 3 plug-in: the --set words read against its parameters, and
// a whole `Audio` run through it block by block, with the same settings and the same blocks as
// through a CLAP plug-in (plugin_render.hpp).

#include "loom/core/result.hpp"
#include "loom/tool/audio.hpp"
#include "loom/tool/cli.hpp"
#include "loom/tool/plugin_render.hpp"
#include "loom/tool/progress.hpp"
#include "loom/tool/vst3_host.hpp"

#include <span>
#include <vector>

namespace loom::tool {

// One plain value per setting, as for a CLAP plug-in: NAME is a parameter's title (exactly,
// else ignoring ASCII case) or its id in decimal; VALUE a number or a display text the plug-in
// reads (getParamValueByString). The same messages as for CLAP.
Result<std::vector<ParamChange>> resolve_settings(const Vst3Plugin& plugin, std::span<const Setting> settings);

// Processes `input` through `plugin` (created, inactive): asks for the input's channel count on
// its main buses, sets up processing at the input's rate for blocks of `block` frames, sends
// `changes` in the first block and processes the whole input. Latency is left as it is, as for
// CLAP. The result has the input's rate, channels and length.
Result<Audio> render_plugin(Vst3Plugin& plugin, const Audio& input, std::span<const ParamChange> changes,
                            std::uint32_t block, Progress& progress);

} // namespace loom::tool

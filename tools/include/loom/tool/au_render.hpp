#pragma once
// Offline processing through an Audio Unit: the --set words read against the unit's
// parameters, and a whole `Audio` run through an instance slice by slice, with the same
// settings and the same slices as through a CLAP plug-in (plugin_render.hpp).

#include "loom/core/result.hpp"
#include "loom/tool/au_host.hpp"
#include "loom/tool/audio.hpp"
#include "loom/tool/cli.hpp"
#include "loom/tool/plugin_render.hpp"
#include "loom/tool/progress.hpp"

#include <span>
#include <vector>

namespace loom::tool {

// One value per setting, as for a CLAP plug-in: NAME is a parameter's name (exactly, else
// ignoring ASCII case) or its id in decimal; VALUE a number or a display text the unit reads
// (kAudioUnitProperty_ParameterValueFromString). The same messages as for CLAP; a parameter
// the unit does not mark writable is read-only.
Result<std::vector<ParamChange>> resolve_settings(const AuUnit& unit, std::span<const Setting> settings);

// Processes `input` through `unit` (opened, uninitialized): sets the input's rate, its channel
// count on the input and output elements and slices of at most `block` frames, initializes,
// sets `changes` with AudioUnitSetParameter, and renders the whole input in slices of `block`
// frames, the unit pulling each slice of input through its render callback. Latency is left
// as it is, as for CLAP. The result has the input's rate, channels and length.
Result<Audio> render_plugin(AuUnit& unit, const Audio& input, std::span<const ParamChange> changes, std::uint32_t block,
                            Progress& progress);

} // namespace loom::tool

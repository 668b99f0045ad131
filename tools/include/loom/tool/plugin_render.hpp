#pragma once
// Offline processing through a CLAP plug-in: the --set words turned into parameter-value
// events, and a whole `Audio` run through an instance block by block. The reading of --set
// words is shared with the Audio Unit path (au_render.hpp).

#include "loom/core/result.hpp"
#include "loom/tool/audio.hpp"
#include "loom/tool/cli.hpp"
#include "loom/tool/clap_host.hpp"
#include "loom/tool/progress.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace loom::tool {

// One parameter as --set may name it.
struct SettableParam {
    std::uint32_t id = 0;
    std::string name;
    bool read_only = false;
};

// Reads a display text as a value of parameter `id`, when the plug-in can.
using TextReader = std::function<std::optional<double>(std::uint32_t id, const std::string& text)>;

// One value per setting, read against `params` as the overloads below describe, display
// texts through `read`.
Result<std::vector<ParamChange>> resolve_settings(std::span<const SettableParam> params, const TextReader& read,
                                                  std::span<const Setting> settings);

// One value event per setting. NAME is a parameter's name (exactly, else ignoring ASCII
// case) or its id in decimal; VALUE a number or a display text the plug-in reads with its
// text-to-value. Fails with a message naming the setting: an unknown parameter (listing the
// parameters), a read-only one, a value that is neither a finite number nor a text the
// plug-in reads.
Result<std::vector<ParamChange>> resolve_settings(const ClapPlugin& plugin, std::span<const Setting> settings);

// Processes `input` through a host's created, inactive plug-in object (one that offers
// set_channels, activate, process and deactivate, as ClapPlugin and Vst3Plugin do): its channel
// count set to the input's, activated at the input's rate for blocks of `block` frames, `changes`
// sent in the first block. `idle` runs on the calling thread after every block and after the
// deactivation, for the main-thread work a plug-in may have asked for.
template <class Plugin, class Idle>
Result<Audio> render_in_blocks(Plugin& plugin, const Audio& input, std::span<const ParamChange> changes,
                               std::uint32_t block, Progress& progress, Idle idle) {
    const auto channels = static_cast<std::uint32_t>(input.channel_count());
    if (auto set = plugin.set_channels(channels); !set) return fail(std::move(set).error());
    if (auto activated = plugin.activate(input.sample_rate, block); !activated)
        return fail(std::move(activated).error());

    Audio output = Audio::silence(input.sample_rate, channels, input.frames());
    std::vector<float*> in(channels), out(channels);
    const std::size_t frames = input.frames();
    for (std::size_t at = 0; at < frames;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - at));
        for (std::size_t c = 0; c < channels; ++c) {
            // const_cast: the input buffers are non-const pointers the plug-in only reads.
            in[c] = const_cast<float*>(input.channels[c].data()) + at;
            out[c] = output.channels[c].data() + at;
        }
        auto processed = plugin.process(in, out, n, at == 0 ? changes : std::span<const ParamChange>{},
                                        static_cast<std::int64_t>(at));
        if (!processed) {
            plugin.deactivate();
            return fail(std::move(processed).error());
        }
        idle();
        at += n;
        progress.update(at, frames);
    }
    plugin.deactivate();
    idle();
    progress.finish();
    return output;
}

// Processes `input` through `plugin` (created, inactive): sets the plug-in's channel count
// to the input's through the configurable audio ports when they differ, activates at the
// input's rate for blocks of `block` frames, sends `changes` in the first block, and
// processes the whole input. The result has the input's rate, channels and length.
Result<Audio> render_plugin(ClapPlugin& plugin, const Audio& input, std::span<const ParamChange> changes,
                            std::uint32_t block, Progress& progress);

} // namespace loom::tool

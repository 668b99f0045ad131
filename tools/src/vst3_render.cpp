#include "loom/tool/vst3_render.hpp"

#include <algorithm>

namespace loom::tool {

Result<std::vector<ParamChange>> resolve_settings(const Vst3Plugin& plugin, std::span<const Setting> settings) {
    if (settings.empty()) return std::vector<ParamChange>{};
    std::vector<SettableParam> params;
    for (const Vst3Param& p : plugin.params())
        params.push_back({.id = p.id, .name = p.title, .read_only = (p.flags & v3::ParameterInfo::kIsReadOnly) != 0});
    return resolve_settings(
        params,
        [&](std::uint32_t id, const std::string& text) -> std::optional<double> {
            const std::optional<double> normalized = plugin.text_to_normalized(id, text);
            if (!normalized) return std::nullopt;
            return plugin.to_plain(id, *normalized);
        },
        settings);
}

Result<Audio> render_plugin(Vst3Plugin& plugin, const Audio& input, std::span<const ParamChange> changes,
                            std::uint32_t block, Progress& progress) {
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
        at += n;
        progress.update(at, frames);
    }
    plugin.deactivate();
    progress.finish();
    return output;
}

} // namespace loom::tool

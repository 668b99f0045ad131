/*
 * Connects the shared setting resolver and block renderer to VST 3 plugins. resolve_settings lists
 * the plugin's parameters, with their read-only flag, for the generic resolver. It supplies a
 * converter that parses text through the plugin into a normalized value and then maps that to a
 * plain value. render_plugin hands everything to render_in_blocks with a do-nothing per-block
 * callback.
 */
#include "loom/tool/vst3_render.hpp"

#include <algorithm>

namespace loom::tool {

Result<std::vector<ParamChange>> resolve_settings(const Vst3Plugin& plugin, std::span<const Setting> settings) {
    // With no settings, the plugin's parameters are never queried.
    if (settings.empty()) return std::vector<ParamChange>{};
    std::vector<SettableParam> params;
    for (const Vst3Param& p : plugin.params())
        params.push_back({.id = p.id, .name = p.title, .read_only = (p.flags & v3::ParameterInfo::kIsReadOnly) != 0});
    return resolve_settings(
        params,
        [&](std::uint32_t id, const std::string& text) -> std::optional<double> {
            const std::optional<double> normalized = plugin.text_to_normalized(id, text);
            // Text the plugin cannot parse yields no value, and the generic resolver reports it.
            if (!normalized) return std::nullopt;
            return plugin.to_plain(id, *normalized);
        },
        settings);
}

Result<Audio> render_plugin(Vst3Plugin& plugin, const Audio& input, std::span<const ParamChange> changes,
                            std::uint32_t block, Progress& progress) {
    // The empty lambda does nothing between blocks.
    return render_in_blocks(plugin, input, changes, block, progress, [] {});
}

} // namespace loom::tool

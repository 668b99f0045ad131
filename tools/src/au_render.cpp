/*
 * Turns command-line settings into parameter changes and renders audio through an Audio Unit.
 * resolve_settings builds a list of settable parameters from the unit and hands it to the generic
 * resolve_settings overload, parsing values with the unit's own text-to-value conversion.
 * render_plugin configures the unit for the input's rate, channel count and block size, then
 * initializes it and applies every change once. It renders the input in slices of at most `block`
 * frames into an output that starts silent. Each path that leaves after a successful initialize
 * calls uninitialize first.
 */
#include "loom/tool/au_render.hpp"

#include <algorithm>
#include <cfloat>

namespace loom::tool {

Result<std::vector<ParamChange>> resolve_settings(const AuUnit& unit, std::span<const Setting> settings) {
    // With no settings, the unit's parameters are never queried.
    if (settings.empty()) return std::vector<ParamChange>{};
    std::vector<SettableParam> params;
    for (const AuParam& p : unit.params())
        params.push_back(
            {.id = p.id, .name = p.name, .read_only = (p.flags & kAudioUnitParameterFlag_IsWritable) == 0});
    return resolve_settings(
        params,
        [&](std::uint32_t id, const std::string& text) -> std::optional<double> {
            // The unit's float is widened to double. A text the unit cannot parse gives nullopt.
            if (const std::optional<float> value = unit.text_to_value(id, text)) return *value;
            return std::nullopt;
        },
        settings);
}

Result<Audio> render_plugin(AuUnit& unit, const Audio& input, std::span<const ParamChange> changes, std::uint32_t block,
                            Progress& progress) {
    const auto channels = static_cast<std::uint32_t>(input.channel_count());
    // The unit must be configured before it is initialized. A failure here returns before
    // initialize, so there is nothing to uninitialize.
    if (auto configured = unit.configure(input.sample_rate, channels, block); !configured)
        return fail(std::move(configured).error());
    if (auto initialized = unit.initialize(); !initialized) return fail(std::move(initialized).error());
    for (const ParamChange& c : changes) {
        // A CLAP host's value event carries a double that the plug-in narrows; beyond the
        // float range it becomes an infinity that the range then limits. The nearest float
        // is limited the same way, and an Audio Unit refuses infinities.
        const auto value =
            static_cast<float>(std::clamp(c.value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
        if (auto set = unit.set_parameter(c.id, value); !set) {
            unit.uninitialize();
            return fail(std::move(set).error());
        }
    }

    // The output has the input's rate and length and starts silent. Frames the unit does not write
    // therefore stay zero.
    Audio output = Audio::silence(input.sample_rate, channels, input.frames());
    std::vector<const float*> in(channels);
    std::vector<float*> out(channels);
    const std::size_t frames = input.frames();
    // For example, 1000 frames with a block of 512 render as 512 frames at time 0, then 488 frames
    // at time 512. The frame offset is passed as the sample time.
    for (std::size_t at = 0; at < frames;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - at));
        for (std::size_t c = 0; c < channels; ++c) {
            in[c] = input.channels[c].data() + at;
            out[c] = output.channels[c].data() + at;
        }
        if (auto rendered = unit.render(in, out, n, static_cast<std::int64_t>(at)); !rendered) {
            unit.uninitialize();
            return fail(std::move(rendered).error());
        }
        at += n;
        progress.update(at, frames);
    }
    unit.uninitialize();
    progress.finish();
    return output;
}

} // namespace loom::tool

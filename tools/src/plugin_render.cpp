/*
 * Turns --set NAME=VALUE settings into parameter changes, and renders audio through a CLAP plug-in
 * with them. The generic resolve_settings works on a plain list of settable parameters plus a text
 * reader. The ClapPlugin overload builds both from the plug-in's own parameter list and
 * text_to_value. render_plugin passes the changes on to render_in_blocks.
 */
#include "loom/tool/plugin_render.hpp"

#include "loom/core/text.hpp"
#include "loom/tool/format.hpp"

#include <cmath>

namespace loom::tool {

namespace {

// Three passes, so an exact name wins over a case-insensitive match and both win over a numeric
// id: a parameter named '3' is found by name before the one whose id is 3.
const SettableParam* find_param(std::span<const SettableParam> params, const std::string& name) {
    for (const SettableParam& p : params)
        if (p.name == name) return &p;
    for (const SettableParam& p : params)
        if (text::equal_ignoring_ascii_case(p.name, name)) return &p;
    if (const auto id = parse_count(name, 0, 0xffffffffu))
        for (const SettableParam& p : params)
            if (p.id == *id) return &p;
    return nullptr;
}

} // namespace

Result<std::vector<ParamChange>> resolve_settings(std::span<const SettableParam> params, const TextReader& read,
                                                  std::span<const Setting> settings) {
    std::vector<ParamChange> changes;
    for (const Setting& s : settings) {
        const std::string where = "--set " + s.name + "=" + s.value + ": ";
        const SettableParam* p = find_param(params, s.name);
        if (p == nullptr) {
            std::vector<std::string> names;
            // The error lists each parameter as 'name (id)', the two forms find_param accepts.
            for (const SettableParam& q : params) names.push_back(q.name + " (" + std::to_string(q.id) + ")");
            return fail(
                where + "the plug-in has no parameter '" + s.name + "'. " +
                (names.empty() ? std::string("It has no parameters") : "Its parameters are: " + join(names, ", ")));
        }
        if (p->read_only) return fail(where + "'" + p->name + "' is read-only");
        // A plain number is used as is; otherwise the plug-in's own text parsing gets the text, so
        // a choice can be set by a word such as Hard.
        std::optional<double> value = parse_number(s.value);
        if (!value) value = read(p->id, s.value);
        if (!value) return fail(where + "the plug-in cannot read '" + s.value + "' as a value of " + p->name);
        // Checked after either route, so no infinite or NaN value reaches the plug-in.
        if (!std::isfinite(*value)) return fail(where + "the value must be a finite number");
        // Changes keep the order of the settings; setting the same parameter twice gives two
        // changes.
        changes.push_back({p->id, *value});
    }
    return changes;
}

Result<std::vector<ParamChange>> resolve_settings(const ClapPlugin& plugin, std::span<const Setting> settings) {
    // Without settings the plug-in's parameters are not queried at all.
    if (settings.empty()) return std::vector<ParamChange>{};
    std::vector<SettableParam> params;
    for (const ClapParam& p : plugin.params())
        params.push_back({.id = p.id, .name = p.name, .read_only = (p.flags & lc::CLAP_PARAM_IS_READONLY) != 0});
    return resolve_settings(
        params, [&](std::uint32_t id, const std::string& text) { return plugin.text_to_value(id, text); }, settings);
}

Result<Audio> render_plugin(ClapPlugin& plugin, const Audio& input, std::span<const ParamChange> changes,
                            std::uint32_t block, Progress& progress) {
    // The lambda lets render_in_blocks call plugin.idle() as it renders.
    return render_in_blocks(plugin, input, changes, block, progress, [&] { plugin.idle(); });
}

} // namespace loom::tool

// loom info: what a CLAP plug-in, an Audio Unit or a VST 3 module offers, asked as a host would
// ask it. The Audio Unit's part is au_info.cpp, the VST 3 module's vst3_info.cpp.

#include "loom/tool/commands.hpp"

#include "loom/tool/au_info.hpp"
#include "loom/tool/clap_host.hpp"
#include "loom/tool/format.hpp"
#include "loom/tool/module_format.hpp"
#include "loom/tool/vst3_info.hpp"

#include <cmath>
#include <ostream>
#include <vector>

namespace loom::tool {

namespace {

// The sample rate and largest block size passed to activate; INFO_RATE matches the 48000 Hz
// written into the latency line.
constexpr double INFO_RATE = 48000.0;
constexpr std::uint32_t INFO_MAX_FRAMES = 512;
// Stepped ranges spanning this many steps or more are printed without their value names.
constexpr std::size_t MOST_CHOICES_LISTED = 16;

// Names the CLAP parameter flags through a word table; any set bit not listed here is printed in
// hex by the general flag_words.
std::string flag_words(lc::clap_param_info_flags flags) {
    static constexpr FlagWord WORDS[] = {
        {lc::CLAP_PARAM_IS_STEPPED, "stepped"},
        {lc::CLAP_PARAM_IS_PERIODIC, "periodic"},
        {lc::CLAP_PARAM_IS_HIDDEN, "hidden"},
        {lc::CLAP_PARAM_IS_READONLY, "read-only"},
        {lc::CLAP_PARAM_IS_BYPASS, "bypass"},
        {lc::CLAP_PARAM_IS_AUTOMATABLE, "automatable"},
        {lc::CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID, "automatable per note id"},
        {lc::CLAP_PARAM_IS_AUTOMATABLE_PER_KEY, "automatable per key"},
        {lc::CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL, "automatable per channel"},
        {lc::CLAP_PARAM_IS_AUTOMATABLE_PER_PORT, "automatable per port"},
        {lc::CLAP_PARAM_IS_MODULATABLE, "modulatable"},
        {lc::CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID, "modulatable per note id"},
        {lc::CLAP_PARAM_IS_MODULATABLE_PER_KEY, "modulatable per key"},
        {lc::CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL, "modulatable per channel"},
        {lc::CLAP_PARAM_IS_MODULATABLE_PER_PORT, "modulatable per port"},
        {lc::CLAP_PARAM_REQUIRES_PROCESS, "requires process"},
        {lc::CLAP_PARAM_IS_ENUM, "enum"},
    };
    // Qualified so the call reaches the general overload that takes a word table; an unqualified
    // call would find only this function's own name in the enclosing anonymous namespace.
    return loom::tool::flag_words(static_cast<std::uint32_t>(flags), WORDS);
}

// "0 to 1 (Soft, Hard)" for a stepped parameter with few steps, "0 to 24" otherwise.
std::string range_text(const ClapPlugin& plugin, const ClapParam& p) {
    std::string out = format_number(p.min) + " to " + format_number(p.max);
    const bool stepped = (p.flags & lc::CLAP_PARAM_IS_STEPPED) != 0;
    // Names are listed only for stepped parameters with finite bounds that span fewer than 16
    // steps. A minimum of 0 and a maximum of 1 asks the plug-in for the text of 0 and of 1 and
    // prints "0 to 1 (Soft, Hard)", while 0 to 24 prints bare.
    if (!stepped || !std::isfinite(p.min) || !std::isfinite(p.max) || p.max - p.min >= MOST_CHOICES_LISTED) return out;
    std::vector<std::string> names;
    // Starts at the first whole number at or above min and stops at max; if any step has no text,
    // the bare range is returned instead of a partial list.
    for (double v = std::ceil(p.min); v <= p.max; v += 1.0) {
        const auto t = plugin.value_to_text(p.id, v);
        if (!t) return out;
        names.push_back(*t);
    }
    return out + " (" + join(names, ", ") + ")";
}

std::string value_text(const ClapPlugin& plugin, const ClapParam& p, double value) {
    std::string out = format_number(value);
    // The plug-in's text is added only when it differs from the number, so a value whose text is
    // already "1" prints as 1, not "1 (1)".
    if (const auto t = plugin.value_to_text(p.id, value); t && *t != out) out += " (" + *t + ")";
    return out;
}

// A null or empty descriptor string prints as "(none)".
std::string text_or_none(const char* text) { return text == nullptr || *text == '\0' ? "(none)" : text; }

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Prints everything about plug-in `index`; false when it cannot be created.
bool describe(const ClapModule& module, std::size_t index, Console& console) {
    // A plug-in that cannot be created is reported through input_error and yields false, and
    // run_info moves on to the next index.
    auto created = ClapPlugin::create(module, index);
    if (!created) {
        input_error(INFO, console, created.error());
        return false;
    }
    ClapPlugin& plugin = **created;
    const lc::clap_plugin_descriptor_t& d = plugin.descriptor();
    std::vector<std::string> features;
    // The features array ends at a null entry; a null array leaves the list empty.
    for (const char* const* f = d.features; f != nullptr && *f != nullptr; ++f) features.emplace_back(*f);

    std::string out =
        text_or_none(d.name) + " " + (d.version != nullptr ? d.version : "") + " by " + text_or_none(d.vendor) + "\n";
    TextTable about({"id", text_or_none(d.id)});
    about.add({"description", text_or_none(d.description)});
    about.add({"url", text_or_none(d.url)});
    about.add({"manual url", text_or_none(d.manual_url)});
    about.add({"support url", text_or_none(d.support_url)});
    about.add({"features", features.empty() ? "(none)" : join(features, ", ")});
    about.add({"CLAP version", std::to_string(d.clap_version.major) + "." + std::to_string(d.clap_version.minor) + "." +
                                   std::to_string(d.clap_version.revision)});
    out += about.render("  ");

    const std::vector<ClapParam> params = plugin.params();
    out += "\nParameters: " + (params.empty() ? std::string("none") : std::to_string(params.size())) + "\n";
    if (!params.empty()) {
        // Column 0, the numeric id, is right-aligned.
        TextTable table({"id", "name", "module", "range", "default", "flags"}, {0});
        for (const ClapParam& p : params)
            table.add({std::to_string(p.id), p.name, p.module, range_text(plugin, p),
                       value_text(plugin, p, p.default_value), flag_words(p.flags)});
        out += table.render("  ");
    }

    out += "\nAudio ports:";
    const std::vector<ClapPort> in = plugin.ports(true), outs = plugin.ports(false);
    if (in.empty() && outs.empty()) {
        out += " none\n";
    } else {
        out += "\n";
        // Columns 1 and 3, the id and the channel count, are right-aligned; inputs are listed
        // before outputs.
        TextTable table({"direction", "id", "name", "channels", "type", "flags"}, {1, 3});
        for (const bool input : {true, false})
            for (const ClapPort& p : input ? in : outs)
                table.add({input ? "input" : "output", std::to_string(p.id), p.name, std::to_string(p.channels),
                           p.type.empty() ? "(none)" : p.type,
                           (p.flags & lc::CLAP_AUDIO_PORT_IS_MAIN) != 0 ? "main" : ""});
        out += table.render("  ");
    }

    std::vector<std::string> offered;
    // Only the ids from known_extensions are probed, so an extension outside that list is never
    // shown.
    for (const char* id : known_extensions())
        if (plugin.offers(id)) offered.emplace_back(id);
    out += "\nExtensions: " + (offered.empty() ? std::string("none") : join(offered, ", ")) + "\n";

    // The state size is asked for before activation.
    const std::optional<std::size_t> state = plugin.state_size();
    // Latency and tail are read only while the plug-in is active, and it is deactivated before the
    // state line is written. A failed activation still leads to the state line.
    if (auto activated = plugin.activate(INFO_RATE, INFO_MAX_FRAMES); activated) {
        out += "Latency: " + plural(plugin.latency(), "sample", "samples") + " (active at 48000 Hz)\n";
        // The CLAP tail is optional; a value at or above 0x7fffffff is shown as infinite rather
        // than as a count.
        const std::optional<std::uint32_t> tail = plugin.tail();
        if (!tail)
            out += "Tail: not reported\n";
        else if (*tail >= 0x7fffffffu)
            out += "Tail: infinite\n";
        else
            out += "Tail: " + plural(*tail, "sample", "samples") + "\n";
        plugin.deactivate();
    } else {
        // A failed activation only marks latency and tail unknown, giving the plug-in's reason,
        // and describe still returns true.
        out += "Latency and tail: unknown (" + activated.error() + ")\n";
    }
    out += "State: " + (state ? plural(*state, "byte", "bytes") : std::string("not saved")) + "\n";
    console.out << out;
    return true;
}

// Exactly one PLUGIN argument is accepted. identify_module then picks the format from the file:
// Audio Units and VST 3 modules are handed off whole, and only CLAP is handled here.
int run_info(const Args& args, Console& console) {
    if (args.positional.empty()) return usage_error(INFO, console, "the plug-in PLUGIN is missing");
    if (args.positional.size() > 1)
        return usage_error(INFO, console, "unexpected argument '" + args.positional[1] + "'");
    auto kind = identify_module(args.positional[0]);
    if (!kind) return input_error(INFO, console, kind.error());
    if (kind->format == PluginFormat::AudioUnit) return describe_audio_unit(args.positional[0], kind->factory, console);
    if (kind->format == PluginFormat::Vst3) return describe_vst3(args.positional[0], console);
    auto module = ClapModule::load(args.positional[0]);
    if (!module) return input_error(INFO, console, module.error());
    const auto& listed = (*module)->descriptors();
    // The CLAP version comes from the module's entry and is printed with the plug-in count before
    // any plug-in is created.
    const lc::clap_version_t v = (*module)->entry().clap_version;
    console.out << args.positional[0] << ": CLAP " << v.major << "." << v.minor << "." << v.revision << ", "
                << plural(listed.size(), "plug-in", "plug-ins") << "\n";
    bool all = true;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        console.out << "\n";
        // describe is placed before && so every plug-in is described even after one fails; any
        // failure makes the exit status EXIT_INPUT.
        all = describe(**module, i, console) && all;
    }
    return all ? EXIT_OK : EXIT_INPUT;
}

} // namespace

// The command's registration; its help covers all three formats, and run_info dispatches among
// them.
const Command INFO = {
    .name = "info",
    .summary = "show what a CLAP plug-in, an Audio Unit or a VST 3 module offers",
    .usage = "loom info PLUGIN",
    .help = "PLUGIN is a CLAP module (it exports clap_entry), an Audio Unit v2 module (it exports\n"
            "one function whose name ends in Factory) or a VST 3 module (a Name.vst3 bundle, or its\n"
            "shared object, which exports GetPluginFactory); loom tells which from the file.\n"
            "\n"
            "A CLAP module is loaded as a host does (its clap_entry, init, the plug-in factory) and,\n"
            "for each plug-in it offers, loom creates an instance and prints its descriptor, its\n"
            "parameters (id, name, module, range, default, flags), its audio ports, the extensions it\n"
            "answers, its latency and tail once activated at 48000 Hz, and the size of its saved state.\n"
            "\n"
            "An Audio Unit's factory is registered as an effect whose subtype and name come from the\n"
            "factory's name (its manufacturer 'Loom'); loom opens an instance and prints that\n"
            "registration, its parameters (id, name, unit, range with the value strings, default,\n"
            "flags), its channel configurations, the stream formats of its input and output, its\n"
            "latency and tail once initialized at its own rate, and its class info.\n"
            "\n"
            "A VST 3 module is entered as a host does (ModuleEntry, GetPluginFactory) and, for each\n"
            "audio module class, loom creates the component, finds its controller and prints the\n"
            "class, its parameters (id, name, units, range, default, flags), its audio buses, its\n"
            "latency and tail once active at 48000 Hz, and the size of its saved state.\n"
            "\n"
            "Options:\n"
            "  -h, --help  show this help\n"
            "\n"
            "Exit status: 0 success, 1 the file is not a loadable CLAP plug-in, Audio Unit or VST 3\n"
            "module, 2 a wrong command line.\n",
    .options = {},
    .run = run_info,
};

} // namespace loom::tool

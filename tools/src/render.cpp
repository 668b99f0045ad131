// loom render: processes a sound file offline through a CLAP plug-in, an Audio Unit, a VST 3
// plug-in or a graph description.

#include "loom/tool/commands.hpp"

#include "loom/core/plugin.hpp"
#include "loom/core/text.hpp"
#include "loom/tool/au_render.hpp"
#include "loom/tool/format.hpp"
#include "loom/tool/graph_render.hpp"
#include "loom/tool/module_format.hpp"
#include "loom/tool/plugin_render.hpp"
#include "loom/tool/text_file.hpp"
#include "loom/tool/vst3_render.hpp"
#include "loom/tool/wav.hpp"

#include <ostream>

namespace loom::tool {

namespace {

// Frames per block when --block is not given, the 512 the help text names as the default.
constexpr std::uint64_t DEFAULT_BLOCK = 512;
// Upper bound for --block: 1 << 20 is 1048576 frames, well inside 32 bits, so the
// static_cast<std::uint32_t>(block) calls below never truncate.
constexpr std::uint64_t LARGEST_BLOCK = 1 << 20;

// Options render accepts; --set is the only entry whose third field is true, and the help lists it
// as repeatable.
constexpr OptionSpec OPTIONS[] = {
    {"--plugin", "PLUGIN", false},
    {"--graph", "FILE", false},
    {"--set", "NAME=VALUE", true},
    {"--block", "N", false},
};

// Checks the command line first: positional count, exactly one of --plugin and --graph, block
// size, then settings. It then reads the description and input, checks their limits and renders
// through the graph engine or one of three plug-in formats. Finally it writes the WAV and prints a
// summary. Command-line faults go through usage_error, and file, plug-in or description faults
// through input_error, the two kinds the help's exit statuses 2 and 1 tell apart.
int run_render(const Args& args, Console& console) {
    // With no positional arguments both files are reported missing; with one, only the output is.
    if (args.positional.size() < 2)
        return usage_error(RENDER, console,
                           args.positional.empty() ? "the input IN.wav and the output OUT.wav are missing"
                                                   : "the output OUT.wav is missing");
    // Only the first surplus argument is named: for 'a.wav b.wav c.wav' the message quotes
    // 'c.wav'.
    if (args.positional.size() > 2)
        return usage_error(RENDER, console, "unexpected argument '" + args.positional[2] + "'");
    const std::optional<std::string> plugin_path = args.value("--plugin");
    const std::optional<std::string> graph_path = args.value("--graph");
    // Exactly one processor must be given; this check rejects neither, the next one both.
    if (!plugin_path && !graph_path)
        return usage_error(RENDER, console, "say what processes the sound: --plugin or --graph");
    if (plugin_path && graph_path) return usage_error(RENDER, console, "give only one of --plugin and --graph");
    std::uint64_t block = DEFAULT_BLOCK;
    if (const std::optional<std::string> b = args.value("--block")) {
        // Accepts whole numbers from 1 to LARGEST_BLOCK, so '--block 0' and '--block 2000000' both
        // end here as usage errors.
        const std::optional<std::uint64_t> n = parse_count(*b, 1, LARGEST_BLOCK);
        if (!n)
            return usage_error(RENDER, console,
                               "--block " + *b + ": N must be a whole number from 1 to " +
                                   std::to_string(LARGEST_BLOCK));
        block = *n;
    }
    // Settings are parsed before any file is opened, so a malformed --set is reported without
    // reading anything.
    auto settings = parse_settings(args);
    if (!settings) return usage_error(RENDER, console, settings.error());
    std::vector<GraphParam> params;
    // For a graph the settings become graph parameters now; for a plug-in they wait until the
    // loaded plug-in resolves them against its own parameters.
    if (graph_path) {
        auto p = graph_params(*settings);
        if (!p) return usage_error(RENDER, console, p.error());
        params = std::move(*p);
    }
    const std::string& in_path = args.positional[0];
    const std::string& out_path = args.positional[1];

    std::string description;
    if (graph_path) {
        // read_text is given console.in so that a FILE of '-' reads standard input, which the
        // graph branch's error message then names as 'standard input'.
        auto text = read_text(*graph_path, console.in);
        if (!text) return input_error(RENDER, console, text.error());
        description = std::move(*text);
    }
    auto input = read_wav(in_path);
    if (!input) return input_error(RENDER, console, input.error());
    // A file with too many channels is refused here, before any plug-in or graph is built.
    if (input->channel_count() > MAX_CHANNELS)
        return input_error(RENDER, console,
                           "'" + in_path + "' has " + std::to_string(input->channel_count()) + " channels; at most " +
                               std::to_string(MAX_CHANNELS) + " can be processed");
    // Everything downstream sizes memory from the rate (a delay's ring holds rate × its longest
    // time): a header claiming more than any entry accepts is refused before anything is made.
    if (input->sample_rate > MAX_SAMPLE_RATE)
        return input_error(RENDER, console,
                           "'" + in_path + "' has a sample rate of " + format_number(input->sample_rate) +
                               " Hz; at most " + format_number(MAX_SAMPLE_RATE) + " Hz can be processed");

    // Whether progress is shown is left to wants_progress, which sees whether stderr is a terminal
    // plus the input's length in frames and its rate.
    Progress progress(console.err, wants_progress(console.err_is_terminal, input->frames(), input->sample_rate),
                      "rendering");
    // Starts as a failure so no empty Audio has to be made; each branch below assigns it and
    // returns on failure before it is used.
    Result<Audio> output = fail("nothing rendered");
    if (graph_path) {
        output = render_graph(description, params, *input, static_cast<std::uint32_t>(block), progress);
        if (!output)
            return input_error(RENDER, console,
                               (*graph_path == "-" ? "standard input" : *graph_path) + ": " + output.error());
    } else {
        // identify_module decides the format from the file itself, as the help describes; anything
        // neither VST 3 nor Audio Unit is handled as CLAP in the last branch.
        auto kind = identify_module(*plugin_path);
        if (!kind) return input_error(RENDER, console, kind.error());
        if (kind->format == PluginFormat::Vst3) {
            // The module is declared before the plug-in, so at scope exit the plug-in is destroyed
            // first and the module it was made from after it.
            auto module = Vst3Module::load(*plugin_path);
            if (!module) return input_error(RENDER, console, module.error());
            auto plugin = Vst3Plugin::create(**module);
            if (!plugin) return input_error(RENDER, console, plugin.error());
            // A NAME or VALUE the plug-in cannot resolve is a command-line fault, hence
            // usage_error here, while load, create and render failures are input errors.
            auto changes = resolve_settings(**plugin, *settings);
            if (!changes) return usage_error(RENDER, console, changes.error());
            output = render_plugin(**plugin, *input, *changes, static_cast<std::uint32_t>(block), progress);
            if (!output) return input_error(RENDER, console, output.error());
        } else if (kind->format == PluginFormat::AudioUnit) {
            // Unlike the other two formats, loading needs the factory that identify_module found
            // in the file.
            auto module = AuModule::load(*plugin_path, kind->factory);
            if (!module) return input_error(RENDER, console, module.error());
            auto unit = AuUnit::create(**module);
            if (!unit) return input_error(RENDER, console, unit.error());
            auto changes = resolve_settings(**unit, *settings);
            if (!changes) return usage_error(RENDER, console, changes.error());
            output = render_plugin(**unit, *input, *changes, static_cast<std::uint32_t>(block), progress);
            if (!output) return input_error(RENDER, console, output.error());
        } else {
            auto module = ClapModule::load(*plugin_path);
            if (!module) return input_error(RENDER, console, module.error());
            auto plugin = ClapPlugin::create(**module);
            if (!plugin) return input_error(RENDER, console, plugin.error());
            auto changes = resolve_settings(**plugin, *settings);
            if (!changes) return usage_error(RENDER, console, changes.error());
            output = render_plugin(**plugin, *input, *changes, static_cast<std::uint32_t>(block), progress);
            if (!output) return input_error(RENDER, console, output.error());
        }
    }
    // A failed write is reported like any other file fault, through input_error.
    if (auto written = write_wav(out_path, *output); !written) return input_error(RENDER, console, written.error());
    // Reports what was written: frame count, channel count (singular 'channel' for mono) and the
    // rate, always as 32-bit float.
    console.out << "wrote " << out_path << ": " << output->frames() << " frames, " << output->channel_count()
                << (output->channel_count() == 1 ? " channel, " : " channels, ")
                << text::shortest(static_cast<float>(output->sample_rate)) << " Hz, 32-bit float\n";
    return EXIT_OK;
}

} // namespace

// Ties the name, usage, help text, option table and run_render together; the help text spells out
// each format's hosting steps and the exit statuses.
const Command RENDER = {
    .name = "render",
    .summary = "process a WAV file through a plug-in (CLAP, Audio Unit or VST 3) or a graph description",
    .usage = "loom render IN.wav OUT.wav (--plugin PLUGIN | --graph FILE) [--set NAME=VALUE ...] [--block N]",
    .help = "Processes IN.wav offline and writes OUT.wav as 32-bit float WAV at the input's rate and\n"
            "channel count. The output is written to a temporary file beside OUT.wav and renamed\n"
            "once complete, so a failure never leaves a partial file.\n"
            "\n"
            "With --plugin, loom is a plug-in host. PLUGIN is a CLAP module (it exports clap_entry),\n"
            "an Audio Unit v2 module (it exports one function whose name ends in Factory) or a VST 3\n"
            "module (a Name.vst3 bundle or its shared object); loom tells which from the file.\n"
            "A CLAP plug-in: loom creates the module's first plug-in, gives it the file's channel\n"
            "count through the configurable audio ports when its own differs, activates it at the\n"
            "file's rate and sends each --set as a parameter value at the start.\n"
            "An Audio Unit: loom registers the factory, opens an instance, sets the file's rate and\n"
            "channel count on its input and output and N frames per slice, initializes it, sets\n"
            "each --set with AudioUnitSetParameter and renders slices of N frames, feeding the file\n"
            "through a render callback.\n"
            "A VST 3 plug-in: loom creates the module's first audio module class, asks for the\n"
            "file's channel count on its main buses, sets up 32-bit processing at the file's rate\n"
            "for blocks of N frames and sends each --set as a parameter change at the start. The\n"
            "same settings give the same samples in every format.\n"
            "NAME is a parameter's name (any case) or id; VALUE a number or a display text the\n"
            "plug-in reads (\"Hard\", \"6 dB\").\n"
            "\n"
            "With --graph, the description (FILE, or - for standard input) is compiled against the\n"
            "--set names as parameters that take any number, and run by loom's own engine.\n"
            "\n"
            "Options:\n"
            "  --plugin PLUGIN    process through this CLAP plug-in, Audio Unit or VST 3 module\n"
            "  --graph FILE       process through this graph description\n"
            "  --set NAME=VALUE   a parameter value (repeatable)\n"
            "  --block N          frames per processing block or slice (default 512)\n"
            "  -h, --help         show this help\n"
            "\n"
            "Examples: loom render in.wav out.wav --plugin build/kiln.clap --set drive=12 --set mode=Hard\n"
            "          loom render in.wav out.wav --plugin build/libkiln_au.so --set drive=12 --set mode=Hard\n"
            "          loom render in.wav out.wav --plugin build/kiln.vst3 --set drive=12 --set mode=Hard\n"
            "\n"
            "Exit status: 0 success, 1 a file, plug-in or description at fault, 2 a wrong command line.\n",
    .options = OPTIONS,
    .run = run_render,
};

} // namespace loom::tool

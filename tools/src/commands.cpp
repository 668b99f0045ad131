/*
 * Dispatches the loom command line. The first word picks a command from COMMANDS, the remaining
 * words are parsed against that command's options, and its run function receives the parsed Args
 * and the console. Global help, the version and unknown-command messages are printed here. The
 * helpers print errors to console.err and map them to exit codes: EXIT_USAGE for a wrong command
 * line, EXIT_INPUT for faulty input.
 */
#include "loom/tool/commands.hpp"

#include <ostream>

namespace loom::tool {

// The order here is the order main_help lists the commands in, and find_command returns the first
// name that matches.
const std::array<const Command*, 7> COMMANDS = {&CHECK, &EVAL, &BLOCKS, &INFO, &RENDER, &DEMO, &NEW};

namespace {

const Command* find_command(std::string_view name) {
    for (const Command* c : COMMANDS)
        if (c->name == name) return c;
    return nullptr;
}

} // namespace

std::string main_help() {
    std::string out = "usage: loom COMMAND [ARGUMENTS]\n"
                      "\n"
                      "Author and audition loom graph descriptions, look into CLAP plug-ins, Audio Units and\n"
                      "VST 3 modules and run them on sound files, without a DAW.\n"
                      "\n"
                      "Commands:\n";
    for (const Command* c : COMMANDS) {
        std::string line = "  " + std::string(c->name);
        // Pads '  name' to 11 characters so the summaries line up. A 'demo' line becomes six
        // characters plus five spaces.
        line.resize(11, ' ');
        out += line + std::string(c->summary) + "\n";
    }
    out += "\n"
           "Run 'loom COMMAND --help' for what a command takes.\n"
           "Exit status: 0 success, 1 the input is at fault, 2 a wrong command line.\n";
    return out;
}

std::string command_help(const Command& command) {
    return "usage: " + std::string(command.usage) + "\n\n" + std::string(command.help);
}

int usage_error(const Command& command, Console& console, std::string_view message) {
    console.err << "loom " << command.name << ": " << message << ". See 'loom " << command.name << " --help'\n";
    return EXIT_USAGE;
}

int input_error(const Command& command, Console& console, std::string_view message) {
    console.err << "loom " << command.name << ": " << message << "\n";
    return EXIT_INPUT;
}

int run(std::span<const std::string> words, Console& console) {
    if (words.empty()) {
        console.err << "loom: a command is missing. See 'loom --help'\n";
        return EXIT_USAGE;
    }
    const std::string& first = words[0];
    // Global help is handled before command lookup. 'help NAME' prints that command's help, while
    // '-h' and '--help' ignore any later words.
    if (first == "-h" || first == "--help" || first == "help") {
        if (first == "help" && words.size() > 1) {
            if (const Command* c = find_command(words[1])) {
                console.out << command_help(*c);
                return EXIT_OK;
            }
            console.err << "loom: there is no command called '" << words[1] << "'. See 'loom --help'\n";
            return EXIT_USAGE;
        }
        console.out << main_help();
        return EXIT_OK;
    }
    if (first == "--version") {
        console.out << "loom 0.1.0\n";
        return EXIT_OK;
    }
    const Command* command = find_command(first);
    if (command == nullptr) {
        // A dash followed by more characters is reported as an option. A lone '-' is reported as
        // an unknown command.
        if (first.size() > 1 && first[0] == '-')
            console.err << "loom: unknown option '" << first << "'. See 'loom --help'\n";
        else
            console.err << "loom: there is no command called '" << first << "'. See 'loom --help'\n";
        return EXIT_USAGE;
    }
    // The command name is dropped, so parse_args sees only the command's own words.
    auto args = parse_args(words.subspan(1), command->options);
    if (!args) return usage_error(*command, console, args.error());
    // Help found among the command's words returns before run, so the command's positional checks
    // never happen.
    if (args->help) {
        console.out << command_help(*command);
        return EXIT_OK;
    }
    return command->run(*args, console);
}

} // namespace loom::tool

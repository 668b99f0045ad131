/*
 * Produces the files of a new plug-in project from fixed templates holding @TOKEN@ placeholders.
 * project_names checks a NAME and derives a display name and a type name from it. project_files
 * builds per-format pieces from FORMATS (a CMake block, a README row, a file-list row and the
 * joined format names), then fills every template with them and with the names. Each FORMATS entry
 * gives a format's display name, its export unit's path and text, its CMake lines, its built
 * module and where hosts look. Their order is the order they appear in in every generated file.
 */
#include "loom/tool/project_template.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace loom::tool {

namespace {

// clang-format off
constexpr ProjectFormat FORMATS[] = {
    {"CLAP", "src/export_clap.cpp",
     "// The CLAP module, @NAME@.clap: `clap_entry` over @TYPE@ and its identity texts.\n"
     "\n"
     "#include \"@NAME@/@NAME@.hpp\"\n"
     "#include \"@NAME@/identity.hpp\"\n"
     "\n"
     "#include \"loom/clap/export.hpp\"\n"
     "\n"
     "LOOM_CLAP_EXPORT(@NAME@::@TYPE@, @NAME@::IDENTITY);\n",
     "loom_add_clap_plugin(@NAME@_clap OUTPUT_NAME @NAME@ SOURCES src/export_clap.cpp LINK @NAME@_design)\n"
     "install(TARGETS @NAME@_clap LIBRARY DESTINATION .clap)\n",
     "build/@NAME@.clap", "`~/.clap/`"},
    {"Audio Unit", "src/export_au.cpp",
     "// The Audio Unit module, lib@NAME@_au.so (@TYPE@.component on macOS): the factory function\n"
     "// `@TYPE@Factory` over @TYPE@. A host registers it with its type, subtype and manufacturer\n"
     "// codes (on macOS from the bundle's Info.plist, which CMakeLists.txt fills).\n"
     "\n"
     "#include \"@NAME@/@NAME@.hpp\"\n"
     "\n"
     "#include \"loom/au/export.hpp\"\n"
     "\n"
     "LOOM_AU_EXPORT(@NAME@::@TYPE@, @TYPE@Factory);\n",
     "# On macOS the bundle's registration: NAME is \"vendor: name\" of include/@NAME@/identity.hpp.\n"
     "loom_add_au_plugin(@NAME@_au FACTORY @TYPE@Factory SOURCES src/export_au.cpp LINK @NAME@_design\n"
     "                   BUNDLE_NAME @TYPE@ NAME \"Example Audio: @DISPLAY@\" SUBTYPE @SUBTYPE@ MANUFACTURER Exmp)\n"
     "if(APPLE)\n"
     "  install(TARGETS @NAME@_au LIBRARY DESTINATION Library/Audio/Plug-Ins/Components)\n"
     "endif()\n",
     "build/lib@NAME@_au.so", "`~/Library/Audio/Plug-Ins/Components/` on macOS (no standard place elsewhere)"},
    {"LV2", "src/export_lv2.cpp",
     "// The LV2 module, @NAME@.lv2/@NAME@.so: `lv2_descriptor` over @TYPE@ and its identity texts,\n"
     "// and the registry from which the bundle writer makes the bundle's Turtle data.\n"
     "\n"
     "#include \"@NAME@/@NAME@.hpp\"\n"
     "#include \"@NAME@/identity.hpp\"\n"
     "\n"
     "#include \"loom/lv2/export.hpp\"\n"
     "\n"
     "LOOM_LV2_EXPORT(@NAME@::@TYPE@, @NAME@::IDENTITY);\n",
     "loom_add_lv2_plugin(@NAME@_lv2 OUTPUT_NAME @NAME@ SOURCES src/export_lv2.cpp LINK @NAME@_design)\n"
     "install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/@NAME@.lv2 DESTINATION .lv2)\n",
     "build/@NAME@.lv2/", "`~/.lv2/`"},
    {"VST 3", "src/export_vst3.cpp",
     "// The VST 3 module, @NAME@.vst3/: `GetPluginFactory`, `ModuleEntry` and `ModuleExit` over\n"
     "// @TYPE@ and its identity texts.\n"
     "\n"
     "#include \"@NAME@/@NAME@.hpp\"\n"
     "#include \"@NAME@/identity.hpp\"\n"
     "\n"
     "#include \"loom/vst3/export.hpp\"\n"
     "\n"
     "LOOM_VST3_EXPORT(@NAME@::@TYPE@, @NAME@::IDENTITY);\n",
     "loom_add_vst3_plugin(@NAME@_vst3 OUTPUT_NAME @NAME@ SOURCES src/export_vst3.cpp LINK @NAME@_design)\n"
     "install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/@NAME@.vst3 DESTINATION .vst3)\n",
     "build/@NAME@.vst3/", "`~/.vst3/`"},
};
// clang-format on

constexpr std::string_view CMAKE_LISTS =
    R"(# @DISPLAY@, a plug-in on loom. The plug-in is data: its parameter table, graph description
# and bus layout in src/@NAME@.cpp, its identity texts in include/@NAME@/identity.hpp; each
# format is a one-line export unit in src/.
cmake_minimum_required(VERSION 3.25)
project(@NAME@ VERSION 0.1.0 LANGUAGES CXX)
include(CTest)

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# loom's package, from /usr/local or a prefix named by CMAKE_PREFIX_PATH. Build with the
# compiler that built loom.
find_package(loom 0.1 REQUIRED)

# The design, shared by every format's module and the tests.
add_library(@NAME@_design STATIC src/@NAME@.cpp)
target_include_directories(@NAME@_design PUBLIC include)
target_link_libraries(@NAME@_design PUBLIC loom::loom_blocks)

# One module per format (@FORMAT_NAMES@). `cmake --install build --prefix ~` puts each
# where the hosts of this system look.
@FORMAT_CMAKE@
# The first test: the design makes a plug-in, and sound goes through it.
if(BUILD_TESTING)
  add_executable(@NAME@_test tests/@NAME@_test.cpp)
  target_link_libraries(@NAME@_test PRIVATE @NAME@_design)
  add_test(NAME @NAME@_test COMMAND @NAME@_test)
endif()
)";

// Declares the table and graph text that the design source defines, and names loom's GraphPlugin
// over Design as @TYPE@, the type every export unit and the test build on.
constexpr std::string_view DESIGN_HEADER = R"(#pragma once
// @DISPLAY@, a drive: the sound pushed into a soft or hard curve, a tone low-pass after it and a
// mix with the dry sound. The plug-in is data, in src/@NAME@.cpp: the parameter table, the
// graph description over its ids and the bus layout, which loom's graph plug-in makes into a
// plug-in for every format.

#include "loom/blocks/graph_plugin.hpp"
#include "loom/core/param.hpp"
#include "loom/core/plugin.hpp"

#include <span>
#include <string_view>

namespace @NAME@ {

// The parameter table, in index order.
extern const std::span<const loom::ParamInfo> PARAMS;
// The graph description, compiled against the table's ids when the plug-in is built.
extern const std::string_view GRAPH;

// What makes loom's graph plug-in into @DISPLAY@.
struct Design {
    static constexpr const std::span<const loom::ParamInfo>& PARAMS = @NAME@::PARAMS;
    static constexpr const std::string_view& GRAPH = @NAME@::GRAPH;
    static loom::Layout layout();
};

using @TYPE@ = loom::GraphPlugin<Design>;

} // namespace @NAME@
)";

// The outer raw string ends at the first right parenthesis followed by a quote, so the graph text
// inside uses the delimiter graph; a plain raw string there would end this literal early. The
// defaults in this table are what the generated test checks each parameter starts at.
constexpr std::string_view DESIGN_SOURCE = R"(#include "@NAME@/@NAME@.hpp"

namespace @NAME@ {

namespace {

constexpr std::string_view SHAPES[] = {"Soft", "Hard"};

// The parameters, in index order. Hosts and saved states know a parameter by its place here:
// add new ones at the end, and never move or remove one that has shipped.
constexpr loom::ParamInfo TABLE[] = {
    {.id = "drive",
     .name = "Drive",
     .description = "How hard the sound is pushed into the curve.",
     .unit = "dB",
     .group = "Drive",
     .min = 0.0f,
     .max = 36.0f,
     .default_value = 12.0f,
     .kind = loom::ParamKind::Float},
    {.id = "shape",
     .name = "Shape",
     .description = "Soft rounds the peaks off and Hard cuts them flat.",
     .group = "Drive",
     .choices = SHAPES,
     .min = 0.0f,
     .max = 1.0f,
     .default_value = 0.0f,
     .kind = loom::ParamKind::Choice},
    {.id = "tone",
     .name = "Tone",
     .description = "Cutoff of the low-pass after the curve: lower is darker.",
     .unit = "Hz",
     .group = "Tone",
     .min = 500.0f,
     .max = 16000.0f,
     .default_value = 6000.0f,
     .kind = loom::ParamKind::Float,
     .log = true},
    {.id = "mix",
     .name = "Mix",
     .description = "How much of the driven sound is heard against the dry sound.",
     .unit = "%",
     .min = 0.0f,
     .max = 100.0f,
     .default_value = 100.0f,
     .kind = loom::ParamKind::Float},
    {.id = "bypass",
     .name = "Bypass",
     .description = "Passes the audio through unchanged.",
     .min = 0.0f,
     .max = 1.0f,
     .default_value = 0.0f,
     .kind = loom::ParamKind::Toggle},
};

} // namespace

const std::span<const loom::ParamInfo> PARAMS = TABLE;

// The signal path. The shaper drives the sound into the curve that shape picks (choice 0 is
// the curve tanh, 1 is hard) and takes half the drive off again after it, so the level stays
// close; the one-pole low-pass tames the new harmonics; mix blends the result with the dry
// sound, and bypass passes the dry sound alone. `loom check` reads a copy of it in a file:
//   loom check graph.json --params drive,shape,tone,mix,bypass
const std::string_view GRAPH = R"graph({
  "bypass": "bypass",
  "mix": "mix / 100",
  "chain": [
    {"block": "shaper", "args": {"curve": "shape", "drive_db": "drive", "output_db": "-drive / 2"}},
    {"block": "onepole", "args": {"type": "lowpass", "freq": "tone"}}
  ]
})graph";

// One input bus "Main" of 1 to 64 channels, one output bus "Main" of any count.
loom::Layout Design::layout() {
    return {.inputs = {{.name = "Main", .channels = loom::Range{1, 64}}},
            .outputs = {{.name = "Main", .channels = loom::Any{}}}};
}

} // namespace @NAME@
)";

// Included by the CLAP, LV2 and VST 3 export units. The Audio Unit unit does not include it; its
// registration texts come from its CMake lines instead.
constexpr std::string_view IDENTITY_HEADER = R"(#pragma once
// @DISPLAY@'s identity texts, the same in every format: what hosts show and how they tell this
// plug-in from every other. Edit them here. The id must stay the same once the plug-in ships
// (hosts find saved sessions' plug-ins by it); the LV2 URI is the url, "/plugins/" and the id's
// last part.

#include "loom/core/identity.hpp"

#include <string_view>

namespace @NAME@ {

// What @DISPLAY@ is, in CLAP feature words.
inline constexpr std::string_view FEATURES[] = {"audio-effect", "distortion"};

inline constexpr loom::Identity IDENTITY = {
    .id = "com.example.@NAME@",
    .name = "@DISPLAY@",
    .vendor = "Example Audio",
    .url = "https://example.com",
    .version = "0.1.0",
    .description = "A drive: soft or hard saturation, a tone control and a dry/wet mix.",
    .features = FEATURES};

} // namespace @NAME@
)";

// Raw, so the backslash-n in its printf calls stays an escape in the written test source. The
// bypass check runs only for a parameter whose id is bypass, which the design source's table
// provides.
constexpr std::string_view FIRST_TEST =
    R"(// @DISPLAY@'s first test: the table and the description make a plug-in (a fault in either stops
// here with its message), every parameter starts at its default, the sound comes out finite and
// changed, and with a parameter bypass on it is the dry sound again.

#include "@NAME@/@NAME@.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <vector>

namespace {

constexpr float RATE = 48000.0f;
constexpr std::size_t FRAMES = 4800;
constexpr std::size_t BLOCK = 480;

using Channels = std::vector<std::vector<float>>;

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

// Two channels of a 220 Hz sine at half scale.
Channels sine() {
    Channels audio(2, std::vector<float>(FRAMES));
    for (std::size_t i = 0; i < FRAMES; ++i)
        audio[0][i] = audio[1][i] =
            0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 220.0f * static_cast<float>(i) / RATE);
    return audio;
}

// Runs `audio` through `plugin` in blocks of BLOCK frames, as a host would.
void run(@NAME@::@TYPE@& plugin, Channels& audio) {
    plugin.prepare({.max_frames = BLOCK, .sample_rate = RATE, .channels = 2});
    for (std::size_t at = 0; at < FRAMES; at += BLOCK) {
        const std::span<float> buffers[] = {std::span(audio[0]).subspan(at, BLOCK),
                                            std::span(audio[1]).subspan(at, BLOCK)};
        plugin.process(buffers, {.sample_rate = RATE});
    }
}

} // namespace

int main() {
    const Channels dry = sine();
    {
        @NAME@::@TYPE@ plugin;
        loom::ParamSet params = plugin.params();
        check(params.size() == @NAME@::PARAMS.size(), "one parameter per table entry");
        for (std::size_t i = 0; i < params.size(); ++i)
            check(params.at(i).get() == @NAME@::PARAMS[i].default_value, "every parameter starts at its default");
        Channels wet = dry;
        run(plugin, wet);
        bool finite = true, changed = false;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < FRAMES; ++i) {
                finite = finite && std::isfinite(wet[c][i]);
                changed = changed || wet[c][i] != dry[c][i];
            }
        check(finite, "the output is finite");
        check(changed, "the defaults change the sound");
    }
    {
        @NAME@::@TYPE@ plugin;
        loom::ParamSet params = plugin.params();
        for (std::size_t i = 0; i < params.size(); ++i)
            if (params.at(i).info().id == "bypass") {
                params.at(i).set(1.0f);
                Channels wet = dry;
                run(plugin, wet);
                check(wet == dry, "with bypass on the output is the input");
            }
    }
    if (failures == 0) std::printf("@NAME@_test: passed\n");
    return failures == 0 ? 0 : 1;
}
)";

// @FORMAT_ROWS@ is matched together with its newline and each row ends in one, so no blank line
// breaks the table. @FORMAT_FILES@ has no newline of its own, so the tests row follows the last
// format row on its own line.
constexpr std::string_view README = R"(# @DISPLAY@

A drive made with loom: the sound pushed into a soft or hard curve, a tone low-pass after it and
a dry/wet mix, as @FORMAT_NAMES@ plug-ins. Its parameters and signal path are data, in
`src/@NAME@.cpp`; its identity texts (id, name, vendor, url, version, features) are in
`include/@NAME@/identity.hpp`.

## Build, render, install

```sh
cmake -S . -B build && cmake --build build -j2 && ctest --test-dir build
loom render in.wav out.wav --plugin build/@NAME@.clap --set drive=18 --set shape=Hard
cmake --install build --prefix ~
```

The first line builds every module and runs the tests; loom's package must be installed
(`cmake --install build --prefix /usr/local` in loom's tree; for another prefix, add
`-DCMAKE_PREFIX_PATH=<prefix>` to the first `cmake`), and the project built with the compiler
that built loom. The second runs a WAV file through the plug-in with loom's tool (`build/loom`
in loom's tree); `loom info build/@NAME@.clap` shows what hosts will see. The third puts the
modules where hosts look:

| Format | Module | Installed into |
|---|---|---|
@FORMAT_ROWS@

## Files

| File | What |
|---|---|
| `src/@NAME@.cpp` | the parameter table, the graph description and the bus layout |
| `include/@NAME@/@NAME@.hpp` | the design that makes loom's graph plug-in into `@NAME@::@TYPE@` |
| `include/@NAME@/identity.hpp` | the identity texts, the same in every format |
@FORMAT_FILES@| `tests/@NAME@_test.cpp` | the first test |
| `CMakeLists.txt` | the build, on `find_package(loom)` |

Saved states keep parameter values by their place in the table: add new parameters at the end
of it, and a session saved before gives them their defaults.
)";

// Has no tokens, so project_files writes it without fill.
constexpr std::string_view GITIGNORE = "build/\n";

// C++ keywords and alternative tokens: a project's NAME names its namespace.
constexpr std::string_view KEYWORDS[] = {
    "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
    "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
    "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
    "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
    "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
    "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
    "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
    "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
    "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
    "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
    "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
    "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
    "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
    "xor_eq",
};

// The search resumes past the inserted text, so a replacement that contains from is not replaced
// again and the loop ends. Example: @NAME@ to my_drive in 'a @NAME@/@NAME@' gives 'a
// my_drive/my_drive'.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// ASCII-only tests that do not depend on the C locale, unlike the <cctype> functions.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The Audio Unit subtype: four characters of the type's name, '_' after a short one.
std::string subtype(const std::string& type) {
    // substr takes at most four characters and resize pads to exactly four: MyDrive gives MyDr and
    // Eq gives Eq__.
    std::string code = type.substr(0, 4);
    code.resize(4, '_');
    return code;
}

} // namespace

// A view over FORMATS; the array has static storage, so the span stays valid for the whole run.
const std::span<const ProjectFormat> PROJECT_FORMATS = FORMATS;

// The checks run in order and the first failure is returned, so a badly shaped name is never also
// reported as a keyword. The name becomes a C++ namespace, file names and CMake target prefixes,
// and each check keeps one of these valid.
Result<ProjectNames> project_names(std::string_view name) {
    // Must start with a letter and hold only ASCII letters, digits and underscores; an empty name
    // fails here too.
    const bool shaped = !name.empty() && is_ascii_letter(name[0]) && std::all_of(name.begin(), name.end(), [](char c) {
        return is_ascii_letter(c) || is_ascii_digit(c) || c == '_';
    });
    if (!shaped)
        return fail("'" + std::string(name) +
                    "' is not a valid name: use letters, digits and underscores, beginning with a letter");
    // Compared case-sensitively, as C++ is: Class passes and class does not. The list also holds
    // alternative tokens such as and and not.
    if (std::find(std::begin(KEYWORDS), std::end(KEYWORDS), name) != std::end(KEYWORDS))
        return fail("'" + std::string(name) + "' is not a valid name: it is a C++ keyword");
    if (name.find("__") != std::string_view::npos)
        return fail("'" + std::string(name) + "' is not a valid name: C++ keeps names with a double underscore");
    if (name == "main" || name == "std" || name == "loom")
        return fail("'" + std::string(name) + "' is not a valid name: C++ and loom use main, std and loom");
    ProjectNames names{.name = std::string(name), .display = {}, .type = {}};
    // Underscores split words. Each word's first character is uppercased in both names; words are
    // joined by a space in display and run together in type. Example: my_drive gives My Drive and
    // MyDrive, and drive_2 gives Drive 2 and Drive2. A trailing underscore adds nothing, since the
    // space is only put in before a following character.
    bool word_start = true;
    for (const char c : name) {
        if (c == '_') {
            word_start = true;
            continue;
        }
        if (word_start && !names.display.empty()) names.display += ' ';
        names.display += word_start ? upper(c) : c;
        names.type += word_start ? upper(c) : c;
        word_start = false;
    }
    return names;
}

// The per-format pieces are built once, then shared by every template fill.
std::vector<ProjectFile> project_files(const ProjectNames& names) {
    std::string cmake, rows, files, format_names;
    for (std::size_t i = 0; i < PROJECT_FORMATS.size(); ++i) {
        const ProjectFormat& f = PROJECT_FORMATS[i];
        // f.cmake already ends in a newline, so the added one leaves a blank line between format
        // blocks in CMakeLists.txt.
        cmake += std::string(f.cmake) + "\n";
        rows += "| " + std::string(f.name) + " | `" + std::string(f.module) + "` | " + std::string(f.hosts) + " |\n";
        files += "| `" + std::string(f.file) + "` | the " + std::string(f.name) + " export unit |\n";
        // Commas between names and ' and ' before the last: the four formats give 'CLAP, Audio
        // Unit, LV2 and VST 3', and a single format gets no separator.
        if (i > 0) format_names += i + 1 == PROJECT_FORMATS.size() ? " and " : ", ";
        format_names += f.name;
    }
    const auto fill = [&](std::string_view text) {
        std::string out(text);
        // The format tokens are filled before @NAME@ and the rest, because the inserted CMake and
        // README pieces themselves hold @NAME@, @TYPE@, @DISPLAY@ and @SUBTYPE@; filling the names
        // first would leave those in place. With its newline replaced too, the last block's blank
        // line is what separates it from the test section.
        out = replace_all(std::move(out), "@FORMAT_CMAKE@\n", cmake);
        out = replace_all(std::move(out), "@FORMAT_ROWS@\n", rows);
        out = replace_all(std::move(out), "@FORMAT_FILES@", files);
        out = replace_all(std::move(out), "@FORMAT_NAMES@", format_names);
        out = replace_all(std::move(out), "@NAME@", names.name);
        out = replace_all(std::move(out), "@DISPLAY@", names.display);
        out = replace_all(std::move(out), "@TYPE@", names.type);
        // Only the Audio Unit CMake lines hold @SUBTYPE@, derived from the type: my_drive gives
        // MyDr.
        out = replace_all(std::move(out), "@SUBTYPE@", subtype(names.type));
        return out;
    };
    // This order is the order run_new prints the files in, and the order in which write_project
    // first meets and moves each top-level entry.
    std::vector<ProjectFile> out;
    out.push_back({"CMakeLists.txt", fill(CMAKE_LISTS)});
    out.push_back({"README.md", fill(README)});
    out.push_back({".gitignore", std::string(GITIGNORE)});
    // This path matches the '@NAME@/@NAME@.hpp' include in every export unit and the test, with
    // include on the design target's public include path.
    out.push_back({"include/" + names.name + "/" + names.name + ".hpp", fill(DESIGN_HEADER)});
    out.push_back({"include/" + names.name + "/identity.hpp", fill(IDENTITY_HEADER)});
    out.push_back({"src/" + names.name + ".cpp", fill(DESIGN_SOURCE)});
    // One export unit per format, in FORMATS order, matching the rows of the README's Files table.
    for (const ProjectFormat& f : PROJECT_FORMATS) out.push_back({std::string(f.file), fill(f.unit)});
    out.push_back({"tests/" + names.name + "_test.cpp", fill(FIRST_TEST)});
    return out;
}

} // namespace loom::tool

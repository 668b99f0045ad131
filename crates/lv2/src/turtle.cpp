/*
 * Writes the bundle's Turtle text as strings at build time. `manifest_turtle` lists each registry
 * variant with the binary and the data file, plus an X11 UI block when a UI module is named.
 * `plugin_turtle` writes one doap:Project and, for each variant, its class, metadata and the port
 * blocks from `ports`, so indices and symbols match what the instance connects. The helpers escape
 * text for the three Turtle contexts used: IRIs, string literals and decimals. Both writers call
 * `registry.descriptors()`, building the descriptors if nothing has yet.
 */
#include "loom/lv2/turtle.hpp"

#include "loom/core/text.hpp"
#include "loom/lv2/ports.hpp"

#include <charconv>
#include <optional>
#include <utility>

namespace loom::lv2 {

namespace {

// The prefix lines heading the plug-in data file; manifest_turtle writes only its own lv2 and rdfs
// lines.
constexpr std::string_view PREFIXES = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                      "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                                      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                      "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                      "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                      "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                      "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n";

// CLAP feature words that name an LV2 plug-in class, in the order they are looked for.
constexpr std::pair<std::string_view, std::string_view> CLASSES[] = {
    {"distortion", "lv2:DistortionPlugin"}, {"compressor", "lv2:CompressorPlugin"},
    {"limiter", "lv2:LimiterPlugin"},       {"gate", "lv2:GatePlugin"},
    {"expander", "lv2:ExpanderPlugin"},     {"delay", "lv2:DelayPlugin"},
    {"reverb", "lv2:ReverbPlugin"},         {"chorus", "lv2:ChorusPlugin"},
    {"flanger", "lv2:FlangerPlugin"},       {"phaser", "lv2:PhaserPlugin"},
    {"equalizer", "lv2:EQPlugin"},          {"filter", "lv2:FilterPlugin"},
    {"pitch-shifter", "lv2:PitchPlugin"},   {"analyzer", "lv2:AnalyserPlugin"},
    {"utility", "lv2:UtilityPlugin"},       {"instrument", "lv2:InstrumentPlugin"},
};

// Parameter units that the LV2 units vocabulary names exactly.
constexpr std::pair<std::string_view, std::string_view> UNITS[] = {
    {"dB", "units:db"},
    {"Hz", "units:hz"},
    {"kHz", "units:khz"},
    {"ms", "units:ms"},
    {"s", "units:s"},
    {"%", "units:pc"},
    {"semitones", "units:semitone"},
    {"cents", "units:cent"},
};

// The LV2 class of the identity's first feature word that names one; empty for none.
std::string_view class_of(const Identity& identity) noexcept {
    // Feature order wins over table order: features {"reverb", "delay"} give lv2:ReverbPlugin even
    // though delay comes first in CLASSES; matching is exact and case-sensitive.
    for (const std::string_view feature : identity.features)
        for (const auto& [word, lv2_class] : CLASSES)
            if (feature == word) return lv2_class;
    return {};
}

// Exact, case-sensitive match: "db" or "HZ" give no unit, and port_turtle then writes no
// units:unit line.
std::string_view unit_of(std::string_view unit) noexcept {
    for (const auto& [text, lv2_unit] : UNITS)
        if (unit == text) return lv2_unit;
    return {};
}

// An IRI reference: `text` in angle brackets, with spaces, control bytes and the bytes Turtle
// forbids there percent-encoded.
std::string iri(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = "<";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x20 and below and the listed characters are escaped; bytes above 0x7F are copied
        // unchanged, so UTF-8 text stays as it is.
        if (byte <= 0x20 || std::string_view("<>\"{}|^`\\").find(c) != std::string_view::npos) {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + ">";
}

// The second and third numbers of a version "a.b.c"; nothing for another form.
std::optional<std::pair<unsigned, unsigned>> minor_micro(std::string_view version) {
    unsigned numbers[3] = {};
    const char* at = version.data();
    const char* end = version.data() + version.size();
    // Each of three parts must parse as an unsigned number, the first two followed by '.', with
    // nothing after the third: "1.4.2" gives (4, 2), while "1.4", "1.4.2-beta" or "v1.4.2" give
    // nothing, leaving out the version lines.
    for (int i = 0; i < 3; ++i) {
        const auto [next, error] = std::from_chars(at, end, numbers[i]);
        if (error != std::errc() || next == at) return std::nullopt;
        at = next;
        if (i < 2) {
            if (at == end || *at != '.') return std::nullopt;
            ++at;
        }
    }
    if (at != end) return std::nullopt;
    return std::pair{numbers[1], numbers[2]};
}

std::string maintainer(const Identity& identity, std::string_view indent) {
    std::string out = "[\n";
    out += std::string(indent) + "\tfoaf:name " + turtle_string(identity.vendor);
    // With an empty url the homepage is left out and the blank node closes right after foaf:name.
    if (!identity.url.empty()) out += " ;\n" + std::string(indent) + "\tfoaf:homepage " + iri(identity.url);
    return out + "\n" + std::string(indent) + "]";
}

// One port's block, without the brackets, each line indented by two tabs.
std::string port_turtle(const Port& port, const ParamSet& params) {
    std::string out;
    // Lines added through `line` end with " ;"; the last line of each block is appended by hand
    // with only "\n", so no separator is left before the closing bracket.
    const auto line = [&](const std::string& text) { out += "\t\t" + text + " ;\n"; };
    switch (port.kind) {
    case PortKind::AudioIn: line("a lv2:InputPort , lv2:AudioPort"); break;
    case PortKind::AudioOut: line("a lv2:OutputPort , lv2:AudioPort"); break;
    case PortKind::ControlIn: line("a lv2:InputPort , lv2:ControlPort"); break;
    case PortKind::ControlOut:
    case PortKind::Latency: line("a lv2:OutputPort , lv2:ControlPort"); break;
    }
    line("lv2:index " + std::to_string(port.index));
    line("lv2:symbol " + turtle_string(port.symbol));
    out += "\t\tlv2:name " + turtle_string(port.name);
    // Audio ports end after lv2:name; control and latency ports go on, so the name line gets its "
    // ;" here.
    if (port.kind == PortKind::AudioIn || port.kind == PortKind::AudioOut) return out + "\n";
    out += " ;\n";
    if (port.kind == PortKind::Latency) {
        line("lv2:designation lv2:latency");
        line("lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI");
        line("lv2:minimum 0.0");
        return out + "\t\tunits:unit units:frame\n";
    }

    // Control ports find their parameter through the address that ports() stored.
    const ParamInfo& info = params.at(port.address.index).info();
    // An Enabled port gets the lv2:enabled designation instead of the description, so its
    // rdfs:comment is never written.
    if (port.role == Role::Enabled)
        line("lv2:designation lv2:enabled");
    else if (!info.description.empty())
        line("rdfs:comment " + turtle_string(info.description));
    std::string properties;
    // Properties join into one lv2:portProperty line: a Choice with a log parameter gives
    // "lv2:integer , lv2:enumeration , pprops:logarithmic".
    const auto property = [&](std::string_view p) { properties += (properties.empty() ? "" : " , ") + std::string(p); };
    if (port.role == Role::Choice) {
        property("lv2:integer");
        property("lv2:enumeration");
    }
    if (port.role == Role::Toggle || port.role == Role::Enabled) property("lv2:toggled");
    if (info.log) property("pprops:logarithmic");
    if (!properties.empty()) line("lv2:portProperty " + properties);
    if (port.role == Role::Choice) {
        std::string points = "lv2:scalePoint ";
        // Scale point values are the choice positions: choices {"Soft", "Hard"} give rdf:value 0.0
        // and 1.0 through turtle_decimal.
        for (std::size_t i = 0; i < info.choices.size(); ++i) {
            if (i > 0) points += " , ";
            points += "[\n\t\t\trdfs:label " + turtle_string(info.choices[i]) + " ;\n\t\t\trdf:value " +
                      turtle_decimal(static_cast<float>(i)) + "\n\t\t]";
        }
        line(points);
    }
    line("lv2:default " + turtle_decimal(port.default_value));
    line("lv2:minimum " + turtle_decimal(port.min));
    // Only Value ports can carry a unit; Choice, Toggle and Enabled ports never do, and a unit
    // text outside UNITS writes none.
    const std::string_view unit = port.role == Role::Value ? unit_of(info.unit) : std::string_view();
    // Whichever of maximum and unit comes last is written without " ;", closing the block.
    if (unit.empty()) return out + "\t\tlv2:maximum " + turtle_decimal(port.max) + "\n";
    line("lv2:maximum " + turtle_decimal(port.max));
    return out + "\t\tunits:unit " + std::string(unit) + "\n";
}

} // namespace

std::string turtle_string(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += HEX[static_cast<unsigned char>(c) >> 4];
                out += HEX[static_cast<unsigned char>(c) & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string turtle_decimal(float value) {
    std::string out = text::shortest(value);
    // A result without '.' gets ".0" so Turtle reads a decimal rather than an integer: a value
    // written as "6" becomes "6.0".
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

std::string manifest_turtle(Registry& registry, const BundleFiles& files) {
    std::string out = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    // Every variant points at the same binary and data file; with a UI module all variants name
    // the same UI URI.
    for (const Variant& v : registry.descriptors().variants)
        out += "\n" + iri(v.uri) + "\n\ta lv2:Plugin ;\n\tlv2:binary " + iri(files.binary) + " ;\n\trdfs:seeAlso " +
               iri(files.data) +
               (files.ui.empty() ? ""
                                 : " ;\n\t<http://lv2plug.in/ns/extensions/ui#ui> " + iri(ui_uri(registry.identity))) +
               " .\n";
    // The UI is described once, after every variant, and only when files.ui is non-empty.
    if (!files.ui.empty())
        out += "\n" + iri(ui_uri(registry.identity)) +
               "\n\ta <http://lv2plug.in/ns/extensions/ui#X11UI> ;\n\t<http://lv2plug.in/ns/extensions/ui#binary> " +
               iri(files.ui) +
               " ;\n\tlv2:requiredFeature <http://lv2plug.in/ns/extensions/ui#parent> , "
               "<http://lv2plug.in/ns/extensions/ui#idleInterface> ;\n"
               "\tlv2:optionalFeature <http://lv2plug.in/ns/extensions/ui#resize> , "
               "<http://lv2plug.in/ns/extensions/ui#touch> , <http://lv2plug.in/ns/ext/options#options> , "
               "<http://lv2plug.in/ns/ext/urid#map> ;\n"
               "\tlv2:extensionData <http://lv2plug.in/ns/extensions/ui#idleInterface> .\n";
    return out;
}

std::string ui_uri(const Identity& identity) { return base_uri(identity) + "#ui"; }

std::string plugin_turtle(Registry& registry, const BundleFiles& files) {
    const Identity& identity = registry.identity;
    // A plug-in object is made only to read its parameter table; it is destroyed when this
    // function returns.
    const std::unique_ptr<Inner> plugin = registry.make();
    const ParamSet params = plugin->params();
    // The project node is the base URI with "#project", written once and referenced by every
    // variant's lv2:project.
    const std::string project = iri(base_uri(identity) + "#project");

    std::string out(PREFIXES);
    out += "\n" + project + "\n\ta doap:Project ;\n\tdoap:name " + turtle_string(identity.name) + " ;\n";
    if (!identity.url.empty()) out += "\tdoap:homepage " + iri(identity.url) + " ;\n";
    out += "\tdoap:maintainer " + maintainer(identity, "\t") + " .\n";

    const std::string_view lv2_class = class_of(identity);
    // Parsed once for all variants; without an "a.b.c" version no minorVersion or microVersion
    // lines are written.
    const std::optional<std::pair<unsigned, unsigned>> version = minor_micro(identity.version);
    for (const Variant& v : registry.descriptors().variants) {
        out += "\n" + iri(v.uri) + "\n\ta lv2:Plugin";
        if (!lv2_class.empty()) out += " , " + std::string(lv2_class);
        out += " ;\n\tdoap:name " + turtle_string(v.name) + " ;\n";
        if (!identity.description.empty()) out += "\trdfs:comment " + turtle_string(identity.description) + " ;\n";
        if (!files.license.empty()) out += "\tdoap:license " + iri(files.license) + " ;\n";
        out += "\tdoap:maintainer " + maintainer(identity, "\t") + " ;\n";
        out += "\tlv2:project " + project + " ;\n";
        if (version)
            out += "\tlv2:minorVersion " + std::to_string(version->first) + " ;\n\tlv2:microVersion " +
                   std::to_string(version->second) + " ;\n";
        out += "\tlv2:optionalFeature lv2:hardRTCapable , urid:map ;\n";
        out += "\tlv2:extensionData state:interface ;\n";
        out += "\tlv2:port ";
        // Ports are rebuilt per variant because the list depends on the channel count: mono and
        // stereo variants differ in audio ports and per-channel parameter ports.
        const std::vector<Port> list = ports(params, v.channels);
        for (std::size_t i = 0; i < list.size(); ++i)
            out += (i == 0 ? "[\n" : " , [\n") + port_turtle(list[i], params) + "\t]";
        out += " .\n";
    }
    return out;
}

} // namespace loom::lv2

/*
 * Prints a report on a VST 3 module: the factory's vendor and how many audio-effect classes it
 * holds, then a description of each such class. describe_vst3 loads the module and calls describe
 * for each audio-effect class index. describe creates an instance and builds the whole report in
 * one string: class info, a parameter table and a bus table. It then activates the instance at
 * 48000 Hz with 512 frames to read latency and tail, and deactivates it again. A class that cannot
 * be created reports an input error and turns the exit code into EXIT_INPUT, while the remaining
 * classes are still described.
 */
#include "loom/tool/vst3_info.hpp"

#include "loom/tool/format.hpp"
#include "loom/tool/vst3_host.hpp"
#include "loom/vst3/abi.hpp"

#include <cstdio>
#include <cstring>
#include <ostream>

namespace loom::tool {

namespace {

constexpr double INFO_RATE = 48000.0;
constexpr std::uint32_t INFO_MAX_FRAMES = 512;
// range_text lists step names only for parameters with 1 to 15 steps, that is 2 to 16 values;
// anything finer shows its numeric range alone.
constexpr std::int32_t MOST_STEPS_LISTED = 16;

// The count is always written as a number: 1 gives "1 sample", while 0 and 2 give "0 samples" and
// "2 samples".
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string text_or_none(const std::string& text) { return text.empty() ? "(none)" : text; }

// Reads the id through a probe built from the byte values 0 to 15, so the printed hex follows the
// four words' order rather than the bytes' storage order.
std::string id_text(const v3::Uid& id) {
    // The four words in hex, whatever the platform's byte order of ids.
    const v3::Uid probe = v3::make_tuid(0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F);
    unsigned char words[16] = {};
    // probe[i] is the word-order position of storage byte i, so id[i] lands there; if make_tuid
    // stores the first word low byte first, probe[0] is 3 and id[0] goes to words[3].
    for (std::size_t i = 0; i < 16; ++i) words[static_cast<std::size_t>(probe[i])] = static_cast<unsigned char>(id[i]);
    std::string out;
    char hex[3];
    for (const unsigned char b : words) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
    }
    return out;
}

std::string flag_words(std::int32_t flags) {
    static constexpr FlagWord WORDS[] = {
        {v3::ParameterInfo::kCanAutomate, "automatable"},  {v3::ParameterInfo::kIsReadOnly, "read-only"},
        {v3::ParameterInfo::kIsWrapAround, "wrap-around"}, {v3::ParameterInfo::kIsList, "list"},
        {v3::ParameterInfo::kIsHidden, "hidden"},          {v3::ParameterInfo::kIsProgramChange, "program change"},
        {v3::ParameterInfo::kIsBypass, "bypass"},
    };
    // The qualified name calls the table-taking overload, not this function again; the flags are
    // passed as unsigned so the bit tests see the same bits.
    return loom::tool::flag_words(static_cast<std::uint32_t>(flags), WORDS);
}

// "0 to 24", or "0 to 1 (Soft, Hard)" for a parameter of few steps.
std::string range_text(const Vst3Plugin& plugin, const Vst3Param& p) {
    // The ends are the plain values at normalized 0 and 1.
    std::string out = format_number(static_cast<float>(plugin.to_plain(p.id, 0.0))) + " to " +
                      format_number(static_cast<float>(plugin.to_plain(p.id, 1.0)));
    // A step count below 1 marks a continuous parameter.
    if (p.steps < 1 || p.steps >= MOST_STEPS_LISTED) return out;
    std::vector<std::string> names;
    // k/steps for k from 0 to steps gives steps + 1 points: with 1 step, normalized 0 and 1 give
    // "(Soft, Hard)". If any point has no text, only the numbers are shown.
    for (std::int32_t k = 0; k <= p.steps; ++k) {
        const auto t = plugin.value_to_text(p.id, static_cast<double>(k) / p.steps);
        if (!t) return out;
        names.push_back(*t);
    }
    return out + " (" + join(names, ", ") + ")";
}

std::string value_text(const Vst3Plugin& plugin, const Vst3Param& p, double normalized) {
    std::string out = format_number(static_cast<float>(plugin.to_plain(p.id, normalized)));
    // The display text is added only when it differs from the number, so a default shows as "0
    // (Soft)" but never as "6 (6)".
    if (const auto t = plugin.value_to_text(p.id, normalized); t && *t != out) out += " (" + *t + ")";
    return out;
}

std::string arrangement_text(v3::SpeakerArrangement arr) {
    if (arr == v3::SpeakerArr::kMono) return "mono";
    if (arr == v3::SpeakerArr::kStereo) return "stereo";
    // 24 characters hold "0x", up to 16 hex digits and the terminator.
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(arr));
    return hex;
}

bool describe(const Vst3Module& module, std::size_t index, Console& console) {
    const Vst3Class& c = module.classes()[index];
    auto created = Vst3Plugin::create(module, index);
    // On failure nothing of this class is printed beyond the blank line the caller already wrote.
    if (!created) {
        input_error(INFO, console, created.error());
        return false;
    }
    Vst3Plugin& plugin = **created;
    std::string out = text_or_none(c.name) + " " + c.version + " by " + text_or_none(c.vendor) + "\n";
    TextTable about({"class id", id_text(c.cid)});
    about.add({"category", text_or_none(c.category)});
    about.add({"sub-categories", text_or_none(c.sub_categories)});
    about.add({"SDK version", text_or_none(c.sdk_version)});
    about.add({"controller", plugin.single_component() ? "the component itself" : "a class of its own"});
    out += about.render("  ");

    const std::vector<Vst3Param> params = plugin.params();
    out += "\nParameters: " + (params.empty() ? std::string("none") : std::to_string(params.size())) + "\n";
    if (!params.empty()) {
        // Column 0, the ids, is right-aligned.
        TextTable table({"id", "name", "units", "range", "default", "flags"}, {0});
        for (const Vst3Param& p : params)
            table.add({std::to_string(p.id), p.title, p.units.empty() ? "" : p.units, range_text(plugin, p),
                       value_text(plugin, p, p.default_normalized), flag_words(p.flags)});
        out += table.render("  ");
    }

    out += "\nAudio buses:";
    const auto in = plugin.buses(true), outs = plugin.buses(false);
    if (in.empty() && outs.empty()) {
        out += " none\n";
    } else {
        out += "\n";
        TextTable table({"direction", "name", "channels", "arrangement", "type"}, {2});
        // Inputs are listed before outputs, each in the plugin's bus order.
        for (const bool input : {true, false})
            for (const auto& b : input ? in : outs)
                table.add({input ? "input" : "output", b.name, std::to_string(b.channels),
                           arrangement_text(b.arrangement), b.main ? "main" : "aux"});
        out += table.render("  ");
    }

    // The state size is read before activation, so a failed activation still reports it.
    const std::optional<std::size_t> state = plugin.state_size();
    // A failed activation does not fail the description; its error text is shown in place of
    // latency and tail.
    if (auto activated = plugin.activate(INFO_RATE, INFO_MAX_FRAMES); activated) {
        out += "Latency: " + plural(plugin.latency(), "sample", "samples") + " (active at 48000 Hz)\n";
        const std::uint32_t tail = plugin.tail();
        out += tail == v3::kInfiniteTail ? std::string("Tail: infinite\n")
                                         : "Tail: " + plural(tail, "sample", "samples") + "\n";
        // Deactivation happens only on the branch where activation succeeded.
        plugin.deactivate();
    } else {
        out += "Latency and tail: unknown (" + activated.error() + ")\n";
    }
    out += "State: " + (state ? plural(*state, "byte", "bytes") : std::string("not saved")) + "\n";
    console.out << out;
    return true;
}

} // namespace

int describe_vst3(const std::string& path, Console& console) {
    auto module = Vst3Module::load(path);
    if (!module) return input_error(INFO, console, module.error());
    const Vst3Module& m = **module;
    const v3::PFactoryInfo& f = m.info();
    std::size_t audio_classes = 0;
    // Only audio-effect classes are counted here and described below; other classes are skipped.
    for (const Vst3Class& c : m.classes()) audio_classes += c.category == v3::kVstAudioEffectClass ? 1 : 0;
    // The vendor is a fixed-size array that may lack a terminator, so strnlen caps its length.
    console.out << path << ": VST 3 module by "
                << text_or_none(std::string(f.vendor, strnlen(f.vendor, sizeof f.vendor))) << ", "
                << plural(audio_classes, "plug-in", "plug-ins") << "\n";
    bool all = true;
    for (std::size_t i = 0; i < m.classes().size(); ++i) {
        if (m.classes()[i].category != v3::kVstAudioEffectClass) continue;
        console.out << "\n";
        // describe is evaluated before && so that every class is described even after an earlier
        // one failed.
        all = describe(m, i, console) && all;
    }
    return all ? EXIT_OK : EXIT_INPUT;
}

} // namespace loom::tool

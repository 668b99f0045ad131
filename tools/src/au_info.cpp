/*
 * Loads an Audio Unit v2 module through the given factory, creates one unit and prints a
 * plain-text report about it: the registered component, parameters, channel configurations, stream
 * formats, maximum slice size, latency, tail and class info. Each helper in the anonymous
 * namespace turns one raw SDK value into words, such as a type code, parameter unit, flag word,
 * channel pair, format flags or a time in seconds. describe_audio_unit builds the whole report in
 * one string and writes it only at the end, so a load or create failure prints just the error. The
 * unit is initialized before latency, tail and class info are read, then uninitialized.
 */
#include "loom/tool/au_info.hpp"

#include "loom/tool/au_host.hpp"
#include "loom/tool/format.hpp"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace loom::tool {

namespace {

// Formats the value as lowercase hex with a "0x" prefix. Sixteen bytes hold "0x", at most eight
// digits and the terminator.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// For example, plural(1, "byte", "bytes") gives "1 byte", and plural(0, ...) gives "0 bytes".
std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "aufx (effect)": the code and what the SDK calls that type of unit.
std::string type_text(std::uint32_t type) {
    static constexpr std::pair<std::uint32_t, std::string_view> KINDS[] = {
        {kAudioUnitType_Output, "output"},
        {kAudioUnitType_MusicDevice, "music device"},
        {kAudioUnitType_MusicEffect, "music effect"},
        {kAudioUnitType_FormatConverter, "format converter"},
        {kAudioUnitType_Effect, "effect"},
        {kAudioUnitType_Mixer, "mixer"},
        {kAudioUnitType_Panner, "panner"},
        {kAudioUnitType_Generator, "generator"},
        {kAudioUnitType_OfflineEffect, "offline effect"},
        {kAudioUnitType_MIDIProcessor, "MIDI processor"},
    };
    // The first matching code wins. A type not in the table comes back as the bare four-character
    // code, with no words in brackets.
    for (const auto& [code, kind] : KINDS)
        if (code == type) return four_char_code(type) + " (" + std::string(kind) + ")";
    return four_char_code(type);
}

std::string unit_text(const AuParam& p) {
    // By kAudioUnitParameterUnit value, 0 to 27.
    static constexpr std::string_view UNITS[] = {
        "Generic",
        "Indexed",
        "Boolean",
        "%",
        "s",
        "Sample frames",
        "Phase",
        "Rate",
        "Hz",
        "Cents",
        "Relative semitones",
        "MIDI note number",
        "MIDI controller",
        "dB",
        "Linear gain",
        "Degrees",
        "Equal-power crossfade",
        "Mixer fader curve 1",
        "Pan",
        "Meters",
        "Absolute cents",
        "Octaves",
        "BPM",
        "Beats",
        "ms",
        "Ratio",
        "Custom",
        "MIDI 2 controller",
    };
    // The unit value indexes the table directly. For example, an out-of-range value of 40 gives
    // "Generic (unit 40)".
    const auto index = static_cast<std::uint32_t>(p.unit);
    // A custom unit with its own name shows that name. A custom unit with an empty name falls
    // through to the table's "Custom" entry.
    if (p.unit == kAudioUnitParameterUnit_CustomUnit && !p.unit_name.empty()) return p.unit_name;
    if (index < std::size(UNITS)) return std::string(UNITS[index]);
    return "Generic (unit " + std::to_string(index) + ")";
}

// The parameter flags in words, in the order of their bits; the display curve is one word.
std::string flag_words(AudioUnitParameterOptions flags) {
    static constexpr std::pair<std::uint32_t, std::string_view> BEFORE_DISPLAY[] = {
        {kAudioUnitParameterFlag_CFNameRelease, "CF name release"},
        {kAudioUnitParameterFlag_OmitFromPresets, "omit from presets"},
        {kAudioUnitParameterFlag_PlotHistory, "plot history"},
        {kAudioUnitParameterFlag_MeterReadOnly, "meter read-only"},
    };
    static constexpr std::pair<std::uint32_t, std::string_view> DISPLAYS[] = {
        {kAudioUnitParameterFlag_DisplaySquareRoot, "display square root"},
        {kAudioUnitParameterFlag_DisplaySquared, "display squared"},
        {kAudioUnitParameterFlag_DisplayCubed, "display cubed"},
        {kAudioUnitParameterFlag_DisplayCubeRoot, "display cube root"},
        {kAudioUnitParameterFlag_DisplayExponential, "display exponential"},
        {kAudioUnitParameterFlag_DisplayLogarithmic, "display logarithmic"},
    };
    static constexpr std::pair<std::uint32_t, std::string_view> AFTER_DISPLAY[] = {
        {kAudioUnitParameterFlag_HasClump, "has clump"},
        {kAudioUnitParameterFlag_ValuesHaveStrings, "values have strings"},
        {kAudioUnitParameterFlag_IsHighResolution, "high resolution"},
        {kAudioUnitParameterFlag_NonRealTime, "non-real-time"},
        {kAudioUnitParameterFlag_CanRamp, "can ramp"},
        {kAudioUnitParameterFlag_ExpertMode, "expert mode"},
        {kAudioUnitParameterFlag_HasCFNameString, "has CF name string"},
        {kAudioUnitParameterFlag_IsGlobalMeta, "global meta"},
        {kAudioUnitParameterFlag_IsElementMeta, "element meta"},
        {kAudioUnitParameterFlag_IsReadable, "readable"},
        {kAudioUnitParameterFlag_IsWritable, "writable"},
    };
    // Each named bit is cleared from `rest` as it is taken, so only bits without a word are left
    // for the hex tail.
    std::vector<std::string> words;
    std::uint32_t rest = flags;
    // The lambda tests bits against the original `flags` but clears them from `rest`, so the order
    // of the tables sets only the order of the words.
    const auto take = [&](std::span<const std::pair<std::uint32_t, std::string_view>> table) {
        for (const auto& [bit, word] : table)
            if ((flags & bit) != 0) {
                words.emplace_back(word);
                rest &= ~bit;
            }
    };
    take(BEFORE_DISPLAY);
    // The display curve is a value held in a multi-bit field, not a set of independent bits. The
    // whole masked field is therefore compared by equality. A field of zero adds no word. A field
    // value not in DISPLAYS leaves its bits in `rest`, so they show up in hex.
    const std::uint32_t display = flags & kAudioUnitParameterFlag_DisplayMask;
    for (const auto& [value, word] : DISPLAYS)
        if (display == value) {
            words.emplace_back(word);
            rest &= ~kAudioUnitParameterFlag_DisplayMask;
        }
    take(AFTER_DISPLAY);
    if (rest != 0) words.push_back(hex(rest));
    // No flags and no leftover bits give "none".
    return words.empty() ? std::string("none") : join(words, ", ");
}

// "0 to 1 (Soft, Hard)" with the value strings the unit gives, "0 to 24" otherwise.
std::string range_text(const AuParam& p) {
    std::string out = format_number(p.min) + " to " + format_number(p.max);
    return p.value_strings.empty() ? out : out + " (" + join(p.value_strings, ", ") + ")";
}

std::string value_text(const AuUnit& unit, const AuParam& p, float value) {
    std::string out = format_number(value);
    // The unit's own text is added only when it exists and differs from the plain number. For
    // example, 0.5 with text "-6 dB" gives "0.5 (-6 dB)", while text "0.5" leaves just "0.5".
    if (const auto t = unit.value_to_text(p.id, value); t && *t != out) out += " (" + *t + ")";
    return out;
}

// "(-1, -1) any count, the same in and out"; -1 and -2 stand for any count.
std::string channel_configurations(const std::vector<AUChannelInfo>& infos) {
    std::vector<std::string> items;
    for (const AUChannelInfo& c : infos) {
        std::string item = "(" + std::to_string(c.inChannels) + ", " + std::to_string(c.outChannels) + ")";
        // The (-1, -1) case must be tested before the general both-negative case. Any other pair
        // of negatives, such as (-2, -2), reads "any count in, any count out". (-1, 2) reads "any
        // count in, 2 out". A pair with no negatives, such as (2, 2), gets no words.
        if (c.inChannels == -1 && c.outChannels == -1)
            item += " any count, the same in and out";
        else if (c.inChannels < 0 && c.outChannels < 0)
            item += " any count in, any count out";
        else if (c.inChannels < 0)
            item += " any count in, " + std::to_string(c.outChannels) + " out";
        else if (c.outChannels < 0)
            item += " " + std::to_string(c.inChannels) + " in, any count out";
        items.push_back(std::move(item));
    }
    return items.empty() ? std::string("none") : join(items, ", ");
}

std::string format_flag_words(AudioFormatFlags flags) {
    static constexpr std::pair<std::uint32_t, std::string_view> WORDS[] = {
        {kAudioFormatFlagIsFloat, "float"},
        {kAudioFormatFlagIsBigEndian, "big-endian"},
        {kAudioFormatFlagIsSignedInteger, "signed integer"},
        {kAudioFormatFlagIsPacked, "packed"},
        {kAudioFormatFlagIsAlignedHigh, "aligned high"},
        {kAudioFormatFlagIsNonInterleaved, "non-interleaved"},
        {kAudioFormatFlagIsNonMixable, "non-mixable"},
        {kAudioFormatFlagsAreAllClear, "all clear"},
    };
    std::vector<std::string> words;
    std::uint32_t rest = flags;
    // Every flag bit is tested on its own, including the "all clear" entry, and each match is
    // cleared from `rest`.
    for (const auto& [bit, word] : WORDS)
        if ((flags & bit) != 0) {
            words.emplace_back(word);
            rest &= ~bit;
        }
    // The fixed-point fraction field holds a count, not a flag. It is shifted down and printed as
    // a number of bits.
    if (const std::uint32_t fraction = flags & kLinearPCMFormatFlagsSampleFractionMask; fraction != 0) {
        words.push_back(std::to_string(fraction >> kLinearPCMFormatFlagsSampleFractionShift) + " fraction bits");
        rest &= ~kLinearPCMFormatFlagsSampleFractionMask;
    }
    if (rest != 0) words.push_back(hex(rest));
    // The full raw value always follows in brackets, even after every bit has a word. For example,
    // float plus packed gives "float, packed (0x9)".
    return (words.empty() ? std::string("none") : join(words, ", ")) + " (" + hex(flags) + ")";
}

// "0 s, 0 samples at 44100 Hz": seconds as the unit gives them, samples at `rate`.
std::string seconds_text(double seconds, std::optional<double> rate) {
    std::string out = format_number(seconds) + " s";
    // Samples are shown only with a known rate, a finite product and a non-negative time.
    // Otherwise the conversion to an unsigned count would have no meaningful value. For example,
    // 0.01 s at 44100 Hz rounds to 441 samples.
    if (rate && std::isfinite(seconds * *rate) && seconds >= 0.0)
        out += ", " + plural(static_cast<std::uint64_t>(std::llround(seconds * *rate)), "sample", "samples") + " at " +
               format_number(*rate) + " Hz";
    return out;
}

} // namespace

// Returns EXIT_OK after printing the report. A module that will not load or a unit that cannot be
// created gives input_error's code.
int describe_audio_unit(const std::string& path, const std::string& factory, Console& console) {
    auto module = AuModule::load(path, factory);
    if (!module) return input_error(INFO, console, module.error());
    auto created = AuUnit::create(**module);
    if (!created) return input_error(INFO, console, created.error());
    // This reference stays valid as long as `created` holds the unit, which is the rest of the
    // function.
    AuUnit& unit = **created;

    std::string out = path + ": Audio Unit v2, factory " + factory + "\n\nComponent, as loom registered it\n";
    const AudioComponentDescription& d = (*module)->description();
    TextTable about({"name", (*module)->name()});
    about.add({"type", type_text(d.componentType)});
    about.add({"subtype", four_char_code(d.componentSubType)});
    about.add({"manufacturer", four_char_code(d.componentManufacturer)});
    out += about.render("  ");

    // Parameters are listed from the unit before initialize is called.
    const std::vector<AuParam> params = unit.params();
    out += "\nParameters: " + (params.empty() ? std::string("none") : std::to_string(params.size())) + "\n";
    if (!params.empty()) {
        TextTable table({"id", "name", "unit", "range", "default", "flags"}, {0});
        for (const AuParam& p : params)
            table.add({std::to_string(p.id), p.name, unit_text(p), range_text(p), value_text(unit, p, p.default_value),
                       flag_words(p.flags)});
        out += table.render("  ");
    }

    const std::optional<std::vector<AUChannelInfo>> configurations = unit.channel_infos();
    out +=
        "\nChannel configurations: " + (configurations ? channel_configurations(*configurations) : "not given") + "\n";
    out += "Stream formats:";
    TextTable formats(
        {"scope", "channels", "sample rate", "format", "flags", "bits", "bytes/frame", "frames/packet", "bytes/packet"},
        {1, 2, 5, 6, 7, 8});
    bool any_format = false;
    // Only the input and output scopes are reported.
    for (const auto& [scope, name] :
         {std::pair{kAudioUnitScope_Input, "input"}, std::pair{kAudioUnitScope_Output, "output"}}) {
        // A scope with no elements, or an element count the unit will not give, is skipped. For
        // example, a unit with no input shows only an output row.
        if (unit.element_count(scope).value_or(0) == 0) continue;
        const std::optional<AudioStreamBasicDescription> f = unit.stream_format(scope);
        if (!f) continue;
        any_format = true;
        formats.add({name, std::to_string(f->mChannelsPerFrame), format_number(f->mSampleRate) + " Hz",
                     four_char_code(f->mFormatID), format_flag_words(f->mFormatFlags),
                     std::to_string(f->mBitsPerChannel), std::to_string(f->mBytesPerFrame),
                     std::to_string(f->mFramesPerPacket), std::to_string(f->mBytesPerPacket)});
    }
    // With no formats at all, the heading line ends in " none" instead of a table.
    out += any_format ? "\n" + formats.render("  ") : std::string(" none\n");
    if (const std::optional<std::uint32_t> frames = unit.max_frames())
        out += "Maximum frames per slice: " + std::to_string(*frames) + "\n";

    std::optional<double> rate;
    // The output sample rate converts latency and tail into samples. It is read before
    // initialization and stays unset if the unit gives no output format.
    if (const auto f = unit.stream_format(kAudioUnitScope_Output)) rate = f->mSampleRate;
    // A failed initialize does not stop the report. Its message is appended to the latency line,
    // and latency and tail are still asked for.
    const Result<void> initialized = unit.initialize();
    const std::string state = initialized ? " (initialized)" : " (uninitialized: " + initialized.error() + ")";
    const std::optional<double> latency = unit.latency_seconds();
    const std::optional<double> tail = unit.tail_seconds();
    out += "\nLatency: " + (latency ? seconds_text(*latency, rate) : std::string("not reported")) + state + "\n";
    out += "Tail: " + (tail ? seconds_text(*tail, rate) : std::string("not reported")) + "\n";
    if (const std::optional<AuClassInfo> info = unit.class_info()) {
        out +=
            "Class info: " + (info->data_bytes ? plural(*info->data_bytes, "byte", "bytes") + " of data" : "no data");
        out += info->keys.empty() ? std::string("; no keys loom knows") : "; keys " + join(info->keys, ", ");
        // Entries beyond the keys the tool recognises are counted. For example, 5 entries with 3
        // known keys add " and 2 others".
        if (info->entries > info->keys.size())
            out += " and " + plural(info->entries - info->keys.size(), "other", "others");
        out += "\n";
    } else {
        out += "Class info: not given\n";
    }
    // Undoes the initialize above before the report is written.
    unit.uninitialize();
    console.out << out;
    return EXIT_OK;
}

} // namespace loom::tool

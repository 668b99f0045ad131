// loom info and loom render on the real libkiln_au.so, rendering checked sample for sample
// against kiln.clap with the same settings, and modules that are not (quite) Audio Units.

#include "loom/test/row_name.hpp"
#include "run_tool.hpp"
#include "wav_files.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <ostream>

namespace {

using loom::test::read_sound;
using loom::test::run_loom;
using loom::test::TempDir;
using loom::test::test_audio;
using loom::test::write_sound;
using Channels = std::vector<std::vector<float>>;

constexpr int FLOAT_WAV = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

TEST(AuInfo, DescribesKiln) {
    const auto r = run_loom({"info", KILN_AU_PATH});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    // The registration loom makes (an effect named after KilnFactory), Kiln's parameter table
    // as Audio Unit parameters (ids index × 128, units by kind and unit text, flags by kind,
    // Tone's logarithmic display), any equal channel count in and out, a fresh instance's
    // formats (2 channels of 32-bit float, non-interleaved, 44100 Hz, 1156 frames per slice),
    // no latency or tail, and class info whose data is the 44-byte parameter state (12 header
    // bytes plus 4 parameters of one cell, 4 + 4 bytes each).
    const std::string flags = "CF name release, has CF name string, readable, writable";
    EXPECT_EQ(
        r.out,
        std::string(KILN_AU_PATH) +
            ": Audio Unit v2, factory KilnFactory\n"
            "\n"
            "Component, as loom registered it\n"
            "  name          Kiln\n"
            "  type          aufx (effect)\n"
            "  subtype       Kiln\n"
            "  manufacturer  Loom\n"
            "\n"
            "Parameters: 4\n"
            "   id  name    unit     range                default            flags\n"
            "    0  Drive   dB       0 to 24              6 (6.00 dB)        " +
            flags +
            "\n"
            "  128  Mode    Indexed  0 to 1 (Soft, Hard)  0 (Soft)           CF name release, values have strings, "
            "has CF name string, readable, writable\n"
            "  256  Tone    Hz       200 to 16000         8000 (8000.00 Hz)  CF name release, display logarithmic, "
            "has CF name string, readable, writable\n"
            "  384  Bypass  Boolean  0 to 1               0 (Off)            " +
            flags +
            "\n"
            "\n"
            "Channel configurations: (-1, -1) any count, the same in and out\n"
            "Stream formats:\n"
            "  scope   channels  sample rate  format  flags                                  bits  bytes/frame  "
            "frames/packet  bytes/packet\n"
            "  input          2     44100 Hz  lpcm    float, packed, non-interleaved (0x29)    32            4  "
            "            1             4\n"
            "  output         2     44100 Hz  lpcm    float, packed, non-interleaved (0x29)    32            4  "
            "            1             4\n"
            "Maximum frames per slice: 1156\n"
            "\n"
            "Latency: 0 s, 0 samples at 44100 Hz (initialized)\n"
            "Tail: 0 s, 0 samples at 44100 Hz\n"
            "Class info: 44 bytes of data; keys version, type, subtype, manufacturer, name, data\n");
}

// The first sample where two signals differ (bit for bit), for a readable failure.
std::string first_difference(const Channels& a, const Channels& b) {
    if (a.size() != b.size()) return "channel counts differ";
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size()) return "lengths differ";
        for (std::size_t i = 0; i < a[c].size(); ++i)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
                return "channel " + std::to_string(c) + " sample " + std::to_string(i) + ": " +
                       std::to_string(a[c][i]) + " against " + std::to_string(b[c][i]);
    }
    return "";
}

struct SameAsClapCase {
    const char* name;
    std::size_t channels;
    int rate;
    int format;
    std::vector<std::string> options; // after --plugin
};

// Rows show as their name in test listings.
void PrintTo(const SameAsClapCase& row, std::ostream* out) { *out << row.name; }

// Every parameter set at least once, by name in any case, by id and by display text; values
// outside the ranges (beyond even the float range), mono, stereo and three channels, several
// rates and slice sizes that do not divide the file or the 32-sample period.
const SameAsClapCase SAME_AS_CLAP[] = {
    {"StereoEveryParameter",
     2,
     48000,
     FLOAT_WAV,
     {"--set", "drive=12", "--set", "Mode=Hard", "--set", "256=2000", "--set", "bypass=0"}},
    {"MonoDisplayTexts",
     1,
     44100,
     SF_FORMAT_WAV | SF_FORMAT_PCM_16,
     {"--set", "drive=6 dB", "--set", "mode=Soft", "--set", "Bypass=On"}},
    {"StereoOddSlices", 2, 48000, FLOAT_WAV, {"--set", "DRIVE=18", "--set", "tone=5000", "--block", "37"}},
    {"MonoOutOfRange",
     1,
     22050,
     FLOAT_WAV,
     {"--set", "drive=1e39", "--set", "tone=10", "--set", "128=0.6", "--block", "1000"}},
    {"ThreeChannelsDefaults", 3, 96000, FLOAT_WAV, {}},
};

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AuRenderSameAsClap : public ::testing::TestWithParam<SameAsClapCase> {};

TEST_P(AuRenderSameAsClap, GivesTheSameSamples) {
    const SameAsClapCase& c = GetParam();
    TempDir dir;
    const std::string in = dir.file("in.wav");
    write_sound(in, test_audio(c.channels, 20000, c.rate), c.rate, c.format);
    const auto render = [&](const std::string& plugin, const std::string& out) {
        std::vector<std::string> args = {"render", in, out, "--plugin", plugin};
        args.insert(args.end(), c.options.begin(), c.options.end());
        return run_loom(args);
    };
    const auto au = render(KILN_AU_PATH, dir.file("au.wav"));
    const auto clap = render(KILN_CLAP_PATH, dir.file("clap.wav"));
    ASSERT_EQ(au.code, 0) << au.err;
    ASSERT_EQ(clap.code, 0) << clap.err;
    EXPECT_EQ(au.err, "");
    EXPECT_EQ(au.out, "wrote " + dir.file("au.wav") + ": 20000 frames, " + std::to_string(c.channels) +
                          (c.channels == 1 ? " channel, " : " channels, ") + std::to_string(c.rate) +
                          " Hz, 32-bit float\n");

    const loom::test::SoundFile through_au = read_sound(dir.file("au.wav"));
    const loom::test::SoundFile through_clap = read_sound(dir.file("clap.wav"));
    EXPECT_EQ(through_au.format, FLOAT_WAV);
    EXPECT_EQ(through_au.sample_rate, c.rate);
    EXPECT_EQ(first_difference(through_au.channels, through_clap.channels), "");
    // The files carry nothing but the format and the samples, so they are the same bytes.
    EXPECT_EQ(file_bytes(dir.file("au.wav")), file_bytes(dir.file("clap.wav")));
}

INSTANTIATE_TEST_SUITE_P(Kiln, AuRenderSameAsClap, ::testing::ValuesIn(SAME_AS_CLAP), loom::test::RowName{});

TEST(AuRender, TheSettingsChangeTheSound) {
    // Equal to CLAP could still mean both ignore the settings: drive and hard clipping must
    // change a loud signal, and bypass must give it back untouched.
    TempDir dir;
    const Channels audio = test_audio(1, 4000, 48000);
    write_sound(dir.file("in.wav"), audio, 48000, FLOAT_WAV);
    const auto driven = run_loom({"render", dir.file("in.wav"), dir.file("driven.wav"), "--plugin", KILN_AU_PATH,
                                  "--set", "drive=24", "--set", "mode=Hard"});
    const auto bypassed = run_loom(
        {"render", dir.file("in.wav"), dir.file("bypassed.wav"), "--plugin", KILN_AU_PATH, "--set", "bypass=1"});
    ASSERT_EQ(driven.code, 0) << driven.err;
    ASSERT_EQ(bypassed.code, 0) << bypassed.err;
    EXPECT_NE(first_difference(read_sound(dir.file("driven.wav")).channels, audio), "");
    EXPECT_EQ(first_difference(read_sound(dir.file("bypassed.wav")).channels, audio), "");
}

// A real shared library that is neither format: the libsndfile this test links.
std::string sndfile_library() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&sf_open), &info) == 0 || info.dli_fname == nullptr) return "";
    return info.dli_fname;
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args; // after "render in.wav out.wav" for render, alone for info
    bool render;
    int code;
    std::string message; // the whole line on the error stream
};

TEST(AuRefusals, OneLineAndNoOutput) {
    TempDir dir;
    const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
    write_sound(in, test_audio(2, 100, 48000), 48000, FLOAT_WAV);
    const std::string missing = dir.file("missing.so");
    const std::string neither = "'" + sndfile_library() +
                                "' is neither a CLAP plug-in, a VST 3 module nor an Audio Unit: it exports no "
                                "clap_entry, no GetPluginFactory and no function whose name ends in Factory";
    const std::string two = std::string("'") + TWO_FACTORIES_PATH +
                            "' exports several functions whose names end in Factory (FirstFactory, SecondFactory): "
                            "loom cannot tell which one makes its Audio Unit";
    const std::string lone = std::string("'") + LONE_FACTORY_PATH +
                             "' has the Audio Unit factory LoneFactory but not the Audio Unit platform: it cannot find "
                             "AudioComponentRegister nor 24 more of its functions";
    // clang-format off
    const RefusalCase cases[] = {
        {"InfoNeither", {sndfile_library()}, false, 1, "loom info: " + neither},
        {"RenderNeither", {"--plugin", sndfile_library()}, true, 1, "loom render: " + neither},
        {"InfoMissing", {missing}, false, 1, "loom info: cannot load '" + missing + "': No such file or directory"},
        {"RenderMissing", {"--plugin", missing}, true, 1,
         "loom render: cannot load '" + missing + "': No such file or directory"},
        {"InfoTwoFactories", {TWO_FACTORIES_PATH}, false, 1, "loom info: " + two},
        {"RenderWithoutPlatform", {"--plugin", LONE_FACTORY_PATH}, true, 1, "loom render: " + lone},
        {"UnknownParameter", {"--plugin", KILN_AU_PATH, "--set", "gain=3"}, true, 2,
         "loom render: --set gain=3: the plug-in has no parameter 'gain'. Its parameters are: Drive (0), Mode (128), "
         "Tone (256), Bypass (384). See 'loom render --help'"},
        {"UnreadableValue", {"--plugin", KILN_AU_PATH, "--set", "mode=Loud"}, true, 2,
         "loom render: --set mode=Loud: the plug-in cannot read 'Loud' as a value of Mode. See 'loom render --help'"},
        {"InfiniteValue", {"--plugin", KILN_AU_PATH, "--set", "tone=-inf"}, true, 2,
         "loom render: --set tone=-inf: the value must be a finite number. See 'loom render --help'"},
    };
    // clang-format on
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args =
            c.render ? std::vector<std::string>{"render", in, out} : std::vector<std::string>{"info"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_loom(args);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message + "\n");
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.wav"}));
    }
}

} // namespace

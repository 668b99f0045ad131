// loom info and loom render on the real kiln.vst3, rendering checked byte for byte against
// kiln.clap with the same settings, and bundles that are not (quite) VST 3 modules.

#include "loom/test/row_name.hpp"
#include "run_tool.hpp"
#include "wav_files.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

namespace {

using loom::test::run_loom;
using loom::test::TempDir;
using loom::test::test_audio;
using loom::test::write_sound;

// The format word for 32-bit float WAV, used by five of the six comparison rows and by the refusal
// test's input.
constexpr int FLOAT_WAV = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Reads the file as raw bytes so that two renders can be compared exactly; a file that cannot be
// opened yields an empty string.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Vst3Info, DescribesKiln) {
    const std::string expected = ": VST 3 module by Velloran Labs, 1 plug-in\n"
                                 "\n"
                                 "Kiln 0.1.0 by Velloran Labs\n"
                                 "  class id        13078C6DEFAA8B4A68DC91C81DDEFBEA\n"
                                 "  category        Audio Module Class\n"
                                 "  sub-categories  Fx|Distortion\n"
                                 "  SDK version     VST 3.7.14\n"
                                 "  controller      the component itself\n"
                                 "\n"
                                 "Parameters: 4\n"
                                 "   id  name    units  range                default            flags\n"
                                 "    0  Drive   dB     0 to 24              6 (6.00 dB)        automatable\n"
                                 "  128  Mode           0 to 1 (Soft, Hard)  0 (Soft)           automatable, list\n"
                                 "  256  Tone    Hz     200 to 16000         8000 (8000.00 Hz)  automatable\n"
                                 "  384  Bypass         0 to 1 (Off, On)     0 (Off)            automatable, bypass\n"
                                 "\n"
                                 "Audio buses:\n"
                                 "  direction  name  channels  arrangement  type\n"
                                 "  input      Main         2  stereo       main\n"
                                 "  output     Main         2  stereo       main\n"
                                 "Latency: 0 samples (active at 48000 Hz)\n"
                                 "Tail: 0 samples\n"
                                 "State: 44 bytes\n";
    // The bundle, and its shared object named directly.
    const std::string bundle = KILN_VST3_PATH;
    const std::string binary = bundle + "/Contents/x86_64-linux/kiln.so";
    // Each form of the path must print the same description, and the tool echoes the path exactly
    // as given, trailing slash included.
    for (const std::string& path : {bundle, bundle + "/", binary}) {
        if (path == binary && !std::filesystem::exists(binary)) continue; // another machine's folder
        const auto r = run_loom({"info", path});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        // The expected text starts at the colon because the tool's output begins with the path
        // itself.
        EXPECT_EQ(r.out, path + expected);
    }
}

// One row of the render comparison: the shape and format of the input file, plus the options
// passed to both plug-ins after --plugin.
struct SameAsClapCase {
    const char* name;
    std::size_t channels;
    int rate;
    int format;
    std::vector<std::string> options; // after --plugin
};

// GoogleTest calls this to print a row by its name in failure messages.
void PrintTo(const SameAsClapCase& row, std::ostream* out) { *out << row.name; }

// Every parameter set at least once, by name in any case, by id and by display text; values
// outside the ranges (beyond even the float range), mono, stereo and three channels, several
// rates and block sizes that do not divide the file or the 32-sample period.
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
    {"StereoOddBlocks", 2, 48000, FLOAT_WAV, {"--set", "DRIVE=18", "--set", "tone=5000", "--block", "37"}},
    {"MonoOutOfRange",
     1,
     22050,
     FLOAT_WAV,
     {"--set", "drive=1e39", "--set", "tone=10", "--set", "128=0.6", "--block", "1000"}},
    {"LogToneBetweenSteps", 2, 48000, FLOAT_WAV, {"--set", "tone=317.5", "--set", "drive=0.1", "--block", "1"}},
    {"ThreeChannelsDefaults", 3, 96000, FLOAT_WAV, {}},
};

class Vst3RenderSameAsClap : public ::testing::TestWithParam<SameAsClapCase> {};

TEST_P(Vst3RenderSameAsClap, GivesTheSameBytes) {
    const SameAsClapCase& c = GetParam();
    TempDir dir;
    const std::string in = dir.file("in.wav");
    // Only LogToneBetweenSteps has "1" at options[5], after --block, so its one-sample blocks
    // render 3000 frames; every other row writes 20000 frames.
    write_sound(in, test_audio(c.channels, c.options.size() > 4 && c.options[5] == "1" ? 3000 : 20000, c.rate), c.rate,
                c.format);
    // Builds "render in out --plugin P" followed by the row's options, so both plug-ins get the
    // same argument list.
    const auto render = [&](const std::string& plugin, const std::string& out) {
        std::vector<std::string> args = {"render", in, out, "--plugin", plugin};
        args.insert(args.end(), c.options.begin(), c.options.end());
        return run_loom(args);
    };
    const auto vst3 = render(KILN_VST3_PATH, dir.file("vst3.wav"));
    const auto clap = render(KILN_CLAP_PATH, dir.file("clap.wav"));
    // ASSERT ends the test on a failed render and shows its error text, since comparing files that
    // were never written would prove nothing.
    ASSERT_EQ(vst3.code, 0) << vst3.err;
    ASSERT_EQ(clap.code, 0) << clap.err;
    EXPECT_EQ(vst3.err, "");
    // Only the start of standard output is checked: the six characters of "wrote " followed by the
    // output path; anything after that is ignored.
    EXPECT_EQ(vst3.out.substr(0, 6 + dir.file("vst3.wav").size()), "wrote " + dir.file("vst3.wav"));
    EXPECT_EQ(file_bytes(dir.file("vst3.wav")), file_bytes(dir.file("clap.wav")));
}

INSTANTIATE_TEST_SUITE_P(Kiln, Vst3RenderSameAsClap, ::testing::ValuesIn(SAME_AS_CLAP), loom::test::RowName{});

TEST(Vst3Refusals, OneLineAndNoOutput) {
    TempDir dir;
    const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
    write_sound(in, test_audio(2, 100, 48000), 48000, FLOAT_WAV);
    // A folder named like a bundle, without the module for this machine.
    const std::string empty_bundle = dir.file("empty.vst3");
    // Only Contents/Resources is created, so the bundle holds no module binary for the tool to
    // load.
    std::filesystem::create_directories(empty_bundle + "/Contents/Resources");
    struct Case {
        const char* name;
        std::vector<std::string> args; // after "render in.wav out.wav" for render, alone for info
        bool render;
        // The expected exit code: 1 when the module cannot be loaded, 2 when the plug-in rejects a
        // --set option.
        int code;
        std::string start; // of the line on the error stream
    };
    const Case cases[] = {
        {"InfoEmptyBundle", {empty_bundle}, false, 1, "loom info: cannot load '" + empty_bundle + "': "},
        {"RenderEmptyBundle", {"--plugin", empty_bundle}, true, 1, "loom render: cannot load '" + empty_bundle + "': "},
        {"UnknownParameter",
         {"--plugin", KILN_VST3_PATH, "--set", "gain=3"},
         true,
         2,
         "loom render: --set gain=3: the plug-in has no parameter 'gain'. Its parameters are: Drive (0), Mode (128), "
         "Tone (256), Bypass (384). See 'loom render --help'\n"},
        {"UnreadableValue",
         {"--plugin", KILN_VST3_PATH, "--set", "mode=Loud"},
         true,
         2,
         "loom render: --set mode=Loud: the plug-in cannot read 'Loud' as a value of Mode. See 'loom render --help'\n"},
        {"InfiniteValue",
         {"--plugin", KILN_VST3_PATH, "--set", "tone=-inf"},
         true,
         2,
         "loom render: --set tone=-inf: the value must be a finite number. See 'loom render --help'\n"},
    };
    // Each case runs the tool once; the trace names the case in any failure it reports.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args =
            c.render ? std::vector<std::string>{"render", in, out} : std::vector<std::string>{"info"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_loom(args);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, "");
        // Only the start is compared, because load failures end with the loader's own message,
        // which the test does not fix.
        EXPECT_EQ(r.err.substr(0, c.start.size()), c.start);
        // Exactly one newline, so each refusal is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        // No refusal may leave an output file behind, not even a partial one.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

} // namespace

// kiln.lv2 in real LV2 hosts, Debian's lilv tools run with LV2_PATH at the build folder (and the
// standard's vocabulary in /usr/lib/lv2, which names the classes): lv2ls finds both plug-ins,
// lv2info reads the ports the parameter table gives, and lv2apply renders a file to the same
// samples as `loom render` through kiln.clap.

#include "noise.hpp"
#include "loom/core/fatal.hpp"

#include <sndfile.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char STEREO_URI[] = "https://velloran-labs.com/plugins/kiln";
constexpr char MONO_URI[] = "https://velloran-labs.com/plugins/kiln#mono";

struct HostRun {
    int status = -1;
    std::string out;
};

// Runs a shell command with LV2_PATH set (and, in a sanitizer build, the sanitizer run-time
// libraries preloaded: LV2_HOST_ENV), standard error dropped (lilv reports every file of the
// build folder that is not a bundle there), and returns its exit status and output.
HostRun run(const std::string& command) {
    const std::string line = LV2_HOST_ENV " LV2_PATH='" LOOM_BUILD_DIR ":/usr/lib/lv2' " + command + " 2>/dev/null";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) loom::fatal("cannot run " + command);
    HostRun result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(KilnLv2Hosts, Lv2lsListsStereoAndMono) {
    const HostRun uris = run("lv2ls");
    ASSERT_EQ(uris.status, 0);
    std::vector<std::string> kiln;
    for (const std::string& line : lines_of(uris.out))
        if (line.starts_with(STEREO_URI)) kiln.push_back(line); // Reel's bundle sits beside Kiln's
    EXPECT_EQ(kiln, (std::vector<std::string>{STEREO_URI, MONO_URI}));

    const HostRun names = run("lv2ls -n");
    ASSERT_EQ(names.status, 0);
    const std::vector<std::string> all = lines_of(names.out);
    EXPECT_NE(std::find(all.begin(), all.end(), "Kiln"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "Kiln (mono)"), all.end());
}

// What lv2info prints, per section (the plug-in, then each port): each field's values, a field
// that runs over several lines collected, in sorted order (lilv lists types, properties and
// scale points in no fixed order).
using Fields = std::map<std::string, std::set<std::string>>;

std::vector<Fields> sections_of(const std::string& text) {
    std::vector<Fields> sections(1);
    std::string key;
    for (const std::string& line : lines_of(text)) {
        const std::size_t tabs = line.find_first_not_of('\t');
        if (tabs == std::string::npos || tabs == 0) continue; // blank, or the URI line
        const std::string rest = line.substr(tabs);
        if (tabs == 1 && rest.rfind("Port ", 0) == 0) {
            sections.emplace_back();
            continue;
        }
        if (tabs == 3 || rest.front() == ' ') { // a scale point, or a further value of the field
            sections.back()[key].insert(rest.substr(rest.find_first_not_of(' ')));
            continue;
        }
        const std::size_t colon = rest.find(':');
        key = rest.substr(0, colon);
        const std::size_t value = rest.find_first_not_of(' ', colon + 1);
        if (value != std::string::npos) sections.back()[key].insert(rest.substr(value));
    }
    return sections;
}

constexpr char LV2[] = "http://lv2plug.in/ns/lv2core#";

std::string core(const char* term) { return std::string(LV2) + term; }

Fields audio(bool input, std::uint32_t k) {
    const std::string n = std::to_string(k);
    return {{"Type", {core(input ? "InputPort" : "OutputPort"), core("AudioPort")}},
            {"Symbol", {(input ? "in_" : "out_") + n}},
            {"Name", {(input ? "In " : "Out ") + n}}};
}

// Kiln's ports worked out from its parameter table: drive 0..24 dB default 6; mode a choice of
// Soft and Hard, default 0; tone 200..16000 Hz default 8000 on a log scale; the bypass inverted
// as the enabled port, default 1 (bypass off); then the latency.
std::vector<Fields> kiln_ports(std::uint32_t channels) {
    std::vector<Fields> ports;
    for (std::uint32_t k = 1; k <= channels; ++k) ports.push_back(audio(true, k));
    for (std::uint32_t k = 1; k <= channels; ++k) ports.push_back(audio(false, k));
    const std::set<std::string> control_in = {core("InputPort"), core("ControlPort")};
    ports.push_back({{"Type", control_in},
                     {"Symbol", {"drive"}},
                     {"Name", {"Drive"}},
                     {"Minimum", {"0.000000"}},
                     {"Maximum", {"24.000000"}},
                     {"Default", {"6.000000"}}});
    ports.push_back({{"Type", control_in},
                     {"Symbol", {"mode"}},
                     {"Name", {"Mode"}},
                     {"Scale Points", {"0.0 = \"Soft\"", "1.0 = \"Hard\""}},
                     {"Properties", {core("integer"), core("enumeration")}},
                     {"Minimum", {"0.000000"}},
                     {"Maximum", {"1.000000"}},
                     {"Default", {"0.000000"}}});
    ports.push_back({{"Type", control_in},
                     {"Symbol", {"tone"}},
                     {"Name", {"Tone"}},
                     {"Properties", {"http://lv2plug.in/ns/ext/port-props#logarithmic"}},
                     {"Minimum", {"200.000000"}},
                     {"Maximum", {"16000.000000"}},
                     {"Default", {"8000.000000"}}});
    ports.push_back({{"Type", control_in},
                     {"Symbol", {"enabled"}},
                     {"Name", {"Enabled"}},
                     {"Designation", {core("enabled")}},
                     {"Properties", {core("toggled")}},
                     {"Minimum", {"0.000000"}},
                     {"Maximum", {"1.000000"}},
                     {"Default", {"1.000000"}}});
    ports.push_back(
        {{"Type", {core("OutputPort"), core("ControlPort")}},
         {"Symbol", {"latency"}},
         {"Name", {"Latency"}},
         {"Designation", {core("latency")}},
         {"Properties", {core("reportsLatency"), core("integer"), "http://lv2plug.in/ns/ext/port-props#notOnGUI"}},
         {"Minimum", {"0.000000"}}});
    return ports;
}

struct Variant {
    const char* name;
    const char* uri;
    const char* display_name;
    std::uint32_t channels;
};

const Variant VARIANTS[] = {{"Stereo", STEREO_URI, "Kiln", 2}, {"Mono", MONO_URI, "Kiln (mono)", 1}};

class KilnLv2Info : public ::testing::TestWithParam<Variant> {};

TEST_P(KilnLv2Info, ShowsThePortsTheTableGives) {
    const Variant& v = GetParam();
    const HostRun info = run(std::string("lv2info '") + v.uri + "'");
    ASSERT_EQ(info.status, 0);
    const std::vector<Fields> sections = sections_of(info.out);
    const Fields& plugin = sections.front();
    EXPECT_EQ(plugin.at("Name"), std::set<std::string>{v.display_name});
    EXPECT_EQ(plugin.at("Class"), std::set<std::string>{"Distortion Plugin"});
    EXPECT_EQ(plugin.at("Author"), std::set<std::string>{"Velloran Labs"});
    EXPECT_EQ(plugin.at("Author Homepage"), std::set<std::string>{"https://velloran-labs.com"});
    EXPECT_EQ(plugin.at("Has latency"),
              std::set<std::string>{"yes, reported by port " + std::to_string(2 * v.channels + 4)});
    EXPECT_EQ(plugin.at("Optional Features"),
              (std::set<std::string>{core("hardRTCapable"), "http://lv2plug.in/ns/ext/urid#map"}));
    EXPECT_EQ(plugin.at("Extension Data"), std::set<std::string>{"http://lv2plug.in/ns/ext/state#interface"});
    EXPECT_EQ(plugin.count("Required Features"), 0u);

    const std::vector<Fields> expected = kiln_ports(v.channels);
    ASSERT_EQ(sections.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sections[i + 1], expected[i]) << "port " << i;
}

INSTANTIATE_TEST_SUITE_P(All, KilnLv2Info, ::testing::ValuesIn(VARIANTS),
                         [](const ::testing::TestParamInfo<Variant>& row) { return std::string(row.param.name); });

// --- lv2apply against loom render ---

struct Audio {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples; // interleaved
};

void write_wav(const std::string& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) loom::fatal("cannot write " + path);
    sf_writef_float(file, audio.samples.data(), static_cast<sf_count_t>(audio.samples.size()) / audio.channels);
    sf_close(file);
}

Audio read_wav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    const auto count = static_cast<std::size_t>(info.frames * info.channels);
    Audio audio{info.channels, info.samplerate, std::vector<float>(count)};
    sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    return audio;
}

struct Render {
    const char* name;
    const char* uri;
    int channels;
    float drive, mode, tone;
    bool bypass;
};

const Render RENDERS[] = {
    {"StereoHardDriven", STEREO_URI, 2, 12.0f, 1.0f, 2000.0f, false},
    {"MonoSoftDark", MONO_URI, 1, 18.0f, 0.0f, 500.0f, false},
    {"StereoBypassed", STEREO_URI, 2, 24.0f, 1.0f, 300.0f, true},
};

class KilnLv2Apply : public ::testing::TestWithParam<Render> {
protected:
    KilnLv2Apply() {
        std::string pattern = ::testing::TempDir() + "kiln_lv2_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) loom::fatal("mkdtemp failed");
        dir = pattern + "/";
    }
    ~KilnLv2Apply() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string dir;
};

std::string number(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// 20 000 frames of noise at 48 kHz, rendered by lv2apply with the four controls set and by
// `loom render` through kiln.clap with the same settings: the same samples, bit for bit.
TEST_P(KilnLv2Apply, RendersAsLoomRenderThroughClap) {
    const Render& r = GetParam();
    Audio input{r.channels, 48000, {}};
    const std::vector<std::vector<float>> channels = kiln::test::noise(static_cast<std::size_t>(r.channels), 20000, 21);
    input.samples.assign(channels[0].size() * channels.size(), 0.0f);
    for (std::size_t i = 0; i < channels[0].size(); ++i)
        for (std::size_t k = 0; k < channels.size(); ++k) input.samples[i * channels.size() + k] = channels[k][i];
    write_wav(dir + "in.wav", input);

    const HostRun lv2 = run("lv2apply -i '" + dir + "in.wav' -o '" + dir + "lv2.wav' -c drive " + number(r.drive) +
                            " -c mode " + number(r.mode) + " -c tone " + number(r.tone) + " -c enabled " +
                            (r.bypass ? "0" : "1") + " '" + r.uri + "'");
    ASSERT_EQ(lv2.status, 0);
    const HostRun clap = run("'" LOOM_TOOL_PATH "' render '" + dir + "in.wav' '" + dir + "clap.wav' --plugin '" +
                             KILN_CLAP_PATH "' --set drive=" + number(r.drive) + " --set mode=" + number(r.mode) +
                             " --set tone=" + number(r.tone) + " --set bypass=" + (r.bypass ? "1" : "0"));
    ASSERT_EQ(clap.status, 0);

    const Audio through_lv2 = read_wav(dir + "lv2.wav");
    const Audio through_clap = read_wav(dir + "clap.wav");
    EXPECT_EQ(through_lv2.channels, r.channels);
    EXPECT_EQ(through_lv2.rate, 48000);
    ASSERT_EQ(through_lv2.samples.size(), input.samples.size());
    EXPECT_TRUE(through_lv2.samples == through_clap.samples);
    // The controls took effect: drive changes every sample; a bypass passes the input once its
    // 32-sample crossfade is over.
    const auto settled = static_cast<std::ptrdiff_t>(32 * r.channels);
    if (r.bypass)
        EXPECT_TRUE(std::equal(through_lv2.samples.begin() + settled, through_lv2.samples.end(),
                               input.samples.begin() + settled));
    else
        EXPECT_NE(through_lv2.samples, input.samples);
}

INSTANTIATE_TEST_SUITE_P(All, KilnLv2Apply, ::testing::ValuesIn(RENDERS),
                         [](const ::testing::TestParamInfo<Render>& row) { return std::string(row.param.name); });

} // namespace

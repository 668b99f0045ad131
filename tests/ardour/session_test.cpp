// Kiln in a headless Ardour 7 session, in each of its forms Ardour loads: a new session gets a
// stereo track with Kiln on it at its defaults; the sound file goes onto the track as an import
// would leave it; a second Ardour process sets Kiln to other values, saves the session and
// bounces the track through Kiln; a third reopens the saved session and bounces it again, then
// switches Kiln off with Ardour's own switch (which turns on Kiln's bypass parameter) and
// bounces the input unchanged; a fourth, Ardour's export tool, exports the saved session. The
// bounces and the export must match `loom render` through kiln.clap at the same values within
// 1e-5 (after a Tone change the one-pole's smoothed cutoff can settle a few float steps away from
// the directly set one), and the reopened session must show the values that were saved.
//
// What Ardour adds between a track and its sound, and how these tests keep it out: regions fade
// in and out over 64 samples (the region entries turn the fades off); the bounce stops after
// Kiln, before the track's fader and panner; the track's trim before Kiln is at unity, and the
// session runs at the file's rate, so nothing resamples; the export's format and level are below.
// Kiln reports no latency, so Ardour shifts nothing to compensate.

#include "ardour.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace ardour_test;

const fs::path BUILD = LOOM_BUILD_DIR;

// Half a second of stereo sound at 48 kHz: a low note and its fifth, different on each side,
// with noise over them, peaking near -3 dBFS, so that Drive pushes it into the clipper and Tone
// has highs to take.
Audio test_signal() {
    constexpr std::size_t FRAMES = 24000;
    Audio audio{48000, {std::vector<float>(FRAMES), std::vector<float>(FRAMES)}};
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < FRAMES; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        for (std::size_t c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
            const double f = c == 0 ? 110.0 : 165.0;
            audio.channels[c][i] =
                static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * f * t) +
                                   0.2 * std::sin(2.0 * std::numbers::pi * 1.5 * f * t) + 0.2 * noise);
        }
    }
    return audio;
}

// A parameter as Ardour shows it for one form of the plug-in, and the same setting as
// `loom render --set` takes it.
struct Setting {
    const char* name;     // Ardour's name for it
    double in_ardour;     // the value Ardour's Lua calls take and give
    double default_value; // in Ardour's terms
    const char* as_loom;  // NAME=VALUE for loom render
};

struct Form {
    const char* name;
    const char* format; // Ardour's plug-in type
    const char* track;
    Setting drive, mode, tone;
    Setting bypass; // the plug-in's bypass parameter: its value with Ardour's switch off, and on
};

// Ardour shows both forms' parameters in plain values (LV2 control ports carry them; a VST 3
// parameter's normalized value goes through the plug-in's conversion).
const Form FORMS[] = {
    {"Lv2",
     "LV2",
     "Kiln LV2",
     {"Drive", 12.0, 6.0, "drive=12"},
     {"Mode", 1.0, 0.0, "mode=1"},
     {"Tone", 2000.0, 8000.0, "tone=2000"},
     {"Enabled", 0.0, 1.0, ""}},
    {"Vst3",
     "VST3",
     "Kiln VST3",
     {"Drive", 18.0, 6.0, "drive=18"},
     {"Mode", 1.0, 0.0, "mode=1"},
     {"Tone", 500.0, 8000.0, "tone=500"},
     {"Bypass", 1.0, 0.0, ""}},
};

void PrintTo(const Form& form, std::ostream* out) { *out << form.name; }

// A script's run counts when it printed its last line, "done": Ardour's exit status after that
// tells only of its own shutdown, and a failed one is printed, not failed.
bool finished(const ToolRun& run, const std::string& script) {
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (line == "done") {
            if (run.status != 0)
                std::printf("%s finished, then Ardour ended with %s", script.c_str(), report(run).c_str());
            return true;
        }
    return false;
}

double near_enough(double value) { return 1e-6 * std::max(1.0, std::fabs(value)); }

class ArdourSession : public ::testing::TestWithParam<Form> {};

TEST_P(ArdourSession, ProcessesSavesAndReopens) {
    const Form& form = GetParam();
    const fs::path lv2 = BUILD / "kiln.lv2";
    const fs::path vst3 = BUILD / "kiln.vst3";
    ASSERT_TRUE(fs::exists(lv2 / "manifest.ttl")) << lv2 << " is not built";
    const bool is_vst3 = std::string(form.format) == "VST3";
    ASSERT_TRUE(!is_vst3 || fs::exists(vst3)) << vst3 << " is not built";
    Sandbox box({lv2}, is_vst3 ? std::vector<fs::path>{vst3} : std::vector<fs::path>{});
    if (is_vst3) {
        const ToolRun scan = box.scan_vst3({box.home() / ".vst3/kiln.vst3"}, false);
        ASSERT_EQ(scan.status, 0) << "ardour-vst3-scanner: " << report(scan);
    }

    const Audio input = test_signal();
    write_wav(box.dir() / "input.wav", input);
    const ToolRun render = box.run(quote(LOOM_TOOL_PATH) + " render input.wav reference.wav --plugin " +
                                   quote((BUILD / "kiln.clap").string()) + " --set " + form.drive.as_loom + " --set " +
                                   form.mode.as_loom + " --set " + form.tone.as_loom);
    ASSERT_EQ(render.status, 0) << "loom render: " << report(render);
    const Audio reference = read_wav(box.dir() / "reference.wav");
    ASSERT_EQ(reference.channels.size(), 2u);
    ASSERT_GT(max_difference(reference, input), 0.1) << "Kiln's settings should change the sound";

    const std::string dir = (box.dir() / "kiln").string();
    const std::string name = "kiln";
    const ToolRun made = box.lua("new_session.lua", {dir, name, form.track, form.format, "Kiln"});
    ASSERT_TRUE(finished(made, "new_session.lua")) << "new_session.lua: " << report(made);
    ASSERT_NE(made.out.find("saved\n"), std::string::npos) << report(made);
    const auto defaults = values_of(made.out);
    for (const Setting* s : {&form.drive, &form.mode, &form.tone, &form.bypass}) {
        ASSERT_TRUE(defaults.count(s->name)) << s->name << " missing: " << report(made);
        EXPECT_NEAR(defaults.at(s->name), s->default_value, near_enough(s->default_value)) << s->name;
    }
    ASSERT_EQ(add_to_session(dir, name, form.track, input), "");

    const std::string frames = std::to_string(input.frames());
    const auto number = [](double v) {
        std::ostringstream text;
        text.precision(17);
        text << v;
        return text.str();
    };
    struct Step {
        const char* what;
        std::vector<std::string> args;
        bool off; // Kiln switched off in Ardour: its bypass on, the sound the input's
    };
    const Step steps[] = {
        {"setting the values, saving and bouncing",
         {dir, name, form.track, "Kiln", frames, number(form.drive.in_ardour), number(form.mode.in_ardour),
          number(form.tone.in_ardour)},
         false},
        {"reopening the saved session in a new process and bouncing", {dir, name, form.track, "Kiln", frames}, false},
        {"switching Kiln off in Ardour and bouncing", {dir, name, form.track, "Kiln", frames, "off"}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const ToolRun run = box.lua("session.lua", step.args);
        ASSERT_TRUE(finished(run, "session.lua")) << "session.lua: " << report(run);
        const auto values = values_of(run.out);
        for (const Setting* s : {&form.drive, &form.mode, &form.tone, &form.bypass}) {
            const double expected = s == &form.bypass && !step.off ? s->default_value : s->in_ardour;
            ASSERT_TRUE(values.count(s->name)) << s->name << " missing: " << report(run);
            EXPECT_NEAR(values.at(s->name), expected, near_enough(expected)) << s->name;
        }
        const std::vector<std::string> files = lines_after(run.out, "bounce");
        ASSERT_EQ(files.size(), 2u) << report(run);
        const Audio bounced = read_channels(files);
        if (step.off) // Kiln's bypass, past its 32-sample crossfade, passes the input unchanged
            EXPECT_EQ(max_difference(bounced, input), 0.0) << "the bounce is not the input";
        else
            EXPECT_LE(max_difference(bounced, reference), 1e-5) << "the bounce differs from loom render";
    }

    // The saved session exported by Ardour's command-line tool in a process of its own: the
    // master bus over the session range, as 32-bit floats (the tool's default is 16-bit: every
    // sample rounded to a step of 1/32768, up to 1.5e-5 off), not normalised (-n would scale it
    // to 0 dBFS). The track's fader and the master's are at 0 dB, and the track's stereo panner
    // at its centre passes left and right through.
    //
    // Debian's ardour7-export 7.3 is not deterministic on a loaded machine: now and then, with
    // our plug-ins and with none on the track, it aborts on a corrupted heap, hangs, writes a
    // few wrong samples or the whole export shifted by some samples, and the next run of the
    // same session is right. So it gets three attempts, each under a short time limit; a fault
    // of Kiln's shows in all three, and every failed attempt is listed.
    const fs::path exported = box.dir() / "export.wav";
    std::string failures;
    bool matched = false;
    for (int attempt = 1; attempt <= 3 && !matched; ++attempt) {
        std::error_code ignored;
        fs::remove(exported, ignored);
        const ToolRun run =
            box.run("ardour7-export -b float -o " + quote(exported.string()) + " " + quote(dir) + " " + name, 30);
        const double difference = max_difference(read_wav(exported), reference);
        matched = run.status == 0 && difference <= 1e-5;
        if (!matched)
            failures += "attempt " + std::to_string(attempt) + ": " +
                        (run.status == 0 ? "the export differs from loom render by " + std::to_string(difference) + "\n"
                                         : report(run));
    }
    EXPECT_TRUE(matched) << "ardour7-export:\n" << failures;
    if (matched && !failures.empty()) {
        RecordProperty("ardour7_export_failed_attempts", failures);
        std::printf("ardour7-export needed another attempt:\n%s", failures.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Kiln, ArdourSession, ::testing::ValuesIn(FORMS),
                         [](const ::testing::TestParamInfo<Form>& row) { return std::string(row.param.name); });

} // namespace

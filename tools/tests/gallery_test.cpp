// The gallery of graph descriptions in examples/: every one is checked by `loom check` and
// rendered by `loom render --graph`, so none of them rots; the two the README shows are also
// held to what their blocks' formulas say they do.
#include "run_tool.hpp"
#include "wav_files.hpp"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using loom::test::read_sound;
using loom::test::run_loom;
using loom::test::TempDir;
using loom::test::write_sound;
using Channels = std::vector<std::vector<float>>;

constexpr int FLOAT_WAV = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
constexpr double RATE = 48000.0;

std::vector<fs::path> gallery() {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(LOOM_EXAMPLES_DIR))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Renders `input` through the description in `file` with loom's own engine.
Channels render(const TempDir& dir, const fs::path& file, const Channels& input) {
    const std::string in = dir.file("in.wav");
    const std::string out = dir.file("out.wav");
    write_sound(in, input, static_cast<int>(RATE), FLOAT_WAV);
    const loom::test::ToolRun r = run_loom({"render", in, out, "--graph", file.string()});
    EXPECT_EQ(r.code, 0) << file << ": " << r.err;
    return r.code == 0 ? read_sound(out).channels : Channels{};
}

double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return sum;
}

TEST(Gallery, EveryDescriptionChecksAndRenders) {
    const std::vector<fs::path> files = gallery();
    ASSERT_GE(files.size(), 5u);
    TempDir dir;
    const Channels input = loom::test::test_audio(2, 48000, RATE);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const loom::test::ToolRun check = run_loom({"check", file.string(), "--params", ""});
        EXPECT_EQ(check.code, 0) << check.err;
        EXPECT_EQ(check.err, "");
        const Channels output = render(dir, file, input);
        ASSERT_EQ(output.size(), 2u);
        for (const std::vector<float>& channel : output) {
            ASSERT_EQ(channel.size(), input[0].size());
            for (const float x : channel) ASSERT_TRUE(std::isfinite(x));
            EXPECT_GT(energy(channel, 0, channel.size()), 0.0);
        }
    }
}

// Auto-pan: tremolo at 0.5 Hz, depth 1, channels half a cycle apart. The left gain is
// (1 + sin 2πφ) / 2 and the right (1 − sin 2πφ) / 2, φ = 0.5 t: the left is fully up and the
// right fully down at t = 0.5 s, the other way round at t = 1.5 s.
TEST(Gallery, AutoPanMovesTheSoundFromSideToSide) {
    TempDir dir;
    const Channels input(2, std::vector<float>(96000, 0.5f));
    const Channels output = render(dir, fs::path(LOOM_EXAMPLES_DIR) / "auto_pan.json", input);
    ASSERT_EQ(output.size(), 2u);
    for (const std::size_t i : {24000u, 72000u, 12000u}) {
        const double s = std::sin(2.0 * std::numbers::pi * 0.5 * static_cast<double>(i) / RATE);
        EXPECT_NEAR(output[0][i], 0.5 * (1.0 + s) / 2.0, 1e-5) << i;
        EXPECT_NEAR(output[1][i], 0.5 * (1.0 - s) / 2.0, 1e-5) << i;
    }
}

// Ping-pong delay: the echo comes sync(0.75) = three quarters of a beat later, 375 ms at the
// 120 beats per minute a render without a host tempo runs at; the dry click passes at 1 − 0.35.
TEST(Gallery, PingPongDelayEchoesADottedEighthLater) {
    TempDir dir;
    Channels input(2, std::vector<float>(24000, 0.0f));
    input[0][0] = input[1][0] = 1.0f;
    const Channels output = render(dir, fs::path(LOOM_EXAMPLES_DIR) / "ping_pong_delay.json", input);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_NEAR(output[0][0], 0.65f, 1e-6f);
    EXPECT_NEAR(output[1][0], 0.65f, 1e-6f);
    const std::size_t echo = 18000;
    EXPECT_EQ(energy(output[0], 1, echo - 16) + energy(output[1], 1, echo - 16), 0.0);
    EXPECT_GT(energy(output[0], echo - 16, echo + 64) + energy(output[1], echo - 16, echo + 64), 1e-3);
}

} // namespace

// The demo's measurements, the progress bar and the SVG text, called directly.

#include "loom/tool/analysis.hpp"
#include "loom/tool/format.hpp"
#include "loom/tool/progress.hpp"
#include "loom/tool/signal.hpp"
#include "loom/tool/svg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

namespace {

using namespace loom::tool;

// Sample i is amplitude·sin(2π·hz·i/rate), so the signal starts at exactly 0.
std::vector<float> sine(double hz, double amplitude, double rate, std::size_t frames) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

TEST(Analysis, ASineHasACrestFactorOfThreeDecibels) {
    // 100 whole periods: RMS = amplitude / √2, crest = 20·log10(√2) = 3.0103 dB.
    const Level l = measure(sine(480.0, 0.5, 48000.0, 10000));
    EXPECT_NEAR(l.peak, 0.5, 1e-6);
    EXPECT_NEAR(l.rms, 0.5 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(crest_db(l), 10.0 * std::log10(2.0), 1e-4);
    // The test expects a default Level to give a crest of 0 rather than a division by zero.
    EXPECT_EQ(crest_db(Level{}), 0.0);
    EXPECT_EQ(to_db(0.0), -INFINITY);
}

TEST(Analysis, MeasureTakesEveryChannel) {
    const Audio a{48000.0, {{1.0f, 1.0f}, {0.0f, -2.0f}}};
    const Level l = measure(a);
    EXPECT_EQ(l.peak, 2.0);
    // RMS is taken over all four samples of both channels: (1 + 1 + 0 + 4) / 4 = 6/4, while the
    // peak uses the magnitude of −2.
    EXPECT_DOUBLE_EQ(l.rms, std::sqrt(6.0 / 4.0));
}

TEST(Analysis, FftOfAnImpulseIsFlatAndOfACosineIsTwoLines) {
    std::vector<std::complex<double>> impulse(16, 0.0);
    // A unit impulse has every bin equal to 1.
    impulse[0] = 1.0;
    fft(impulse);
    for (const auto& v : impulse) EXPECT_NEAR(std::abs(v - std::complex<double>(1.0, 0.0)), 0.0, 1e-12);

    std::vector<std::complex<double>> cosine(64);
    // Five cycles in 64 samples split the energy between bins 5 and 64 − 5 = 59, each of magnitude
    // 64/2 = 32.
    for (std::size_t i = 0; i < 64; ++i)
        cosine[i] = std::cos(2.0 * std::numbers::pi * 5.0 * static_cast<double>(i) / 64.0);
    fft(cosine);
    for (std::size_t k = 0; k < 64; ++k) EXPECT_NEAR(std::abs(cosine[k]), k == 5 || k == 59 ? 32.0 : 0.0, 1e-9) << k;
}

TEST(Analysis, AFullScaleSineReadsZeroDecibelsInItsBin) {
    // The bin width is 48000/4096 ≈ 11.72 Hz; a sine at exactly 100 bins sits on a bin centre, and
    // 4096 points give 4096/2 + 1 = 2049 bins.
    const double rate = 48000.0, bin = rate / 4096.0;
    const Spectrum s = spectrum(sine(100.0 * bin, 1.0, rate, 48000), rate, 4096);
    EXPECT_EQ(s.bin_hz, bin);
    ASSERT_EQ(s.db.size(), 2049u);
    EXPECT_NEAR(s.db[100], 0.0, 0.01);
    EXPECT_LT(s.db[200], -90.0);
    EXPECT_LT(s.db[20], -90.0);
}

TEST(Signal, TheTestSignalIsTheBassNoteThenTheChord) {
    const Audio a = test_signal(48000.0, 2);
    ASSERT_EQ(a.channel_count(), 2u);
    // 192000 frames at 48000 Hz are 4 seconds.
    EXPECT_EQ(a.frames(), 192000u);
    EXPECT_EQ(a.channels[0], a.channels[1]);
    // Silent at both ends and between the two parts, never beyond the bass note's peak.
    EXPECT_EQ(a.channels[0].front(), 0.0f);
    // 1.95 s is sample 93600, in the gap between the two parts.
    EXPECT_EQ(a.channels[0][static_cast<std::size_t>(1.95 * 48000)], 0.0f);
    EXPECT_LE(measure(a).peak, 0.5 + 1e-6);
    // The bass part's spectrum peaks at 55 Hz, the chord's at one of its notes.
    const Spectrum bass = spectrum(std::span<const float>(a.channels[0]).subspan(0, 90000), 48000.0, 16384);
    const auto loudest = [](const Spectrum& s) {
        return static_cast<double>(std::max_element(s.db.begin(), s.db.end()) - s.db.begin()) * s.bin_hz;
    };
    EXPECT_NEAR(loudest(bass), 55.0, bass.bin_hz);
}

TEST(Progress, DrawsOnlyWhenEnabledAndClearsItsLine) {
    std::ostringstream off;
    {
        Progress p(off, false, "rendering");
        p.update(1, 2);
    }
    EXPECT_EQ(off.str(), "");

    std::ostringstream on;
    {
        Progress p(on, true, "rendering");
        p.update(1, 4);
        // At 25% the bar of 30 cells gets 7 '#' (7.5 rounded down); the destructor clears the line
        // with \r and ESC[K.
        p.update(1, 4); // the same percentage is not drawn again
        p.update(4, 4);
    }
    EXPECT_EQ(on.str(), "\rrendering [#######-----------------------]  25%"
                        "\rrendering [##############################] 100%"
                        "\r\033[K");
    // Exactly 30 seconds of audio at the given rate turns the bar on, one frame less does not, and
    // a false first argument turns it off at any length.
    EXPECT_TRUE(wants_progress(true, 30 * 48000, 48000.0));
    EXPECT_FALSE(wants_progress(true, 30 * 48000 - 1, 48000.0));
    EXPECT_FALSE(wants_progress(false, 3000 * 48000, 48000.0));
}

TEST(Text, TablesAlignByCharactersAndNumbersAreShortest) {
    // Column 1 is right-aligned; widths count characters, so the three-byte "±1" is two wide.
    TextTable t({"name", "value"}, {1});
    t.add({"±1", "0.5"});
    t.add({"long name", "12"});
    EXPECT_EQ(t.render("  "), "  name       value\n  ±1           0.5\n  long name     12\n");
    EXPECT_EQ(format_number(0.5), "0.5");
    EXPECT_EQ(format_number(0.1), "0.1");          // not a 32-bit float: the 64-bit form
    // 0.1f widened to double is 0.100000001490116…, yet it prints as the float's own shortest
    // form.
    EXPECT_EQ(format_number(double(0.1f)), "0.1"); // a 32-bit float: its own shortest form
    // −0.001 rounded to one decimal prints without a minus sign.
    EXPECT_EQ(format_fixed(-0.001, 1), "0.0");
    EXPECT_EQ(escape_xml("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
}

} // namespace

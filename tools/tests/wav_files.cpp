/*
 * Helpers for the tool tests that write and read sound files through libsndfile, create and remove
 * a scratch folder, and synthesize test signals. Samples are kept per channel in memory and
 * converted to and from libsndfile's interleaved frames on each write or read. Failures to open,
 * read or write stop the test program through fatal instead of returning an error.
 */
#include "wav_files.hpp"

#include "loom/core/fatal.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace loom::test {

void write_sound(const std::string& path, const std::vector<std::vector<float>>& channels, int sample_rate,
                 int format) {
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = static_cast<int>(channels.size());
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) fatal("write_sound: cannot open " + path);
    // The frame count comes from channel 0, and each other channel must hold at least that many
    // samples.
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved(frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c) interleaved[i * channels.size() + c] = channels[c][i];
    if (sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames))
        fatal("write_sound: short write to " + path);
    sf_close(f);
}

SoundFile read_sound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) fatal("read_sound: cannot open " + path);
    SoundFile s;
    s.sample_rate = info.samplerate;
    s.format = info.format;
    const auto channels = static_cast<std::size_t>(info.channels);
    const auto frames = static_cast<std::size_t>(info.frames);
    std::vector<float> interleaved(frames * channels);
    // A short read counts as failure, so every returned channel holds exactly info.frames samples.
    if (sf_readf_float(f, interleaved.data(), info.frames) != info.frames) fatal("read_sound: short read of " + path);
    sf_close(f);
    s.channels.assign(channels, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c) s.channels[c][i] = interleaved[i * channels + c];
    return s;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "loom-tool-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the folder,
    // which is why the pattern string is then stored as the path.
    if (::mkdtemp(pattern.data()) == nullptr) fatal("TempDir: mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload stops the destructor from throwing when removal fails.
    std::filesystem::remove_all(dir, ec);
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so sorting makes the list comparable between runs.
    std::sort(out.begin(), out.end());
    return out;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    if (!f) fatal("write_bytes: cannot write " + path);
}

std::vector<std::vector<float>> test_audio(std::size_t channels, std::size_t frames, double rate) {
    std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The phase 60t + 900t² gives an instantaneous frequency of 60 + 1800t Hz: 60 Hz at the
        // start and 1860 Hz after one second.
        const double sweep = 0.7 * std::sin(2.0 * std::numbers::pi * (60.0 * t + 900.0 * t * t));
        const double chord =
            0.3 * (std::sin(2.0 * std::numbers::pi * 220.0 * t) + std::sin(2.0 * std::numbers::pi * 277.2 * t) +
                   std::sin(2.0 * std::numbers::pi * 329.6 * t));
        // Even channels get the sweep and odd ones the chord, so three channels come out as sweep,
        // chord, sweep.
        for (std::size_t c = 0; c < channels; ++c) out[c][i] = static_cast<float>(c % 2 == 0 ? sweep : chord);
    }
    return out;
}

} // namespace loom::test

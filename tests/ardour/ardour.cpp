/*
 * Runs Ardour's command-line tools against plug-in bundles inside a throwaway folder, and prepares
 * and checks the audio around those runs. Sandbox makes a temporary home with its own
 * configuration, cache and data folders and links the LV2 and VST 3 bundles where the tools look.
 * It runs each command through a shell with that environment and a time limit, collecting its
 * output and status, which report, values_of and lines_after read back. add_to_session puts audio
 * into an existing session file as a region on a named track's playlist, and the WAV helpers and
 * max_difference move audio in and out of files and compare it.
 */
#include "ardour.hpp"

#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace ardour_test {

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void link_into(const fs::path& folder, const std::vector<fs::path>& bundles) {
    fs::create_directories(folder);
    // Links rather than copies, so the tools see the built bundles themselves; a link that already
    // exists makes create_directory_symlink throw.
    for (const fs::path& bundle : bundles) fs::create_directory_symlink(bundle, folder / bundle.filename());
}

// Ardour counts time in superclock ticks, 282 240 000 a second: 5880 a sample at 48 kHz.
std::string superclock(std::size_t frames, int rate) {
    // The per-sample tick count is found first and then multiplied: at 44100 Hz it is 6400, so 10
    // frames give "a64000".
    return "a" + std::to_string(static_cast<unsigned long long>(frames) * (282240000ull / static_cast<unsigned>(rate)));
}

// Replaces the first `from` in `text` by `to`; false when there is none.
bool replace_first(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

} // namespace

Sandbox::Sandbox(const std::vector<fs::path>& lv2_bundles, const std::vector<fs::path>& vst3_bundles) {
    std::string pattern = (fs::temp_directory_path() / "loom_ardour_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder, so pattern
    // holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;
    fs::create_directories(home() / ".config");
    fs::create_directories(home() / ".cache");
    fs::create_directories(home() / ".local/share");
    link_into(dir_ / "lv2", lv2_bundles);
    link_into(home() / ".vst3", vst3_bundles);
}

Sandbox::~Sandbox() {
    std::error_code ignored;
    // The error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ignored);
}

std::string quote(const std::string& word) {
    std::string quoted = "'";
    // Single quotes stop the shell from expanding anything. An embedded quote closes the string,
    // adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ToolRun Sandbox::run(const std::string& command, int seconds) const {
    const std::string h = home().string();
    // LV2_PATH: the sandbox's bundles, and the standard's vocabulary, which names the classes.
    const std::string line = "cd " + quote(dir_.string()) + " && HOME=" + quote(h) +
                             " XDG_CONFIG_HOME=" + quote(h + "/.config") + " XDG_CACHE_HOME=" + quote(h + "/.cache") +
                             " XDG_DATA_HOME=" + quote(h + "/.local/share") +
                             " LV2_PATH=" + quote((dir_ / "lv2").string() + ":/usr/lib/lv2") + " timeout -k 5 " +
                             std::to_string(seconds) + " " + command + " </dev/null 2>&1";
    // Both output streams of the command come through this pipe, because the line sends stderr to
    // stdout; stdin is empty, so the command cannot wait for input.
    FILE* pipe = ::popen(line.c_str(), "r");
    // A pipe that cannot be opened gives an empty-initialized ToolRun.
    if (pipe == nullptr) return {};
    ToolRun result;
    result.seconds = seconds;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // A command ended by a signal, such as the kill that timeout sends 5 seconds after the limit,
    // has no exit status and is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (result.status == 124) result.status = -1; // timeout's own status: the limit was reached
    return result;
}

ToolRun Sandbox::lua(const std::string& script, const std::vector<std::string>& args) const {
    // ARDOUR_LUA_DIR is a macro fixed at compile time; the script path and each argument are
    // quoted separately.
    std::string command = "ardour7-lua " + quote(std::string(ARDOUR_LUA_DIR) + "/" + script);
    for (const std::string& arg : args) command += " " + quote(arg);
    return run(command);
}

ToolRun Sandbox::scan_vst3(const std::vector<fs::path>& bundles, bool verbose) const {
    // LD_LIBRARY_PATH points at the scanner's own folder for this one command only.
    std::string command = "env LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f";
    command += verbose ? " -v" : " -q";
    for (const fs::path& bundle : bundles) command += " " + quote(bundle.string());
    return run(command);
}

std::string report(const ToolRun& run) {
    std::vector<std::string> kept;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
        if (line.find("lilv_world_load") == std::string::npos && line.find("manifest.ttl") == std::string::npos)
            kept.push_back(line);
    // Only the last 30 kept lines are shown: with 45 kept, those at indexes 15 to 44.
    const std::size_t from = kept.size() > 30 ? kept.size() - 30 : 0;
    std::string text = run.status == -1 ? "killed, or stopped after " + std::to_string(run.seconds) + " s"
                                        : "exit status " + std::to_string(run.status);
    text += ", output:\n";
    for (std::size_t i = from; i < kept.size(); ++i) text += "  " + kept[i] + "\n";
    return text;
}

// Reads lines of the form "value NAME NUMBER". A later line for the same name replaces the earlier
// value, and lines whose number does not parse are skipped.
std::map<std::string, double> values_of(const std::string& out) {
    std::map<std::string, double> values;
    for (const std::string& rest : lines_after(out, "value")) {
        std::istringstream fields(rest);
        std::string name;
        double value = 0.0;
        if (fields >> name >> value) values[name] = value;
    }
    return values;
}

std::vector<std::string> lines_after(const std::string& out, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix + " ", 0) == 0) found.push_back(line.substr(prefix.size() + 1));
    return found;
}

void write_wav(const fs::path& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = static_cast<int>(audio.channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
    // libsndfile takes frames interleaved: sample i of channel c goes to index i × channel count +
    // c.
    std::vector<float> interleaved(audio.frames() * audio.channels.size());
    for (std::size_t i = 0; i < audio.frames(); ++i)
        for (std::size_t c = 0; c < audio.channels.size(); ++c)
            interleaved[i * audio.channels.size() + c] = audio.channels[c][i];
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(audio.frames()));
    sf_close(file);
}

Audio read_wav(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // A file that cannot be opened reads as a default-constructed Audio.
    if (file == nullptr) return {};
    const auto frames = static_cast<std::size_t>(info.frames);
    const auto count = static_cast<std::size_t>(info.channels);
    std::vector<float> interleaved(frames * count);
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    Audio audio{info.samplerate, std::vector<std::vector<float>>(count, std::vector<float>(frames))};
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < count; ++c) audio.channels[c][i] = interleaved[i * count + c];
    return audio;
}

Audio read_channels(const std::vector<std::string>& paths) {
    Audio joined;
    for (const std::string& path : paths) {
        Audio one = read_wav(path);
        // Any file that is missing or not mono makes the whole result empty. The rate is that of
        // the last file read, and an empty list of paths gives a default Audio.
        if (one.channels.size() != 1) return {};
        joined.rate = one.rate;
        joined.channels.push_back(std::move(one.channels[0]));
    }
    return joined;
}

std::string add_to_session(const fs::path& dir, const std::string& name, const std::string& track, const Audio& audio) {
    const fs::path file = dir / (name + ".ardour");
    std::string xml = read_text(file);
    if (xml.empty()) return "cannot read " + file.string();

    // New object ids above every id of the session, and the session's counter moved past them.
    const std::string counter_key = "id-counter=\"";
    const std::size_t counter_at = xml.find(counter_key);
    if (counter_at == std::string::npos) return file.string() + " has no id-counter";
    const std::size_t digits = counter_at + counter_key.size();
    const std::size_t digits_end = xml.find('"', digits);
    unsigned long long next = std::stoull(xml.substr(digits, digits_end - digits));
    const std::size_t channels = audio.channels.size();
    std::vector<std::string> source_ids;
    // Example: id-counter 100 with stereo audio gives sources 100 and 101, the whole-file region
    // 102, the playlist region 103 and the range 104, and the counter becomes 105; stoull throws
    // if the counter is not a number.
    for (std::size_t c = 0; c < channels; ++c) source_ids.push_back(std::to_string(next++));
    const std::string whole_region_id = std::to_string(next++);
    const std::string region_id = std::to_string(next++);
    const std::string range_id = std::to_string(next++);
    xml.replace(digits, digits_end - digits, std::to_string(next));

    // Ardour splits an imported file into mono files named by channel, %L and %R for two, in the
    // audio folder named after the session's folder.
    const fs::path folder = dir / "interchange" / dir.filename() / "audiofiles";
    fs::create_directories(folder);
    std::string sources = "<Sources>\n";
    for (std::size_t c = 0; c < channels; ++c) {
        // Names follow the channel count: input.wav for mono, input%L.wav and input%R.wav for
        // stereo, and input%0.wav, input%1.wav and so on for more.
        const std::string file_name = "input" +
                                      (channels == 2   ? std::string(c == 0 ? "%L" : "%R")
                                       : channels == 1 ? ""
                                                       : "%" + std::to_string(c)) +
                                      ".wav";
        write_wav(folder / file_name, Audio{audio.rate, {audio.channels[c]}});
        sources += "    <Source name=\"" + file_name + "\" type=\"audio\" flags=\"\" id=\"" + source_ids[c] +
                   "\" channel=\"0\" origin=\"\" gain=\"1\"/>\n";
    }
    sources += "  </Sources>";

    // Fades off: Ardour otherwise fades every region in and out over 64 samples.
    const auto region = [&](const std::string& id, bool whole_file) {
        // One region over the whole audio from position zero, naming every channel's source as
        // both source and master source. The whole-file flag separates the region listed under
        // Regions from the one placed in the playlist.
        std::string entry = "<Region name=\"input\" muted=\"0\" opaque=\"1\" locked=\"0\" video-locked=\"0\" "
                            "automatic=\"0\" whole-file=\"" +
                            std::string(whole_file ? "1" : "0") +
                            "\" import=\"1\" external=\"0\" sync-marked=\"0\" left-of-split=\"0\" "
                            "right-of-split=\"0\" hidden=\"0\" position-locked=\"0\" valid-transients=\"0\" "
                            "start=\"a0\" length=\"" +
                            superclock(audio.frames(), audio.rate) +
                            "@a0\" sync-position=\"a0\" ancestral-start=\"a0\" ancestral-length=\"a0@a0\" "
                            "stretch=\"1\" shift=\"1\" layering-index=\"0\" tags=\"\" contents=\"0\" "
                            "envelope-active=\"0\" default-fade-in=\"0\" default-fade-out=\"0\" "
                            "fade-in-active=\"0\" fade-out-active=\"0\" scale-amplitude=\"1\" id=\"" +
                            id + "\" type=\"audio\" first-edit=\"nothing\"";
        for (std::size_t c = 0; c < channels; ++c)
            entry += " source-" + std::to_string(c) + "=\"" + source_ids[c] + "\"";
        for (std::size_t c = 0; c < channels; ++c)
            entry += " master-source-" + std::to_string(c) + "=\"" + source_ids[c] + "\"";
        return entry + " channels=\"" + std::to_string(channels) + "\"/>";
    };
    // Each of these sections must still be empty in the session. The first one that is not stops
    // the edit here, before the file is written, so the file stays unchanged.
    if (!replace_first(xml, "<Sources/>", sources)) return file.string() + " has sources already";
    if (!replace_first(xml, "<Regions/>", "<Regions>\n    " + region(whole_region_id, true) + "\n  </Regions>"))
        return file.string() + " has regions already";
    if (!replace_first(xml, "<Locations/>",
                       "<Locations>\n    <Location id=\"" + range_id + "\" name=\"session\" start=\"a0\" end=\"" +
                           superclock(audio.frames(), audio.rate) +
                           "\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/>\n  </Locations>"))
        return file.string() + " has locations already";

    // The track's playlist, empty: <Playlist ... name="TRACK" .../>.
    const std::string named = "name=\"" + track + "\"";
    // Walks the Playlist tags in order and takes the first one whose text contains the track's
    // name attribute.
    for (std::size_t at = xml.find("<Playlist "); at != std::string::npos; at = xml.find("<Playlist ", at + 1)) {
        const std::size_t end = xml.find('>', at);
        const std::string tag = xml.substr(at, end + 1 - at);
        if (tag.find(named) == std::string::npos) continue;
        // A tag that does not end in /> already has content, and this code does not merge into it.
        if (tag.size() < 2 || tag[tag.size() - 2] != '/') return "the playlist of " + track + " is not empty";
        xml.replace(at, tag.size(),
                    tag.substr(0, tag.size() - 2) + ">\n      " + region(region_id, false) + "\n    </Playlist>");
        // The session file is rewritten only here, after every edit has succeeded; the empty
        // string returned means success.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << xml;
        return {};
    }
    return file.string() + " has no playlist named " + track;
}

double max_difference(const Audio& a, const Audio& b) {
    // Audio of different shapes, or a NaN in any difference, compares as infinitely far apart, so
    // any finite tolerance rejects it.
    if (a.channels.size() != b.channels.size() || a.frames() != b.frames())
        return std::numeric_limits<double>::infinity();
    double worst = 0.0;
    for (std::size_t c = 0; c < a.channels.size(); ++c)
        for (std::size_t i = 0; i < a.frames(); ++i) {
            const double d = std::fabs(static_cast<double>(a.channels[c][i]) - static_cast<double>(b.channels[c][i]));
            if (std::isnan(d)) return std::numeric_limits<double>::infinity();
            worst = std::max(worst, d);
        }
    return worst;
}

} // namespace ardour_test

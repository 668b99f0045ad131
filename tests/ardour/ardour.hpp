// Running Debian's Ardour 7 tools from the tests: each test gets a sandbox, a temporary folder
// that is Ardour's home, configuration and cache folder and holds the plug-in paths it scans,
// so nothing is read from or written to the user's own; the tools run with a time limit and
// their output is kept for the failure messages.

#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ardour_test {

struct ToolRun {
    int status = -1; // the exit status, or -1 when the tool was killed or could not start
    std::string out; // standard output and standard error, interleaved
    int seconds = 0; // the time limit it ran under
};

// Seconds a tool may run before the sandbox kills it (Ardour starts in about three).
inline constexpr int TIME_LIMIT = 120;

class Sandbox {
public:
    // A new temporary folder holding home/ and the plug-in folders: lv2/ links to each LV2
    // bundle given, home/.vst3/ (where Ardour looks for VST 3 bundles) to each VST 3 bundle.
    Sandbox(const std::vector<std::filesystem::path>& lv2_bundles,
            const std::vector<std::filesystem::path>& vst3_bundles);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path home() const { return dir_ / "home"; }

    // Runs a command line (its words quoted by the caller) with the sandbox's environment, at
    // most `seconds`.
    ToolRun run(const std::string& command, int seconds = TIME_LIMIT) const;
    // ardour7-lua (Ardour's headless Lua session tool) on a script of this folder.
    ToolRun lua(const std::string& script, const std::vector<std::string>& args) const;
    // Ardour's VST 3 scanner on the bundles, always scanning anew (-f); verbose, it prints what
    // it found. Ardour's other tools find a VST 3 plug-in only in the cache it writes.
    ToolRun scan_vst3(const std::vector<std::filesystem::path>& bundles, bool verbose) const;

private:
    std::filesystem::path dir_;
};

std::string quote(const std::string& word);

// What a tool printed, for a failure message: its status and its last lines, without lilv's
// reports of each folder it could not read.
std::string report(const ToolRun& run);

// Lines "value NAME VALUE" of the session scripts, by name.
std::map<std::string, double> values_of(const std::string& out);
// Lines "PREFIX REST", each REST in order.
std::vector<std::string> lines_after(const std::string& out, const std::string& prefix);

struct Audio {
    int rate = 48000;
    std::vector<std::vector<float>> channels; // one run of samples per channel

    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// 32-bit float WAV files; reading a missing or unreadable file gives no channels.
void write_wav(const std::filesystem::path& path, const Audio& audio);
Audio read_wav(const std::filesystem::path& path);
// One file per channel, joined (as Ardour writes a bounce).
Audio read_channels(const std::vector<std::string>& paths);

// Puts the audio on the track of the saved session NAME in DIR as Ardour's import leaves it: a
// mono file per channel in the session's audio folder, a source entry for each, a region over
// them in the track's playlist and in the session's region list, no fades, and the session
// range over the region. The session must have no sources, regions or locations yet. Returns
// an empty text, or what went wrong.
std::string add_to_session(const std::filesystem::path& dir, const std::string& name, const std::string& track,
                           const Audio& audio);

// The largest difference between two signals of the same shape, or infinity when the shapes
// differ.
double max_difference(const Audio& a, const Audio& b);

} // namespace ardour_test

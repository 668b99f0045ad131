// Ardour's VST 3 scanner (the program Ardour runs on each bundle before it offers the plug-ins
// in it) loads build/kiln.vst3 and build/reel.vst3 and writes what it found into its cache, the
// only place the rest of Ardour reads a VST 3 plug-in's class from: one class per bundle, with
// the identity's texts, the sub-categories its features give, the class id derived from its id
// and the default stereo buses, no side chain and no MIDI.

#include "ardour.hpp"
#include "loom/vst3/factory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ardour_test;

using Attributes = std::map<std::string, std::string>;

// The attributes of each element with this name in an XML text Ardour wrote (attribute values
// in double quotes, with no quotes inside).
std::vector<Attributes> elements(const std::string& xml, const std::string& name) {
    std::vector<Attributes> found;
    const std::string open = "<" + name + " ";
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const std::size_t end = xml.find('>', at);
        const std::string tag = xml.substr(at + open.size(), end - at - open.size());
        Attributes attributes;
        for (std::size_t p = 0;;) {
            const std::size_t equals = tag.find("=\"", p);
            if (equals == std::string::npos) break;
            const std::size_t key = tag.find_last_of(' ', equals) + 1; // 0 when there is no space before
            const std::size_t close = tag.find('"', equals + 2);
            attributes[tag.substr(key, equals - key)] = tag.substr(equals + 2, close - equals - 2);
            p = close + 1;
        }
        found.push_back(attributes);
    }
    return found;
}

struct Bundle {
    const char* file; // in the build folder
    const char* id;   // the identity's id
    Attributes expected;
};

const Bundle BUNDLES[] = {
    {"kiln.vst3",
     "velloran-labs.kiln",
     {{"name", "Kiln"},
      {"vendor", "Velloran Labs"},
      {"category", "Fx|Distortion"},
      {"version", "0.1.0"},
      {"url", "https://velloran-labs.com"},
      {"n_inputs", "2"},
      {"n_outputs", "2"},
      {"n_aux_inputs", "0"},
      {"n_aux_outputs", "0"},
      {"n_midi_inputs", "0"},
      {"n_midi_outputs", "0"}}},
    {"reel.vst3",
     "velloran-labs.reel",
     {{"name", "Reel"},
      {"vendor", "Velloran Labs"},
      {"category", "Fx|Delay|Stereo"},
      {"version", "0.1.0"},
      {"url", "https://velloran-labs.com"},
      {"n_inputs", "2"},
      {"n_outputs", "2"},
      {"n_aux_inputs", "0"},
      {"n_aux_outputs", "0"},
      {"n_midi_inputs", "0"},
      {"n_midi_outputs", "0"}}},
};

TEST(ArdourVst3Scanner, ReportsEachClassOfBothBundles) {
    std::vector<fs::path> built;
    for (const Bundle& b : BUNDLES) built.push_back(fs::path(LOOM_BUILD_DIR) / b.file);
    Sandbox box({}, built);
    std::vector<fs::path> bundles;
    for (const Bundle& b : BUNDLES) bundles.push_back(box.home() / ".vst3" / b.file);

    const ToolRun scan = box.scan_vst3(bundles, true);
    ASSERT_EQ(scan.status, 0) << report(scan);
    EXPECT_NE(scan.out.find("Found Plugin: Kiln"), std::string::npos) << report(scan);
    EXPECT_NE(scan.out.find("Found Plugin: Reel"), std::string::npos) << report(scan);

    // One cache file per bundle, named by a hash of its path.
    std::map<std::string, std::string> caches; // bundle path -> the cache's text
    const fs::path folder = box.home() / ".cache/ardour7/vst";
    ASSERT_TRUE(fs::is_directory(folder)) << "the scanner wrote no cache: " << report(scan);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".v3i") continue;
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        const std::vector<Attributes> cache = elements(text.str(), "VST3Cache");
        ASSERT_EQ(cache.size(), 1u) << entry.path();
        caches[cache[0].at("bundle")] = text.str();
    }
    ASSERT_EQ(caches.size(), std::size(BUNDLES));

    for (std::size_t i = 0; i < std::size(BUNDLES); ++i) {
        SCOPED_TRACE(BUNDLES[i].file);
        ASSERT_TRUE(caches.count(bundles[i].string()));
        const std::vector<Attributes> classes = elements(caches[bundles[i].string()], "VST3Info");
        ASSERT_EQ(classes.size(), 1u);
        Attributes expected = BUNDLES[i].expected;
        expected["uid"] = loom::vst3::uid_text(loom::vst3::class_id(BUNDLES[i].id));
        for (const auto& [key, value] : expected) {
            ASSERT_TRUE(classes[0].count(key)) << key;
            EXPECT_EQ(classes[0].at(key), value) << key;
        }
    }
}

} // namespace

// The CLAP export unit of the test plug-in: its identity texts and `clap_entry` over its type.

#include "loom/clap/export.hpp"
#include "test_plugin.hpp"

#include <string_view>

namespace {

namespace lc = loom::clap;

constexpr std::string_view FEATURES[] = {lc::CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, "utility"};

constexpr lc::ClapConfig CONFIG = {.id = "loom.test-gain",
                                   .name = "Test Gain",
                                   .vendor = "loom",
                                   .url = "https://loom.invalid/test-gain",
                                   .version = "1.0.0",
                                   .description = "A per-channel gain for testing the CLAP wrapper.",
                                   .features = FEATURES};

} // namespace

LOOM_CLAP_EXPORT(loom::test::GainPlugin, CONFIG);

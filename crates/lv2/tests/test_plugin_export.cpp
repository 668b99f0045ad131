// The LV2 export unit of the test plug-in: its identity texts, the registry, the exported
// lv2_descriptor and the registry for the bundle writer.

#include "loom/lv2/registry.hpp"
#include "test_plugin.hpp"

#include <string_view>

namespace {

constexpr std::string_view FEATURES[] = {"audio-effect", "utility"};

constexpr loom::Identity IDENTITY = {.id = "loom.test-gain",
                                     .name = "Test Gain",
                                     .vendor = "loom",
                                     .url = "https://loom.invalid/",
                                     .version = "1.2.3",
                                     .description = "A per-channel gain for testing the LV2 wrapper.",
                                     .features = FEATURES};

loom::test::GainPlugin* last = nullptr;

// Builds the plug-in object and remembers it for the tests.
std::unique_ptr<loom::Inner> make() {
    auto adapter = std::make_unique<loom::Adapter<loom::test::GainPlugin>>();
    last = &adapter->plugin;
    return adapter;
}

constinit loom::lv2::Registry REGISTRY{IDENTITY, make, loom::test::GainPlugin::layout};

} // namespace

loom::test::GainPlugin* loom::test::last_made() noexcept { return last; }

loom::lv2::Registry& loom::lv2::bundle_registry() { return REGISTRY; }

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return loom::lv2::descriptor(REGISTRY, index);
}

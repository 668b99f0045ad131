// The threads LV2 lets race on one instance: a host thread saves the state (and racing threads
// ask for the descriptors of a library not yet used) while the audio thread runs with changing
// control ports. Run under ThreadSanitizer by the `tsan` preset (label `concurrency`).

#include "loom/core/state.hpp"
#include "loom/lv2/state.hpp"
#include "lv2_host.hpp"
#include "test_plugin.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace {

using loom::test::Lv2Instance;
using loom::test::StateMap;
using loom::test::UridMap;

TEST(Lv2Concurrency, RacingThreadsGetTheSameDescriptors) {
    std::vector<const LV2_Descriptor*> seen(6);
    std::latch start(static_cast<std::ptrdiff_t>(seen.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = lv2_descriptor(static_cast<std::uint32_t>(i % 2));
        });
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], lv2_descriptor(static_cast<std::uint32_t>(i % 2)));
}

TEST(Lv2Concurrency, SaveRacesRun) {
    UridMap map;
    Lv2Instance instance(lv2_descriptor(0), map.features(), 48000.0, 256);
    instance.activate();
    const auto& state =
        *static_cast<const LV2_State_Interface*>(lv2_descriptor(0)->extension_data(LV2_STATE__interface));
    const LV2_Handle handle = instance.get();

    std::thread audio([&] {
        for (int i = 0; i < 300; ++i) {
            instance.control_of("gain_1") = static_cast<float>(-(i % 60));
            instance.control_of("enabled") = static_cast<float>(i % 2);
            instance.run(256);
        }
    });
    for (int i = 0; i < 300; ++i) {
        StateMap saved;
        EXPECT_EQ(state.save(handle, StateMap::store, &saved, LV2_STATE_IS_POD, loom::test::NO_FEATURES),
                  LV2_STATE_SUCCESS);
        // Whatever values it caught, a save is a whole state.
        loom::ParamSet scratch = loom::test::GainPlugin().params();
        EXPECT_EQ(saved.properties.size(), 1u);
        if (!saved.properties.empty()) {
            EXPECT_TRUE(loom::state::load(scratch, saved.properties.begin()->second.bytes));
        }
    }
    audio.join();
}

} // namespace

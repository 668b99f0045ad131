// kiln.clap under racing threads: several threads ask for the descriptor at once. The main
// thread racing the audio thread is the shared suite's (plugins/suite), for every plug-in.
// Run under ThreadSanitizer by the `tsan` preset (label `concurrency`).
#include "fake_host.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace {

namespace lc = loom::clap;

constexpr char KILN_ID[] = "velloran-labs.kiln";

TEST(KilnClapConcurrency, RacingThreadsGetOneDescriptor) {
    const lc::clap_plugin_entry_t& entry = loom::test::module_entry(KILN_CLAP_PATH);
    ASSERT_TRUE(entry.init(KILN_CLAP_PATH));
    const auto& factory = *static_cast<const lc::clap_plugin_factory_t*>(entry.get_factory(lc::CLAP_PLUGIN_FACTORY_ID));
    std::vector<const lc::clap_plugin_descriptor_t*> seen(6);
    std::latch start(static_cast<std::ptrdiff_t>(seen.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = factory.get_plugin_descriptor(&factory, 0);
        });
    for (std::thread& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (const auto* d : seen) EXPECT_EQ(d, seen[0]);
    EXPECT_STREQ(seen[0]->id, KILN_ID);
}

} // namespace

// The controller's calls from the host's main thread while the audio thread processes: values,
// texts, states and latency announcements race the process calls without a data race (run under
// ThreadSanitizer), and what the controller last set is what it reads back.

#include "instance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace loom::vst3;
using loom::test::Block;
using loom::test::Instance;

TEST(ControllerConcurrency, MainThreadCallsRaceProcessSafely) {
    Instance p;
    host::Handler handler;
    ASSERT_EQ(p.controller->setComponentHandler(&handler), kResultOk);
    p.start(2);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};

    std::thread audio([&] {
        host::ParamChanges in, out;
        Block block(2, 64);
        block.data.inputParameterChanges = &in;
        block.data.outputParameterChanges = &out;
        for (int n = 0; !stop.load(std::memory_order_relaxed) || n < 200; ++n) {
            in.clear();
            out.clear();
            in.add(1, 0, (n % 10) / 10.0);
            in.add(256, 0, (n % 3) / 2.0); // the latency moves
            EXPECT_EQ(p.processor->process(block.data), kResultOk);
            if (n % 7 == 0) {
                p.processor->setProcessing(0);
                p.processor->setProcessing(1);
            }
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    for (int n = 0; n < 300; ++n) {
        ASSERT_EQ(p.controller->setParamNormalized(0, (n % 5) / 4.0), kResultOk);
        EXPECT_EQ(p.controller->getParamNormalized(0), (n % 5) / 4.0);
        p.controller->getParamNormalized(1);
        p.controller->getParamNormalized(640);
        String128 text{};
        p.controller->getParamStringByValue(128, 0.5, text);
        ParameterInfo info{};
        p.controller->getParameterInfo(n % 7, info);
        host::MemoryStream state;
        ASSERT_EQ(p.component->getState(&state), kResultOk);
        state.position = 0;
        ASSERT_EQ(p.component->setState(&state), kResultOk);
        state.position = 0;
        ASSERT_EQ(p.controller->setComponentState(&state), kResultOk);
        p.processor->getLatencySamples();
        p.processor->getTailSamples();
    }
    stop.store(true);
    audio.join();
    EXPECT_GE(blocks.load(), 200);
    // Latency changes were announced from this thread only, each with the one flag.
    for (const int32 flags : handler.restarts) EXPECT_EQ(flags, kLatencyChanged);
    ASSERT_EQ(p.component->terminate(), kResultOk);
}

} // namespace

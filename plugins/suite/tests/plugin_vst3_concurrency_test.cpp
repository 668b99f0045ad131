// Every plug-in of plugins/ loaded from its VST 3 bundle under racing threads, the way hosts use
// it: the main thread sets and reads values, converts texts, lists parameters, reads latency and
// tail, saves and loads states while the audio thread processes blocks with parameter queues
// (points through the block) and output changes. Run under ThreadSanitizer by the `tsan` preset
// (label `concurrency`); elsewhere it still checks the values and the results.
#include "plugins.hpp"

#include "noise.hpp"
#include "loom/test/row_name.hpp"
#include "loom/vst3/abi.hpp"
#include "loom/vst3/host.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

namespace v3 = loom::vst3;
using loom::test::PluginRow;

constexpr std::uint32_t FRAMES = 100; // not a multiple of 32: periods straddle host blocks

class PluginVst3Concurrency : public ::testing::TestWithParam<PluginRow> {};

// Both threads use one component for the whole test, and the main thread's calls are made while
// the audio thread runs blocks without pause.
TEST_P(PluginVst3Concurrency, MainThreadRacesTheAudioThread) {
    const PluginRow& row = GetParam();
    v3::host::Module module(row.vst3_path);
    ASSERT_NE(module.factory, nullptr) << module.error;
    v3::PClassInfo info{};
    ASSERT_EQ(module.factory->getClassInfo(0, &info), v3::kResultOk);
    void* object = nullptr;
    ASSERT_EQ(module.factory->createInstance(info.cid, v3::IComponent::iid.data(), &object), v3::kResultOk);
    auto* component = static_cast<v3::IComponent*>(object);
    // The processor and the controller are queried from the component itself, so both threads work
    // on the same object.
    auto* processor = v3::host::query<v3::IAudioProcessor>(component);
    auto* controller = v3::host::query<v3::IEditController>(component);
    v3::host::Handler handler;
    ASSERT_EQ(component->initialize(nullptr), v3::kResultOk);
    // The handler records every restart request; the flags are checked after the audio thread has
    // been joined.
    ASSERT_EQ(controller->setComponentHandler(&handler), v3::kResultOk);
    // The processing setup is real-time, 32-bit samples, FRAMES frames per block at 48000 Hz.
    v3::ProcessSetup setup{v3::kRealtime, v3::kSample32, static_cast<v3::int32>(FRAMES), 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), v3::kResultOk);
    ASSERT_EQ(component->setActive(1), v3::kResultOk);
    ASSERT_EQ(processor->setProcessing(1), v3::kResultOk);
    const auto count = static_cast<v3::int32>(row.params.size());

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        auto signal = kiln::test::noise(2, FRAMES, 1);
        std::vector<float*> pointers = {signal[0].data(), signal[1].data()};
        v3::AudioBusBuffers bus{};
        bus.numChannels = 2;
        bus.channelBuffers32 = pointers.data();
        v3::host::ParamChanges in(row.params.size(), 4), out(row.params.size(), 4);
        v3::ProcessData data{};
        data.symbolicSampleSize = v3::kSample32;
        data.numSamples = FRAMES;
        data.numInputs = data.numOutputs = 1;
        data.inputs = data.outputs = &bus;
        data.inputParameterChanges = &in;
        data.outputParameterChanges = &out;
        // The loop keeps running until stop is set and it has processed at least 100 blocks, so
        // the processor sees 100 blocks even if the main thread finishes first.
        for (int n = 0; !stop.load(std::memory_order_relaxed) || n < 100; ++n) {
            in.clear();
            out.clear();
            for (std::size_t i = 0; i < row.params.size(); ++i) {
                // Each block, a parameter gets a queue only when (n + i) is a multiple of 3; for
                // example, at n = 4 that is i = 2, 5, 8 and so on.
                if ((n + i) % 3 != 0) continue;
                v3::int32 index = 0;
                v3::IParamValueQueue* queue = in.addParameterData(static_cast<v3::ParamID>(i * 128), index);
                // Two points in [0, 1] per queue: at n = 3, 0.5 at offset 0 and 0.75 at offset 3;
                // when n is a multiple of FRAMES, both points fall on offset 0.
                queue->addPoint(0, (n % 7) / 6.0, index);
                queue->addPoint(static_cast<v3::int32>(n % FRAMES), (n % 5) / 4.0, index);
            }
            EXPECT_EQ(processor->process(data), v3::kResultOk);
            // The output is fed back as the next input, halved plus 0.1, with anything non-finite
            // turned into 0, so the signal stays bounded and tends towards 0.2.
            for (auto& channel : signal)
                for (float& x : channel) x = std::isfinite(x) ? x * 0.5f + 0.1f : 0.0f;
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    for (int n = 0; n < 200; ++n) {
        // Ids cycle through the parameters, i × 128 for parameter i = n % count.
        const auto id = static_cast<v3::ParamID>((n % count) * 128);
        controller->setParamNormalized(id, (n % 9) / 8.0);
        const double value = controller->getParamNormalized(id);
        // Whatever the audio thread did in between, the value read back must stay normalized.
        EXPECT_TRUE(value >= 0.0 && value <= 1.0);
        v3::String128 text{};
        controller->getParamStringByValue(id, value, text);
        v3::ParameterInfo param{};
        controller->getParameterInfo(n % count, param);
        processor->getLatencySamples();
        processor->getTailSamples();
        v3::host::MemoryStream state;
        // The state stream is rewound before each load because every read advances its position;
        // the same bytes then go to the component and to the controller.
        ASSERT_EQ(component->getState(&state), v3::kResultOk);
        state.position = 0;
        ASSERT_EQ(component->setState(&state), v3::kResultOk);
        state.position = 0;
        ASSERT_EQ(controller->setComponentState(&state), v3::kResultOk);
    }
    // Stopping comes only after the main loop; the audio thread may still run until it reaches its
    // 100 blocks.
    stop.store(true);
    audio.join();
    EXPECT_GE(blocks.load(), 100);
    // Latency change is the only restart request allowed while values and states change.
    for (const v3::int32 flags : handler.restarts) EXPECT_EQ(flags, v3::kLatencyChanged);
    // The component is deactivated and terminated before the three interfaces are released.
    component->setActive(0);
    component->terminate();
    controller->release();
    processor->release();
    component->release();
}

INSTANTIATE_TEST_SUITE_P(All, PluginVst3Concurrency, ::testing::ValuesIn(loom::test::PLUGINS), loom::test::RowName{});

} // namespace

#pragma once
// A test host's hold on one plug-in object of the test plug-in, made by the factory compiled into
// the tests (GetPluginFactory of its export unit), with the interfaces a host asks it for, the
// calls to set it up, and one block of float buffers to process.

#include "test_plugin.hpp"

#include "loom/vst3/abi.hpp"
#include "loom/vst3/component.hpp"
#include "loom/vst3/factory.hpp"
#include "loom/vst3/host.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

extern "C" loom::vst3::IPluginFactory* GetPluginFactory();

namespace loom::test {

using vst3::host::query;

struct Instance {
    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IEditController* controller = nullptr;

    Instance() {
        vst3::IPluginFactory* factory = GetPluginFactory();
        const vst3::Uid cid = vst3::class_id(TEST_IDENTITY.id);
        void* object = nullptr;
        EXPECT_EQ(factory->createInstance(cid.data(), vst3::IComponent::iid.data(), &object), vst3::kResultOk);
        factory->release();
        component = static_cast<vst3::IComponent*>(object);
        processor = query<vst3::IAudioProcessor>(component);
        controller = query<vst3::IEditController>(component);
    }
    ~Instance() {
        controller->release();
        processor->release();
        component->release();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The wrapper's object and the plug-in object inside it, for what only tests look at.
    vst3::Component& object() { return *static_cast<vst3::Component*>(component); }
    GainPlugin& plugin() { return static_cast<Adapter<GainPlugin>&>(object().plugin_object()).plugin; }

    // initialize, the arrangement of `channels`, setupProcessing, setActive and setProcessing.
    void start(std::uint32_t channels = 2, double rate = 48000.0, std::int32_t block = 256) {
        ASSERT_EQ(component->initialize(nullptr), vst3::kResultOk);
        vst3::SpeakerArrangement in = vst3::arrangement_for(channels), out = in;
        ASSERT_EQ(processor->setBusArrangements(&in, 1, &out, 1), vst3::kResultTrue);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, block, rate};
        ASSERT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
        ASSERT_EQ(component->activateBus(vst3::kAudio, vst3::kInput, 0, 1), vst3::kResultOk);
        ASSERT_EQ(component->activateBus(vst3::kAudio, vst3::kOutput, 0, 1), vst3::kResultOk);
        ASSERT_EQ(component->setActive(1), vst3::kResultOk);
        ASSERT_EQ(processor->setProcessing(1), vst3::kResultOk);
    }
};

// One block of separate input and output buffers, `channels` × `frames`.
struct Block {
    std::vector<std::vector<float>> in, out;
    std::vector<float*> in_ptrs, out_ptrs;
    vst3::AudioBusBuffers in_bus{}, out_bus{};
    vst3::ProcessData data{};

    Block(std::uint32_t channels, std::int32_t frames, float value = 0.5f)
        : in(channels, std::vector<float>(static_cast<std::size_t>(frames), value)),
          out(channels, std::vector<float>(static_cast<std::size_t>(frames), 0.0f)) {
        for (auto& c : in) in_ptrs.push_back(c.data());
        for (auto& c : out) out_ptrs.push_back(c.data());
        in_bus.numChannels = static_cast<vst3::int32>(channels);
        in_bus.channelBuffers32 = in_ptrs.data();
        out_bus.numChannels = static_cast<vst3::int32>(channels);
        out_bus.channelBuffers32 = out_ptrs.data();
        data.processMode = vst3::kRealtime;
        data.symbolicSampleSize = vst3::kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in_bus;
        data.outputs = &out_bus;
    }
};

} // namespace loom::test

// The cost of a process call through the VST 3 wrapper (parameter queues, input copy,
// flush-to-zero, meters, latency and tail reads) against the same plug-in object driven
// directly; with the changes at the block start, and with a ramp of points through the block
// (the block runs in one piece per point).

#include "loom/core/inner.hpp"
#include "loom/vst3/component.hpp"
#include "loom/vst3/host.hpp"
#include "test_plugin.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

namespace {

namespace v3 = loom::vst3;

// range(0): channels, range(1): frames, range(2): points per queue (two queues, gain 1 and tone).
void BM_Vst3Process(benchmark::State& state) {
    const auto channels = static_cast<std::uint32_t>(state.range(0));
    const auto frames = static_cast<v3::int32>(state.range(1));
    const auto points = static_cast<v3::int32>(state.range(2));
    auto* component = static_cast<v3::IComponent*>(new v3::Component(loom::make_inner<loom::test::GainPlugin>()));
    auto* processor = v3::host::query<v3::IAudioProcessor>(component);
    component->initialize(nullptr);
    v3::SpeakerArrangement arr = v3::arrangement_for(channels), in_arr = arr;
    processor->setBusArrangements(&in_arr, 1, &arr, 1);
    v3::ProcessSetup setup{v3::kRealtime, v3::kSample32, frames, 48000.0};
    processor->setupProcessing(setup);
    component->setActive(1);
    processor->setProcessing(1);

    std::vector<std::vector<float>> in(channels, std::vector<float>(static_cast<std::size_t>(frames), 0.5f));
    std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<std::size_t>(frames)));
    std::vector<float*> in_ptrs, out_ptrs;
    for (std::uint32_t c = 0; c < channels; ++c) {
        in_ptrs.push_back(in[c].data());
        out_ptrs.push_back(out[c].data());
    }
    v3::AudioBusBuffers input{}, output{};
    input.numChannels = output.numChannels = static_cast<v3::int32>(channels);
    input.channelBuffers32 = in_ptrs.data();
    output.channelBuffers32 = out_ptrs.data();
    v3::host::ParamChanges changes(2, static_cast<std::size_t>(points));
    for (int k = 0; k < points; ++k) {
        changes.add(0, frames * k / points, 0.5 + 0.01 * k);
        changes.add(128, frames * k / points, 0.25 + 0.01 * k);
    }
    v3::ProcessData data{};
    data.symbolicSampleSize = v3::kSample32;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = &changes;
    for (auto _ : state) {
        processor->process(data);
        benchmark::DoNotOptimize(out[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * frames * channels);
    component->terminate();
    processor->release();
    component->release();
}
BENCHMARK(BM_Vst3Process)->Args({2, 32, 1})->Args({2, 512, 1})->Args({2, 512, 8})->Args({8, 512, 1});

// The same plug-in object without the wrapper: its parameters set, then one process call.
void BM_DirectProcess(benchmark::State& state) {
    const auto channels = static_cast<std::uint32_t>(state.range(0));
    const auto frames = static_cast<std::size_t>(state.range(1));
    loom::test::GainPlugin plugin;
    loom::ParamSet params = plugin.params();
    params.set_channels(channels);
    plugin.prepare({.max_frames = frames, .sample_rate = 48000.0f, .channels = channels});
    std::vector<std::vector<float>> audio(channels, std::vector<float>(frames, 0.5f));
    std::vector<std::span<float>> buffers(audio.begin(), audio.end());
    for (auto _ : state) {
        params.at(loom::test::GainPlugin::GAIN).set_ch(0, -24.0f);
        params.at(loom::test::GainPlugin::TONE).set(1000.0f);
        plugin.process(buffers, loom::ProcessContext{.sample_rate = 48000.0f});
        benchmark::DoNotOptimize(audio[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames * channels));
}
BENCHMARK(BM_DirectProcess)->Args({2, 32})->Args({2, 512})->Args({8, 512});

} // namespace

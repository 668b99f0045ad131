// Every plug-in of plugins/ loaded from its VST 3 bundle as a host loads it: its class is its
// identity, its controller offers its parameter table, its state is the bytes of every other
// format both ways, it gives the object's samples bit for bit across parameter changes,
// reactivations and state loads, processes without allocating, and unloads without a trace.

#include "plugins.hpp"

#include "fake_host.hpp"
#include "noise.hpp"
#include "loom/core/param_address.hpp"
#include "loom/core/state.hpp"
#include "loom/test/allocation_counter.hpp"
#include "loom/test/row_name.hpp"
#include "loom/vst3/abi.hpp"
#include "loom/vst3/host.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace v3 = loom::vst3;
namespace lc = loom::clap;
namespace fs = std::filesystem;
using loom::test::PluginRow;
using Signal = std::vector<std::vector<float>>;
using kiln::test::noise;

std::string field(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

// One object of the row's bundle, set up for `channels` at `rate`, active and processing.
struct Vst3 {
    v3::host::Module module;
    v3::IComponent* component = nullptr;
    v3::IAudioProcessor* processor = nullptr;
    v3::IEditController* controller = nullptr;
    std::uint32_t channels;
    std::vector<float*> pointers = std::vector<float*>(64);

    Vst3(const PluginRow& row, std::uint32_t channel_count, double rate = 44100.0, v3::int32 block = 1156)
        : module(row.vst3_path), channels(channel_count) {
        EXPECT_NE(module.factory, nullptr) << module.error;
        v3::PClassInfo info{};
        EXPECT_EQ(module.factory->getClassInfo(0, &info), v3::kResultOk);
        void* object = nullptr;
        EXPECT_EQ(module.factory->createInstance(info.cid, v3::IComponent::iid.data(), &object), v3::kResultOk);
        component = static_cast<v3::IComponent*>(object);
        processor = v3::host::query<v3::IAudioProcessor>(component);
        controller = v3::host::query<v3::IEditController>(component);
        EXPECT_EQ(component->initialize(nullptr), v3::kResultOk);
        v3::SpeakerArrangement arr =
            channels == 1 ? v3::SpeakerArr::kMono : (v3::SpeakerArrangement{1} << channels) - 1;
        v3::SpeakerArrangement in = arr;
        EXPECT_EQ(processor->setBusArrangements(&in, 1, &arr, 1), v3::kResultTrue);
        v3::ProcessSetup setup{v3::kRealtime, v3::kSample32, block, rate};
        EXPECT_EQ(processor->setupProcessing(setup), v3::kResultOk);
        activate();
    }
    ~Vst3() {
        component->setActive(0);
        component->terminate();
        controller->release();
        processor->release();
        component->release();
    }
    void activate() {
        EXPECT_EQ(component->setActive(1), v3::kResultOk);
        EXPECT_EQ(processor->setProcessing(1), v3::kResultOk);
    }
    // What a host does for a reset: stop, deactivate, activate, start.
    void restart() {
        processor->setProcessing(0);
        component->setActive(0);
        activate();
    }
    std::vector<std::uint8_t> state() const {
        v3::host::MemoryStream stream;
        EXPECT_EQ(component->getState(&stream), v3::kResultOk);
        return stream.bytes;
    }
    void load(const std::vector<std::uint8_t>& bytes) {
        v3::host::MemoryStream stream(bytes);
        EXPECT_EQ(component->setState(&stream), v3::kResultOk);
        stream.position = 0;
        EXPECT_EQ(controller->setComponentState(&stream), v3::kResultOk);
    }
    // Processes `signal` in place, with `changes` at the block start; allocates nothing.
    void process(Signal& signal, v3::host::ParamChanges* changes) {
        pointers.clear();
        for (auto& c : signal) pointers.push_back(c.data());
        v3::AudioBusBuffers in{}, out{};
        in.numChannels = out.numChannels = static_cast<v3::int32>(channels);
        in.channelBuffers32 = out.channelBuffers32 = pointers.data();
        v3::ProcessData data{};
        data.symbolicSampleSize = v3::kSample32;
        data.numSamples = static_cast<v3::int32>(signal[0].size());
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = changes;
        ASSERT_EQ(processor->process(data), v3::kResultOk);
    }
};

class PluginVst3 : public ::testing::TestWithParam<PluginRow> {};

TEST_P(PluginVst3, DescribesItselfWithItsIdentity) {
    const PluginRow& row = GetParam();
    v3::host::Module module(row.vst3_path);
    ASSERT_NE(module.factory, nullptr) << module.error;
    v3::PFactoryInfo factory{};
    ASSERT_EQ(module.factory->getFactoryInfo(&factory), v3::kResultOk);
    EXPECT_EQ(field(factory.vendor, sizeof factory.vendor), row.identity->vendor);
    EXPECT_EQ(field(factory.url, sizeof factory.url), row.identity->url);
    ASSERT_EQ(module.factory->countClasses(), 1);
    auto* factory3 = v3::host::query<v3::IPluginFactory3>(module.factory);
    ASSERT_NE(factory3, nullptr);
    v3::PClassInfoW info{};
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &info), v3::kResultOk);
    EXPECT_EQ(v3::host::utf8(info.name, 64), row.identity->name);
    EXPECT_EQ(v3::host::utf8(info.vendor, 64), row.identity->vendor);
    EXPECT_EQ(v3::host::utf8(info.version, 64), row.identity->version);
    EXPECT_EQ(field(info.category, sizeof info.category), "Audio Module Class");
    EXPECT_EQ(field(info.subCategories, sizeof info.subCategories).rfind("Fx|", 0), 0u);
    factory3->release();
    // moduleinfo.json names the same class.
    std::ifstream file(fs::path(row.vst3_path) / "Contents" / "Resources" / "moduleinfo.json");
    const std::string json{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    char cid[33] = {};
    for (std::size_t i = 0; i < 16; ++i)
        std::snprintf(cid + 2 * i, 3, "%02X", static_cast<unsigned>(static_cast<unsigned char>(info.cid[i])));
    EXPECT_NE(json.find(std::string("\"CID\": \"") + cid + "\""), std::string::npos);
    EXPECT_NE(json.find("\"Name\": \"" + std::string(row.identity->name) + "\""), std::string::npos);
}

// The controller offers the table: parameter i's id is i × 128, its title, units, steps and
// default are the table's.
TEST_P(PluginVst3, OffersTheParameterTable) {
    const PluginRow& row = GetParam();
    Vst3 p(row, 2);
    ASSERT_EQ(p.controller->getParameterCount(), static_cast<v3::int32>(row.params.size()));
    for (std::size_t i = 0; i < row.params.size(); ++i) {
        const loom::ParamInfo& entry = row.params[i];
        v3::ParameterInfo info{};
        ASSERT_EQ(p.controller->getParameterInfo(static_cast<v3::int32>(i), info), v3::kResultOk);
        EXPECT_EQ(info.id, i * 128);
        EXPECT_EQ(v3::host::utf8(info.title, 128), entry.name);
        EXPECT_EQ(v3::host::utf8(info.units, 128), entry.unit);
        EXPECT_EQ(info.stepCount, entry.kind == loom::ParamKind::Choice
                                      ? static_cast<v3::int32>(entry.choices.size()) - 1
                                  : entry.kind == loom::ParamKind::Toggle ? 1
                                                                          : 0)
            << entry.id;
        EXPECT_EQ(static_cast<float>(p.controller->normalizedParamToPlain(info.id, info.defaultNormalizedValue)),
                  entry.default_value)
            << entry.id;
        EXPECT_EQ((info.flags & v3::ParameterInfo::kIsBypass) != 0, loom::is_bypass(entry)) << entry.id;
        v3::String128 text{};
        ASSERT_EQ(p.controller->getParamStringByValue(info.id, info.defaultNormalizedValue, text), v3::kResultOk);
        EXPECT_EQ(v3::host::utf8(text, 128), entry.display(entry.default_value)) << entry.id;
    }
}

// A state saved through VST 3 is the bytes of the object and of CLAP, loads through CLAP, and a
// CLAP state loads through VST 3.
TEST_P(PluginVst3, StateIsTheBytesOfEveryFormat) {
    const PluginRow& row = GetParam();
    Vst3 first(row, 2);
    EXPECT_EQ(first.state(), loom::state::save(row.make()->params()));
    std::vector<float> values;
    for (std::size_t i = 0; i < row.params.size(); ++i) {
        values.push_back(loom::test::wandering_value(row.params[i], i, 5));
        const auto id = static_cast<v3::ParamID>(i * 128);
        ASSERT_EQ(first.controller->setParamNormalized(id, first.controller->plainParamToNormalized(id, values.back())),
                  row.params[i].kind == loom::ParamKind::ReadOnly ? v3::kResultFalse : v3::kResultOk);
    }
    const std::vector<std::uint8_t> saved = first.state();

    loom::test::FakeHost host;
    const loom::test::ModuleInstance clap(host, row.clap_path, std::string(row.identity->id).c_str());
    loom::test::InStream in(saved);
    ASSERT_TRUE(clap.state().load(clap.plugin(), &in.stream));
    for (std::size_t i = 0; i < row.params.size(); ++i) {
        if (row.params[i].kind == loom::ParamKind::ReadOnly) continue;
        EXPECT_EQ(static_cast<float>(clap.value(static_cast<lc::clap_id>(i * 128))), values[i]) << row.params[i].id;
    }
    loom::test::OutStream back;
    ASSERT_TRUE(clap.state().save(clap.plugin(), &back.stream));
    EXPECT_EQ(back.bytes, saved);

    Vst3 second(row, 2);
    second.load(back.bytes);
    EXPECT_EQ(second.state(), saved);
}

INSTANTIATE_TEST_SUITE_P(All, PluginVst3, ::testing::ValuesIn(loom::test::PLUGINS), loom::test::RowName{});

struct Pattern {
    const char* name;
    std::uint32_t channels;
    std::vector<std::uint32_t> blocks; // host block sizes, cycled
};

const Pattern PATTERNS[] = {
    {"MonoOddBlocks", 1, {1, 31, 33, 100, 7, 1156}},
    {"StereoOddBlocks", 2, {1155, 17, 3, 1156, 64}},
    {"SixChannels", 6, {64, 257, 3, 1156}},
};

class PluginVst3Samples : public ::testing::TestWithParam<std::tuple<PluginRow, Pattern>> {};

// Values sent as points of a queue apply at their offsets, values set on the controller at once,
// as the object's own set between its calls: VST 3 and the object give the same samples, bit for
// bit, also across a restart (deactivation and activation, a host's reset) and a state load.
TEST_P(PluginVst3Samples, GivesTheObjectsSamples) {
    const auto& [row, p] = GetParam();
    Vst3 plugin(row, p.channels);
    const auto direct = row.make();
    loom::ParamSet params = direct->params();
    params.set_channels(p.channels);
    const loom::PrepareContext prepare{.max_frames = 1156, .sample_rate = 44100.0f, .channels = p.channels};
    direct->prepare(prepare);

    std::uint32_t seed = 11;
    v3::host::ParamChanges changes;
    for (std::size_t n = 0; n < 30; ++n) {
        const std::uint32_t frames = p.blocks[n % p.blocks.size()];
        Signal input = noise(p.channels, frames, seed++);
        if (n == 17) {
            plugin.restart();
            direct->prepare(prepare);
        }
        changes.clear();
        if (n == 23) {
            // A state from another instance of the object.
            const auto other = row.make();
            loom::ParamSet other_params = other->params();
            for (std::size_t i = 0; i < row.params.size(); ++i)
                other_params.at(i).set(loom::test::wandering_value(row.params[i], i, n + 3));
            const std::vector<std::uint8_t> bytes = loom::state::save(other_params);
            plugin.load(bytes);
            ASSERT_TRUE(loom::state::load(params, bytes));
        } else {
            for (std::size_t i = 0; i < row.params.size(); ++i) {
                const float v = loom::test::wandering_value(row.params[i], i, n);
                const auto id = static_cast<v3::ParamID>(i * 128);
                const double normalized = plugin.controller->plainParamToNormalized(id, v);
                // Half of them through the queue, the rest on the controller.
                if ((i + n) % 2 == 0)
                    changes.add(id, 0, normalized);
                else if (row.params[i].kind != loom::ParamKind::ReadOnly)
                    plugin.controller->setParamNormalized(id, normalized);
                params.at(i).set(v);
            }
        }
        // Every third block changes everything again at its middle: the object runs it in two
        // calls with the values set between them.
        const std::uint32_t split = n % 3 == 1 && frames > 1 ? frames / 2 : frames;
        for (std::size_t i = 0; split < frames && i < row.params.size(); ++i) {
            const float v = loom::test::wandering_value(row.params[i], i, n + 100);
            const auto id = static_cast<v3::ParamID>(i * 128);
            changes.add(id, static_cast<v3::int32>(split), plugin.controller->plainParamToNormalized(id, v));
        }
        Signal expected = input;
        std::vector<std::span<float>> first, second;
        for (auto& c : expected) {
            first.emplace_back(c.data(), split);
            second.emplace_back(c.data() + split, frames - split);
        }
        direct->process(first, loom::ProcessContext{.sample_rate = 44100.0f});
        if (split < frames) {
            for (std::size_t i = 0; i < row.params.size(); ++i)
                params.at(i).set(loom::test::wandering_value(row.params[i], i, n + 100));
            direct->process(second, loom::ProcessContext{.sample_rate = 44100.0f});
        }
        plugin.process(input, &changes);
        for (std::size_t ch = 0; ch < p.channels; ++ch)
            ASSERT_EQ(input[ch], expected[ch]) << "block " << n << " channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(All, PluginVst3Samples,
                         ::testing::Combine(::testing::ValuesIn(loom::test::PLUGINS), ::testing::ValuesIn(PATTERNS)),
                         [](const ::testing::TestParamInfo<std::tuple<PluginRow, Pattern>>& row) {
                             return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).name;
                         });

// After a first block, parameter changes, processing, latency and tail reads and flushes make no
// allocation.
TEST_P(PluginVst3, ProcessesWithoutAllocating) {
    const PluginRow& row = GetParam();
    Vst3 p(row, 2, 48000.0, 256);
    Signal audio = noise(2, 256, 3);
    v3::host::ParamChanges changes(row.params.size(), 4), out(row.params.size(), 4);
    p.process(audio, &changes);
    const loom::test::AllocationCounter counter;
    for (std::size_t n = 0; n < 16; ++n) {
        changes.clear();
        for (std::size_t i = 0; i < row.params.size(); ++i) {
            int32_t index = 0;
            v3::IParamValueQueue* queue = changes.addParameterData(static_cast<v3::ParamID>(i * 128), index);
            ASSERT_NE(queue, nullptr);
            queue->addPoint(0, static_cast<double>((n + i) % 5) / 4.0, index);
        }
        p.process(audio, &changes);
        (void)p.processor->getLatencySamples();
        (void)p.processor->getTailSamples();
        p.processor->setProcessing(0);
        p.processor->setProcessing(1);
    }
    EXPECT_EQ(counter.count(), 0u);
}

// The rates a validator tries, from 1234.5678 Hz to 1234567.8 Hz, with blocks from 1 frame up to
// the largest: set up, processed, finite.
TEST_P(PluginVst3, ProcessesAtAnyPositiveRate) {
    const PluginRow& row = GetParam();
    for (const double rate : {1234.5678, 8000.0, 192000.0, 1234567.8}) {
        Vst3 p(row, 2, rate, 4096);
        for (const std::uint32_t frames : {1u, 17u, 4096u}) {
            Signal audio = noise(2, frames, frames);
            p.process(audio, nullptr);
            for (const auto& channel : audio)
                for (const float x : channel) ASSERT_TRUE(std::isfinite(x)) << rate << " Hz, " << frames;
        }
    }
}

// A private copy of a bundle, so that no other test's handle keeps it loaded.
struct BundleCopy {
    fs::path path;
    explicit BundleCopy(const char* original)
        : path(fs::temp_directory_path() / ("plugin_reload_" + std::to_string(getpid())) /
               fs::path(original).filename()) {
        fs::create_directories(path.parent_path());
        fs::copy(original, path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    ~BundleCopy() { fs::remove_all(path.parent_path()); }
};

// Loaded, used and unloaded three times, as scanners do: the module really unloads, and under
// AddressSanitizer the leak checker finds nothing left behind.
TEST_P(PluginVst3, ModuleLeavesNothingBehind) {
    const PluginRow& row = GetParam();
    const BundleCopy bundle(row.vst3_path);
    const std::string binary = v3::host::Module::binary_path(bundle.path.string());
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        {
            PluginRow copy = row;
            const std::string path = bundle.path.string();
            copy.vst3_path = path.c_str();
            Vst3 p(copy, 2);
            Signal audio = noise(2, 64, 1);
            p.process(audio, nullptr);
        }
        void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(handle, nullptr);
        if (handle != nullptr) dlclose(handle);
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

} // namespace

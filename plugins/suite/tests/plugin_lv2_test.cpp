// Every plug-in of plugins/ loaded from its LV2 bundle as a host loads it: its stereo and mono
// descriptors give the object's samples bit for bit across control changes, and its state
// carries the bytes of every other format both ways (checked against its VST 3 form).

#include "plugins.hpp"

#include "lv2_features.hpp"
#include "noise.hpp"
#include "loom/core/state.hpp"
#include "loom/lv2/ports.hpp"
#include "loom/test/row_name.hpp"
#include "loom/vst3/abi.hpp"
#include "loom/vst3/host.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

namespace v3 = loom::vst3;
using loom::test::PluginRow;
using Signal = std::vector<std::vector<float>>;
using kiln::test::noise;

// The row's LV2 module, loaded once for the test run.
const LV2_Descriptor* descriptor_of(const PluginRow& row, std::uint32_t channels) {
    // The handle is never closed; with `RTLD_NOW`, every symbol is resolved at load. Later calls
    // to `dlopen` return the same loaded module.
    void* module = dlopen(row.lv2_path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    if (module == nullptr) return nullptr;
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
    EXPECT_NE(entry, nullptr);
    // The stereo plug-in has the bare URI, the mono one ends in "#mono".
    for (std::uint32_t i = 0; const LV2_Descriptor* d = entry(i); ++i) {
        const bool mono = std::string_view(d->URI).ends_with("#mono");
        if (mono == (channels == 1)) return d;
    }
    return nullptr;
}

// One instance with its ports connected as the port list of the row's parameters says.
struct Lv2 {
    const LV2_Descriptor* d;
    // This map supplies the feature list passed to `instantiate`.
    loom::test::UridMap urids;
    LV2_Handle handle = nullptr;
    std::vector<loom::lv2::Port> ports;
    // There is one float per port, indexed by port index, so any port index can connect here.
    // Audio ports have slots they never use.
    std::vector<float> control;
    Signal in, out;

    Lv2(const PluginRow& row, std::uint32_t channels, std::size_t frames) : d(descriptor_of(row, channels)) {
        loom::ParamSet params = row.make()->params();
        // Ports come from a fresh object's parameters and the channel count, the same list the
        // descriptor is assumed to expose.
        ports = loom::lv2::ports(params, channels);
        handle = d->instantiate(d, 44100.0, "/nowhere/", urids.features());
        EXPECT_NE(handle, nullptr);
        control.assign(ports.size(), 0.0f);
        in.assign(channels, std::vector<float>(frames));
        out.assign(channels, std::vector<float>(frames));
        for (const loom::lv2::Port& p : ports) {
            if (p.kind == loom::lv2::PortKind::AudioIn)
                d->connect_port(handle, p.index, in[p.channel].data());
            else if (p.kind == loom::lv2::PortKind::AudioOut)
                d->connect_port(handle, p.index, out[p.channel].data());
            else
                d->connect_port(handle, p.index, &control[p.index]);
            // Each control input starts at its parameter's default, so the first run sees the
            // object's initial values.
            if (p.kind == loom::lv2::PortKind::ControlIn) control[p.index] = p.default_value;
        }
        // Every port is connected before `activate`.
        d->activate(handle);
    }
    ~Lv2() {
        // `deactivate` must come before `cleanup`, the order LV2 requires.
        d->deactivate(handle);
        d->cleanup(handle);
    }
    const LV2_State_Interface* state() const {
        // This is null when the plug-in has no state interface; callers assert it.
        return static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
    }
    // Sets parameter `index` through its control port.
    void set(std::size_t index, float value) {
        // Every control input mapped to parameter `index` gets the value, which `to_port` converts
        // by the port's role.
        for (const loom::lv2::Port& p : ports)
            if (p.kind == loom::lv2::PortKind::ControlIn && p.address.index == index)
                control[p.index] = loom::lv2::to_port(p.role, value);
    }
};

struct Pattern {
    const char* name;
    std::uint32_t channels;
    std::vector<std::uint32_t> blocks; // host block sizes, cycled
};

// Block sizes are odd and some are large, up to 2048, the size of the buffers and of `max_frames`.
// For example, block 6 of the mono pattern is `blocks[0]`, which is 1 frame.
const Pattern PATTERNS[] = {
    {"MonoOddBlocks", 1, {1, 31, 33, 100, 7, 1156}},
    {"StereoOddBlocks", 2, {1155, 17, 3, 2048, 64}},
};

class PluginLv2Samples : public ::testing::TestWithParam<std::tuple<PluginRow, Pattern>> {};

// Control ports are read at the start of each run: LV2 and the object give the same samples,
// bit for bit.
TEST_P(PluginLv2Samples, GivesTheObjectsSamples) {
    const auto& [row, p] = GetParam();
    Lv2 plugin(row, p.channels, 2048);
    ASSERT_NE(plugin.handle, nullptr);
    const auto direct = row.make();
    loom::ParamSet params = direct->params();
    params.set_channels(p.channels);
    // The direct object gets the same rate and channel count as the LV2 instance, so both start
    // from the same state.
    direct->prepare({.max_frames = 2048, .sample_rate = 44100.0f, .channels = p.channels});
    std::uint32_t seed = 11;
    for (std::size_t n = 0; n < 30; ++n) {
        const std::uint32_t frames = p.blocks[n % p.blocks.size()];
        const Signal input = noise(p.channels, frames, seed++);
        for (std::size_t i = 0; i < row.params.size(); ++i) {
            // Read-only parameters are skipped because there is nothing to set.
            if (row.params[i].kind == loom::ParamKind::ReadOnly) continue;
            const float v = loom::test::wandering_value(row.params[i], i, n);
            plugin.set(i, v);
            params.at(i).set(v);
        }
        for (std::size_t ch = 0; ch < p.channels; ++ch)
            std::copy(input[ch].begin(), input[ch].end(), plugin.in[ch].begin());
        plugin.d->run(plugin.handle, frames);
        Signal expected = input;
        std::vector<std::span<float>> buffers(expected.begin(), expected.end());
        // The direct object processes `expected` in place, while LV2 writes to separate output
        // buffers; only the first `frames` samples are compared.
        direct->process(buffers, loom::ProcessContext{.sample_rate = 44100.0f});
        for (std::size_t ch = 0; ch < p.channels; ++ch)
            ASSERT_EQ(std::vector<float>(plugin.out[ch].begin(), plugin.out[ch].begin() + frames), expected[ch])
                << "block " << n << " channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(All, PluginLv2Samples,
                         ::testing::Combine(::testing::ValuesIn(loom::test::PLUGINS), ::testing::ValuesIn(PATTERNS)),
                         [](const ::testing::TestParamInfo<std::tuple<PluginRow, Pattern>>& row) {
                             // Test names join the plug-in's name with the pattern's name.
                             return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).name;
                         });

class PluginLv2 : public ::testing::TestWithParam<PluginRow> {};

// A state saved through VST 3 restores through LV2, and LV2 saves the same bytes back, which
// VST 3 loads.
TEST_P(PluginLv2, StateIsTheBytesOfVst3BothWays) {
    const PluginRow& row = GetParam();
    v3::host::Module module(row.vst3_path);
    ASSERT_NE(module.factory, nullptr) << module.error;
    v3::PClassInfo info{};
    // Only the first class of the factory is used as the component.
    ASSERT_EQ(module.factory->getClassInfo(0, &info), v3::kResultOk);
    void* object = nullptr;
    ASSERT_EQ(module.factory->createInstance(info.cid, v3::IComponent::iid.data(), &object), v3::kResultOk);
    auto* component = static_cast<v3::IComponent*>(object);
    auto* controller = v3::host::query<v3::IEditController>(component);
    // It is initialised with no host context.
    ASSERT_EQ(component->initialize(nullptr), v3::kResultOk);
    for (std::size_t i = 0; i < row.params.size(); ++i) {
        if (row.params[i].kind == loom::ParamKind::ReadOnly) continue;
        const auto id = static_cast<v3::ParamID>(i * 128);
        const float v = loom::test::wandering_value(row.params[i], i, 7);
        // Plain values go through the controller's own normalisation, with ids at index × 128, as
        // in the CLAP test.
        controller->setParamNormalized(id, controller->plainParamToNormalized(id, v));
    }
    v3::host::MemoryStream from_vst3;
    ASSERT_EQ(component->getState(&from_vst3), v3::kResultOk);

    Lv2 plugin(row, 2, 64);
    const LV2_State_Interface* state = plugin.state();
    ASSERT_NE(state, nullptr);
    loom::test::StateMap saved;
    ASSERT_EQ(state->save(plugin.handle, loom::test::StateMap::store, &saved, LV2_STATE_IS_POD, nullptr),
              LV2_STATE_SUCCESS);
    // The whole state travels as a single property.
    ASSERT_EQ(saved.properties.size(), 1u);
    // The fresh LV2 instance holds the defaults: the object's bytes.
    EXPECT_EQ(saved.properties.begin()->second.bytes, loom::state::save(row.make()->params()));
    // The VST 3 bytes replace the saved property, so `restore` has to read a state written by the
    // other format.
    saved.properties.begin()->second.bytes = from_vst3.bytes;
    ASSERT_EQ(state->restore(plugin.handle, loom::test::StateMap::retrieve, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    loom::test::StateMap again;
    ASSERT_EQ(state->save(plugin.handle, loom::test::StateMap::store, &again, LV2_STATE_IS_POD, nullptr),
              LV2_STATE_SUCCESS);
    ASSERT_EQ(again.properties.size(), 1u);
    EXPECT_EQ(again.properties.begin()->second.bytes, from_vst3.bytes);

    // Back into a fresh VST 3 object.
    void* second = nullptr;
    ASSERT_EQ(module.factory->createInstance(info.cid, v3::IComponent::iid.data(), &second), v3::kResultOk);
    auto* other = static_cast<v3::IComponent*>(second);
    v3::host::MemoryStream stream(again.properties.begin()->second.bytes);
    ASSERT_EQ(other->setState(&stream), v3::kResultOk);
    v3::host::MemoryStream back;
    ASSERT_EQ(other->getState(&back), v3::kResultOk);
    EXPECT_EQ(back.bytes, from_vst3.bytes);
    // The second object, the controller and the component are each released, and the component is
    // terminated before its final release.
    other->release();
    component->terminate();
    controller->release();
    component->release();
}

// There is one instance per plug-in in `PLUGINS`, named by its row.
INSTANTIATE_TEST_SUITE_P(All, PluginLv2, ::testing::ValuesIn(loom::test::PLUGINS), loom::test::RowName{});

} // namespace

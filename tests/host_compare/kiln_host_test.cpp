// Kiln's CLAP and VST 3 modules, loaded as a host loads them, through one fixed signal and
// one fixed series of parameter moves. The Linux build writes every output sample into
// host_reference/kiln.clap.f32 and kiln.vst3.f32 of its build folder; the Windows build loads
// its own kiln.clap and kiln.vst3 and compares every sample with those, within 1e-6.

#include "kiln/identity.hpp"
#include "kiln/kiln.hpp"
#include "noise.hpp"

#include "fake_host.hpp"
#include "loom/core/identity.hpp"
#include "loom/vst3/abi.hpp"
#include "loom/vst3/host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace lc = loom::clap;
namespace v3 = loom::vst3;
using Signal = std::vector<std::vector<float>>;

constexpr double RATE = 48000.0;
constexpr std::uint32_t CHANNELS = 2;
// The block size both modules are activated with; it equals the longest slice in SLICES, so no
// slice asks for more frames than the modules were prepared for.
constexpr std::uint32_t MAX_FRAMES = 512;
// Slice lengths, in turn: whole, odd and partial control periods.
constexpr std::array<std::uint32_t, 6> SLICES = {512, 64, 33, 480, 1, 257};
// Six passes through the six slice lengths: each pass is 512+64+33+480+1+257 = 1347 frames, so 36
// slices give 8082 frames per channel and 16164 samples per module.
constexpr std::size_t SLICE_COUNT = 36;
// Bound on the largest absolute difference between a sample and the Linux build's sample at the
// same position.
constexpr double TOLERANCE = 1e-6;

// Parameter `index`'s plain value before slice `n`: whole steps for a choice or toggle, else a
// point of its range that wanders irregularly.
double moved_value(std::size_t index, std::size_t n) {
    // Parameter `index` here is the index into kiln::PARAMS; the VST 3 run pairs it with the
    // controller's parameter at the same index.
    const loom::ParamInfo& info = kiln::PARAMS[index];
    if (info.kind == loom::ParamKind::Choice || info.kind == loom::ParamKind::Toggle)
        return static_cast<double>((n + index) % (static_cast<std::size_t>(info.max) + 1));
    // f lies in [0, 1] and reaches both ends; for example n = 1, index = 0 gives 37/99, about
    // 0.374, and n = 0, index = 1 gives 61/99.
    const double f = static_cast<double>((n * 37 + index * 61) % 100) / 99.0;
    return static_cast<double>(info.min) + f * static_cast<double>(info.max - info.min);
}

// Appends each channel of `out` to `samples`.
void append(std::vector<float>& samples, const Signal& out) {
    // Within a slice, the whole of channel 0 goes in before channel 1, so the samples are ordered
    // by slice, then channel, then frame.
    for (const auto& channel : out) samples.insert(samples.end(), channel.begin(), channel.end());
}

// Every output sample of the CLAP module, slice after slice, channel after channel.
std::vector<float> render_clap() {
    loom::test::FakeHost host;
    const loom::test::ModuleInstance clap(host, KILN_CLAP_PATH, std::string(kiln::IDENTITY.id).c_str());
    EXPECT_TRUE(clap.activate(RATE, MAX_FRAMES));
    std::vector<float> samples;
    // Starts at the same seed as render_vst3 and goes up by one per slice, so both modules process
    // the same noise in each slice.
    std::uint32_t seed = 11;
    for (std::size_t n = 0; n < SLICE_COUNT; ++n) {
        const std::uint32_t frames = SLICES[n % SLICES.size()];
        loom::test::EventList events;
        for (std::size_t i = 0; i < kiln::PARAMS.size(); ++i)
            events.value(static_cast<lc::clap_id>(i * 128), moved_value(i, n));
        loom::test::AudioBlock block(kiln::test::noise(CHANNELS, frames, seed++), CHANNELS, frames);
        block.process.in_events = events.list();
        EXPECT_EQ(clap.process(block.process), lc::CLAP_PROCESS_CONTINUE) << "slice " << n;
        append(samples, block.out);
    }
    return samples;
}

// Every output sample of the VST 3 module, through the same moves given as normalised values.
std::vector<float> render_vst3() {
    v3::host::Module module(KILN_VST3_PATH);
    if (module.factory == nullptr) {
        ADD_FAILURE() << "cannot load " << KILN_VST3_PATH << ": " << module.error;
        return {};
    }
    v3::PClassInfo info{};
    EXPECT_EQ(module.factory->getClassInfo(0, &info), v3::kResultOk);
    void* object = nullptr;
    // Creates the first class of the factory, asking for its IComponent interface.
    EXPECT_EQ(module.factory->createInstance(info.cid, v3::IComponent::iid.data(), &object), v3::kResultOk);
    auto* component = static_cast<v3::IComponent*>(object);
    EXPECT_EQ(component->initialize(nullptr), v3::kResultOk);
    // The processor and the controller are both obtained from the one component object, so a
    // single instance handles audio and value conversion.
    auto* processor = v3::host::query<v3::IAudioProcessor>(component);
    auto* controller = v3::host::query<v3::IEditController>(component);
    // 3 is the stereo arrangement (the left and right speaker bits), one bus in and one out.
    v3::SpeakerArrangement in = 3, out = 3;
    EXPECT_EQ(processor->setBusArrangements(&in, 1, &out, 1), v3::kResultTrue);
    // Realtime, 32-bit samples, the same block size and rate the CLAP module is activated with.
    v3::ProcessSetup setup{v3::kRealtime, v3::kSample32, static_cast<v3::int32>(MAX_FRAMES), RATE};
    EXPECT_EQ(processor->setupProcessing(setup), v3::kResultOk);
    EXPECT_EQ(component->setActive(1), v3::kResultOk);
    EXPECT_EQ(processor->setProcessing(1), v3::kResultOk);

    // Collects each parameter's id by its index, so moved_value(i, n) reaches the controller's
    // i-th parameter.
    std::vector<v3::ParamID> ids(kiln::PARAMS.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        v3::ParameterInfo p{};
        EXPECT_EQ(controller->getParameterInfo(static_cast<v3::int32>(i), p), v3::kResultOk);
        ids[i] = p.id;
    }
    std::vector<float> samples;
    std::uint32_t seed = 11;
    v3::host::ParamChanges changes;
    for (std::size_t n = 0; n < SLICE_COUNT; ++n) {
        const std::uint32_t frames = SLICES[n % SLICES.size()];
        changes.clear();
        for (std::size_t i = 0; i < ids.size(); ++i)
            changes.add(ids[i], 0, controller->plainParamToNormalized(ids[i], moved_value(i, n)));
        Signal signal = kiln::test::noise(CHANNELS, frames, seed++);
        std::vector<float*> pointers;
        for (auto& channel : signal) pointers.push_back(channel.data());
        v3::AudioBusBuffers bus_in{}, bus_out{};
        bus_in.numChannels = bus_out.numChannels = static_cast<v3::int32>(CHANNELS);
        // Input and output share the same channel pointers, so processing overwrites `signal` in
        // place and the append below takes the output.
        bus_in.channelBuffers32 = bus_out.channelBuffers32 = pointers.data();
        v3::ProcessData data{};
        data.processMode = v3::kRealtime;
        data.symbolicSampleSize = v3::kSample32;
        data.numSamples = static_cast<v3::int32>(frames);
        data.numInputs = data.numOutputs = 1;
        data.inputs = &bus_in;
        data.outputs = &bus_out;
        data.inputParameterChanges = &changes;
        EXPECT_EQ(processor->process(data), v3::kResultOk) << "slice " << n;
        append(samples, signal);
    }
    // Tears down in the reverse order of setup: stop processing, deactivate, terminate, then
    // release the three interface references.
    processor->setProcessing(0);
    component->setActive(0);
    component->terminate();
    controller->release();
    processor->release();
    component->release();
    return samples;
}

std::filesystem::path reference_file(const char* name) {
    return std::filesystem::path(LOOM_HOST_REFERENCE_DIR) / (std::string(name) + ".f32");
}

// Writes the samples (the Linux build) or compares them with what the Linux build wrote.
void write_or_compare(const char* name, const std::vector<float>& samples) {
    // An empty result is what render_vst3 returns when the module cannot be loaded, so it fails
    // here before anything is written or compared.
    ASSERT_FALSE(samples.empty());
    for (float x : samples) ASSERT_TRUE(std::isfinite(x)) << name;
    const std::filesystem::path file = reference_file(name);
    // A build-time switch: when set, this build writes the reference files; otherwise it reads and
    // compares them.
    if (LOOM_HOST_WRITE_REFERENCE) {
        std::filesystem::create_directories(file.parent_path());
        // Raw native-order floats with no header, replacing any earlier file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(float)));
        ASSERT_TRUE(out.good()) << "cannot write " << file.string();
        return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no " << file.string() << ": run the Linux host test first (ctest --preset release)";
    std::vector<float> expected(samples.size());
    in.read(reinterpret_cast<char*>(expected.data()), static_cast<std::streamsize>(expected.size() * sizeof(float)));
    // A file holding fewer samples fails here; the check on the next line fails one that holds
    // more.
    ASSERT_EQ(static_cast<std::size_t>(in.gcount()), samples.size() * sizeof(float)) << file.string() << " is short";
    ASSERT_EQ(in.peek(), std::ifstream::traits_type::eof()) << file.string() << " is longer";
    double worst = 0.0;
    std::size_t worst_at = 0, differing = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double d = std::fabs(static_cast<double>(samples[i]) - static_cast<double>(expected[i]));
        // Counts bit differences even when the values are within tolerance; for example, -0.0 and
        // 0.0 count here although d is 0.
        if (std::memcmp(&samples[i], &expected[i], sizeof(float)) != 0) ++differing;
        // A strict comparison, so worst_at keeps the first position of the largest difference.
        if (d > worst) worst = d, worst_at = i;
    }
    std::cout << name << ": " << samples.size() << " samples, " << differing
              << " not bit-identical to Linux, largest difference " << worst << " (sample " << worst_at << ")\n";
    EXPECT_LE(worst, TOLERANCE) << name << " sample " << worst_at;
}

TEST(KilnHost, ClapModuleGivesTheReferenceSamples) { write_or_compare("kiln.clap", render_clap()); }

// Each module's output is compared with its own reference file, not with the other module's
// output.
TEST(KilnHost, Vst3ModuleGivesTheReferenceSamples) { write_or_compare("kiln.vst3", render_vst3()); }

} // namespace

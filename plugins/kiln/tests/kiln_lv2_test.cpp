// kiln.lv2's module loaded as a host loads it: its two plug-ins, its ports by index as its data
// lists them, its state, and the same samples as the Kiln object driven directly.
#include "kiln/kiln.hpp"

#include "lv2_features.hpp"
#include "noise.hpp"
#include "loom/core/fatal.hpp"
#include "loom/core/state.hpp"
#include "loom/test/allocation_counter.hpp"

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kiln::test::noise;
using loom::test::StateMap;
using loom::test::Stored;
using loom::test::UridMap;

// The URIs that descriptor indices 0 and 1 must report. The stereo URI followed by "#state" is
// also the key the state is stored under.
constexpr char STEREO_URI[] = "https://velloran-labs.com/plugins/kiln";
constexpr char MONO_URI[] = "https://velloran-labs.com/plugins/kiln#mono";

// Ports by index, as kiln.ttl lists them: n audio inputs, n audio outputs, then drive, mode,
// tone, enabled and the latency.
struct PortIndex {
    std::uint32_t channels = 2;
    std::uint32_t in(std::uint32_t k) const { return k; }
    std::uint32_t out(std::uint32_t k) const { return channels + k; }
    // With two channels: inputs 0 and 1, outputs 2 and 3, drive 4, mode 5, tone 6, enabled 7,
    // latency 8. With one channel: drive 2 and latency 6.
    std::uint32_t drive() const { return 2 * channels; }
    std::uint32_t mode() const { return 2 * channels + 1; }
    std::uint32_t tone() const { return 2 * channels + 2; }
    std::uint32_t enabled() const { return 2 * channels + 3; }
    std::uint32_t latency() const { return 2 * channels + 4; }
};

// Opens the module once, on the first call, through a function-local static, and never closes it,
// so descriptors stay valid for the whole run. RTLD_NOW resolves every symbol at load, so a
// missing one fails here rather than mid-test. Each call looks up lv2_descriptor and forwards the
// index; LV2 returns null past the last plug-in. Failing to load the module or find the entry
// point is fatal.
const LV2_Descriptor* module_descriptor(std::uint32_t index) {
    static void* const library = [] {
        void* handle = dlopen(KILN_LV2_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) loom::fatal(std::string("cannot load kiln.so: ") + dlerror());
        return handle;
    }();
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    if (entry == nullptr) loom::fatal("kiln.so has no lv2_descriptor");
    return entry(index);
}

// One instance of Kiln's stereo or mono plug-in with its ports connected: the audio to `in`
// and `out`, the controls to `drive`, `mode`, `tone`, `enabled` and `latency`.
class KilnInstance {
public:
    // Two channels select descriptor 0; any other count selects descriptor 1. Controls are wired
    // to the member floats, so values the test writes before run() are what the plug-in reads.
    // activate comes only after every port is connected.
    KilnInstance(std::uint32_t channels, std::size_t frames, const LV2_Feature* const* features)
        : d(module_descriptor(channels == 2 ? 0 : 1)), ports{channels}, in(channels, std::vector<float>(frames)),
          out(channels, std::vector<float>(frames)) {
        // The module's own path is passed as the bundle path.
        handle = d->instantiate(d, 48000.0, KILN_LV2_PATH, features);
        if (handle == nullptr) loom::fatal("instantiate failed");
        for (std::uint32_t k = 0; k < channels; ++k) {
            d->connect_port(handle, ports.in(k), in[k].data());
            d->connect_port(handle, ports.out(k), out[k].data());
        }
        d->connect_port(handle, ports.drive(), &drive);
        d->connect_port(handle, ports.mode(), &mode);
        d->connect_port(handle, ports.tone(), &tone);
        d->connect_port(handle, ports.enabled(), &enabled);
        d->connect_port(handle, ports.latency(), &latency);
        d->activate(handle);
    }
    // LV2 requires deactivate before cleanup.
    ~KilnInstance() {
        d->deactivate(handle);
        d->cleanup(handle);
    }
    // Copying is deleted because two copies would clean up the same handle.
    KilnInstance(const KilnInstance&) = delete;
    KilnInstance& operator=(const KilnInstance&) = delete;

    // Runs `frames` frames from `at` of `in` into `out`.
    void run(std::size_t at, std::uint32_t frames) {
        // The audio ports are reconnected at offset `at` on every call. This lets one long buffer
        // be fed in host-sized blocks, and keeps the ports valid after a test assigns a new vector
        // to `in`. The caller must keep at + frames within the length given to the constructor.
        for (std::uint32_t k = 0; k < ports.channels; ++k) {
            d->connect_port(handle, ports.in(k), in[k].data() + at);
            d->connect_port(handle, ports.out(k), out[k].data() + at);
        }
        d->run(handle, frames);
    }
    // Returns the state extension the plug-in reports under LV2_STATE__interface.
    const LV2_State_Interface& state() const {
        return *static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
    }

    const LV2_Descriptor* d = nullptr;
    LV2_Handle handle = nullptr;
    PortIndex ports;
    std::vector<std::vector<float>> in, out;
    float drive = 6.0f, mode = 0.0f, tone = 8000.0f, enabled = 1.0f, latency = -1.0f; // the defaults
};

// Exactly two plug-ins: stereo at index 0, mono at 1, and nothing at 2.
TEST(KilnLv2, OffersStereoAndMono) {
    ASSERT_NE(module_descriptor(0), nullptr);
    ASSERT_NE(module_descriptor(1), nullptr);
    EXPECT_STREQ(module_descriptor(0)->URI, STEREO_URI);
    EXPECT_STREQ(module_descriptor(1)->URI, MONO_URI);
    EXPECT_EQ(module_descriptor(2), nullptr);
}

TEST(KilnLv2, SavesTheFortyFourBytesAndRestoresThem) {
    UridMap map;
    KilnInstance kiln(2, 64, map.features());
    StateMap saved;
    ASSERT_EQ(kiln.state().save(kiln.handle, StateMap::store, &saved, LV2_STATE_IS_POD, loom::test::NO_FEATURES),
              LV2_STATE_SUCCESS);
    // The same 44 bytes that kiln_test.cpp expects from saving a fresh Kiln object.
    const std::vector<std::uint8_t> fresh = {'L', 'O', 'O', 'M',  1,    0,    0, 0, 4, 0, 0, 0, 1, 0, 0,
                                             0,   0,   0,   0xC0, 0x40, 1,    0, 0, 0, 0, 0, 0, 0, 1, 0,
                                             0,   0,   0,   0,    0xFA, 0x45, 1, 0, 0, 0, 0, 0, 0, 0};
    // at() throws if nothing was stored under this key, which fails the test. The value must be
    // typed as an atom Chunk.
    const Stored& stored = saved.properties.at(map.map(std::string(STEREO_URI) + "#state"));
    EXPECT_EQ(stored.bytes, fresh);
    EXPECT_EQ(stored.type, map.map(LV2_ATOM__Chunk));

    // Drive 18 restored into a fresh mono instance: its output is Kiln's at drive 18.
    std::vector<std::uint8_t> bytes = fresh;
    bytes[18] = 0x90;
    bytes[19] = 0x41; // 18.0f
    // The mono instance restores from the same key, the stereo URI plus "#state".
    saved.properties.at(map.map(std::string(STEREO_URI) + "#state")).bytes = bytes;
    KilnInstance mono(1, 256, map.features());
    ASSERT_EQ(mono.state().restore(mono.handle, StateMap::retrieve, &saved, 0, loom::test::NO_FEATURES),
              LV2_STATE_SUCCESS);
    mono.in = noise(1, 256, 5);
    mono.run(0, 256);

    // The reference object gets the same channel count and drive, and the same noise seed 5.
    // EXPECT_EQ on the vectors then demands bit-identical floats.
    kiln::Kiln direct;
    loom::ParamSet params = direct.params();
    params.set_channels(1);
    direct.prepare({.max_frames = 1024, .sample_rate = 48000.0f, .channels = 1});
    params.at(0).set(18.0f);
    std::vector<std::vector<float>> expected = noise(1, 256, 5);
    std::vector<std::span<float>> buffers(expected.begin(), expected.end());
    direct.process(buffers, loom::ProcessContext{.sample_rate = 48000.0f});
    EXPECT_EQ(mono.out[0], expected[0]);
}

struct Pattern {
    const char* name;
    std::uint32_t channels;
    std::vector<std::uint32_t> blocks; // host block sizes, cycled
};

// Block sizes cycle over 24 runs. MonoOddBlocks totals 4·172 + 165 = 853 frames; StereoLongBlocks
// totals 12·4096 + 12·1500 = 67152.
const Pattern PATTERNS[] = {
    {"MonoOddBlocks", 1, {1, 31, 33, 100, 7}},
    {"StereoBlocksOf512", 2, {512}},
    {"StereoLongBlocks", 2, {4096, 1500}},
};

class KilnLv2Samples : public ::testing::TestWithParam<Pattern> {};

// The control ports are read at the start of each run; the Kiln object gets the same values set
// before the same block, so both must give the same samples, bit for bit.
TEST_P(KilnLv2Samples, EqualTheKilnObjectDrivenDirectly) {
    const Pattern& p = GetParam();
    std::size_t total = 0;
    for (std::size_t n = 0; n < 24; ++n) total += p.blocks[n % p.blocks.size()];
    UridMap map;
    KilnInstance lv2(p.channels, total, map.features());
    lv2.in = noise(p.channels, total, 11);

    kiln::Kiln direct;
    loom::ParamSet params = direct.params();
    params.set_channels(p.channels);
    direct.prepare({.max_frames = 1024, .sample_rate = 48000.0f, .channels = p.channels});
    std::vector<std::vector<float>> expected = lv2.in;

    std::size_t at = 0;
    for (std::size_t n = 0; n < 24; ++n) {
        const std::uint32_t frames = p.blocks[n % p.blocks.size()];
        // Drive steps 0, 5, 10, 15, 20 and repeats.
        lv2.drive = static_cast<float>((n * 5) % 25);
        // Mode flips every three runs: 0, 0, 0, 1, 1, 1, and so on.
        lv2.mode = static_cast<float>(n / 3 % 2);
        // Tone climbs 700 Hz per run, from 300 to 16400 at n = 23.
        lv2.tone = 300.0f + static_cast<float>(n * 700);
        // The plug-in is disabled on runs 6, 13 and 20.
        lv2.enabled = n % 7 == 6 ? 0.0f : 1.0f;
        lv2.run(at, frames);

        // Setting these after the LV2 run is still equivalent, because the direct object reads
        // them at its own process call for the same block.
        params.at(0).set(lv2.drive);
        params.at(1).set(lv2.mode);
        params.at(2).set(lv2.tone);
        // The port's enabled value maps inverted onto Kiln's bypass parameter.
        params.at(3).set(lv2.enabled > 0.0f ? 0.0f : 1.0f);
        std::vector<std::span<float>> buffers;
        for (auto& channel : expected) buffers.emplace_back(channel.data() + at, frames);
        direct.process(buffers, loom::ProcessContext{.sample_rate = 48000.0f});
        at += frames;
    }
    for (std::size_t ch = 0; ch < p.channels; ++ch) EXPECT_EQ(lv2.out[ch], expected[ch]) << "channel " << ch;
    EXPECT_EQ(lv2.latency, 0.0f);
}

// Each instance is named after its pattern's `name`.
INSTANTIATE_TEST_SUITE_P(All, KilnLv2Samples, ::testing::ValuesIn(PATTERNS),
                         [](const ::testing::TestParamInfo<Pattern>& row) { return std::string(row.param.name); });

// Only samples from 32 onward are checked.
TEST(KilnLv2, DisabledPassesTheInputThroughAfterItsGlide) {
    UridMap map;
    KilnInstance kiln(2, 512, map.features());
    kiln.in = noise(2, 512, 9);
    kiln.drive = 24.0f;
    kiln.enabled = 0.0f;
    kiln.run(0, 512);
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t i = 32; i < 512; ++i) ASSERT_EQ(kiln.out[ch][i], kiln.in[ch][i]) << ch << " " << i;
}

// One 256-frame run happens before counting starts. The counted runs then alternate between 2048
// and 100 frames while drive, mode and enabled change, with enabled 1 only when i is a multiple of
// 3.
TEST(KilnLv2, RunsWithoutAllocating) {
    UridMap map;
    KilnInstance kiln(2, 2048, map.features());
    kiln.in = noise(2, 2048, 3);
    kiln.run(0, 256);
    const loom::test::AllocationCounter counter;
    for (int i = 0; i < 16; ++i) {
        kiln.drive = static_cast<float>(i);
        kiln.mode = static_cast<float>(i % 2);
        kiln.enabled = static_cast<float>(i % 3 == 0);
        kiln.run(0, i % 2 == 0 ? 2048 : 100);
    }
    EXPECT_EQ(counter.count(), 0u);
}

} // namespace

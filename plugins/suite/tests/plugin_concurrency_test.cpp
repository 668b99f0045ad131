// Every plug-in of plugins/ under racing threads, the way hosts use it: host threads set and
// read parameters and the channel count and save and load states while the audio thread
// processes the object; and the CLAP plug-in's main thread reads values, latency and tail,
// converts texts, saves, loads and runs its callback while its audio thread processes blocks
// with parameter events. Run under ThreadSanitizer by the `tsan` preset (label `concurrency`);
// elsewhere they still check the values and the allocation count.
#include "plugins.hpp"

#include "fake_host.hpp"
#include "loom/core/state.hpp"
#include "loom/test/allocation_counter.hpp"
#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <latch>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace lc = loom::clap;
using loom::test::PluginRow;

constexpr std::size_t CHANNELS = 2;
constexpr std::size_t FRAMES = 100; // not a multiple of 32: periods straddle host buffers

// Whether every cell holds a value the value rule leaves unchanged.
bool valid(const loom::ParamSet& params) {
    // The loop stops at the first bad cell, and it reads `p.cells()` for each parameter, so a
    // parameter with several cells is checked on each of them.
    for (std::size_t i = 0; i < params.size(); ++i) {
        const loom::Param& p = params.at(i);
        for (std::size_t ch = 0; ch < p.cells(); ++ch) {
            const float v = p.get_ch(ch);
            if (std::isnan(v) || p.info().apply_rule(v) != v) return false;
        }
    }
    return true;
}

// The state bytes of `params` with every value at its maximum.
std::vector<std::uint8_t> highest(const loom::ParamSet& params) {
    // The bytes start from a real save, so the header, the count and each cell count stay as
    // `params` gives them; only the 4-byte values are overwritten. The offset assumes 8 bytes per
    // parameter (one cell): for i = 2 the maximum lands at 12 + 16 + 4 = 32.
    std::vector<std::uint8_t> bytes = loom::state::save(params);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const float v = params.at(i).info().max;
        std::memcpy(bytes.data() + 12 + i * 8 + 4, &v, 4); // after the header and the cell count
    }
    return bytes;
}

class PluginConcurrency : public ::testing::TestWithParam<PluginRow> {};

TEST_P(PluginConcurrency, HostThreadsRaceTheAudioThread) {
    const PluginRow& row = GetParam();
    const auto plugin = row.make();
    loom::ParamSet params = plugin->params();
    params.set_channels(CHANNELS);
    plugin->prepare({.max_frames = FRAMES, .sample_rate = 48000.0f, .channels = CHANNELS});

    // `other` is a valid state with different values from the live set. `broken` is the same bytes
    // one short, which `load` must refuse. `state_size` is the size every save in the state thread
    // must have, whatever the values are.
    const std::vector<std::uint8_t> other = highest(params);
    const std::vector<std::uint8_t> broken(other.begin(), other.end() - 1);
    const std::size_t state_size = other.size();
    // These mix in-range values with out-of-range ones, NaN and infinity. The parameter thread
    // reads back after each `set`, so any of these must come back stored within [min, max] and not
    // NaN.
    constexpr std::array<float, 8> VALUES = {0.0f,
                                             1.0f,
                                             24.0f,
                                             16000.0f,
                                             -3.0f,
                                             std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(),
                                             0.49f};

    // Each of the three threads waits here, so all of them start their loops together and overlap
    // as much as possible.
    std::latch start(3);
    // Each host thread lowers this count when it is done. The audio thread's acquire load pairs
    // with those release decrements.
    std::atomic<int> hosts_running{2};
    std::atomic<std::size_t> faults{0};
    // These are plain variables because only the audio thread writes them, and the joins below
    // order those writes before the checks.
    std::size_t blocks = 0;
    std::size_t allocations = 0;

    std::thread audio_thread([&] {
        std::vector<std::vector<float>> audio(CHANNELS, std::vector<float>(FRAMES));
        std::array<std::span<float>, CHANNELS> buffers;
        for (std::size_t ch = 0; ch < CHANNELS; ++ch) buffers[ch] = std::span<float>(audio[ch]);
        start.arrive_and_wait();
        // The counter is made after the buffers and spans are built, so their allocations fall
        // outside the count the test requires to be 0.
        loom::test::AllocationCounter counter;
        // At least 200 buffers, and on until both host threads are through.
        for (; blocks < 200 || hosts_running.load(std::memory_order_acquire) > 0; ++blocks) {
            // The phase runs on across blocks through `blocks * FRAMES + i`, so the input is one
            // continuous sine per channel, with channel 1 offset by one radian.
            for (std::size_t ch = 0; ch < CHANNELS; ++ch)
                for (std::size_t i = 0; i < FRAMES; ++i)
                    audio[ch][i] =
                        0.7f * std::sin(0.05f * static_cast<float>(blocks * FRAMES + i) + static_cast<float>(ch));
            plugin->process(buffers, loom::ProcessContext{.tempo = 120.0});
            // Latency and tail are read on the audio thread too, so they race the host threads'
            // changes.
            static_cast<void>(plugin->latency());
            static_cast<void>(plugin->tail());
            for (const auto& channel : audio)
                for (const float y : channel)
                    if (!std::isfinite(y)) faults.fetch_add(1, std::memory_order_relaxed);
        }
        allocations = counter.count();
    });

    std::thread parameter_thread([&] {
        start.arrive_and_wait();
        // Step k picks parameter k % size and value k % 8. On every third step it sets cell k % 5,
        // which can be past the current channel count; for example, k = 3 gives `set_ch(3, 16000)`
        // and then `get_ch(3)`.
        for (std::size_t k = 0; k < 20000; ++k) {
            loom::Param& p = params.at(k % params.size());
            const float v = VALUES[k % VALUES.size()];
            if (k % 3 == 0)
                p.set_ch(k % 5, v);
            else
                p.set(v);
            const float got = p.get_ch(k % 7);
            if (std::isnan(got) || got < p.info().min || got > p.info().max)
                faults.fetch_add(1, std::memory_order_relaxed);
            // This changes the channel count under the running audio thread, even though `prepare`
            // gave it 2: k = 0 gives 0 channels, k = 64 gives 64 and k = 128 gives 58.
            if (k % 64 == 0) params.set_channels(k % 70);
        }
        hosts_running.fetch_sub(1, std::memory_order_release);
    });

    std::thread state_thread([&] {
        start.arrive_and_wait();
        for (std::size_t k = 0; k < 2000; ++k) {
            // Even rounds reload the state just saved and odd rounds load the all-maximum one, so
            // values keep swinging. After each refused `broken` load, every cell must still pass
            // `valid`.
            const std::vector<std::uint8_t> saved = loom::state::save(params);
            if (saved.size() != state_size) faults.fetch_add(1, std::memory_order_relaxed);
            if (!loom::state::load(params, k % 2 == 0 ? saved : other)) faults.fetch_add(1, std::memory_order_relaxed);
            if (loom::state::load(params, broken)) faults.fetch_add(1, std::memory_order_relaxed);
            if (!valid(params)) faults.fetch_add(1, std::memory_order_relaxed);
        }
        hosts_running.fetch_sub(1, std::memory_order_release);
    });

    parameter_thread.join();
    state_thread.join();
    // The audio thread is joined last because it runs until both host threads have lowered
    // `hosts_running`.
    audio_thread.join();
    EXPECT_EQ(faults.load(), 0u);
    EXPECT_EQ(allocations, 0u);
    EXPECT_GE(blocks, 200u);
    EXPECT_TRUE(valid(params));
}

TEST_P(PluginConcurrency, ClapMainThreadRacesTheAudioThread) {
    const PluginRow& row = GetParam();
    loom::test::FakeHost host;
    // The CLAP module is loaded through the fake host by the row's identity id and activated for
    // blocks of up to 100 frames. `saved` keeps the starting state, which the main loop reloads on
    // every round.
    const loom::test::ModuleInstance clap(host, row.clap_path, std::string(row.identity->id).c_str());
    ASSERT_TRUE(clap.activate(48000.0, 100));
    loom::test::OutStream saved;
    ASSERT_TRUE(clap.state().save(clap.plugin(), &saved.stream));

    // The main loop runs until the audio thread has sent 400 blocks, so how many rounds it makes
    // depends on timing.
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (std::size_t n = 0; n < 400; ++n) {
            loom::test::EventList events;
            for (std::size_t i = 0; i < row.params.size(); ++i)
                events.value(static_cast<lc::clap_id>(i * 128), loom::test::wandering_value(row.params[i], i, n));
            loom::test::AudioBlock block({std::vector<float>(100, 0.25f), std::vector<float>(100, -0.5f)}, 2, 100);
            block.process.in_events = events.list();
            EXPECT_EQ(clap.process(block.process), lc::CLAP_PROCESS_CONTINUE);
        }
        done.store(true);
    });
    const lc::clap_plugin_params_t& params = clap.params();
    while (!done.load()) {
        // The callback runs on every round, as a host would after a request, while events arrive
        // on the audio thread.
        clap.plugin()->on_main_thread(clap.plugin());
        static_cast<void>(clap.latency().get(clap.plugin()));
        static_cast<void>(clap.tail().get(clap.plugin()));
        for (std::size_t i = 0; i < row.params.size(); ++i) {
            const auto id = static_cast<lc::clap_id>(i * 128);
            const double v = clap.value(id);
            EXPECT_GE(v, row.params[i].min);
            EXPECT_LE(v, row.params[i].max);
            char text[32];
            EXPECT_TRUE(params.value_to_text(clap.plugin(), id, v, text, sizeof text));
        }
        loom::test::OutStream out;
        EXPECT_TRUE(clap.state().save(clap.plugin(), &out.stream));
        // Even while events keep changing the values, a save must have the size of the first one.
        EXPECT_EQ(out.bytes.size(), saved.bytes.size());
        loom::test::InStream in(saved.bytes);
        EXPECT_TRUE(clap.state().load(clap.plugin(), &in.stream));
    }
    audio.join();
    // One last callback after the join handles any request the final blocks left pending.
    clap.plugin()->on_main_thread(clap.plugin());
}

INSTANTIATE_TEST_SUITE_P(All, PluginConcurrency, ::testing::ValuesIn(loom::test::PLUGINS), loom::test::RowName{});

} // namespace

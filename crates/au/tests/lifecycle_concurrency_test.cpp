// Host threads queuing MIDI, resetting and reading a unit at once.

#include "loom/au/instance.hpp"
#include "test_units.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

using namespace loom::test;

// Three threads work on one initialized instrument at once. One queues 3000 note-on events against
// a queue the final check expects to stop at 1024. One runs 200 resets. One polls a parameter, the
// latency and the queue size until told to stop.
TEST(LifecycleConcurrency, MidiQueueResetAndReadsRace) {
    OpenUnit<TestInstrument> unit;
    ASSERT_EQ(loom::au::initialize(unit.self()), 0);
    std::atomic<bool> done{false};

    std::thread midi([&] {
        for (std::uint32_t i = 0; i < 3000; ++i) loom::au::midi_event(unit.self(), 0x90, i % 128, 64, i);
    });
    std::thread resets([&] {
        for (int i = 0; i < 200; ++i) loom::au::reset(unit.self(), kAudioUnitScope_Global, 0);
    });
    std::thread reader([&] {
        while (!done.load()) {
            AudioUnitParameterValue value = 0.0f;
            loom::au::get_parameter(unit.self(), 128, kAudioUnitScope_Global, 0, &value);
            EXPECT_LE(unit.instance().current_latency.load(std::memory_order_relaxed), 20u);
            // The queue is read only while holding its mutex, because the MIDI thread may be
            // appending to it during this pass.
            const std::lock_guard lock(unit.instance().midi_events.mutex);
            EXPECT_LE(unit.instance().midi_events.value.size(), 1024u);
        }
    });
    midi.join();
    resets.join();
    // done is set only after both writers have joined, so the reader keeps checking for the whole
    // time they run.
    done = true;
    reader.join();
    EXPECT_EQ(unit.instance().midi_events.value.size(), 1024u);
    // Concurrent resets never prepare again: prepare ran once at initialize, and each of the 200
    // resets reached the plugin.
    EXPECT_EQ(unit.plugin().prepare_calls, 1u);
    EXPECT_EQ(unit.plugin().reset_calls, 200u);
}

} // namespace

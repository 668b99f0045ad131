// Host threads using one unit at once: setting, reading and scheduling parameters, reading and
// restoring class info, naming presets, describing parameters, adding and removing listeners.
// Built into the concurrency executable and run under ThreadSanitizer.

#include "property_host.hpp"
#include "test_units.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace loom::test;

// Runs several host threads against one unit at the same time and counts problems instead of
// failing from inside the threads. run_together starts all the bodies at once; each body counts
// any non-noErr status in a shared atomic that is checked only after every thread has joined. The
// tests check conservation afterwards: scheduled changes taken plus those still waiting,
// notifications heard by a listener that stays registered, and the listener table's size. A second
// test checks that a preset's number and name are always read as a matching pair while two writers
// alternate.
constexpr AudioUnitScope G = kAudioUnitScope_Global;
// Rounds per thread. The class-info and description threads run a quarter as many, which fixes the
// expected notification counts below.
constexpr int ROUNDS = 400;

using Unit = OpenUnit<TestEffect>;

// Runs every body on a thread of its own, all released at once, and waits for them.
void run_together(const std::vector<std::function<void()>>& bodies) {
    // Every thread spins until go is set, so the bodies overlap instead of running one after
    // another as they are created.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // The threads hold references to the bodies and to go; both stay valid because this function
    // joins every thread before it returns.
    for (const auto& body : bodies)
        threads.emplace_back([&go, &body] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            body();
        });
    go.store(true, std::memory_order_release);
    for (std::thread& t : threads) t.join();
}

std::atomic<int> counted_calls{0};
// A listener that only counts. Its registrations are added and removed again, so they show whether
// the table ends up back at its starting size.
void counting(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    counted_calls.fetch_add(1, std::memory_order_relaxed);
}

// Calls of a listener that stays registered throughout, by property.
struct Tally {
    std::atomic<int> class_info{0};
    std::atomic<int> preset{0};

    static void proc(void* ref_con, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
        auto& t = *static_cast<Tally*>(ref_con);
        (id == kAudioUnitProperty_ClassInfo ? t.class_info : t.preset).fetch_add(1, std::memory_order_relaxed);
    }
};

TEST(PropertiesConcurrency, HostThreadsShareOneUnit) {
    Unit unit;
    const auto add = unit.method<AudioUnitAddPropertyListenerProc>(kAudioUnitAddPropertyListenerSelect);
    const auto remove = unit.method<AudioUnitRemovePropertyListenerWithUserDataProc>(
        kAudioUnitRemovePropertyListenerWithUserDataSelect);
    const auto set_parameter = unit.method<AudioUnitSetParameterProc>(kAudioUnitSetParameterSelect);
    const auto get_parameter = unit.method<AudioUnitGetParameterProc>(kAudioUnitGetParameterSelect);
    const auto schedule = unit.method<AudioUnitScheduleParametersProc>(kAudioUnitScheduleParametersSelect);

    Tally tally;
    // Registered before the threads start, so these two entries are the listener table's baseline
    // of 2.
    for (const AudioUnitPropertyID id : {kAudioUnitProperty_ClassInfo, kAudioUnitProperty_PresentPreset})
        ASSERT_EQ(add(unit.self(), id, &Tally::proc, &tally), noErr);
    counted_calls = 0;

    std::atomic<int> failures{0};
    const auto expect_ok = [&failures](OSStatus status) {
        if (status != noErr) failures.fetch_add(1, std::memory_order_relaxed);
    };
    std::atomic<std::size_t> drained{0};
    std::atomic<bool> scheduling{true};

    run_together({
        // Parameters set and read at once.
        [&] {
            for (int r = 0; r < ROUNDS; ++r) {
                for (const AudioUnitParameterID id : {0u, 1u, 128u, 256u, 384u})
                    expect_ok(set_parameter(unit.self(), id, G, 0, static_cast<float>(r % 13), 0));
                float value = 0.0f;
                expect_ok(get_parameter(unit.self(), 256, G, 0, &value));
                // A Rate read outside 0.1 to 20 counts as a failure, so a torn or unclamped value
                // would show up here.
                if (value < 0.1f || value > 20.0f) failures.fetch_add(1);
            }
        },
        // Scheduled changes, and a reader taking them the way render does, by try-lock.
        [&] {
            // Zero-initialised events target the global scope and element 0. Each round queues
            // two, giving 2 × ROUNDS in all.
            AudioUnitParameterEvent events[2] = {};
            for (AudioUnitParameterEvent& e : events) e.eventType = kParameterEvent_Immediate;
            events[0].parameter = 128;
            events[1].parameter = 1;
            for (int r = 0; r < ROUNDS; ++r) {
                events[0].eventValues.immediate.value = static_cast<float>(r % 2);
                // -r % 60 runs from 0 down to -59, inside Gain's range.
                events[1].eventValues.immediate.value = static_cast<float>(-r % 60);
                expect_ok(schedule(unit.self(), events, 2));
            }
            scheduling.store(false, std::memory_order_release);
        },
        [&] {
            auto& pending = unit.instance().pending_params;
            bool more = true;
            while (more) {
                // scheduling is read before the try-lock, so once it turns false the loop makes
                // one more pass. If that last try-lock fails, the leftovers stay queued, and the
                // final check counts them.
                more = scheduling.load(std::memory_order_acquire);
                std::unique_lock lock(pending.mutex, std::try_to_lock);
                if (!lock.owns_lock()) continue;
                drained.fetch_add(pending.value.size(), std::memory_order_relaxed);
                pending.value.clear();
            }
        },
        // Class info read and restored.
        [&] {
            for (int r = 0; r < ROUNDS / 4; ++r) {
                const auto info = get_property<CFPropertyListRef>(unit, kAudioUnitProperty_ClassInfo, G, 0);
                expect_ok(info.status);
                const Owned owner(info.value);
                // Each successful restore notifies the Tally once, which gives ROUNDS / 4
                // class-info calls.
                expect_ok(set_property(unit, kAudioUnitProperty_ClassInfo, G, 0, info.value));
            }
        },
        // Presets named and read.
        [&] {
            const Owned names[] = {host_string("One"), host_string("Two")};
            for (int r = 0; r < ROUNDS; ++r) {
                // Preset numbers 0 and 1 alternate; every set is one preset notification, ROUNDS
                // in total.
                expect_ok(set_property(unit, kAudioUnitProperty_PresentPreset, G, 0,
                                       AUPreset{r % 2, static_cast<CFStringRef>(names[r % 2].get())}));
                const auto preset = get_property<AUPreset>(unit, kAudioUnitProperty_PresentPreset, G, 0);
                expect_ok(preset.status);
                // The returned name is released here, so the reader owns it.
                CFRelease(preset.value.presetName);
            }
        },
        // Parameters described.
        [&] {
            for (int r = 0; r < ROUNDS / 4; ++r) {
                const auto info = get_property<AudioUnitParameterInfo>(unit, kAudioUnitProperty_ParameterInfo, G, 1);
                expect_ok(info.status);
                CFRelease(info.value.cfNameString);
                const float value = 1.0f;
                const auto text = get_property(unit, kAudioUnitProperty_ParameterStringFromValue, G, 0,
                                               AudioUnitParameterStringFromValue{128, &value, nullptr});
                expect_ok(text.status);
                CFRelease(text.value.outString);
            }
        },
        // Listeners coming and going while the writes above call them.
        [&] {
            int mine = 0;
            for (int r = 0; r < ROUNDS; ++r) {
                // Alternates between the two properties the other threads write, with &mine as
                // user data, so the remove-with-user-data call takes off only this registration
                // and leaves the Tally's in place.
                const AudioUnitPropertyID id = r % 2 ? kAudioUnitProperty_ClassInfo : kAudioUnitProperty_PresentPreset;
                expect_ok(add(unit.self(), id, &counting, &mine));
                std::this_thread::yield();
                expect_ok(remove(unit.self(), id, &counting, &mine));
            }
        },
    });

    EXPECT_EQ(failures.load(), 0);
    // Every scheduled change was either taken or is still waiting; none was lost or doubled.
    EXPECT_EQ(drained.load() + unit.instance().pending_params.value.size(), 2u * ROUNDS);
    // The listener that stayed heard each successful write exactly once.
    EXPECT_EQ(tally.class_info.load(), ROUNDS / 4);
    EXPECT_EQ(tally.preset.load(), ROUNDS);
    // Back to the Tally's two registrations: every add in the listener thread was matched by a
    // remove.
    EXPECT_EQ(unit.instance().listeners.value.size(), 2u) << "every listener that came also went";
}

TEST(PropertiesConcurrency, PresetNumberAndNameChangeTogether) {
    Unit unit;
    std::atomic<int> mismatches{0};
    // Each writer keeps setting one fixed number-and-name pair; two writers with different pairs
    // race to overwrite each other.
    const auto writer = [&](std::int32_t number, const char* name) {
        return [&unit, number, name] {
            const Owned text = host_string(name);
            for (int r = 0; r < ROUNDS; ++r)
                set_property(unit, kAudioUnitProperty_PresentPreset, G, 0,
                             AUPreset{number, static_cast<CFStringRef>(text.get())});
        };
    };
    const auto reader = [&] {
        for (int r = 0; r < ROUNDS; ++r) {
            const auto preset = get_property<AUPreset>(unit, kAudioUnitProperty_PresentPreset, G, 0);
            const std::string name = text_of(preset.value.presetName);
            CFRelease(preset.value.presetName);
            // -1 with "Untitled" is the pair accepted before any writer has set a preset. Any
            // other combination means the number and name were not stored or read together.
            const bool paired = (preset.value.presetNumber == -1 && name == "Untitled") ||
                                (preset.value.presetNumber == 1 && name == "One") ||
                                (preset.value.presetNumber == 2 && name == "Two");
            if (!paired) mismatches.fetch_add(1);
        }
    };
    run_together({writer(1, "One"), writer(2, "Two"), reader, reader});
    EXPECT_EQ(mismatches.load(), 0) << "a reader saw the number of one preset with the name of another";
}

} // namespace

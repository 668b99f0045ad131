// Threads racing on the shared state of the stand-in: reference counts of one object, and the
// component registry while components are registered, found and instantiated.

#include "owned.hpp"

#include "loom/standin/AudioToolbox.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using loom::test::cf_string;

// Four threads each do 20000 retain-release pairs on one string, so the count must return to the
// single reference the owner holds; a lost update in either direction leaves another number.
TEST(PlatformConcurrency, ReferenceCountsAreAtomic) {
    const auto text = cf_string("shared");
    constexpr int ROUNDS = 20000;
    const auto churn = [&] {
        for (int i = 0; i < ROUNDS; ++i) {
            CFRetain(text.get());
            CFRelease(text.get());
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(churn);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(CFGetRetainCount(text.get()), 1);
}

TEST(PlatformConcurrency, ContainersReleaseSharedValuesOnAnyThread) {
    const auto value = cf_string("value");
    const auto key = cf_string("key");
    const auto build_and_free = [&] {
        for (int i = 0; i < 2000; ++i) {
            CFMutableDictionaryRef dict =
                CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
            CFDictionarySetValue(dict, key.get(), value.get());
            CFRelease(dict);
        }
    };
    std::thread a(build_and_free), b(build_and_free);
    a.join();
    b.join();
    EXPECT_EQ(CFGetRetainCount(value.get()), 1);
    EXPECT_EQ(CFGetRetainCount(key.get()), 1);
}

struct Unit {
    AudioComponentPlugInInterface interface = {};
};

// Each instance lives on the heap; Close receives the interface address, which is the address of
// the Unit because interface is its only member, and deletes it.
AudioComponentPlugInInterface* factory(const AudioComponentDescription*) {
    auto* unit = new Unit;
    unit->interface.Open = [](void*, AudioComponentInstance) -> OSStatus { return noErr; };
    unit->interface.Close = [](void* self) -> OSStatus {
        delete static_cast<Unit*>(self);
        return noErr;
    };
    unit->interface.Lookup = [](SInt16) -> AudioComponentMethod { return nullptr; };
    return &unit->interface;
}

TEST(PlatformConcurrency, RegistryServesManyThreads) {
    constexpr OSType MANUFACTURER = 0x54737435; // 'Tst5'
    constexpr int PER_THREAD = 200;
    const auto register_some = [&](OSType subtype_base) {
        for (int i = 0; i < PER_THREAD; ++i) {
            // The two threads use subtype bases 0x1000 and 0x2000 with 200 each, so every
            // description is distinct and none collide.
            const AudioComponentDescription desc = {kAudioUnitType_Effect, subtype_base + static_cast<OSType>(i),
                                                    MANUFACTURER, 0, 0};
            const AudioComponent c = AudioComponentRegister(&desc, nullptr, 0, factory);
            AudioComponentInstance instance = nullptr;
            if (AudioComponentInstanceNew(c, &instance) == noErr) AudioComponentInstanceDispose(instance);
        }
    };
    const auto search = [&] {
        // Zero type and subtype act as wildcards, so this matches every component of the test
        // manufacturer.
        const AudioComponentDescription any = {0, 0, MANUFACTURER, 0, 0};
        for (int round = 0; round < 50; ++round) {
            int count = 0;
            for (AudioComponent c = AudioComponentFindNext(nullptr, &any); c; c = AudioComponentFindNext(c, &any))
                ++count;
            // Registration may still be running, so the count only has to stay within the final
            // total.
            EXPECT_LE(count, 2 * PER_THREAD);
        }
    };
    std::thread a(register_some, 0x1000), b(register_some, 0x2000), c(search);
    a.join();
    b.join();
    c.join();
    int count = 0;
    const AudioComponentDescription any = {0, 0, MANUFACTURER, 0, 0};
    for (AudioComponent it = AudioComponentFindNext(nullptr, &any); it; it = AudioComponentFindNext(it, &any)) ++count;
    // After the joins all 400 registrations must be found, none lost or doubled.
    EXPECT_EQ(count, 2 * PER_THREAD);
}

} // namespace

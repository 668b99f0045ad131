// The component registry and the instance life cycle: register, find, describe, open, dispose.

#include "fake_unit.hpp"
#include "owned.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using loom::test::cf_string;
using loom::test::fake_factory;
using loom::test::fake_unit;

// The registry lives as long as the process and is shared by every test, so each test uses a
// manufacturer code of its own.
constexpr OSType TYPE = kAudioUnitType_Effect;
constexpr OSType SUBTYPE_A = 0x4B696C6E; // 'Kiln'
constexpr OSType SUBTYPE_B = 0x4B696C32; // 'Kil2'

// Builds a description whose flags and flags mask are both zero. The searches below pass zero for
// type or subtype to mean any value.
AudioComponentDescription description(OSType type, OSType subtype, OSType manufacturer) {
    return {type, subtype, manufacturer, 0, 0};
}

// Compares all five fields, flags and mask included, so a description read back from the registry
// must match exactly.
bool same(const AudioComponentDescription& a, const AudioComponentDescription& b) {
    return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
           a.componentManufacturer == b.componentManufacturer && a.componentFlags == b.componentFlags &&
           a.componentFlagsMask == b.componentFlagsMask;
}

TEST(AudioComponentRegistry, FindsRegisteredComponentsInOrder) {
    constexpr OSType MANUFACTURER = 0x54737431; // 'Tst1'
    const auto name = cf_string("Loom: Kiln");
    const AudioComponentDescription desc_a = {TYPE, SUBTYPE_A, MANUFACTURER, 0, 0};
    const AudioComponentDescription desc_b = {TYPE, SUBTYPE_B, MANUFACTURER, 0, 0};
    // a is registered before b, with a name and version 0x10000; b has no name and version 1. The
    // order of registration is what the ordered searches below depend on.
    const AudioComponent a = AudioComponentRegister(&desc_a, name.get(), 0x10000, fake_factory);
    const AudioComponent b = AudioComponentRegister(&desc_b, nullptr, 1, fake_factory);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    // One reference belongs to the test's own owner and the other to the registry.
    EXPECT_EQ(CFGetRetainCount(name.get()), 2); // the registry keeps the name

    // A null after starts the search at the beginning of the registry. A null found means the
    // search is expected to find nothing.
    struct Search {
        const char* name;
        AudioComponent after;
        AudioComponentDescription wanted;
        AudioComponent found;
    };
    // The After rows show that a search resumes just past the given component. The flag rows show
    // that flags are compared only under the mask: a and b were registered with zero flags, so
    // requiring SandboxSafe under the mask misses, while a mask of zero ignores the flags.
    const Search searches[] = {
        {"ExactA", nullptr, desc_a, a},
        {"ExactB", nullptr, desc_b, b},
        {"AnySubtype", nullptr, description(TYPE, 0, MANUFACTURER), a},
        {"AnySubtypeAfterA", a, description(TYPE, 0, MANUFACTURER), b},
        {"AnySubtypeAfterB", b, description(TYPE, 0, MANUFACTURER), nullptr},
        {"AnyTypeAndSubtype", nullptr, description(0, 0, MANUFACTURER), a},
        {"ExactBAfterA", a, desc_b, b},
        {"ExactAAfterA", a, desc_a, nullptr},
        {"OtherType", nullptr, description(kAudioUnitType_MusicDevice, 0, MANUFACTURER), nullptr},
        {"OtherManufacturer", nullptr, description(TYPE, SUBTYPE_A, 0x54737439), nullptr},
        {"FlagsUnderMask",
         nullptr,
         {TYPE, SUBTYPE_A, MANUFACTURER, kAudioComponentFlag_SandboxSafe, kAudioComponentFlag_SandboxSafe},
         nullptr},
        {"FlagsOutsideMask", nullptr, {TYPE, SUBTYPE_A, MANUFACTURER, kAudioComponentFlag_SandboxSafe, 0}, a},
    };
    for (const Search& search : searches) {
        // Labels any failure with the row's name.
        SCOPED_TRACE(search.name);
        EXPECT_EQ(AudioComponentFindNext(search.after, &search.wanted), search.found);
    }

    // All wildcards: every component, ours among them in registration order.
    const AudioComponentDescription any = {};
    std::vector<AudioComponent> all;
    // Each result is fed back as the next starting point, so the loop visits every component and
    // stops at the first null.
    for (AudioComponent c = AudioComponentFindNext(nullptr, &any); c; c = AudioComponentFindNext(c, &any))
        all.push_back(c);
    // Other tests share the registry, so only the adjacency of a and b is checked, not their
    // positions.
    const auto at_a = std::find(all.begin(), all.end(), a);
    ASSERT_NE(at_a, all.end());
    // Guards the dereference below when a is the last entry.
    ASSERT_NE(at_a + 1, all.end());
    EXPECT_EQ(*(at_a + 1), b);

    AudioComponentDescription got = {};
    EXPECT_EQ(AudioComponentGetDescription(b, &got), noErr);
    EXPECT_TRUE(same(got, desc_b));
}

TEST(AudioComponentRegistry, RefusesBadArguments) {
    const AudioComponentDescription desc = {TYPE, SUBTYPE_A, 0x54737432, 0, 0}; // 'Tst2'
    EXPECT_EQ(AudioComponentRegister(nullptr, nullptr, 0, fake_factory), nullptr);
    EXPECT_EQ(AudioComponentRegister(&desc, nullptr, 0, nullptr), nullptr);
    // No component with this manufacturer exists yet, so this check must stay ahead of the
    // register call below.
    EXPECT_EQ(AudioComponentFindNext(nullptr, &desc), nullptr); // nothing was registered

    AudioComponentDescription got = {};
    EXPECT_EQ(AudioComponentGetDescription(nullptr, &got), kAudio_ParamError);
    const AudioComponent c = AudioComponentRegister(&desc, nullptr, 0, fake_factory);
    // A null output pointer is refused even for a valid component.
    EXPECT_EQ(AudioComponentGetDescription(c, nullptr), kAudio_ParamError);
    AudioComponentInstance instance = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(nullptr, &instance), kAudio_ParamError);
    EXPECT_EQ(AudioComponentInstanceNew(c, nullptr), kAudio_ParamError);
}

class AudioComponentInstances : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the fake's counters and settings so each test counts from zero.
        loom::test::reset_fake_unit();
        const AudioComponentDescription desc = {TYPE, SUBTYPE_A, 0x54737433, 0, 0}; // 'Tst3'
        // The component pointer is static and registered only on the first SetUp. Later tests
        // reuse it rather than adding duplicates to a registry that lasts for the whole process.
        if (component == nullptr) component = AudioComponentRegister(&desc, nullptr, 0, fake_factory);
        registered = desc;
    }

    static inline AudioComponent component = nullptr;
    AudioComponentDescription registered = {};
};

TEST_F(AudioComponentInstances, OpenGetsTheStandInsOwnHandle) {
    AudioComponentInstance instance = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &instance), noErr);
    const auto& unit = fake_unit();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(unit.factory_calls, 1);
    EXPECT_TRUE(same(unit.factory_description, registered));
    EXPECT_EQ(unit.opens, 1);
    EXPECT_EQ(unit.open_self, &unit.interface);
    // Open receives the returned instance as an argument. Open and Close both get the unit's own
    // interface as self, and that interface is not the returned handle.
    EXPECT_EQ(unit.opened_with, instance);
    EXPECT_NE(static_cast<void*>(instance), static_cast<const void*>(&unit.interface));
    EXPECT_EQ(unit.closes, 0);

    // unit is a const reference to the same object, so it still shows the effects of the dispose
    // below.
    fake_unit().close_status = 1234;
    EXPECT_EQ(AudioComponentInstanceDispose(instance), 1234); // what Close returned
    EXPECT_EQ(unit.closes, 1);
    EXPECT_EQ(unit.close_self, &unit.interface);
}

TEST_F(AudioComponentInstances, FactoryWithoutInstanceGivesNone) {
    fake_unit().factory_fails = true;
    // Preloading a non-null value proves that a failed factory call writes nullptr back.
    AudioComponentInstance instance = reinterpret_cast<AudioComponentInstance>(&fake_unit());
    EXPECT_EQ(AudioComponentInstanceNew(component, &instance), kAudioUnitErr_FailedInitialization);
    EXPECT_EQ(instance, nullptr);
    // When the factory produced nothing, neither Open nor Close is called.
    EXPECT_EQ(fake_unit().opens, 0);
    EXPECT_EQ(fake_unit().closes, 0);
}

TEST_F(AudioComponentInstances, FailedOpenClosesAndGivesNone) {
    fake_unit().open_status = kAudioUnitErr_FailedInitialization;
    AudioComponentInstance instance = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(component, &instance), kAudioUnitErr_FailedInitialization);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(fake_unit().opens, 1);
    // Even though Open failed, the unit is still closed once before the error is returned.
    EXPECT_EQ(fake_unit().closes, 1);
}

TEST_F(AudioComponentInstances, DisposingNullIsBadInstance) {
    EXPECT_EQ(AudioComponentInstanceDispose(nullptr), badComponentInstance);
    // A null instance never reaches Close.
    EXPECT_EQ(fake_unit().closes, 0);
}

} // namespace

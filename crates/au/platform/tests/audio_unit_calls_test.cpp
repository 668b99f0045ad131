// The AudioUnit... and MusicDevice... calls: each reaches its selector's method through Lookup
// with the interface as self and its arguments in order, and answers for missing instances and
// methods itself.

#include "fake_unit.hpp"

#include "loom/test/allocation_counter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using loom::test::arg;
using loom::test::fake_factory;
using loom::test::fake_unit;

// Distinct objects whose addresses the calls pass along.
UInt32 size_cell = 0;
Boolean writable_cell = 0;
float value_cell = 0;
char data_cell[8] = {};
AudioUnitRenderActionFlags flags_cell = 0;
AudioTimeStamp time_cell = {};
AudioBufferList buffers_cell = {};
AudioUnitParameterEvent events_cell[2] = {};
const UInt8 sysex_cell[3] = {0xF0, 0x7E, 0xF7};
int user_cell = 0;

void listener(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {}
OSStatus notify(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) {
    return noErr;
}

struct CallCase {
    const char* name;
    std::function<OSStatus(AudioUnit)> call;
    int selector;
    std::vector<std::uint64_t> args; // after self
};

std::vector<CallCase> calls() {
    return {
        {"Initialize", [](AudioUnit u) { return AudioUnitInitialize(u); }, kAudioUnitInitializeSelect, {}},
        {"Uninitialize", [](AudioUnit u) { return AudioUnitUninitialize(u); }, kAudioUnitUninitializeSelect, {}},
        {"Reset",
         [](AudioUnit u) { return AudioUnitReset(u, kAudioUnitScope_Output, 3); },
         kAudioUnitResetSelect,
         {2, 3}},
        {"GetPropertyInfo",
         [](AudioUnit u) { return AudioUnitGetPropertyInfo(u, 8, 1, 2, &size_cell, &writable_cell); },
         kAudioUnitGetPropertyInfoSelect,
         {8, 1, 2, arg(&size_cell), arg(&writable_cell)}},
        {"GetProperty",
         [](AudioUnit u) { return AudioUnitGetProperty(u, 14, 0, 5, data_cell, &size_cell); },
         kAudioUnitGetPropertySelect,
         {14, 0, 5, arg(&data_cell[0]), arg(&size_cell)}},
        {"SetProperty",
         [](AudioUnit u) { return AudioUnitSetProperty(u, 21, 2, 7, data_cell, 4); },
         kAudioUnitSetPropertySelect,
         {21, 2, 7, arg(&data_cell[0]), 4}},
        {"AddPropertyListener",
         [](AudioUnit u) { return AudioUnitAddPropertyListener(u, 12, listener, &user_cell); },
         kAudioUnitAddPropertyListenerSelect,
         {12, arg(&listener), arg(&user_cell)}},
        {"RemovePropertyListenerWithUserData",
         [](AudioUnit u) { return AudioUnitRemovePropertyListenerWithUserData(u, 20, listener, &user_cell); },
         kAudioUnitRemovePropertyListenerWithUserDataSelect,
         {20, arg(&listener), arg(&user_cell)}},
        {"GetParameter",
         [](AudioUnit u) { return AudioUnitGetParameter(u, 384, 0, 9, &value_cell); },
         kAudioUnitGetParameterSelect,
         {384, 0, 9, arg(&value_cell)}},
        {"SetParameter",
         [](AudioUnit u) { return AudioUnitSetParameter(u, 129, 1, 6, -2.5f, 17); },
         kAudioUnitSetParameterSelect,
         {129, 1, 6, arg(-2.5f), 17}},
        {"ScheduleParameters",
         [](AudioUnit u) { return AudioUnitScheduleParameters(u, events_cell, 2); },
         kAudioUnitScheduleParametersSelect,
         {arg(&events_cell[0]), 2}},
        {"Render",
         [](AudioUnit u) { return AudioUnitRender(u, &flags_cell, &time_cell, 4, 512, &buffers_cell); },
         kAudioUnitRenderSelect,
         {arg(&flags_cell), arg(&time_cell), 4, 512, arg(&buffers_cell)}},
        {"AddRenderNotify",
         [](AudioUnit u) { return AudioUnitAddRenderNotify(u, notify, &user_cell); },
         kAudioUnitAddRenderNotifySelect,
         {arg(&notify), arg(&user_cell)}},
        {"RemoveRenderNotify",
         [](AudioUnit u) { return AudioUnitRemoveRenderNotify(u, notify, nullptr); },
         kAudioUnitRemoveRenderNotifySelect,
         {arg(&notify), 0}},
        {"MIDIEvent",
         [](AudioUnit u) { return MusicDeviceMIDIEvent(u, 0x90, 60, 100, 31); },
         kMusicDeviceMIDIEventSelect,
         {0x90, 60, 100, 31}},
        {"SysEx",
         [](AudioUnit u) { return MusicDeviceSysEx(u, sysex_cell, 3); },
         kMusicDeviceSysExSelect,
         {arg(&sysex_cell[0]), 3}},
    };
}

class AudioUnitCalls : public ::testing::Test {
protected:
    void SetUp() override {
        loom::test::reset_fake_unit();
        static const AudioComponentDescription desc = {kAudioUnitType_Effect, 0x43616C6C, 0x54737434, 0, 0};
        static const AudioComponent component = AudioComponentRegister(&desc, nullptr, 0, fake_factory);
        ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    }
    void TearDown() override { AudioComponentInstanceDispose(unit); }

    AudioComponentInstance unit = nullptr;
};

TEST_F(AudioUnitCalls, ForwardArgumentsInOrderToTheMethod) {
    for (const CallCase& row : calls()) {
        SCOPED_TRACE(row.name);
        fake_unit().calls = 0;
        EXPECT_EQ(row.call(unit), 1000 + row.selector); // the method's own status
        const auto& fake = fake_unit();
        EXPECT_EQ(fake.calls, 1);
        EXPECT_EQ(fake.selector, row.selector);
        EXPECT_EQ(fake.self, &fake.interface); // the interface, not the handle
        EXPECT_EQ(std::vector<std::uint64_t>(fake.args.begin(), fake.args.begin() + fake.arg_count), row.args);
    }
}

TEST_F(AudioUnitCalls, MissingMethodIsBadSelector) {
    for (const CallCase& row : calls()) {
        SCOPED_TRACE(row.name);
        fake_unit().refused_selector = row.selector;
        fake_unit().calls = 0;
        EXPECT_EQ(row.call(unit), badComponentSelector);
        EXPECT_EQ(fake_unit().calls, 0);
    }
}

TEST_F(AudioUnitCalls, NullInstanceIsBadInstance) {
    for (const CallCase& row : calls()) {
        SCOPED_TRACE(row.name);
        fake_unit().calls = 0;
        EXPECT_EQ(row.call(nullptr), badComponentInstance);
        EXPECT_EQ(fake_unit().calls, 0);
    }
}

// Only the Render wrapper is measured: the counter starts just before the call and count() is read
// just after it. Any heap allocation in the wrapper or in the fake's method makes the count
// nonzero. The status is compared only after count() is read, so gtest's own work is not counted.
TEST_F(AudioUnitCalls, RenderAllocatesNothing) {
    const loom::test::AllocationCounter counter;
    const OSStatus status = AudioUnitRender(unit, &flags_cell, &time_cell, 0, 256, &buffers_cell);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(status, 1000 + kAudioUnitRenderSelect);
}

} // namespace

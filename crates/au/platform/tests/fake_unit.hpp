/*
 * Stands in for a component's plug-in side so the component calls can be checked without a real
 * unit. A test calls reset_fake_unit, sets the failure and status fields, then lets fake_factory
 * be called; it fills the interface with fake::open, fake::close and fake::lookup and hands back
 * its address. Each method that lookup returns writes into the same FakeUnit through record. After
 * a call the test reads which selector ran, with what self and which argument words, and checks
 * that the returned status is 1000 plus that selector.
 */
#pragma once
// A recording Audio Unit for the tests of the component calls: its factory hands out one
// static instance (no allocation), and every method records the selector, self and its
// arguments in order into fixed storage, and returns a status of its own (1000 + selector).

#include "loom/standin/AudioToolbox.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace loom::test {

struct FakeUnit {
    AudioComponentPlugInInterface interface = {}; // first member: the factory returns its address

    // Set by the test.
    bool factory_fails = false;
    // Returned as-is by fake::open after it records the call; close_status plays the same part for
    // fake::close.
    OSStatus open_status = noErr;
    OSStatus close_status = noErr;
    int refused_selector = -1; // Lookup answers NULL for this selector

    // Recorded.
    int factory_calls = 0;
    // A copy of what fake_factory was given, kept even when factory_fails makes it return null.
    AudioComponentDescription factory_description = {};
    int opens = 0;
    void* open_self = nullptr;
    // The instance handle passed to Open, beside open_self, the interface address it was called
    // on.
    AudioComponentInstance opened_with = nullptr;
    int closes = 0;
    void* close_self = nullptr;
    // Counts every call through record; selector, self and args below keep only the latest one, so
    // a test checks them after each call.
    int calls = 0;
    int selector = -1;
    void* self = nullptr;
    std::array<std::uint64_t, 8> args = {};
    // How many leading entries of args the latest call filled; entries past it keep older values
    // until the next reset.
    std::size_t arg_count = 0;
};

inline FakeUnit& fake_unit() noexcept {
    // A function-local static: one object for the whole test program, built on first use with no
    // allocation, and emptied by assigning a fresh FakeUnit.
    static FakeUnit unit;
    return unit;
}

// Clears every setting and record.
inline void reset_fake_unit() noexcept { fake_unit() = FakeUnit{}; }

// Turns one argument into a 64-bit word: a pointer becomes its address bits, a float its 32-bit
// pattern zero-extended (so 1.0f is not recorded as 1), and any other value converts by value, so
// a frame count of 512 is stored as 512.
template <class T>
std::uint64_t arg(T value) noexcept {
    if constexpr (std::is_pointer_v<T>)
        return std::bit_cast<std::uintptr_t>(value);
    else if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<std::uint32_t>(value);
    else
        return static_cast<std::uint64_t>(value);
}

// Overwrites the previous call's record instead of appending; the longest list passed here has
// five values, within the eight slots of args. The status 1000 + selector differs per selector, so
// a test can tell which method answered.
inline OSStatus record(int selector, void* self, std::initializer_list<std::uint64_t> args) noexcept {
    FakeUnit& unit = fake_unit();
    ++unit.calls;
    unit.selector = selector;
    unit.self = self;
    unit.arg_count = 0;
    for (std::uint64_t value : args) unit.args[unit.arg_count++] = value;
    return 1000 + selector;
}

namespace fake {

inline OSStatus initialize(void* self) { return record(kAudioUnitInitializeSelect, self, {}); }
inline OSStatus uninitialize(void* self) { return record(kAudioUnitUninitializeSelect, self, {}); }
inline OSStatus get_property_info(void* self, AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem,
                                  UInt32* size, Boolean* writable) {
    return record(kAudioUnitGetPropertyInfoSelect, self, {arg(prop), arg(scope), arg(elem), arg(size), arg(writable)});
}
inline OSStatus get_property(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement elem,
                             void* data, UInt32* size) {
    return record(kAudioUnitGetPropertySelect, self, {arg(id), arg(scope), arg(elem), arg(data), arg(size)});
}
inline OSStatus set_property(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement elem,
                             const void* data, UInt32 size) {
    return record(kAudioUnitSetPropertySelect, self, {arg(id), arg(scope), arg(elem), arg(data), arg(size)});
}
inline OSStatus get_parameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement elem,
                              AudioUnitParameterValue* value) {
    return record(kAudioUnitGetParameterSelect, self, {arg(id), arg(scope), arg(elem), arg(value)});
}
inline OSStatus set_parameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement elem,
                              AudioUnitParameterValue value, UInt32 offset) {
    return record(kAudioUnitSetParameterSelect, self, {arg(id), arg(scope), arg(elem), arg(value), arg(offset)});
}
inline OSStatus reset(void* self, AudioUnitScope scope, AudioUnitElement elem) {
    return record(kAudioUnitResetSelect, self, {arg(scope), arg(elem)});
}
inline OSStatus add_property_listener(void* self, AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc,
                                      void* user) {
    return record(kAudioUnitAddPropertyListenerSelect, self, {arg(prop), arg(proc), arg(user)});
}
inline OSStatus remove_property_listener_with_user_data(void* self, AudioUnitPropertyID prop,
                                                        AudioUnitPropertyListenerProc proc, void* user) {
    return record(kAudioUnitRemovePropertyListenerWithUserDataSelect, self, {arg(prop), arg(proc), arg(user)});
}
inline OSStatus render(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
                       UInt32 frames, AudioBufferList* data) {
    return record(kAudioUnitRenderSelect, self, {arg(flags), arg(time), arg(bus), arg(frames), arg(data)});
}
inline OSStatus add_render_notify(void* self, AURenderCallback proc, void* user) {
    return record(kAudioUnitAddRenderNotifySelect, self, {arg(proc), arg(user)});
}
inline OSStatus remove_render_notify(void* self, AURenderCallback proc, void* user) {
    return record(kAudioUnitRemoveRenderNotifySelect, self, {arg(proc), arg(user)});
}
inline OSStatus schedule_parameters(void* self, const AudioUnitParameterEvent* events, UInt32 count) {
    return record(kAudioUnitScheduleParametersSelect, self, {arg(events), arg(count)});
}
inline OSStatus midi_event(void* self, UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset) {
    return record(kMusicDeviceMIDIEventSelect, self, {arg(status), arg(data1), arg(data2), arg(offset)});
}
inline OSStatus sysex(void* self, const UInt8* data, UInt32 length) {
    return record(kMusicDeviceSysExSelect, self, {arg(data), arg(length)});
}

// The explicit Method type makes the named function convert to that exact procedure type first, so
// a signature that differs from it fails to compile; only then is it cast to the generic method
// type.
template <class Method>
AudioComponentMethod method(Method function) noexcept {
    return reinterpret_cast<AudioComponentMethod>(function);
}

inline AudioComponentMethod lookup(SInt16 selector) {
    // Checked before the switch so a test can make any listed selector look unimplemented;
    // selectors not in the switch answer null anyway.
    if (selector == fake_unit().refused_selector) return nullptr;
    switch (selector) {
    case kAudioUnitInitializeSelect: return method<AudioUnitInitializeProc>(initialize);
    case kAudioUnitUninitializeSelect: return method<AudioUnitUninitializeProc>(uninitialize);
    case kAudioUnitGetPropertyInfoSelect: return method<AudioUnitGetPropertyInfoProc>(get_property_info);
    case kAudioUnitGetPropertySelect: return method<AudioUnitGetPropertyProc>(get_property);
    case kAudioUnitSetPropertySelect: return method<AudioUnitSetPropertyProc>(set_property);
    case kAudioUnitGetParameterSelect: return method<AudioUnitGetParameterProc>(get_parameter);
    case kAudioUnitSetParameterSelect: return method<AudioUnitSetParameterProc>(set_parameter);
    case kAudioUnitResetSelect: return method<AudioUnitResetProc>(reset);
    case kAudioUnitAddPropertyListenerSelect: return method<AudioUnitAddPropertyListenerProc>(add_property_listener);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return method<AudioUnitRemovePropertyListenerWithUserDataProc>(remove_property_listener_with_user_data);
    case kAudioUnitRenderSelect: return method<AudioUnitRenderProc>(render);
    case kAudioUnitAddRenderNotifySelect: return method<AudioUnitAddRenderNotifyProc>(add_render_notify);
    case kAudioUnitRemoveRenderNotifySelect: return method<AudioUnitRemoveRenderNotifyProc>(remove_render_notify);
    case kAudioUnitScheduleParametersSelect: return method<AudioUnitScheduleParametersProc>(schedule_parameters);
    case kMusicDeviceMIDIEventSelect: return method<MusicDeviceMIDIEventProc>(midi_event);
    case kMusicDeviceSysExSelect: return method<MusicDeviceSysExProc>(sysex);
    default: return nullptr;
    }
}

// Records the instance handle the component was opened with and answers open_status, so a test can
// make opening fail.
inline OSStatus open(void* self, AudioComponentInstance instance) {
    FakeUnit& unit = fake_unit();
    ++unit.opens;
    unit.open_self = self;
    unit.opened_with = instance;
    return unit.open_status;
}

// Records the self it was given and answers close_status; nothing is freed, since the unit is
// static.
inline OSStatus close(void* self) {
    FakeUnit& unit = fake_unit();
    ++unit.closes;
    unit.close_self = self;
    return unit.close_status;
}

} // namespace fake

// Counts and records every call before looking at factory_fails, so a failing factory still leaves
// its description behind. On success the interface is refilled each time and its address returned,
// which is also the self the fake methods later receive.
inline AudioComponentPlugInInterface* fake_factory(const AudioComponentDescription* description) {
    FakeUnit& unit = fake_unit();
    ++unit.factory_calls;
    unit.factory_description = *description;
    if (unit.factory_fails) return nullptr;
    unit.interface = {fake::open, fake::close, fake::lookup, nullptr};
    return &unit.interface;
}

} // namespace loom::test

#pragma once
// The host's side of properties and parameters for the Audio Unit wrapper's tests: property
// reads and writes through the selector table, a listener that records what it hears,
// CoreFoundation objects the host makes and reads, stream formats, and a unit opened through
// the stand-in component manager (AudioComponentRegister, AudioComponentInstanceNew).

#include "loom/au/sys.hpp"
#include "test_units.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace loom::test {

using au::sys::Owned;

// A property value read by a host: the status, the value and the size the unit reported.
template <class T>
struct Read {
    OSStatus status = noErr;
    T value = {};
    UInt32 size = 0;
};

// Reads a property of type T through GetProperty, offering sizeof(T) bytes that start as
// `value` (the in-fields of the in/out records).
template <class T, class Unit>
Read<T> get_property(const Unit& unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                     T value = {}) {
    Read<T> read{.status = noErr, .value = value, .size = sizeof(T)};
    read.status = unit.template method<AudioUnitGetPropertyProc>(kAudioUnitGetPropertySelect)(
        unit.self(), id, scope, element, &read.value, &read.size);
    return read;
}

// Writes a property of type T through SetProperty with its own size.
template <class T, class Unit>
OSStatus set_property(const Unit& unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                      const T& value) {
    return unit.template method<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect)(unit.self(), id, scope, element,
                                                                                       &value, sizeof(T));
}

// The info selector's answer.
struct Info {
    OSStatus status = noErr;
    UInt32 size = 0;
    Boolean writable = 0;
};

template <class Unit>
Info get_property_info(const Unit& unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    Info info{.status = noErr, .size = 0xDEAD, .writable = 7};
    info.status = unit.template method<AudioUnitGetPropertyInfoProc>(kAudioUnitGetPropertyInfoSelect)(
        unit.self(), id, scope, element, &info.size, &info.writable);
    return info;
}

// One call a property listener received.
struct Heard {
    void* ref_con = nullptr;
    AudioUnit unit = nullptr;
    AudioUnitPropertyID id = 0;
    AudioUnitScope scope = 0;
    AudioUnitElement element = 0;

    bool operator==(const Heard&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Heard& h) {
        return out << "{property " << h.id << ", scope " << h.scope << ", element " << h.element << "}";
    }
};

// A listener procedure whose reference pointer is a `ListenerLog`: records every call.
struct ListenerLog {
    std::vector<Heard> heard = {};

    static void proc(void* ref_con, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                     AudioUnitElement element) {
        static_cast<ListenerLog*>(ref_con)->heard.push_back(Heard{ref_con, unit, id, scope, element});
    }
    // Registers the log for each of `ids` on a unit.
    template <class Unit>
    void listen(const Unit& unit, std::initializer_list<AudioUnitPropertyID> ids) {
        for (const AudioUnitPropertyID id : ids)
            ASSERT_EQ(unit.template method<AudioUnitAddPropertyListenerProc>(kAudioUnitAddPropertyListenerSelect)(
                          unit.self(), id, &ListenerLog::proc, this),
                      noErr);
    }
    // What was heard, as (property, scope, element) with this log and `unit` as the listener saw them.
    template <class Unit>
    Heard call(const Unit& unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
        return Heard{this, unit.handle(), id, scope, element};
    }
};

// A new string the host owns, from UTF-8 bytes.
inline Owned host_string(std::string_view text) {
    return Owned(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                         static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

inline Owned host_int32(std::int32_t value) { return Owned(CFNumberCreate(nullptr, kCFNumberSInt32Type, &value)); }

inline Owned host_data(std::span<const std::uint8_t> bytes) {
    return Owned(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
}

// The UTF-8 text of a string the unit handed out (whole, up to 64 KiB).
inline std::string text_of(CFTypeRef string) {
    if (string == nullptr || CFGetTypeID(string) != CFStringGetTypeID()) return "<not a string>";
    std::vector<char> buffer(65536, '\0');
    if (!CFStringGetCString(static_cast<CFStringRef>(string), buffer.data(), static_cast<CFIndex>(buffer.size()),
                            kCFStringEncodingUTF8))
        return "<unreadable>";
    return std::string(buffer.data());
}

// A mutable dictionary the host builds, standard callbacks.
inline CFMutableDictionaryRef host_dictionary() {
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

inline void put(CFMutableDictionaryRef dictionary, std::string_view key, const Owned& value) {
    const Owned name = host_string(key);
    CFDictionarySetValue(dictionary, name.get(), value.get());
}

inline CFTypeRef value_at(CFDictionaryRef dictionary, std::string_view key) {
    const Owned name = host_string(key);
    return CFDictionaryGetValue(dictionary, name.get());
}

// Non-interleaved, packed 32-bit float linear PCM: the format every unit accepts.
inline AudioStreamBasicDescription float_format(UInt32 channels, Float64 rate = 44100.0) {
    return AudioStreamBasicDescription{.mSampleRate = rate,
                                       .mFormatID = kAudioFormatLinearPCM,
                                       .mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                                                       kAudioFormatFlagIsNonInterleaved,
                                       .mBytesPerPacket = 4,
                                       .mFramesPerPacket = 1,
                                       .mBytesPerFrame = 4,
                                       .mChannelsPerFrame = channels,
                                       .mBitsPerChannel = 32,
                                       .mReserved = 0};
}

// The parameter state bytes of a set as the state format lays them out, built from values.
class StateBytes {
public:
    StateBytes& word(std::uint32_t w) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(w >> shift));
        return *this;
    }
    StateBytes& value(float v) {
        std::uint32_t w = 0;
        std::memcpy(&w, &v, sizeof w);
        return word(w);
    }
    StateBytes& header(std::uint32_t count) { return word(0x4D4F4F4C).word(1).word(count); } // "LOOM", 1
    // A record of `cells` cells all holding `v`.
    StateBytes& record(std::uint32_t cells, float v) {
        word(cells);
        for (std::uint32_t k = 0; k < cells; ++k) value(v);
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

// A unit of plug-in type P opened through the stand-in component manager, as a host opens it:
// the factory is registered under `description`, then AudioComponentInstanceNew; disposed when
// it goes.
template <Plugin P>
class HostedUnit {
public:
    explicit HostedUnit(const AudioComponentDescription& description = TEST_DESCRIPTION) {
        const Owned name = host_string("Test unit");
        const AudioComponent component =
            AudioComponentRegister(&description, static_cast<CFStringRef>(name.get()), 1, &factory);
        EXPECT_NE(component, nullptr);
        EXPECT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    }
    ~HostedUnit() { AudioComponentInstanceDispose(unit); }
    HostedUnit(const HostedUnit&) = delete;
    HostedUnit& operator=(const HostedUnit&) = delete;

    AudioUnit unit = nullptr;

private:
    static AudioComponentPlugInInterface* factory(const AudioComponentDescription* description) {
        return au::factory<P>(description);
    }
};

} // namespace loom::test

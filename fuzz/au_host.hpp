#pragma once
// What the Audio Unit fuzz targets share: a Kiln unit opened as a component manager opens it
// (factory, Open, Close) and called only through the methods its Lookup hands out; the
// CoreFoundation objects an input builds, all released when the input is done; property lists
// of any shape built from the fuzzer's bytes; and the checks every target runs: the
// parameter values against a shadow parameter set, the restoring of class info worked out
// from the dictionary itself, and class info read back and restored into a second unit.

#include "fuzz.hpp"

#include "kiln/kiln.hpp"
#include "loom/au/sdk.hpp"
#include "loom/au/wrapper.hpp"
#include "loom/core/param.hpp"
#include "loom/core/state.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace loom::fuzz::au {

// Kiln's component codes as a host registers them: 'aufx', 'Kiln', 'Vell'.
inline constexpr AudioComponentDescription KILN = {0x61756678u, 0x4B696C6Eu, 0x56656C6Cu, 0u, 0u};

inline constexpr std::size_t PARAM_COUNT = 4;      // Kiln's parameters; none is per-channel
inline constexpr std::uint32_t MODE_ID = 128;      // the one Choice
inline constexpr std::uint32_t NAME_BUFFER = 1024; // what a host string may fill, with its zero

inline std::uint32_t bits(float v) noexcept { return std::bit_cast<std::uint32_t>(v); }

// Whether `status` is one of `allowed`.
inline bool one_of(OSStatus status, std::initializer_list<OSStatus> allowed) noexcept {
    for (const OSStatus s : allowed)
        if (s == status) return true;
    return false;
}

inline void expect_status(OSStatus got, OSStatus wanted, std::string_view what) noexcept {
    if (got != wanted) [[unlikely]]
        fatal(std::string(what) + ": status " + std::to_string(got) + ", expected " + std::to_string(wanted));
}

// ---- The unit -------------------------------------------------------------------------------

// The method that Lookup hands out for a selector, called through its own type.
template <class Proc>
Proc method(const AudioComponentPlugInInterface* unit, SInt16 selector) noexcept {
    const AudioComponentMethod m = unit->Lookup(selector);
    expect(m != nullptr, "Lookup has no method for a selector the unit serves");
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(m));
}

// One Kiln unit from the factory, opened with `handle`, closed when it goes.
class Unit {
public:
    Unit(const AudioComponentDescription& description, AudioComponentInstance handle) noexcept
        : iface(loom::au::factory<kiln::Kiln>(&description)) {
        expect(iface != nullptr, "the factory made no unit");
        expect(iface->reserved == nullptr, "the interface's reserved member is not null");
        expect_status(iface->Open(iface, handle), 0, "Open");
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;
    ~Unit() { expect_status(iface->Close(iface), 0, "Close"); }

    AudioComponentPlugInInterface* self() const noexcept { return iface; }

    OSStatus initialize() const noexcept { return call<AudioUnitInitializeProc>(kAudioUnitInitializeSelect); }
    OSStatus uninitialize() const noexcept { return call<AudioUnitUninitializeProc>(kAudioUnitUninitializeSelect); }
    OSStatus reset(AudioUnitScope scope, AudioUnitElement element) const noexcept {
        return call<AudioUnitResetProc>(kAudioUnitResetSelect, scope, element);
    }
    OSStatus property_info(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* size,
                           Boolean* writable) const noexcept {
        return call<AudioUnitGetPropertyInfoProc>(kAudioUnitGetPropertyInfoSelect, id, scope, element, size, writable);
    }
    OSStatus get_property(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                          UInt32* size) const noexcept {
        return call<AudioUnitGetPropertyProc>(kAudioUnitGetPropertySelect, id, scope, element, data, size);
    }
    OSStatus set_property(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                          UInt32 size) const noexcept {
        return call<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect, id, scope, element, data, size);
    }
    OSStatus get_parameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                           AudioUnitParameterValue* value) const noexcept {
        return call<AudioUnitGetParameterProc>(kAudioUnitGetParameterSelect, id, scope, element, value);
    }
    OSStatus set_parameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                           AudioUnitParameterValue value, UInt32 offset) const noexcept {
        return call<AudioUnitSetParameterProc>(kAudioUnitSetParameterSelect, id, scope, element, value, offset);
    }
    OSStatus schedule(const AudioUnitParameterEvent* events, UInt32 count) const noexcept {
        return call<AudioUnitScheduleParametersProc>(kAudioUnitScheduleParametersSelect, events, count);
    }
    OSStatus add_listener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* ref) const noexcept {
        return call<AudioUnitAddPropertyListenerProc>(kAudioUnitAddPropertyListenerSelect, id, proc, ref);
    }
    OSStatus remove_listener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc) const noexcept {
        return call<AudioUnitRemovePropertyListenerProc>(kAudioUnitRemovePropertyListenerSelect, id, proc);
    }
    OSStatus remove_listener_with_user_data(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                            void* ref) const noexcept {
        return call<AudioUnitRemovePropertyListenerWithUserDataProc>(kAudioUnitRemovePropertyListenerWithUserDataSelect,
                                                                     id, proc, ref);
    }
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                    AudioBufferList* list) const noexcept {
        return call<AudioUnitRenderProc>(kAudioUnitRenderSelect, flags, time, bus, frames, list);
    }
    OSStatus add_render_notify(AURenderCallback proc, void* ref) const noexcept {
        return call<AudioUnitAddRenderNotifyProc>(kAudioUnitAddRenderNotifySelect, proc, ref);
    }
    OSStatus remove_render_notify(AURenderCallback proc, void* ref) const noexcept {
        return call<AudioUnitRemoveRenderNotifyProc>(kAudioUnitRemoveRenderNotifySelect, proc, ref);
    }
    OSStatus midi_event(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset) const noexcept {
        return call<MusicDeviceMIDIEventProc>(kMusicDeviceMIDIEventSelect, status, data1, data2, offset);
    }
    OSStatus sysex(const UInt8* data, UInt32 length) const noexcept {
        return call<MusicDeviceSysExProc>(kMusicDeviceSysExSelect, data, length);
    }

private:
    template <class Proc, class... Args>
    OSStatus call(SInt16 selector, Args... args) const noexcept {
        return method<Proc>(iface, selector)(iface, args...);
    }

    AudioComponentPlugInInterface* iface;
};

// ---- CoreFoundation objects -----------------------------------------------------------------

// Every object made for one input, each released once when the input is done; the unit is
// given borrowed references only, so anything it retains and never releases is a leak.
class Objects {
public:
    Objects() = default;
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;
    ~Objects() {
        for (const CFTypeRef object : owned) CFRelease(object);
    }

    // Takes over a new (+1) reference; null stays null.
    template <class Ref>
    Ref keep(Ref object) {
        if (object != nullptr) owned.push_back(object);
        return object;
    }

    CFStringRef string(std::string_view bytes) {
        return keep(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()),
                                            static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8, false));
    }
    CFDataRef data(std::span<const std::uint8_t> bytes) {
        return keep(CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size())));
    }
    CFMutableDictionaryRef dictionary() {
        return keep(CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks));
    }

private:
    std::vector<CFTypeRef> owned;
};

inline bool is_kind(CFTypeRef object, CFTypeID kind) noexcept {
    return object != nullptr && CFGetTypeID(object) == kind;
}

// The whole text of a string the unit handed out.
inline std::string text_of(CFStringRef string) {
    expect(is_kind(string, CFStringGetTypeID()), "the unit handed out something that is not a string");
    const CFIndex most = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8);
    std::vector<char> buffer(static_cast<std::size_t>(most) + 1, '\0');
    expect(CFStringGetCString(string, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8) != 0,
           "a string of the unit does not read back as UTF-8");
    return std::string(buffer.data());
}

// What a host string brings into the unit: nothing for null, for an object that is not a
// string, or for text of more than 1023 UTF-8 bytes; else the text before its first zero byte.
// (The stand-in keeps only well-formed UTF-8, so nothing needs repairing.)
inline std::optional<std::string> host_text(CFTypeRef object) {
    if (!is_kind(object, CFStringGetTypeID())) return std::nullopt;
    std::array<char, NAME_BUFFER> buffer = {};
    if (CFStringGetCString(static_cast<CFStringRef>(object), buffer.data(), NAME_BUFFER, kCFStringEncodingUTF8) == 0)
        return std::nullopt;
    return std::string(buffer.data());
}

// ---- Property lists from the input ----------------------------------------------------------

// The class info keys a unit reads and writes, in the order it writes them.
inline constexpr std::array<std::string_view, 6> CLASS_INFO_KEYS = {"version",      "type", "subtype",
                                                                    "manufacturer", "name", "data"};

// Builds CoreFoundation values of any shape from the input: numbers of every CFNumberType
// (and of types that do not exist), strings that may be refused as invalid UTF-8 or run past
// 1023 bytes, data that may or may not be a parameter state, arrays and dictionaries.
class Builder {
public:
    Builder(Reader& input, Objects& made, const AudioComponentDescription& description) noexcept
        : in(input), objects(made), codes{static_cast<std::int32_t>(description.componentType),
                                          static_cast<std::int32_t>(description.componentSubType),
                                          static_cast<std::int32_t>(description.componentManufacturer)} {}

    // Any value, null included.
    CFTypeRef any(int depth = 0) {
        switch (in.byte() % (depth >= 3 ? 6 : 8)) {
        case 0: return nullptr;
        case 1: return number(codes[in.byte() % 3]);
        case 2: return string();
        case 3: return name();
        case 4: return data();
        case 5: return state();
        case 6: return array(depth);
        default: return dictionary(depth);
        }
    }

    // A number of the type the input names (an unknown type gives null); its value is raw
    // bytes, `near` (a component code) converted to that type, or a value at an edge.
    CFNumberRef number(std::int32_t near) {
        const auto type = static_cast<CFNumberType>(in.byte() % 18); // 0 and 17 name no type
        alignas(8) std::array<std::uint8_t, 8> value = {};
        const auto as_type = [&](auto whole, double real) {
            switch (type) {
            case kCFNumberSInt8Type:
            case kCFNumberCharType: put(value, static_cast<std::int8_t>(whole)); break;
            case kCFNumberSInt16Type:
            case kCFNumberShortType: put(value, static_cast<std::int16_t>(whole)); break;
            case kCFNumberSInt32Type:
            case kCFNumberIntType: put(value, static_cast<std::int32_t>(whole)); break;
            case kCFNumberFloat32Type:
            case kCFNumberFloatType: put(value, narrow(real)); break;
            case kCFNumberFloat64Type:
            case kCFNumberDoubleType:
            case kCFNumberCGFloatType: put(value, real); break;
            default: put(value, static_cast<std::int64_t>(whole)); break;
            }
        };
        const std::int64_t code = near;
        switch (in.byte() % 6) {
        case 0:
            for (std::uint8_t& b : value) b = in.byte();
            break;
        case 1: as_type(code, static_cast<double>(code)); break;
        case 2: as_type(code + (std::int64_t{1} << 32), static_cast<double>(code) + 4294967296.0); break;
        case 3: as_type(code, static_cast<double>(code) + 0.5); break;
        case 4: as_type(code, static_cast<double>(static_cast<std::uint32_t>(near))); break;
        default: {
            constexpr std::array<double, 8> EDGES = {0.0,          -1.0,  2147483647.0, -2147483648.0,
                                                     2147483648.0, 1e300, -0.0,         3.0e38};
            const double edge = EDGES[in.byte() % EDGES.size()];
            const std::uint8_t twist = in.byte() % 3;
            const double real = twist == 0 ? edge : twist == 1 ? -edge : std::bit_cast<double>(0x7ff8000000000000ull);
            as_type(std::isfinite(real) ? static_cast<std::int64_t>(std::fmod(real, 9.2e18)) : std::int64_t{0}, real);
        }
        }
        return objects.keep(CFNumberCreate(kCFAllocatorDefault, type, value.data()));
    }

    // A string of raw bytes: null when they are not UTF-8.
    CFStringRef string() {
        std::string bytes(in.byte() % 64, '\0');
        for (char& c : bytes) c = static_cast<char>(in.byte());
        return objects.string(bytes);
    }

    // A name that is well-formed UTF-8: short, empty, with a zero byte inside, or made of one
    // character repeated to about 1024 bytes, just below, at or beyond what a host may send.
    CFStringRef name() {
        constexpr std::array<std::string_view, 5> UNITS = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "x"};
        const std::uint8_t mode = in.byte();
        std::string text;
        if (mode % 3 == 0) {
            const std::string_view unit = UNITS[in.byte() % UNITS.size()];
            const std::size_t total = 1000 + in.byte() % 40; // bytes, before the tail
            while (text.size() + unit.size() <= total) text.append(unit);
            text.append(in.byte() % 4, 'z');
        } else {
            const std::size_t length = in.byte() % 24;
            for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(in.byte() & 0x7F));
        }
        if (mode % 5 == 1) text.insert(text.size() / 2, 1, '\0');
        return objects.string(text);
    }

    // Raw bytes, sometimes many.
    CFDataRef data() {
        const std::size_t length = in.byte() % 2 == 0 ? in.byte() : (in.u32() & 0xFFF);
        std::vector<std::uint8_t> bytes(length);
        for (std::uint8_t& b : bytes) b = in.byte();
        return objects.data(bytes);
    }

    // Parameter state bytes: the right header or a wrong one, a record count and cell counts
    // from the input, values as raw 32-bit patterns, cut short or padded; or a huge state whose
    // counts claim far more than its bytes hold.
    CFDataRef state() {
        std::vector<std::uint8_t> bytes;
        const std::uint8_t shape = in.byte();
        constexpr std::array<std::string_view, 4> MAGIC = {"LOOM", "WEFT", "LOOm", "MOOL"};
        const std::string_view magic = MAGIC[(shape & 3) == 3 ? in.byte() % 4 : (shape & 1)];
        bytes.insert(bytes.end(), magic.begin(), magic.end());
        put_u32(bytes, (shape & 4) != 0 ? in.u32() : 1u);
        if ((shape & 0xC0) == 0xC0) { // huge
            put_u32(bytes, in.u32() | 0x100u);
            put_u32(bytes, in.u32());
            const std::size_t pages = std::size_t{in.byte()} + 1;
            bytes.resize(bytes.size() + pages * 4096, in.byte());
            return objects.data(bytes);
        }
        const std::uint32_t records = (shape & 8) != 0 ? in.u32() : in.byte() % 7;
        put_u32(bytes, records);
        for (std::uint32_t r = 0; r < records && r < 8 && !in.empty(); ++r) {
            const std::uint8_t cell_shape = in.byte();
            const std::uint32_t cells = cell_shape < 200 ? 1u : cell_shape < 240 ? cell_shape % 5u : in.u32();
            put_u32(bytes, cells);
            for (std::uint32_t c = 0; c < cells && c < 70; ++c) put_u32(bytes, in.u32());
        }
        if ((shape & 0x10) != 0 && !bytes.empty())
            bytes.resize(bytes.size() - 1 - in.byte() % std::min<std::size_t>(bytes.size(), 16));
        if ((shape & 0x20) != 0) {
            const std::size_t padding = in.byte();
            bytes.resize(bytes.size() + padding, in.byte());
        }
        return objects.data(bytes);
    }

    CFArrayRef array(int depth) {
        std::vector<const void*> values;
        const std::size_t count = in.byte() % 5;
        for (std::size_t i = 0; i < count; ++i)
            if (const CFTypeRef v = any(depth + 1)) values.push_back(v);
        return objects.keep(CFArrayCreate(kCFAllocatorDefault, values.data(), static_cast<CFIndex>(values.size()),
                                          &kCFTypeArrayCallBacks));
    }

    // A dictionary of any keys and values.
    CFMutableDictionaryRef dictionary(int depth) {
        const CFMutableDictionaryRef dict = objects.dictionary();
        const std::size_t count = in.byte() % 8;
        for (std::size_t i = 0; i < count; ++i) {
            const CFTypeRef key = this->key(depth);
            const CFTypeRef value = any(depth + 1);
            if (key != nullptr && value != nullptr) CFDictionarySetValue(dict, key, value);
        }
        return dict;
    }

    // A class info dictionary close to one a host saved: each of the six keys present with the
    // value a unit writes, left out, or given any other value; then a few other entries.
    CFMutableDictionaryRef class_info() {
        const CFMutableDictionaryRef dict = objects.dictionary();
        for (std::size_t k = 0; k < CLASS_INFO_KEYS.size(); ++k) {
            const std::string_view key = CLASS_INFO_KEYS[k];
            const std::uint8_t mode = in.byte() % 8;
            CFTypeRef value = nullptr;
            if (mode == 0) continue; // left out
            if (mode == 1)
                value = any(1);
            else if (k == 0)
                value = int32(mode == 2 ? in.u32() : 0u);
            else if (k <= 3)
                value = mode == 2 ? number(codes[k - 1]) : int32(static_cast<std::uint32_t>(codes[k - 1]));
            else if (k == 4)
                value = mode == 2 ? string() : name();
            else
                value = mode == 2 ? data() : state();
            if (value != nullptr) CFDictionarySetValue(dict, objects.string(key), value);
        }
        const std::size_t extra = in.byte() % 4;
        for (std::size_t i = 0; i < extra; ++i) {
            const CFTypeRef key = this->key(1);
            const CFTypeRef value = any(1);
            if (key != nullptr && value != nullptr) CFDictionarySetValue(dict, key, value);
        }
        return dict;
    }

    // A property list for kAudioUnitProperty_ClassInfo: mostly a class info dictionary, else
    // anything (another kind of object, an unrelated dictionary, null).
    CFTypeRef property_list() { return in.byte() < 200 ? class_info() : any(0); }

private:
    template <class T>
    static void put(std::array<std::uint8_t, 8>& to, T value) noexcept {
        std::memcpy(to.data(), &value, sizeof value);
    }
    // A double as the nearest float, infinite beyond the float range.
    static float narrow(double v) noexcept {
        if (std::isfinite(v) && std::fabs(v) > 3.4028234663852886e38) return v > 0 ? HUGE_VALF : -HUGE_VALF;
        return static_cast<float>(v);
    }
    static void put_u32(std::vector<std::uint8_t>& to, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) to.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    CFNumberRef int32(std::uint32_t value) {
        const auto v = static_cast<std::int32_t>(value);
        return objects.keep(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &v));
    }

    // A key: one the unit reads, an unknown string, or a number.
    CFTypeRef key(int depth) {
        const std::uint8_t mode = in.byte() % 10;
        if (mode < 6) return objects.string(CLASS_INFO_KEYS[mode]);
        if (mode == 6) return number(0);
        if (mode == 7) return objects.string("preset-number");
        if (mode == 8) return depth < 2 ? any(depth + 1) : string();
        return string();
    }

    Reader& in;
    Objects& objects;
    std::array<std::int32_t, 3> codes;
};

// ---- What a unit should hold ----------------------------------------------------------------

// The shadow of a unit's parameter values: the same table, written the same way the unit's
// set is written by every call that should write it.
inline ParamSet shadow_params() { return ParamSet::with_channels(kiln::PARAMS, loom::MAX_CHANNELS); }

// Every parameter of the unit reads back, bit for bit, as the shadow holds it, and obeys the
// value rule: finite, within range, choices and toggles whole.
inline void check_params(const Unit& unit, const ParamSet& shadow) {
    for (std::size_t i = 0; i < PARAM_COUNT; ++i) {
        AudioUnitParameterValue v = 0.0f;
        expect_status(unit.get_parameter(static_cast<AudioUnitParameterID>(i * 128), kAudioUnitScope_Global, 0, &v), 0,
                      "get_parameter of a valid id");
        const ParamInfo& info = shadow.at(i).info();
        expect(std::isfinite(v) && v >= info.min && v <= info.max, "a parameter is not finite or out of range");
        expect(bits(info.apply_rule(v)) == bits(v), "a parameter value breaks the value rule");
        expect(bits(v) == bits(shadow.at(i).get()), "a parameter holds another value than the calls gave it");
    }
}

// What restoring `list` must do, worked out from the dictionary: the status, and on the way
// the preset name and the shadow values change as the unit's must.
inline OSStatus restore_class_info(CFTypeRef list, const AudioComponentDescription& description,
                                   std::string& preset_name, ParamSet& shadow) {
    if (!is_kind(list, CFDictionaryGetTypeID())) return kAudioUnitErr_InvalidPropertyValue;
    const auto dict = static_cast<CFDictionaryRef>(list);
    Objects keys;
    const auto value = [&](std::string_view key) { return CFDictionaryGetValue(dict, keys.string(key)); };
    const std::array<OSType, 3> codes = {description.componentType, description.componentSubType,
                                         description.componentManufacturer};
    for (std::size_t k = 0; k < 3; ++k) {
        const CFTypeRef number = value(CLASS_INFO_KEYS[k + 1]);
        std::int32_t read = 0;
        if (!is_kind(number, CFNumberGetTypeID()) ||
            CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt32Type, &read) == 0 ||
            read != static_cast<std::int32_t>(codes[k]))
            return kAudioUnitErr_InvalidPropertyValue;
    }
    if (const std::optional<std::string> name = host_text(value("name"))) preset_name = *name;
    const CFTypeRef data = value("data");
    if (data == nullptr) return 0;
    if (!is_kind(data, CFDataGetTypeID())) return kAudioUnitErr_InvalidPropertyValue;
    const auto bytes = static_cast<CFDataRef>(data);
    const CFIndex length = CFDataGetLength(bytes);
    const std::span<const std::uint8_t> state(length > 0 ? CFDataGetBytePtr(bytes) : nullptr,
                                              static_cast<std::size_t>(length > 0 ? length : 0));
    return state::load(shadow, state) ? 0 : kAudioUnitErr_InvalidPropertyValue;
}

// The preset name a unit reports through kAudioUnitProperty_PresentPreset.
inline std::string preset_name_of(const Unit& unit, std::int32_t* number = nullptr) {
    AUPreset preset = {};
    UInt32 size = sizeof preset;
    expect_status(unit.get_property(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, &size), 0,
                  "reading the present preset");
    expect(size == sizeof preset, "the present preset has another size");
    if (number != nullptr) *number = preset.presetNumber;
    const std::string name = text_of(preset.presetName);
    CFRelease(preset.presetName);
    return name;
}

inline std::optional<std::int32_t> int32_of(CFTypeRef object) {
    std::int32_t v = 0;
    if (!is_kind(object, CFNumberGetTypeID()) ||
        CFNumberGetValue(static_cast<CFNumberRef>(object), kCFNumberSInt32Type, &v) == 0)
        return std::nullopt;
    return v;
}

// Class info read back from `unit` holds exactly the six entries with the component codes,
// the preset name and the state of the shadow values; restored into a second unit it returns 0
// and gives that unit the same values and name.
inline void check_class_info(const Unit& unit, const AudioComponentDescription& description,
                             const std::string& preset_name, const ParamSet& shadow) {
    CFPropertyListRef list = nullptr;
    UInt32 size = sizeof list;
    expect_status(unit.get_property(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &list, &size), 0,
                  "reading class info");
    expect(size == sizeof list, "class info has another size than a property list reference");
    expect(is_kind(list, CFDictionaryGetTypeID()), "class info is not a dictionary");
    const auto dict = static_cast<CFDictionaryRef>(list);
    {
        Objects keys;
        const auto value = [&](std::string_view key) { return CFDictionaryGetValue(dict, keys.string(key)); };
        expect(CFDictionaryGetCount(dict) == 6, "class info does not hold six entries");
        expect(int32_of(value("version")) == 0, "class info's version is not 0");
        expect(int32_of(value("type")) == static_cast<std::int32_t>(description.componentType), "class info's type");
        expect(int32_of(value("subtype")) == static_cast<std::int32_t>(description.componentSubType),
               "class info's subtype");
        expect(int32_of(value("manufacturer")) == static_cast<std::int32_t>(description.componentManufacturer),
               "class info's manufacturer");
        const CFTypeRef name = value("name");
        expect(is_kind(name, CFStringGetTypeID()) && text_of(static_cast<CFStringRef>(name)) == preset_name,
               "class info's name is not the preset name");
        const CFTypeRef data = value("data");
        expect(is_kind(data, CFDataGetTypeID()), "class info's data is not data");
        const auto bytes = static_cast<CFDataRef>(data);
        const std::vector<std::uint8_t> expected = state::save(shadow);
        expect(static_cast<std::size_t>(CFDataGetLength(bytes)) == expected.size() &&
                   std::memcmp(CFDataGetBytePtr(bytes), expected.data(), expected.size()) == 0,
               "class info's data is not the state of the parameter values");
    }
    {
        const Unit second(description, nullptr);
        expect_status(second.set_property(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &list, sizeof list),
                      0, "restoring class info a unit wrote into a second unit");
        check_params(second, shadow);
        expect(preset_name_of(second) == preset_name, "class info restored into a second unit gives another name");
    }
    CFRelease(list);
}

} // namespace loom::fuzz::au

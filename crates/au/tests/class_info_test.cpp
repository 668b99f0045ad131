// Class info (the unit's saved state as a dictionary), the present preset, and the host
// strings both take their names from.

#include "loom/test/row_name.hpp"
#include "property_host.hpp"
#include "test_units.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace loom::test;

constexpr AudioUnitScope G = kAudioUnitScope_Global;

// The state bytes of a fresh test unit: five parameters, the per-channel Gain with a cell for
// each of 64 channels at 0 dB, Mode 0, Rate 1 Hz, Bypass off, Level -120 dB.
std::vector<std::uint8_t> fresh_state() {
    return StateBytes{}
        .header(5)
        .record(64, 0.0f)
        .record(1, 0.0f)
        .record(1, 1.0f)
        .record(1, 0.0f)
        .record(1, -120.0f)
        .bytes;
}

// A missing or non-data value gives an empty vector, so comparing it with an expected state fails
// as a plain mismatch instead of crashing.
std::vector<std::uint8_t> bytes_of(CFTypeRef data) {
    if (data == nullptr || CFGetTypeID(data) != CFDataGetTypeID()) return {};
    const auto d = static_cast<CFDataRef>(data);
    const UInt8* begin = CFDataGetBytePtr(d);
    return std::vector<std::uint8_t>(begin, begin + CFDataGetLength(d));
}

// Gives nothing for a missing value, a non-number, or one with no exact 32-bit form, so checks
// against a code fail readably.
std::optional<std::int32_t> int32_of(CFTypeRef number) {
    std::int32_t value = 0;
    if (number == nullptr || CFGetTypeID(number) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt32Type, &value))
        return std::nullopt;
    return value;
}

template <class Unit>
Owned read_class_info(const Unit& unit) {
    // The property is the dictionary pointer itself, so its size is one pointer, 8 bytes on a
    // 64-bit build; Owned takes over the reference the read hands out.
    const auto read = get_property<CFPropertyListRef>(unit, kAudioUnitProperty_ClassInfo, G, 0);
    EXPECT_EQ(read.status, noErr);
    EXPECT_EQ(read.size, 8u);
    return Owned(read.value);
}

template <class Unit>
OSStatus write_class_info(const Unit& unit, const Owned& list) {
    return set_property(unit, kAudioUnitProperty_ClassInfo, G, 0, static_cast<CFPropertyListRef>(list.get()));
}

template <class Unit>
std::string preset_name(const Unit& unit) {
    const auto read = get_property<AUPreset>(unit, kAudioUnitProperty_PresentPreset, G, 0);
    EXPECT_EQ(read.status, noErr);
    // Each read hands out a new string, so its text is copied before the reference is released.
    const std::string name = text_of(read.value.presetName);
    CFRelease(read.value.presetName);
    return name;
}

template <class Unit>
SInt32 preset_number(const Unit& unit) {
    const auto read = get_property<AUPreset>(unit, kAudioUnitProperty_PresentPreset, G, 0);
    // Only the number is wanted, but the name handed out with it is released all the same.
    CFRelease(read.value.presetName);
    return read.value.presetNumber;
}

template <class Unit>
float parameter(const Unit& unit, AudioUnitParameterID id) {
    // -1000 is a value no test expects, so a read that writes nothing shows up as a mismatch.
    float value = -1000.0f;
    EXPECT_EQ(
        unit.template method<AudioUnitGetParameterProc>(kAudioUnitGetParameterSelect)(unit.self(), id, G, 0, &value),
        noErr);
    return value;
}

template <class Unit>
void set_parameter(const Unit& unit, AudioUnitParameterID id, float value) {
    EXPECT_EQ(
        unit.template method<AudioUnitSetParameterProc>(kAudioUnitSetParameterSelect)(unit.self(), id, G, 0, value, 0),
        noErr);
}

// A class info dictionary as a host might hold one for the test component: identity, name and
// the state with Mode set to 1; `change` edits it before it is handed over.
Owned dictionary(const std::function<void(CFMutableDictionaryRef)>& change = {}) {
    const CFMutableDictionaryRef d = host_dictionary();
    put(d, "version", host_int32(0));
    put(d, "type", host_int32(static_cast<std::int32_t>(TEST_DESCRIPTION.componentType)));
    put(d, "subtype", host_int32(static_cast<std::int32_t>(TEST_DESCRIPTION.componentSubType)));
    put(d, "manufacturer", host_int32(static_cast<std::int32_t>(TEST_DESCRIPTION.componentManufacturer)));
    put(d, "name", host_string("Warm"));
    // Only two records: Gain for 64 channels at 0, and Mode at 1. In these tests parameter IDs
    // step by 128, so 0 and 1 are Gain channels 1 and 2, 128 is Mode, 256 Rate, 384 Bypass and 512
    // Level. Reading 128 as 1.0 is how tests see that this state was applied.
    put(d, "data", host_data(StateBytes{}.header(2).record(64, 0.0f).record(1, 1.0f).bytes));
    if (change) change(d);
    return Owned(d);
}

// A dictionary like `dictionary()` without `key`.
Owned without(std::string_view key) {
    // full stays alive through the loop, so each borrowed value is still valid when the new
    // dictionary retains it.
    const Owned full = dictionary();
    const CFMutableDictionaryRef d = host_dictionary();
    for (const std::string_view k : {"version", "type", "subtype", "manufacturer", "name", "data"}) {
        if (k == key) continue;
        const Owned name = host_string(k);
        CFDictionarySetValue(d, name.get(), value_at(static_cast<CFDictionaryRef>(full.get()), k));
    }
    return Owned(d);
}

// ---- Reading -------------------------------------------------------------------------------

TEST(ClassInfo, FreshUnitDescribesItselfAndItsState) {
    OpenUnit<TestEffect> unit;
    const Owned info = read_class_info(unit);
    ASSERT_NE(info.get(), nullptr);
    ASSERT_EQ(CFGetTypeID(info.get()), CFDictionaryGetTypeID());
    const auto d = static_cast<CFDictionaryRef>(info.get());
    // The read hands the host the only reference; a stray retain inside the unit would show here
    // as a count of 2.
    EXPECT_EQ(CFGetRetainCount(d), 1) << "the host owns the only reference";
    EXPECT_EQ(CFDictionaryGetCount(d), 6);
    EXPECT_EQ(int32_of(value_at(d, "version")), 0);
    EXPECT_EQ(int32_of(value_at(d, "type")), 0x61756678);         // 'aufx'
    EXPECT_EQ(int32_of(value_at(d, "subtype")), 0x54657374);      // 'Test'
    EXPECT_EQ(int32_of(value_at(d, "manufacturer")), 0x4C6F6F6D); // 'Loom'
    EXPECT_EQ(text_of(value_at(d, "name")), "Untitled");
    // An untouched unit's state must equal all five records at their defaults, byte for byte.
    EXPECT_EQ(bytes_of(value_at(d, "data")), fresh_state());
    for (const std::string_view key : {"version", "type", "subtype", "manufacturer", "name", "data"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(CFGetRetainCount(value_at(d, key)), 1) << "held by the dictionary alone";
    }
}

TEST(ClassInfo, CodesAboveTheSignedRangeTravelAsNegativeNumbers) {
    // The manufacturer code has its top bit set, so it does not fit a signed 32-bit number and
    // travels as the negative value with the same bits.
    const AudioComponentDescription description = {0x61756678, 0x54657374, 0xC0FFEE00, 0, 0};
    OpenUnit<TestEffect> unit(description);
    const Owned info = read_class_info(unit);
    EXPECT_EQ(int32_of(value_at(static_cast<CFDictionaryRef>(info.get()), "manufacturer")),
              static_cast<std::int32_t>(0xC0FFEE00));
    // Writing the same dictionary back shows the unit compares its own code in that same signed
    // form.
    EXPECT_EQ(write_class_info(unit, info), noErr);
}

// ---- Restoring -----------------------------------------------------------------------------

TEST(ClassInfo, WritingItBackSucceedsAndTellsItsListeners) {
    OpenUnit<TestEffect> unit;
    ListenerLog log;
    log.listen(unit, {kAudioUnitProperty_ClassInfo});
    const Owned info = read_class_info(unit);
    EXPECT_EQ(write_class_info(unit, info), noErr);
    // Exactly one notification: for class info, on the global scope, element 0.
    EXPECT_EQ(log.heard, (std::vector<Heard>{log.call(unit, kAudioUnitProperty_ClassInfo, G, 0)}));
    // Restoring borrows the dictionary and its data; neither keeps an extra retain afterwards.
    EXPECT_EQ(CFGetRetainCount(info.get()), 1) << "the host's dictionary is borrowed";
    EXPECT_EQ(CFGetRetainCount(value_at(static_cast<CFDictionaryRef>(info.get()), "data")), 1);
}

TEST(ClassInfo, RoundTripThroughASecondInstance) {
    OpenUnit<TestEffect> from;
    set_parameter(from, 0, -6.0f); // Gain, channel 1
    set_parameter(from, 1, 3.0f);  // Gain, channel 2
    set_parameter(from, 128, 1.0f);
    set_parameter(from, 256, 5.0f);
    set_parameter(from, 384, 1.0f);
    // Level is set straight in the parameter set rather than through the host call; the receiving
    // unit must still read the fresh -120 after the restore.
    from.instance().param_set.at(TestEffect::LEVEL).set(-6.0f); // a meter reading
    const Owned name = host_string("Warm");
    // Preset number 7 goes with the name; only the name reaches the second unit.
    ASSERT_EQ(
        set_property(from, kAudioUnitProperty_PresentPreset, G, 0, AUPreset{7, static_cast<CFStringRef>(name.get())}),
        noErr);
    const Owned info = read_class_info(from);

    OpenUnit<TestEffect> to;
    EXPECT_EQ(write_class_info(to, info), noErr);
    EXPECT_EQ(parameter(to, 0), -6.0f);
    EXPECT_EQ(parameter(to, 1), 3.0f);
    EXPECT_EQ(parameter(to, 128), 1.0f);
    EXPECT_EQ(parameter(to, 256), 5.0f);
    EXPECT_EQ(parameter(to, 384), 1.0f);
    EXPECT_EQ(parameter(to, 512), -120.0f) << "meters are not restored";
    EXPECT_EQ(preset_name(to), "Warm");
    EXPECT_EQ(preset_number(to), -1) << "class info carries no preset number";
}

struct RefusalCase {
    const char* name;
    Owned (*make)();
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

// Each row must be refused whole. The first three give one identity code a different value, the
// next three leave one out, and the type rows after them hold a value that is not an exact 32-bit
// integer.
const RefusalCase REFUSED_CLASS_INFO[] = {
    {"OtherManufacturer", [] { return dictionary([](auto d) { put(d, "manufacturer", host_int32(0x4F746872)); }); }},
    {"OtherType", [] { return dictionary([](auto d) { put(d, "type", host_int32(0x61756D75)); }); }},
    {"OtherSubtype", [] { return dictionary([](auto d) { put(d, "subtype", host_int32(0x54657375)); }); }},
    {"NoType", [] { return without("type"); }},
    {"NoSubtype", [] { return without("subtype"); }},
    {"NoManufacturer", [] { return without("manufacturer"); }},
    {"TypeAsString", [] { return dictionary([](auto d) { put(d, "type", host_string("aufx")); }); }},
    {"TypeWithFraction",
     [] {
         return dictionary([](auto d) {
             const double code = 0x61756678 + 0.5;
             put(d, "type", Owned(CFNumberCreate(nullptr, kCFNumberFloat64Type, &code)));
         });
     }},
    {"TypeBeyondThirtyTwoBits",
     [] {
         return dictionary([](auto d) {
             // This is the type code plus 2^32. Its low 32 bits equal the real code, so only a
             // range check, not a truncating read, refuses it.
             const std::int64_t code = 0x161756678;
             put(d, "type", Owned(CFNumberCreate(nullptr, kCFNumberSInt64Type, &code)));
         });
     }},
    {"NotADictionary", [] { return host_string("class info"); }},
    {"Null", [] { return Owned(); }},
};

class ClassInfoRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ClassInfoRefusal, ChangesNothingAndTellsNobody) {
    OpenUnit<TestEffect> unit;
    ListenerLog log;
    log.listen(unit, {kAudioUnitProperty_ClassInfo});
    const Owned info = GetParam().make();
    // A refusal leaves the name at Untitled and Mode at 0, and notifies nobody; a present
    // dictionary also keeps its single retain.
    EXPECT_EQ(write_class_info(unit, info), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(preset_name(unit), "Untitled");
    EXPECT_EQ(parameter(unit, 128), 0.0f);
    EXPECT_TRUE(log.heard.empty());
    if (info) {
        EXPECT_EQ(CFGetRetainCount(info.get()), 1);
    }
}

// RowName gives each instance the name of its row.
INSTANTIATE_TEST_SUITE_P(All, ClassInfoRefusal, ::testing::ValuesIn(REFUSED_CLASS_INFO), RowName{});

TEST(ClassInfo, WithoutDataOnlyRenames) {
    OpenUnit<TestEffect> unit;
    // With no data, the name is still taken and the state stays as it was.
    EXPECT_EQ(write_class_info(unit, without("data")), noErr);
    EXPECT_EQ(preset_name(unit), "Warm");
    EXPECT_EQ(parameter(unit, 128), 0.0f);
}

TEST(ClassInfo, UnusableDataIsRefusedAfterTheNameWasTaken) {
    struct Row {
        const char* name;
        std::function<Owned()> data;
    };
    // Each row replaces only the data entry, so the identity and the name Warm stay usable. String
    // and Number are not data, Empty has no bytes, OtherMagic starts with a different first word,
    // and CutShort is a valid state missing its last byte.
    const Row rows[] = {
        {"String", [] { return host_string("LOOM"); }},
        {"Number", [] { return host_int32(1); }},
        {"Empty", [] { return host_data({}); }},
        {"OtherMagic", [] { return host_data(StateBytes{}.word(0x584F4F4C).word(1).word(0).bytes); }},
        {"CutShort",
         [] {
             std::vector<std::uint8_t> bytes = StateBytes{}.header(2).record(64, 0.0f).record(1, 1.0f).bytes;
             // Dropping the last byte leaves the Mode record incomplete.
             bytes.pop_back();
             return host_data(bytes);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenUnit<TestEffect> unit;
        ListenerLog log;
        log.listen(unit, {kAudioUnitProperty_ClassInfo});
        const Owned info = dictionary([&](CFMutableDictionaryRef d) { put(d, "data", row.data()); });
        EXPECT_EQ(write_class_info(unit, info), kAudioUnitErr_InvalidPropertyValue);
        // The name is applied before the data is checked, so it stays Warm even though the write
        // is refused.
        EXPECT_EQ(preset_name(unit), "Warm");
        EXPECT_EQ(parameter(unit, 128), 0.0f) << "no value of a refused state is applied";
        EXPECT_TRUE(log.heard.empty());
    }
}

TEST(ClassInfo, VersionIsNeverRead) {
    // Neither a different number nor a string in version changes the outcome; below, a dictionary
    // without a version is accepted too.
    for (const auto& change : std::vector<std::function<void(CFMutableDictionaryRef)>>{
             [](CFMutableDictionaryRef d) { put(d, "version", host_int32(5)); },
             [](CFMutableDictionaryRef d) { put(d, "version", host_string("zero")); }}) {
        OpenUnit<TestEffect> unit;
        EXPECT_EQ(write_class_info(unit, dictionary(change)), noErr);
        EXPECT_EQ(parameter(unit, 128), 1.0f);
    }
    OpenUnit<TestEffect> unit;
    EXPECT_EQ(write_class_info(unit, without("version")), noErr);
}

TEST(ClassInfo, UnusableNameKeepsTheOldOneAndTheStateIsStillApplied) {
    // A missing name, a number, and a string one byte over the 1023-byte limit.
    const std::function<Owned()> names[] = {[] { return Owned(); }, [] { return host_int32(3); },
                                            [] { return host_string(std::string(1024, 'a')); }};
    for (const auto& name : names) {
        OpenUnit<TestEffect> unit;
        const Owned info =
            name() ? dictionary([&](CFMutableDictionaryRef d) { put(d, "name", name()); }) : without("name");
        EXPECT_EQ(write_class_info(unit, info), noErr);
        EXPECT_EQ(preset_name(unit), "Untitled");
        EXPECT_EQ(parameter(unit, 128), 1.0f);
    }
}

TEST(ClassInfo, PresetNumberIsNotTouched) {
    OpenUnit<TestEffect> unit;
    // A null name changes only the number, so the preset starts as number 4 named Untitled.
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_PresentPreset, G, 0, AUPreset{4, nullptr}), noErr);
    EXPECT_EQ(write_class_info(unit, dictionary()), noErr);
    // Class info carries a name but no number, so restoring it leaves 4 in place.
    EXPECT_EQ(preset_number(unit), 4);
    EXPECT_EQ(preset_name(unit), "Warm");
}

// ---- The present preset and host strings ---------------------------------------------------

TEST(PresentPreset, NumberAndNameAreKeptAndHandedOutAsNewStrings) {
    OpenUnit<TestEffect> unit;
    ListenerLog log;
    log.listen(unit, {kAudioUnitProperty_PresentPreset});
    const Owned name = host_string("Warm");
    EXPECT_EQ(
        set_property(unit, kAudioUnitProperty_PresentPreset, G, 0, AUPreset{5, static_cast<CFStringRef>(name.get())}),
        noErr);
    // The unit keeps what it needs without retaining the host's string.
    EXPECT_EQ(CFGetRetainCount(name.get()), 1) << "the host's string is borrowed";
    EXPECT_EQ(log.heard, (std::vector<Heard>{log.call(unit, kAudioUnitProperty_PresentPreset, G, 0)}));

    const auto first = get_property<AUPreset>(unit, kAudioUnitProperty_PresentPreset, G, 0);
    const auto second = get_property<AUPreset>(unit, kAudioUnitProperty_PresentPreset, G, 0);
    EXPECT_EQ(first.value.presetNumber, 5);
    EXPECT_EQ(text_of(first.value.presetName), "Warm");
    // Each read makes a new string with one reference for the caller, never the host's own string.
    EXPECT_NE(first.value.presetName, name.get());
    EXPECT_EQ(CFGetRetainCount(first.value.presetName), 1);
    EXPECT_EQ(CFGetRetainCount(second.value.presetName), 1);
    CFRelease(first.value.presetName);
    CFRelease(second.value.presetName);

    // A null or unusable name changes only the number.
    EXPECT_EQ(set_property(unit, kAudioUnitProperty_PresentPreset, G, 0, AUPreset{3, nullptr}), noErr);
    EXPECT_EQ(preset_number(unit), 3);
    EXPECT_EQ(preset_name(unit), "Warm");
    // A number where a string belongs is treated like a null name.
    const Owned number = host_int32(9);
    EXPECT_EQ(set_property(unit, kAudioUnitProperty_PresentPreset, G, 0,
                           AUPreset{-2, static_cast<CFStringRef>(number.get())}),
              noErr);
    EXPECT_EQ(preset_number(unit), -2);
    EXPECT_EQ(preset_name(unit), "Warm");
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t k = 0; k < times; ++k) text += piece;
    return text;
}

struct NameCase {
    const char* name;
    std::string host;   // the host's string
    std::string result; // the name the unit keeps afterwards
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) { return out << c.name; }

// Host strings carry at most 1023 UTF-8 bytes, and end at a zero character.
const NameCase HOST_NAMES[] = {
    {"Plain", "Warm", "Warm"},
    {"Unicode", "Größe ♪ 🎸", "Größe ♪ 🎸"},
    {"Empty", "", ""},
    {"LongestAscii", std::string(1023, 'a'), std::string(1023, 'a')},
    {"LongestThreeByte", repeated("€", 341), repeated("€", 341)},
    {"OneByteTooLong", std::string(1024, 'a'), "Untitled"},
    {"TwoByteCharacterTooLong", std::string(1022, 'a') + "é", "Untitled"},
    {"EndsAtZeroCharacter", std::string("ab\0cd", 5), "ab"},
};

// LongestThreeByte is 341 three-byte characters, 1023 bytes, right at the limit.
// TwoByteCharacterTooLong is 1022 bytes plus a two-byte character, 1024 in all, so it is refused
// whole rather than cut to 1022, leaving Untitled. EndsAtZeroCharacter holds five bytes, but the
// name stops at the zero after ab.
class HostName : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostName, NamesThePresetThroughPresentPreset) {
    OpenUnit<TestEffect> unit;
    const Owned name = host_string(GetParam().host);
    // Even the empty text must give a string object.
    ASSERT_NE(name.get(), nullptr);
    EXPECT_EQ(
        set_property(unit, kAudioUnitProperty_PresentPreset, G, 0, AUPreset{1, static_cast<CFStringRef>(name.get())}),
        noErr);
    EXPECT_EQ(preset_name(unit), GetParam().result);
}

TEST_P(HostName, NamesThePresetThroughClassInfo) {
    OpenUnit<TestEffect> unit;
    const std::string text = GetParam().host;
    const Owned info = dictionary([&](CFMutableDictionaryRef d) { put(d, "name", host_string(text)); });
    EXPECT_EQ(write_class_info(unit, info), noErr);
    // A refused name leaves Untitled, while the write itself still succeeds.
    EXPECT_EQ(preset_name(unit), GetParam().result);
    // What the unit keeps, it gives back in class info.
    EXPECT_EQ(text_of(value_at(static_cast<CFDictionaryRef>(read_class_info(unit).get()), "name")), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(All, HostName, ::testing::ValuesIn(HOST_NAMES), RowName{});

// ---- Through the component manager ---------------------------------------------------------

TEST(HostCalls, ClassInfoMovesBetweenInstances) {
    // These tests go through the AudioUnit calls rather than the unit's method table.
    HostedUnit<TestEffect> from;
    HostedUnit<TestEffect> to;
    ASSERT_EQ(AudioUnitSetParameter(from.unit, 256, G, 0, 7.5f, 0), noErr);
    ASSERT_EQ(AudioUnitSetParameter(from.unit, 1, G, 0, -12.0f, 0), noErr);
    CFPropertyListRef info = nullptr;
    UInt32 size = sizeof info;
    // The get hands out a reference the test owns; the set only borrows it, so one release
    // afterwards ends it.
    ASSERT_EQ(AudioUnitGetProperty(from.unit, kAudioUnitProperty_ClassInfo, G, 0, &info, &size), noErr);
    ASSERT_EQ(AudioUnitSetProperty(to.unit, kAudioUnitProperty_ClassInfo, G, 0, &info, sizeof info), noErr);
    EXPECT_EQ(CFGetRetainCount(info), 1);
    CFRelease(info);
    float value = 0.0f;
    ASSERT_EQ(AudioUnitGetParameter(to.unit, 256, G, 0, &value), noErr);
    EXPECT_EQ(value, 7.5f);
    ASSERT_EQ(AudioUnitGetParameter(to.unit, 1, G, 0, &value), noErr);
    EXPECT_EQ(value, -12.0f);
    // Gain channel 1 was never changed on the first unit, so it arrives as 0.
    ASSERT_EQ(AudioUnitGetParameter(to.unit, 0, G, 0, &value), noErr);
    EXPECT_EQ(value, 0.0f);
}

} // namespace

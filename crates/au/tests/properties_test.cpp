// The property table (scopes, elements, sizes, writability and the order of its checks), the
// read and write frames of the property selectors, the values of a fresh unit, stream formats,
// channel configurations, and every writable property's effect.

#include "loom/test/row_name.hpp"
#include "property_host.hpp"
#include "test_units.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

namespace {

using namespace loom::test;

// One-letter aliases for the three scopes, so each table row below fits on one line.
constexpr AudioUnitScope G = kAudioUnitScope_Global;
constexpr AudioUnitScope I = kAudioUnitScope_Input;
constexpr AudioUnitScope O = kAudioUnitScope_Output;

// ---- The property table ----------------------------------------------------------------------

struct InfoCase {
    // Row label, printed by operator<< and used by RowName to name each instantiated test.
    const char* name;
    // Chooses the unit type the row runs on: TestInstrument when true, TestEffect otherwise.
    bool instrument;
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    // The status expected from the info selector, from the read selector's size query and, on
    // refused rows, from the write selector too.
    OSStatus status;
    // Expected size in bytes, compared only when status is noErr; refused rows carry 0, which is
    // never compared.
    UInt32 size;
    // Expected writability, compared only on accepted rows.
    bool writable;
};

// Prints only the label, so gtest shows the row's name in failure messages instead of dumping the
// struct's bytes.
std::ostream& operator<<(std::ostream& out, const InfoCase& c) { return out << c.name; }

// Short names for the four refusal codes, so the table rows stay on one line.
constexpr OSStatus BAD_PROPERTY = kAudioUnitErr_InvalidProperty;
constexpr OSStatus BAD_SCOPE = kAudioUnitErr_InvalidScope;
constexpr OSStatus BAD_ELEMENT = kAudioUnitErr_InvalidElement;
constexpr OSStatus BAD_PARAMETER = kAudioUnitErr_InvalidParameter;

// On a unit with 2 channels: parameter ids 0 and 1 (Gain, per channel), 128 (Mode), 256 (Rate),
// 384 (Bypass), 512 (Level).
constexpr InfoCase PROPERTY_TABLE[] = {
    {"ClassInfo", false, kAudioUnitProperty_ClassInfo, G, 0, noErr, 8, true},
    {"MakeConnection", false, kAudioUnitProperty_MakeConnection, I, 0, noErr, 16, true},
    {"SampleRateInput", false, kAudioUnitProperty_SampleRate, I, 0, noErr, 8, true},
    {"SampleRateOutput", false, kAudioUnitProperty_SampleRate, O, 0, noErr, 8, true},
    {"ParameterList", false, kAudioUnitProperty_ParameterList, G, 0, noErr, 24, false},
    {"ParameterListAnyElement", false, kAudioUnitProperty_ParameterList, G, 77, noErr, 24, false},
    {"ParameterListInputIsEmpty", false, kAudioUnitProperty_ParameterList, I, 0, noErr, 0, false},
    {"ParameterListOutputIsEmpty", false, kAudioUnitProperty_ParameterList, O, 3, noErr, 0, false},
    {"ParameterListOtherScopeIsEmpty", false, kAudioUnitProperty_ParameterList, 9, 0, noErr, 0, false},
    {"ParameterInfo", false, kAudioUnitProperty_ParameterInfo, G, 128, noErr, 104, false},
    {"ParameterInfoSecondChannel", false, kAudioUnitProperty_ParameterInfo, G, 1, noErr, 104, false},
    {"StreamFormatInput", false, kAudioUnitProperty_StreamFormat, I, 0, noErr, 40, true},
    {"StreamFormatOutput", false, kAudioUnitProperty_StreamFormat, O, 0, noErr, 40, true},
    {"ElementCountGlobal", false, kAudioUnitProperty_ElementCount, G, 0, noErr, 4, false},
    {"ElementCountAnyElement", false, kAudioUnitProperty_ElementCount, O, 5, noErr, 4, false},
    {"Latency", false, kAudioUnitProperty_Latency, G, 0, noErr, 8, false},
    {"SupportedNumChannels", false, kAudioUnitProperty_SupportedNumChannels, G, 0, noErr, 4, false},
    {"MaximumFramesPerSlice", false, kAudioUnitProperty_MaximumFramesPerSlice, G, 0, noErr, 4, true},
    {"ParameterValueStrings", false, kAudioUnitProperty_ParameterValueStrings, G, 128, noErr, 8, false},
    {"TailTime", false, kAudioUnitProperty_TailTime, G, 0, noErr, 8, false},
    {"BypassEffect", false, kAudioUnitProperty_BypassEffect, G, 0, noErr, 4, true},
    {"LastRenderError", false, kAudioUnitProperty_LastRenderError, G, 0, noErr, 4, true},
    {"SetRenderCallback", false, kAudioUnitProperty_SetRenderCallback, I, 0, noErr, 16, true},
    {"HostCallbacks", false, kAudioUnitProperty_HostCallbacks, G, 0, noErr, 40, true},
    {"InPlaceProcessing", false, kAudioUnitProperty_InPlaceProcessing, G, 0, noErr, 4, true},
    {"ParameterStringFromValue", false, kAudioUnitProperty_ParameterStringFromValue, G, 0, noErr, 24, false},
    {"ParameterIDName", false, kAudioUnitProperty_ParameterIDName, G, 0, noErr, 16, false},
    {"PresentPreset", false, kAudioUnitProperty_PresentPreset, G, 0, noErr, 16, true},
    {"ParameterValueFromString", false, kAudioUnitProperty_ParameterValueFromString, G, 0, noErr, 24, false},
    {"ShouldAllocateBufferInput", false, kAudioUnitProperty_ShouldAllocateBuffer, I, 0, noErr, 4, true},
    {"ShouldAllocateBufferOutput", false, kAudioUnitProperty_ShouldAllocateBuffer, O, 0, noErr, 4, true},
    // Unknown ids fail first, whatever the scope and element.
    {"FastDispatch", false, kAudioUnitProperty_FastDispatch, G, 0, BAD_PROPERTY, 0, false},
    {"CPULoad", false, kAudioUnitProperty_CPULoad, G, 0, BAD_PROPERTY, 0, false},
    {"Seven", false, 7, G, 0, BAD_PROPERTY, 0, false},
    {"FactoryPresets", false, kAudioUnitProperty_FactoryPresets, G, 0, BAD_PROPERTY, 0, false},
    {"CurrentPreset", false, kAudioUnitProperty_CurrentPreset, G, 0, BAD_PROPERTY, 0, false},
    {"ElementName", false, kAudioUnitProperty_ElementName, O, 0, BAD_PROPERTY, 0, false},
    {"AudioChannelLayout", false, kAudioUnitProperty_AudioChannelLayout, O, 0, BAD_PROPERTY, 0, false},
    {"ParameterClumpName", false, kAudioUnitProperty_ParameterClumpName, G, 0, BAD_PROPERTY, 0, false},
    {"FrequencyResponse", false, kAudioUnitProperty_FrequencyResponse, G, 0, BAD_PROPERTY, 0, false},
    {"UnknownInBadScope", false, 1000, 9, 4, BAD_PROPERTY, 0, false},
    {"LargestId", false, 0xFFFFFFFF, G, 0, BAD_PROPERTY, 0, false},
    // Scope before element, element before the property's own check.
    {"StreamFormatGlobal", false, kAudioUnitProperty_StreamFormat, G, 0, BAD_SCOPE, 0, false},
    {"StreamFormatElementOne", false, kAudioUnitProperty_StreamFormat, O, 1, BAD_ELEMENT, 0, false},
    {"StreamFormatBadScopeAndElement", false, kAudioUnitProperty_StreamFormat, 7, 1, BAD_SCOPE, 0, false},
    {"ClassInfoInput", false, kAudioUnitProperty_ClassInfo, I, 0, BAD_SCOPE, 0, false},
    {"ClassInfoElementOne", false, kAudioUnitProperty_ClassInfo, G, 1, BAD_ELEMENT, 0, false},
    {"MakeConnectionOutput", false, kAudioUnitProperty_MakeConnection, O, 0, BAD_SCOPE, 0, false},
    {"MakeConnectionElementOne", false, kAudioUnitProperty_MakeConnection, I, 1, BAD_ELEMENT, 0, false},
    {"SetRenderCallbackGlobal", false, kAudioUnitProperty_SetRenderCallback, G, 0, BAD_SCOPE, 0, false},
    {"ElementCountGroupScope", false, kAudioUnitProperty_ElementCount, 3, 0, BAD_SCOPE, 0, false},
    {"LatencyOutput", false, kAudioUnitProperty_Latency, O, 0, BAD_SCOPE, 0, false},
    {"PresentPresetPartScope", false, kAudioUnitProperty_PresentPreset, 4, 0, BAD_SCOPE, 0, false},
    {"ParameterIDNameElementOne", false, kAudioUnitProperty_ParameterIDName, G, 1, BAD_ELEMENT, 0, false},
    {"ParameterInfoInputScope", false, kAudioUnitProperty_ParameterInfo, I, 128, BAD_SCOPE, 0, false},
    {"ParameterInfoThirdChannel", false, kAudioUnitProperty_ParameterInfo, G, 2, BAD_PARAMETER, 0, false},
    {"ParameterInfoChannelOfWhole", false, kAudioUnitProperty_ParameterInfo, G, 129, BAD_PARAMETER, 0, false},
    {"ParameterInfoPastTheEnd", false, kAudioUnitProperty_ParameterInfo, G, 640, BAD_PARAMETER, 0, false},
    {"ValueStringsOfFloat", false, kAudioUnitProperty_ParameterValueStrings, G, 0, BAD_PROPERTY, 0, false},
    {"ValueStringsOfToggle", false, kAudioUnitProperty_ParameterValueStrings, G, 384, BAD_PROPERTY, 0, false},
    {"ValueStringsInvalidId", false, kAudioUnitProperty_ParameterValueStrings, G, 129, BAD_PARAMETER, 0, false},
    {"ValueStringsOutputScope", false, kAudioUnitProperty_ParameterValueStrings, O, 128, BAD_SCOPE, 0, false},
    // An instrument has nothing in its input element.
    {"InstrumentMakeConnection", true, kAudioUnitProperty_MakeConnection, I, 0, BAD_ELEMENT, 0, false},
    {"InstrumentSampleRateInput", true, kAudioUnitProperty_SampleRate, I, 0, BAD_ELEMENT, 0, false},
    {"InstrumentSampleRateOutput", true, kAudioUnitProperty_SampleRate, O, 0, noErr, 8, true},
    {"InstrumentStreamFormatInput", true, kAudioUnitProperty_StreamFormat, I, 0, BAD_ELEMENT, 0, false},
    {"InstrumentStreamFormatOutput", true, kAudioUnitProperty_StreamFormat, O, 0, noErr, 40, true},
    {"InstrumentSetRenderCallback", true, kAudioUnitProperty_SetRenderCallback, I, 0, BAD_ELEMENT, 0, false},
    {"InstrumentSetRenderCallbackGlobal", true, kAudioUnitProperty_SetRenderCallback, G, 0, BAD_SCOPE, 0, false},
    {"InstrumentShouldAllocateBufferInput", true, kAudioUnitProperty_ShouldAllocateBuffer, I, 0, BAD_ELEMENT, 0, false},
    {"InstrumentShouldAllocateBufferOutput", true, kAudioUnitProperty_ShouldAllocateBuffer, O, 0, noErr, 4, true},
    {"InstrumentElementCountInput", true, kAudioUnitProperty_ElementCount, I, 0, noErr, 4, false},
    {"InstrumentSupportedNumChannels", true, kAudioUnitProperty_SupportedNumChannels, G, 0, noErr, 64, false},
};

// Empty fixture that runs ReportsSizeWritabilityOrError once per PROPERTY_TABLE row. Several table
// sizes follow from the parameter layout described above the table. Six parameter ids at 4 bytes
// each give 24 for ParameterList. One AUChannelInfo entry of 4 bytes gives the effect's
// SupportedNumChannels, and the instrument's 64 bytes are 16 entries, matching Instrument1To64
// below. Element 2 and id 129 fall between the per-channel ids and Mode, and 640 lies past Level,
// so each is refused as a bad parameter.
class PropertyTable : public ::testing::TestWithParam<InfoCase> {};

// The info selector, the read selector's size query and the write selector agree on each row.
template <class P>
void check_row(const InfoCase& row) {
    // Each row gets a fresh unit, so no write from an earlier row can change what a later row
    // sees.
    OpenUnit<P> unit;
    const Info info = get_property_info(unit, row.id, row.scope, row.element);
    EXPECT_EQ(info.status, row.status);
    // Marker value: with a null data pointer the read selector only reports the size, and a
    // refused query must leave this variable untouched.
    UInt32 size = 0xDEAD;
    EXPECT_EQ(unit.template method<AudioUnitGetPropertyProc>(kAudioUnitGetPropertySelect)(
                  unit.self(), row.id, row.scope, row.element, nullptr, &size),
              row.status);
    if (row.status == noErr) {
        EXPECT_EQ(info.size, row.size);
        // The info selector reports writability as a Boolean, so the row's bool is turned into 1
        // or 0 before comparing.
        EXPECT_EQ(info.writable, row.writable ? 1 : 0);
        EXPECT_EQ(size, row.size);
    } else {
        // On a refusal neither out-value of the info call may be written; 0xDEAD and 7 are the
        // values they must still hold.
        EXPECT_EQ(info.size, 0xDEADu) << "a refused property reports no size";
        EXPECT_EQ(info.writable, 7);
        EXPECT_EQ(size, 0xDEADu);
        // Every refused row is also written with 8 zero bytes. The size is not the property's own,
        // so this only matches row.status if the id, scope and element checks run before the size
        // check, in the same order as for reads.
        const std::array<std::uint8_t, 128> bytes = {};
        EXPECT_EQ(unit.template method<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect)(
                      unit.self(), row.id, row.scope, row.element, bytes.data(), 8),
                  row.status);
    }
}

TEST_P(PropertyTable, ReportsSizeWritabilityOrError) {
    // The instrument flag picks the template argument, since the unit type is fixed at compile
    // time while the row is chosen at run time.
    if (GetParam().instrument)
        check_row<TestInstrument>(GetParam());
    else
        check_row<TestEffect>(GetParam());
}

// RowName turns each row's label into the name of its test instance.
INSTANTIATE_TEST_SUITE_P(All, PropertyTable, ::testing::ValuesIn(PROPERTY_TABLE), RowName{});

// Each out-pointer of the info selector is optional. Passing null for one must not stop the other
// from being filled, and passing null for both still returns noErr.
TEST(PropertyInfo, NullOutPointersAreSkipped) {
    OpenUnit<TestEffect> unit;
    const auto info = unit.method<AudioUnitGetPropertyInfoProc>(kAudioUnitGetPropertyInfoSelect);
    EXPECT_EQ(info(unit.self(), kAudioUnitProperty_SampleRate, I, 0, nullptr, nullptr), noErr);
    UInt32 size = 0;
    EXPECT_EQ(info(unit.self(), kAudioUnitProperty_SampleRate, I, 0, &size, nullptr), noErr);
    EXPECT_EQ(size, 8u);
    Boolean writable = 0;
    EXPECT_EQ(info(unit.self(), kAudioUnitProperty_SampleRate, I, 0, nullptr, &writable), noErr);
    EXPECT_EQ(writable, 1);
}

// ---- The read frame ----------------------------------------------------------------------------

TEST(GetProperty, FrameChecksSizeAndPointers) {
    // Exercises the checks the read selector makes around every property: a null size pointer, a
    // buffer smaller than the value, a buffer larger than it, and a refusal after the lookup.
    OpenUnit<TestEffect> unit;
    const auto get = unit.method<AudioUnitGetPropertyProc>(kAudioUnitGetPropertySelect);
    // Filled with 0xAB so any byte the unit writes shows up as a change.
    std::array<std::uint8_t, 16> bytes{};
    bytes.fill(0xAB);

    // A null size pointer with a real buffer is a parameter error, distinct from the property
    // error codes.
    EXPECT_EQ(get(unit.self(), kAudioUnitProperty_SampleRate, I, 0, bytes.data(), nullptr), kAudio_ParamError);

    // 3 bytes is less than the 8-byte sample rate, so the read is refused and both the size and
    // the buffer keep their contents.
    UInt32 size = 3;
    EXPECT_EQ(get(unit.self(), kAudioUnitProperty_SampleRate, I, 0, bytes.data(), &size),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(bytes[0], 0xAB) << "a short buffer is left alone";

    // A 16-byte buffer is accepted. The unit writes 8 bytes and sets size to 8, so the host learns
    // how much was actually written.
    size = 16;
    EXPECT_EQ(get(unit.self(), kAudioUnitProperty_SampleRate, I, 0, bytes.data(), &size), noErr);
    EXPECT_EQ(size, 8u) << "the property's size, not the buffer's";
    Float64 rate = 0;
    std::memcpy(&rate, bytes.data(), sizeof rate);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(bytes[8], 0xAB) << "nothing past the value is written";

    // After a scope refusal the size must stay at the caller's 16, not be reset to 0 or to the
    // value's size.
    size = 16;
    EXPECT_EQ(get(unit.self(), kAudioUnitProperty_StreamFormat, G, 0, bytes.data(), &size), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(size, 16u);
}

// bytes.data() + 1 on an 8-byte-aligned array is misaligned for the Float64 inside the format. The
// unit must copy into it rather than store through a typed pointer, and the test reads it back
// with memcpy for the same reason.
TEST(GetProperty, UnalignedBufferIsServed) {
    OpenUnit<TestEffect> unit;
    alignas(8) std::array<std::uint8_t, 48> bytes{};
    // Exactly the format's 40 bytes; 48 leaves room for the one-byte offset.
    UInt32 size = 40;
    EXPECT_EQ(unit.method<AudioUnitGetPropertyProc>(kAudioUnitGetPropertySelect)(
                  unit.self(), kAudioUnitProperty_StreamFormat, O, 0, bytes.data() + 1, &size),
              noErr);
    AudioStreamBasicDescription format{};
    std::memcpy(&format, bytes.data() + 1, sizeof format);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_EQ(format.mSampleRate, 44100.0);
}

// ---- A fresh unit --------------------------------------------------------------------------

void expect_canonical(const AudioStreamBasicDescription& f, UInt32 channels, Float64 rate) {
    EXPECT_EQ(f.mSampleRate, rate);
    EXPECT_EQ(f.mFormatID, 0x6C70636Du); // 'lpcm'
    EXPECT_EQ(f.mFormatFlags, 0x29u);
    // 4 bytes per frame whatever the channel count: the format is non-interleaved (the Interleaved
    // row below is refused), so a frame counts one channel's 32-bit sample.
    EXPECT_EQ(f.mBytesPerPacket, 4u);
    EXPECT_EQ(f.mFramesPerPacket, 1u);
    EXPECT_EQ(f.mBytesPerFrame, 4u);
    EXPECT_EQ(f.mChannelsPerFrame, channels);
    EXPECT_EQ(f.mBitsPerChannel, 32u);
    EXPECT_EQ(f.mReserved, 0u);
}

// Reads every readable property of a new effect before any write and checks its starting value.
TEST(FreshUnit, EffectReadsItsValuesAtCreation) {
    OpenUnit<TestEffect> unit;
    for (const AudioUnitScope scope : {I, O}) {
        // The trace records the numeric scope, so a failure shows whether the input or the output
        // pass broke.
        SCOPED_TRACE(scope);
        const auto format = get_property<AudioStreamBasicDescription>(unit, kAudioUnitProperty_StreamFormat, scope, 0);
        ASSERT_EQ(format.status, noErr);
        EXPECT_EQ(format.size, 40u);
        expect_canonical(format.value, 2, 44100.0);
        EXPECT_EQ(get_property<Float64>(unit, kAudioUnitProperty_SampleRate, scope, 0).value, 44100.0);
        EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_ShouldAllocateBuffer, scope, 0).value, 1u);
    }
    // Global, input and output each report one element on an effect.
    for (const AudioUnitScope scope : {G, I, O})
        EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_ElementCount, scope, 0).value, 1u);
    EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_MaximumFramesPerSlice, G, 0).value, 1156u);
    EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_BypassEffect, G, 0).value, 0u);
    EXPECT_EQ(get_property<OSStatus>(unit, kAudioUnitProperty_LastRenderError, G, 0).value, 0);
    EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_InPlaceProcessing, G, 0).value, 1u);
    // The test plug-in's latency is 10 samples and its tail 20.
    EXPECT_EQ(get_property<Float64>(unit, kAudioUnitProperty_Latency, G, 0).value, 10.0 / 44100.0);
    EXPECT_EQ(get_property<Float64>(unit, kAudioUnitProperty_TailTime, G, 0).value, 20.0 / 44100.0);

    // Seeded with a non-null source and non-zero numbers; reading back null and zeros shows the
    // unit overwrote the whole record and did not merely leave it alone.
    const auto connection = get_property<AudioUnitConnection>(unit, kAudioUnitProperty_MakeConnection, I, 0,
                                                              {reinterpret_cast<AudioUnit>(1), 5, 6});
    EXPECT_EQ(connection.value.sourceAudioUnit, nullptr);
    EXPECT_EQ(connection.value.sourceOutputNumber, 0u);
    EXPECT_EQ(connection.value.destInputNumber, 0u);
    const auto callback = get_property<AURenderCallbackStruct>(unit, kAudioUnitProperty_SetRenderCallback, I, 0);
    EXPECT_EQ(callback.value.inputProc, nullptr);
    EXPECT_EQ(callback.value.inputProcRefCon, nullptr);

    // Same approach: 0xAB everywhere, then a read that must turn all 40 bytes into zeros when no
    // host callbacks are set.
    std::array<std::uint8_t, 40> host_callbacks{};
    host_callbacks.fill(0xAB);
    host_callbacks = get_property(unit, kAudioUnitProperty_HostCallbacks, G, 0, host_callbacks).value;
    EXPECT_EQ(host_callbacks, (std::array<std::uint8_t, 40>{})) << "40 zero bytes without host callbacks";

    const auto preset = get_property<AUPreset>(unit, kAudioUnitProperty_PresentPreset, G, 0);
    EXPECT_EQ(preset.value.presetNumber, -1);
    EXPECT_EQ(text_of(preset.value.presetName), "Untitled");
    // A count of 1 means the unit kept no reference to the name it returned, so the test's release
    // is the last one.
    EXPECT_EQ(CFGetRetainCount(preset.value.presetName), 1) << "the host owns the only reference";
    CFRelease(preset.value.presetName);

    // A single entry of -1 and -1 is how this effect reports that it accepts any matching channel
    // count.
    const auto channels = get_property<AUChannelInfo>(unit, kAudioUnitProperty_SupportedNumChannels, G, 0);
    EXPECT_EQ(channels.size, 4u);
    EXPECT_EQ(channels.value.inChannels, -1);
    EXPECT_EQ(channels.value.outChannels, -1);
}

// An instrument reports zero input elements, does not process in place, and still has the same
// output format as the effect.
TEST(FreshUnit, InstrumentHasNoInputAndDoesNotProcessInPlace) {
    OpenUnit<TestInstrument> unit;
    // The trailing 7 is a non-zero starting value, so a result of 0 proves the unit wrote it.
    EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_ElementCount, I, 0, 7).value, 0u);
    EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_ElementCount, O, 0).value, 1u);
    EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_ElementCount, G, 0).value, 1u);
    EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_InPlaceProcessing, G, 0, 7).value, 0u);
    expect_canonical(get_property<AudioStreamBasicDescription>(unit, kAudioUnitProperty_StreamFormat, O, 0).value, 2,
                     44100.0);
}

// ---- Channel configurations ----------------------------------------------------------------

using Pairs = std::vector<std::pair<int, int>>;

// Asks the info selector for the list size and allocates one extra entry filled with 99s as a
// guard. It then reads the list with exactly that size, checks that the size is unchanged and the
// guard untouched, and returns the entries as (in, out) pairs.
template <class P>
Pairs supported_channels() {
    OpenUnit<P> unit;
    const Info info = get_property_info(unit, kAudioUnitProperty_SupportedNumChannels, G, 0);
    EXPECT_EQ(info.status, noErr);
    // One extra entry past the reported count. For example, TestInstrument reports 64 bytes,
    // giving 64 / 4 + 1 = 17 entries, the last being the guard.
    std::vector<AUChannelInfo> infos(info.size / sizeof(AUChannelInfo) + 1, AUChannelInfo{99, 99});
    UInt32 size = info.size;
    EXPECT_EQ(unit.template method<AudioUnitGetPropertyProc>(kAudioUnitGetPropertySelect)(
                  unit.self(), kAudioUnitProperty_SupportedNumChannels, G, 0, infos.data(), &size),
              noErr);
    EXPECT_EQ(size, info.size);
    EXPECT_EQ(infos.back().inChannels, 99) << "nothing past the entries";
    Pairs pairs;
    // k + 1 < size stops before the guard entry.
    for (std::size_t k = 0; k + 1 < infos.size(); ++k) pairs.emplace_back(infos[k].inChannels, infos[k].outChannels);
    return pairs;
}

// Expected list for a range of counts, inclusive at both ends: (n, n) for an effect, (0, n) for an
// instrument. For example, counting(4, 8, true) gives (0,4) through (0,8), five pairs.
Pairs counting(int first, int last, bool instrument) {
    Pairs pairs;
    for (int n = first; n <= last; ++n) pairs.emplace_back(instrument ? 0 : n, n);
    return pairs;
}

// Each case holds a pointer to its own supported_channels instantiation, so one loop can cover
// unit types that differ only as template arguments.
struct ChannelCase {
    const char* name;
    Pairs (*read)();
    Pairs expected;
};

// Effects list every count in their range, so 2 to 64 gives 63 pairs. Instrument lists stop at 16
// outputs: 1 to 64 yields 16 pairs, 16 to 64 yields one, and 20 to 64 yields none.
TEST(SupportedNumChannels, FollowTheBounds) {
    const ChannelCase cases[] = {
        {"EffectAnyCount", supported_channels<TestEffect>, {{-1, -1}}},
        {"Effect2To4", supported_channels<TestUnit<2, 4, false>>, {{2, 2}, {3, 3}, {4, 4}}},
        {"Effect1To8", supported_channels<TestUnit<1, 8, false>>, counting(1, 8, false)},
        {"Effect2To64", supported_channels<TestUnit<2, 64, false>>, counting(2, 64, false)},
        {"EffectFixed6", supported_channels<TestUnit<6, 6, false>>, {{6, 6}}},
        {"Instrument1To64", supported_channels<TestInstrument>, counting(1, 16, true)},
        {"Instrument4To8", supported_channels<TestUnit<4, 8, true>>, counting(4, 8, true)},
        {"Instrument16To64", supported_channels<TestUnit<16, 64, true>>, {{0, 16}}},
        {"Instrument20To64", supported_channels<TestUnit<20, 64, true>>, {}},
    };
    for (const ChannelCase& c : cases) {
        // A plain loop instead of a parameterized test, so the trace is what identifies the
        // failing case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(), c.expected);
    }
}

// ---- Stream formats ----------------------------------------------------------------------------

struct FormatCase {
    const char* name;
    // Applied to a copy of float_format(2) to produce the format this row writes.
    void (*change)(AudioStreamBasicDescription&);
    // Expected result of the write, the same in both scopes.
    OSStatus status;
};

// Prints the label, as for InfoCase, for failure messages and RowName.
std::ostream& operator<<(std::ostream& out, const FormatCase& c) { return out << c.name; }

// Accepted rows show which fields the unit ignores: the big-endian, non-mixable and aligned-high
// flags, and mReserved. Refused rows each break one field the unit checks. For the rate, 768000
// itself passes while 768000.0625 fails, so the limit includes 768 kHz and nothing above it.
const FormatCase FORMATS[] = {
    {"Canonical", [](AudioStreamBasicDescription&) {}, noErr},
    {"BigEndianIsIgnored", [](AudioStreamBasicDescription& f) { f.mFormatFlags |= kAudioFormatFlagIsBigEndian; },
     noErr},
    {"OtherFlagsAreIgnored",
     [](AudioStreamBasicDescription& f) {
         f.mFormatFlags |= kAudioFormatFlagIsNonMixable | kAudioFormatFlagIsAlignedHigh;
     },
     noErr},
    {"ReservedIsIgnored", [](AudioStreamBasicDescription& f) { f.mReserved = 9; }, noErr},
    {"OneChannel", [](AudioStreamBasicDescription& f) { f.mChannelsPerFrame = 1; }, noErr},
    {"SixtyFourChannels", [](AudioStreamBasicDescription& f) { f.mChannelsPerFrame = 64; }, noErr},
    {"OtherRate", [](AudioStreamBasicDescription& f) { f.mSampleRate = 96000.0; }, noErr},
    {"Interleaved", [](AudioStreamBasicDescription& f) { f.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved; },
     kAudioUnitErr_FormatNotSupported},
    {"NotFloat", [](AudioStreamBasicDescription& f) { f.mFormatFlags = kAudioFormatFlagIsSignedInteger | 0x28; },
     kAudioUnitErr_FormatNotSupported},
    {"NotPacked", [](AudioStreamBasicDescription& f) { f.mFormatFlags &= ~kAudioFormatFlagIsPacked; },
     kAudioUnitErr_FormatNotSupported},
    {"ZeroChannels", [](AudioStreamBasicDescription& f) { f.mChannelsPerFrame = 0; }, kAudioUnitErr_FormatNotSupported},
    {"SixtyFiveChannels", [](AudioStreamBasicDescription& f) { f.mChannelsPerFrame = 65; },
     kAudioUnitErr_FormatNotSupported},
    {"NotLinearPcm", [](AudioStreamBasicDescription& f) { f.mFormatID = 0x61616320; }, // 'aac '
     kAudioUnitErr_FormatNotSupported},
    {"SixteenBits", [](AudioStreamBasicDescription& f) { f.mBitsPerChannel = 16; }, kAudioUnitErr_FormatNotSupported},
    {"EightBytesPerFrame", [](AudioStreamBasicDescription& f) { f.mBytesPerFrame = 8; },
     kAudioUnitErr_FormatNotSupported},
    {"EightBytesPerPacket", [](AudioStreamBasicDescription& f) { f.mBytesPerPacket = 8; },
     kAudioUnitErr_FormatNotSupported},
    {"TwoFramesPerPacket", [](AudioStreamBasicDescription& f) { f.mFramesPerPacket = 2; },
     kAudioUnitErr_FormatNotSupported},
    {"RateZero", [](AudioStreamBasicDescription& f) { f.mSampleRate = 0.0; }, kAudioUnitErr_FormatNotSupported},
    {"RateNegative", [](AudioStreamBasicDescription& f) { f.mSampleRate = -48000.0; },
     kAudioUnitErr_FormatNotSupported},
    {"RateInfinite", [](AudioStreamBasicDescription& f) { f.mSampleRate = std::numeric_limits<double>::infinity(); },
     kAudioUnitErr_FormatNotSupported},
    {"RateNaN", [](AudioStreamBasicDescription& f) { f.mSampleRate = std::numeric_limits<double>::quiet_NaN(); },
     kAudioUnitErr_FormatNotSupported},
    {"Rate768kHz", [](AudioStreamBasicDescription& f) { f.mSampleRate = 768000.0; }, noErr},
    {"RateAbove768kHz", [](AudioStreamBasicDescription& f) { f.mSampleRate = 768000.0625; },
     kAudioUnitErr_FormatNotSupported},
    {"RateOneGigahertz", [](AudioStreamBasicDescription& f) { f.mSampleRate = 1e9; }, kAudioUnitErr_FormatNotSupported},
};

// Parameterized over FORMATS; each row runs once per scope.
class StreamFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StreamFormat, IsAcceptedOrRefusedInBothScopes) {
    for (const AudioUnitScope scope : {I, O}) {
        SCOPED_TRACE(scope);
        // A fresh unit for each scope, so an accepted input write cannot change the starting state
        // of the output pass.
        OpenUnit<TestEffect> unit;
        // Listens for format and rate changes, to count what each write announces.
        ListenerLog log;
        log.listen(unit, {kAudioUnitProperty_StreamFormat, kAudioUnitProperty_SampleRate});
        AudioStreamBasicDescription format = float_format(2);
        GetParam().change(format);
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, scope, 0, format), GetParam().status);
        // The element not written, checked for what it picks up from the write.
        const AudioUnitScope other = scope == I ? O : I;
        const auto mine = get_property<AudioStreamBasicDescription>(unit, kAudioUnitProperty_StreamFormat, scope, 0);
        const auto theirs = get_property<AudioStreamBasicDescription>(unit, kAudioUnitProperty_StreamFormat, other, 0);
        // Even the unchanged Canonical write is announced with two notifications, so the count
        // does not depend on whether anything changed.
        if (GetParam().status == noErr) {
            // Read back in the unit's own terms: only the channels and the rate were taken.
            expect_canonical(mine.value, format.mChannelsPerFrame, format.mSampleRate);
            // The other scope keeps 2 channels but takes the new rate: one rate is shared by both
            // elements.
            expect_canonical(theirs.value, 2, format.mSampleRate);
            EXPECT_EQ(log.heard.size(), 2u);
        } else {
            expect_canonical(mine.value, 2, 44100.0);
            expect_canonical(theirs.value, 2, 44100.0);
            // A refused write must also leave the parameter set at 2 channels, so no change is
            // made before the format check fails.
            EXPECT_EQ(unit.instance().param_set.channels(), 2u);
            EXPECT_TRUE(log.heard.empty()) << "a refused write tells nobody";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, StreamFormat, ::testing::ValuesIn(FORMATS), RowName{});

// Only the output channel count resizes the parameter set. Input and output counts are stored
// separately and may differ until initialization.
TEST(StreamFormatWrite, OutputChannelsDriveTheParameterSet) {
    OpenUnit<TestEffect> unit;
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, O, 0, float_format(1)), noErr);
    EXPECT_EQ(unit.instance().output_channels, 1u);
    EXPECT_EQ(unit.instance().input_channels, 2u);
    EXPECT_EQ(unit.instance().param_set.channels(), 1u);
    // A 5-channel input is accepted while uninitialized, yet the parameter set stays at the
    // output's 1 channel.
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, I, 0, float_format(5)), noErr);
    EXPECT_EQ(unit.instance().param_set.channels(), 1u) << "the input format leaves the parameters alone";
}

// Formats are checked one at a time when written, but an effect checks that input and output
// counts match only when it is initialized.
TEST(StreamFormatWrite, InitializeNeedsMatchingCountsOnAnEffect) {
    OpenUnit<TestEffect> unit;
    const auto initialize = unit.method<AudioUnitInitializeProc>(kAudioUnitInitializeSelect);
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, I, 0, float_format(1)), noErr);
    // 1 channel in and 2 out fails initialization with the format error.
    EXPECT_EQ(initialize(unit.self()), kAudioUnitErr_FormatNotSupported);
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, O, 0, float_format(1)), noErr);
    EXPECT_EQ(initialize(unit.self()), noErr);
    // After matching the counts, the plug-in is prepared with the shared count of 1.
    EXPECT_EQ(unit.plugin().prepared.channels, 1u);
}

// A unit built for 2 to 4 channels refuses 1 and 5 in either scope, with the same error as a
// malformed format.
TEST(StreamFormatWrite, BoundsOfTheUnitApplyToBothScopes) {
    OpenUnit<TestUnit<2, 4, false>> unit;
    for (const AudioUnitScope scope : {I, O}) {
        SCOPED_TRACE(scope);
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, scope, 0, float_format(1)),
                  kAudioUnitErr_FormatNotSupported);
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, scope, 0, float_format(5)),
                  kAudioUnitErr_FormatNotSupported);
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, scope, 0, float_format(4)), noErr);
    }
}

// ---- Writes that need an uninitialized unit ------------------------------------------------

TEST(InitializedUnit, RefusesFormatRateAndFramesButTakesBypass) {
    // Once initialized, the unit refuses format, rate and frame-size writes but still accepts a
    // bypass change.
    OpenUnit<TestEffect> unit;
    ASSERT_EQ(unit.method<AudioUnitInitializeProc>(kAudioUnitInitializeSelect)(unit.self()), noErr);
    ListenerLog log;
    // Listeners are added after initialization, so only the writes below could be heard.
    log.listen(unit, {kAudioUnitProperty_StreamFormat, kAudioUnitProperty_SampleRate,
                      kAudioUnitProperty_MaximumFramesPerSlice});
    for (const AudioUnitScope scope : {I, O}) {
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, scope, 0, float_format(1, 48000.0)),
                  kAudioUnitErr_Initialized);
        // 99 channels would be refused anyway, but the initialized error wins, so the state check
        // comes before format validation.
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, scope, 0, float_format(99)),
                  kAudioUnitErr_Initialized)
            << "the state is checked before the format";
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_SampleRate, scope, 0, Float64{48000.0}),
                  kAudioUnitErr_Initialized);
        // -1 is an invalid rate, yet the initialized error is returned; the state check again
        // comes first.
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_SampleRate, scope, 0, Float64{-1.0}),
                  kAudioUnitErr_Initialized);
    }
    EXPECT_EQ(set_property(unit, kAudioUnitProperty_MaximumFramesPerSlice, G, 0, UInt32{512}),
              kAudioUnitErr_Initialized);
    // 0 frames is refused too with the initialized error rather than the invalid-value error.
    EXPECT_EQ(set_property(unit, kAudioUnitProperty_MaximumFramesPerSlice, G, 0, UInt32{0}), kAudioUnitErr_Initialized);
    // No refused write may notify anyone.
    EXPECT_TRUE(log.heard.empty());
    // The instance keeps its channel count, rate and frame limit after every refused write.
    EXPECT_EQ(unit.instance().output_channels, 2u);
    EXPECT_EQ(unit.instance().sample_rate, 44100.0);
    EXPECT_EQ(unit.instance().max_frames, 1156u);

    EXPECT_EQ(set_property(unit, kAudioUnitProperty_BypassEffect, G, 0, UInt32{1}), noErr);
    EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_BypassEffect, G, 0).value, 1u);

    // After uninitializing, the same kinds of write are accepted again.
    ASSERT_EQ(unit.method<AudioUnitUninitializeProc>(kAudioUnitUninitializeSelect)(unit.self()), noErr);
    EXPECT_EQ(set_property(unit, kAudioUnitProperty_MaximumFramesPerSlice, G, 0, UInt32{512}), noErr);
    EXPECT_EQ(set_property(unit, kAudioUnitProperty_SampleRate, O, 0, Float64{48000.0}), noErr);
}

// ---- Sample rate and frames --------------------------------------------------------------------

TEST(SampleRateWrite, RefusesRatesThatAreNotPositiveOrAbove768kHz) {
    // A bad sample rate written on its own returns the invalid-value error, not the format error a
    // bad stream format rate gets. Zero of either sign, negatives, infinities, NaN and anything
    // above 768000 are refused.
    OpenUnit<TestEffect> unit;
    for (const Float64 rate :
         {0.0, -0.0, -48000.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN(), std::nextafter(768000.0, 1e300), 1e9, 1e300}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_SampleRate, I, 0, rate), kAudioUnitErr_InvalidPropertyValue);
        // Each refusal leaves the input rate at its starting value.
        EXPECT_EQ(get_property<Float64>(unit, kAudioUnitProperty_SampleRate, I, 0).value, 44100.0);
    }
    // The upper bound itself is accepted.
    EXPECT_EQ(set_property(unit, kAudioUnitProperty_SampleRate, I, 0, Float64{768000.0}), noErr);
}

// Writing the input rate also changes the output rate and output format. Latency and tail time are
// then derived from the new rate, for example 10 / 48000 seconds.
TEST(SampleRateWrite, OneRateForBothElements) {
    OpenUnit<TestEffect> unit;
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_SampleRate, I, 0, Float64{48000.0}), noErr);
    EXPECT_EQ(get_property<Float64>(unit, kAudioUnitProperty_SampleRate, O, 0).value, 48000.0);
    expect_canonical(get_property<AudioStreamBasicDescription>(unit, kAudioUnitProperty_StreamFormat, O, 0).value, 2,
                     48000.0);
    EXPECT_EQ(get_property<Float64>(unit, kAudioUnitProperty_Latency, G, 0).value, 10.0 / 48000.0);
    EXPECT_EQ(get_property<Float64>(unit, kAudioUnitProperty_TailTime, G, 0).value, 20.0 / 48000.0);
}

TEST(MaximumFramesWrite, AcceptsOneToOneMebiframe) {
    OpenUnit<TestEffect> unit;
    // Below the range (0), one past it (1048577) and the largest UInt32 are all refused.
    for (const UInt32 frames : {0u, 1048577u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(frames);
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_MaximumFramesPerSlice, G, 0, frames),
                  kAudioUnitErr_InvalidPropertyValue);
        // Each refusal leaves the starting 1156 in place, since no accepted write has happened yet
        // in this loop.
        EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_MaximumFramesPerSlice, G, 0).value, 1156u);
    }
    // Both ends of the accepted range, 1 and 1048576 (2^20), plus a common value, each stored as
    // written.
    for (const UInt32 frames : {1u, 512u, 1048576u}) {
        SCOPED_TRACE(frames);
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_MaximumFramesPerSlice, G, 0, frames), noErr);
        EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_MaximumFramesPerSlice, G, 0).value, frames);
    }
}

// ---- Plain switches and values -------------------------------------------------------------

TEST(BypassWrite, AnyNonZeroValueSwitchesItOn) {
    OpenUnit<TestEffect> unit;
    // Pairs of (written, read back). Any non-zero value, including one with only the top bit set,
    // reads back as exactly 1, and 0 switches bypass off again.
    const std::pair<UInt32, UInt32> writes[] = {{7u, 1u}, {0u, 0u}, {0x80000000u, 1u}, {1u, 1u}, {0u, 0u}};
    for (const auto& [written, read] : writes) {
        SCOPED_TRACE(written);
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_BypassEffect, G, 0, UInt32{written}), noErr);
        EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_BypassEffect, G, 0).value, read);
        // The atomic flag on the instance follows the property.
        EXPECT_EQ(unit.instance().bypass.load(), read == 1);
    }
}

// Accepts any status value and returns it unchanged; writing 0 resets the stored error.
TEST(LastRenderErrorWrite, StoresTheValue) {
    OpenUnit<TestEffect> unit;
    EXPECT_EQ(set_property(unit, kAudioUnitProperty_LastRenderError, G, 0, OSStatus{-10876}), noErr);
    EXPECT_EQ(get_property<OSStatus>(unit, kAudioUnitProperty_LastRenderError, G, 0).value, -10876);
    EXPECT_EQ(set_property(unit, kAudioUnitProperty_LastRenderError, G, 0, OSStatus{0}), noErr);
    EXPECT_EQ(unit.instance().last_render_error.load(), 0);
}

// These writes return noErr but change nothing: in-place processing and buffer allocation always
// read back 1.
TEST(IgnoredWrites, InPlaceAndBufferAllocationStayAsTheyAre) {
    OpenUnit<TestEffect> unit;
    EXPECT_EQ(set_property(unit, kAudioUnitProperty_InPlaceProcessing, G, 0, UInt32{0}), noErr);
    EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_InPlaceProcessing, G, 0).value, 1u);
    for (const AudioUnitScope scope : {I, O}) {
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_ShouldAllocateBuffer, scope, 0, UInt32{0}), noErr);
        EXPECT_EQ(get_property<UInt32>(unit, kAudioUnitProperty_ShouldAllocateBuffer, scope, 0).value, 1u);
    }
}

// Each write is refused before the unit stores anything, checked with a 128-byte zero buffer large
// enough for any of these sizes.
TEST(Writes, ReadOnlyPropertiesAndBadBuffersAreRefused) {
    OpenUnit<TestEffect> unit;
    std::array<std::uint8_t, 128> bytes{};
    const auto set = unit.method<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect);
    // One write to try: the property, where it lives, and the size passed to the write selector.
    struct Row {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        UInt32 size;
    };
    // Read-only properties, with their exact size and with a wrong one: writability comes first.
    for (const Row& row :
         {Row{kAudioUnitProperty_Latency, G, 0, 8}, Row{kAudioUnitProperty_TailTime, G, 0, 3},
          Row{kAudioUnitProperty_ParameterList, G, 0, 24}, Row{kAudioUnitProperty_ParameterInfo, G, 128, 104},
          Row{kAudioUnitProperty_ElementCount, O, 0, 4}, Row{kAudioUnitProperty_SupportedNumChannels, G, 0, 4},
          Row{kAudioUnitProperty_ParameterValueStrings, G, 128, 8},
          Row{kAudioUnitProperty_ParameterStringFromValue, G, 0, 24}, Row{kAudioUnitProperty_ParameterIDName, G, 0, 16},
          Row{kAudioUnitProperty_ParameterValueFromString, G, 0, 0}}) {
        // TailTime with size 3 and ParameterValueFromString with size 0 still get the not-writable
        // error, because writability is checked before the size.
        SCOPED_TRACE(row.id);
        EXPECT_EQ(set(unit.self(), row.id, row.scope, row.element, bytes.data(), row.size),
                  kAudioUnitErr_PropertyNotWritable);
    }
    // Writable properties with a null pointer or any size but their own.
    for (const Row& row :
         {Row{kAudioUnitProperty_SampleRate, I, 0, 8}, Row{kAudioUnitProperty_StreamFormat, O, 0, 40},
          Row{kAudioUnitProperty_BypassEffect, G, 0, 4}, Row{kAudioUnitProperty_ClassInfo, G, 0, 8},
          Row{kAudioUnitProperty_HostCallbacks, G, 0, 40}, Row{kAudioUnitProperty_PresentPreset, G, 0, 16},
          Row{kAudioUnitProperty_MakeConnection, I, 0, 16}, Row{kAudioUnitProperty_SetRenderCallback, I, 0, 16}}) {
        SCOPED_TRACE(row.id);
        // For each writable property, a null pointer or a size one below or above its own is
        // refused with the invalid-value error.
        EXPECT_EQ(set(unit.self(), row.id, row.scope, row.element, nullptr, row.size),
                  kAudioUnitErr_InvalidPropertyValue);
        EXPECT_EQ(set(unit.self(), row.id, row.scope, row.element, bytes.data(), row.size - 1),
                  kAudioUnitErr_InvalidPropertyValue);
        EXPECT_EQ(set(unit.self(), row.id, row.scope, row.element, bytes.data(), row.size + 1),
                  kAudioUnitErr_InvalidPropertyValue);
    }
}

// ---- Input routes and host callbacks -------------------------------------------------------

OSStatus input_proc(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) {
    return noErr;
}

// The input element holds either a connection or a render callback, not both. Setting one clears
// the other, and clearing one leaves the other in place.
TEST(InputRoutes, ConnectionAndRenderCallbackExcludeEachOther) {
    OpenUnit<TestEffect> unit;
    // The address of ref serves as an upstream unit handle; this test only stores and compares it.
    int ref = 0;
    const auto upstream = reinterpret_cast<AudioUnit>(&ref);
    // Lambdas that read the current input route again each time they are called.
    const auto callback = [&] {
        return get_property<AURenderCallbackStruct>(unit, kAudioUnitProperty_SetRenderCallback, I, 0).value;
    };
    const auto connection = [&] {
        return get_property<AudioUnitConnection>(unit, kAudioUnitProperty_MakeConnection, I, 0).value;
    };

    ASSERT_EQ(set_property(unit, kAudioUnitProperty_SetRenderCallback, I, 0, AURenderCallbackStruct{input_proc, &ref}),
              noErr);
    EXPECT_EQ(callback().inputProc, &input_proc);
    EXPECT_EQ(callback().inputProcRefCon, &ref);

    // The connection's destination input 9 is stored as element 0.
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_MakeConnection, I, 0, AudioUnitConnection{upstream, 3, 9}), noErr);
    EXPECT_EQ(connection().sourceAudioUnit, upstream);
    EXPECT_EQ(connection().sourceOutputNumber, 3u);
    EXPECT_EQ(connection().destInputNumber, 0u) << "the destination is always element 0";
    EXPECT_EQ(callback().inputProc, nullptr) << "a connection replaces the callback";

    // A callback record with a null procedure clears the callback, including its refcon, without
    // touching the connection.
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_SetRenderCallback, I, 0, AURenderCallbackStruct{nullptr, &ref}),
              noErr);
    EXPECT_EQ(connection().sourceAudioUnit, upstream) << "clearing the callback leaves the connection";
    EXPECT_EQ(callback().inputProcRefCon, nullptr);

    // A callback with a null refcon counts as a real callback and replaces the connection.
    ASSERT_EQ(
        set_property(unit, kAudioUnitProperty_SetRenderCallback, I, 0, AURenderCallbackStruct{input_proc, nullptr}),
        noErr);
    EXPECT_EQ(connection().sourceAudioUnit, nullptr) << "a callback replaces the connection";
    EXPECT_EQ(connection().sourceOutputNumber, 0u);

    // A connection with a null source clears the connection; its source number of 4 is discarded.
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_MakeConnection, I, 0, AudioUnitConnection{nullptr, 4, 0}), noErr);
    EXPECT_EQ(callback().inputProc, &input_proc) << "clearing the connection leaves the callback";
    EXPECT_FALSE(unit.instance().connection.value.has_value());
}

// No-op host procedures, used only so their addresses can be stored and compared.
OSStatus beat_and_tempo(void*, Float64*, Float64*) { return noErr; }
OSStatus musical_time(void*, UInt32*, Float32*, UInt32*, Float64*) { return noErr; }
OSStatus transport_state(void*, Boolean*, Boolean*, Float64*, Boolean*, Float64*, Float64*) { return noErr; }
OSStatus transport_state2(void*, Boolean*, Boolean*, Boolean*, Float64*, Boolean*, Float64*, Float64*) { return noErr; }

// HostCallbackInfo has no equality operator, so records are compared byte by byte.
bool same_bytes(const HostCallbackInfo& a, const HostCallbackInfo& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A host callback record is kept only if it holds a beat-and-tempo or a transport-state procedure;
// otherwise the unit stores nothing and reads back zeros. A record with neither clears one that
// was kept before.
TEST(HostCallbacksWrite, KeptOnlyWithBeatAndTempoOrTransportState) {
    int user = 0;
    struct Row {
        const char* name;
        HostCallbackInfo callbacks;
        bool kept;
    };
    const Row rows[] = {
        {"BeatAndTempo", {&user, beat_and_tempo, musical_time, nullptr, transport_state2}, true},
        {"TransportState", {nullptr, nullptr, nullptr, transport_state, nullptr}, true},
        {"Both", {&user, beat_and_tempo, nullptr, transport_state, nullptr}, true},
        {"MusicalTimeOnly", {&user, nullptr, musical_time, nullptr, nullptr}, false},
        {"TransportState2Only", {&user, nullptr, nullptr, nullptr, transport_state2}, false},
        {"UserDataOnly", {&user, nullptr, nullptr, nullptr, nullptr}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh unit per row, so a record kept by one row cannot carry over to the next.
        OpenUnit<TestEffect> unit;
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_HostCallbacks, G, 0, row.callbacks), noErr);
        const HostCallbackInfo read =
            get_property<HostCallbackInfo>(unit, kAudioUnitProperty_HostCallbacks, G, 0).value;
        EXPECT_TRUE(same_bytes(read, row.kept ? row.callbacks : HostCallbackInfo{}));
        // A record without either procedure clears what was kept.
        EXPECT_EQ(set_property(unit, kAudioUnitProperty_HostCallbacks, G, 0,
                               HostCallbackInfo{&user, nullptr, musical_time, nullptr, nullptr}),
                  noErr);
        EXPECT_FALSE(unit.instance().host_callbacks.value.has_value());
    }
}

// ---- Through the component manager ---------------------------------------------------------

TEST(HostCalls, FormatsAndListenersThroughTheComponentManager) {
    // Calls go through the public AudioUnit functions on a handle the component manager gives out,
    // instead of the unit's selector table.
    HostedUnit<TestEffect> host;
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    ASSERT_EQ(AudioUnitGetProperty(host.unit, kAudioUnitProperty_StreamFormat, O, 0, &format, &size), noErr);
    expect_canonical(format, 2, 44100.0);

    ListenerLog log;
    // One listener procedure and log registered for two properties.
    for (const AudioUnitPropertyID id : {kAudioUnitProperty_SampleRate, kAudioUnitProperty_StreamFormat})
        ASSERT_EQ(AudioUnitAddPropertyListener(host.unit, id, &ListenerLog::proc, &log), noErr);
    const Float64 rate = 96000.0;
    // A rate write on the output notifies four times: the rate on both elements, then the stream
    // format on both, because the shared rate changes both formats.
    ASSERT_EQ(AudioUnitSetProperty(host.unit, kAudioUnitProperty_SampleRate, O, 0, &rate, sizeof rate), noErr);
    // The listeners get the handle the component manager handed out.
    const std::vector<Heard> expected = {{&log, host.unit, kAudioUnitProperty_SampleRate, I, 0},
                                         {&log, host.unit, kAudioUnitProperty_SampleRate, O, 0},
                                         {&log, host.unit, kAudioUnitProperty_StreamFormat, I, 0},
                                         {&log, host.unit, kAudioUnitProperty_StreamFormat, O, 0}};
    EXPECT_EQ(log.heard, expected);

    UInt32 list_size = 0;
    // Set to 1 so that reading 0 shows the call wrote it.
    Boolean writable = 1;
    ASSERT_EQ(AudioUnitGetPropertyInfo(host.unit, kAudioUnitProperty_ParameterList, G, 0, &list_size, &writable),
              noErr);
    EXPECT_EQ(list_size, 24u);
    EXPECT_EQ(writable, 0);

    // Removes only the SampleRate listener; the StreamFormat listener stays.
    ASSERT_EQ(
        AudioUnitRemovePropertyListenerWithUserData(host.unit, kAudioUnitProperty_SampleRate, &ListenerLog::proc, &log),
        noErr);
    log.heard.clear();
    // This input write and the rate write after it each produce two stream format notifications,
    // and the removed rate listener hears nothing.
    const AudioStreamBasicDescription mono = float_format(1, 48000.0);
    ASSERT_EQ(AudioUnitSetProperty(host.unit, kAudioUnitProperty_StreamFormat, I, 0, &mono, sizeof mono), noErr);
    ASSERT_EQ(AudioUnitSetProperty(host.unit, kAudioUnitProperty_SampleRate, O, 0, &rate, sizeof rate), noErr);
    EXPECT_EQ(log.heard.size(), 4u) << "two stream format writes' worth, no sample rate calls";
    for (const Heard& heard : log.heard) EXPECT_EQ(heard.id, kAudioUnitProperty_StreamFormat);
    // The input is now 1 channel while the output is still 2, so initialization fails as in
    // InitializeNeedsMatchingCountsOnAnEffect.
    EXPECT_EQ(AudioUnitInitialize(host.unit), kAudioUnitErr_FormatNotSupported);
}

} // namespace

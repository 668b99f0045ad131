// Parameters as an Audio Unit host sees them: the id scheme with per-channel expansion, the
// parameter selectors, scheduled changes, and the six parameter properties.

#include "loom/test/row_name.hpp"
#include "property_host.hpp"
#include "test_units.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace loom::test;

// Drives a unit's parameter entry points the way an Audio Unit host does and checks each answer,
// down to the bytes of the records. The helpers call the selectors directly from the unit's method
// table; the last test makes the same calls through the component manager instead. Every test, or
// every table row, opens a fresh unit, so no state carries over between cases. An id is a
// parameter's index times 128 plus a channel, so TestEffect's list 0, 1, 128, 256, 384, 512 is
// Gain on two channels followed by four single parameters. NamedUnits exists only so that awkward
// names and unit texts can be described.
constexpr AudioUnitScope G = kAudioUnitScope_Global;
constexpr AudioUnitScope I = kAudioUnitScope_Input;
constexpr AudioUnitScope O = kAudioUnitScope_Output;
// NaN and INF are the non-finite inputs that setting, scheduling and ramping must all refuse,
// while the unit still formats NaN for display.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Parameters whose names and units exercise the parameter info record: long names, names
// that end inside a multi-byte character, and every unit text the record knows.
constexpr std::array<loom::ParamInfo, 9> NAMED_PARAMS = {{
    {.id = "long", .name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzABCDEFGH", .unit = "s"},
    {.id = "split", .name = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbéx", .unit = "%"},
    {.id = "height", .name = "Höhe", .unit = "ms"},
    {.id = "drive", .name = "Drive", .unit = "Hz "},
    {.id = "wet", .name = "Wet"},
    {.id = "switch", .name = "Switch", .unit = "dB", .kind = loom::ParamKind::Toggle},
    {.id = "meter",
     .name = "Meter",
     .unit = "%",
     .min = 0.5f,
     .max = 100.0f,
     .default_value = 1.0f,
     .kind = loom::ParamKind::ReadOnly,
     .log = true},
    {.id = "exact", .name = "ccccccccccccccccccccccccccccccccccccccccccccccccccc"},
    {.id = "euro", .name = "€€€€€€€€€€€€€€€€€€"},
}};

// The sizes are counted in bytes of UTF-8, not in characters. Their relation to the 51 bytes that
// fit before the record name's zero decides where each name gets cut: 60 letters cut to 51, and 51
// letters fit exactly.
static_assert(NAMED_PARAMS[0].name.size() == 60);
// Fifty 'b's fill bytes 0 to 49, so the two bytes of 'é' would be the 51st and 52nd bytes. Only 51
// fit, so the cut must fall back to 50 bytes rather than split the character.
static_assert(NAMED_PARAMS[1].name.size() == 53); // "é" in bytes 50 and 51
static_assert(NAMED_PARAMS[7].name.size() == 51);
// Eighteen three-byte characters make 54 bytes, so at most 17 whole characters (51 bytes) fit in
// the record name.
static_assert(NAMED_PARAMS[8].name.size() == 54);

// A unit that does no audio work: process and prepare do nothing, latency and tail are zero, and
// it has one input of any width and no outputs. params() hands back the set built from
// NAMED_PARAMS, so only the description properties read anything from it; its parameters get ids
// 0, 128, 256, … in array order.
class NamedUnits {
public:
    NamedUnits() : set(loom::ParamSet::with_channels(NAMED_PARAMS, 1)) {}
    static loom::Layout layout() { return {.inputs = {{.name = "Main", .channels = loom::Any{}}}, .outputs = {}}; }
    loom::ParamSet params() const { return set; }
    void prepare(const loom::PrepareContext&) {}
    void process(loom::Buffers, const loom::ProcessContext&) noexcept {}
    std::uint32_t latency_samples() const { return 0; }
    std::uint32_t tail_samples() const { return 0; }

private:
    loom::ParamSet set;
};

using Unit = OpenUnit<TestEffect>;

// Calls the unit's get-parameter selector directly; scope and element are passed through
// untouched, so the tests can probe the unit's own checks.
OSStatus get_parameter(const Unit& unit, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                       AudioUnitParameterValue* value) {
    return unit.method<AudioUnitGetParameterProc>(kAudioUnitGetParameterSelect)(unit.self(), id, scope, element, value);
}
// Sets through the selector with a buffer offset of 0. Global scope and element 0 are the
// defaults, because those are the only pair the unit accepts.
OSStatus set_parameter(const Unit& unit, AudioUnitParameterID id, float value, AudioUnitScope scope = G,
                       AudioUnitElement element = 0) {
    return unit.method<AudioUnitSetParameterProc>(kAudioUnitSetParameterSelect)(unit.self(), id, scope, element, value,
                                                                                0);
}
// Passes the events array and count straight through, so null and zero cases reach the unit
// unchanged.
OSStatus schedule(const Unit& unit, const AudioUnitParameterEvent* events, UInt32 count) {
    return unit.method<AudioUnitScheduleParametersProc>(kAudioUnitScheduleParametersSelect)(unit.self(), events, count);
}
// The values of every cell of a parameter of the unit's set, channel 0 first (first `n`).
std::vector<float> cells(const Unit& unit, std::size_t index, std::size_t n) {
    std::vector<float> values;
    // get_ch(k) reads one channel's cell. TestEffect's Gain is read here with n = 3, past its two
    // listed channels, and that third cell is expected to stay 0.
    for (std::size_t k = 0; k < n; ++k) values.push_back(unit.instance().param_set.at(index).get_ch(k));
    return values;
}

// Reads the id list the way a careful host does: first the size from the property info, then the
// data into a buffer one id larger than needed.
std::vector<AudioUnitParameterID> parameter_list(const Unit& unit, AudioUnitScope scope = G) {
    const Info info = get_property_info(unit, kAudioUnitProperty_ParameterList, scope, 0);
    EXPECT_EQ(info.status, noErr);
    // The extra last slot holds a sentinel. With 6 ids, info.size is 24, the vector has 7 entries
    // and the capacity passed is 28, so a unit that wrote past the list would overwrite the
    // sentinel.
    std::vector<AudioUnitParameterID> ids(info.size / 4 + 1, 0xEEEEEEEE);
    UInt32 size = info.size + 4;
    EXPECT_EQ(unit.method<AudioUnitGetPropertyProc>(kAudioUnitGetPropertySelect)(
                  unit.self(), kAudioUnitProperty_ParameterList, scope, 0, ids.data(), &size),
              noErr);
    // The size written back must be the list's own size, not the larger capacity the host offered.
    EXPECT_EQ(size, info.size);
    EXPECT_EQ(ids.back(), 0xEEEEEEEEu) << "nothing past the list is written";
    // The sentinel is dropped after the check, so callers get exactly the ids.
    ids.pop_back();
    return ids;
}

// ---- Ids -------------------------------------------------------------------------------------

TEST(ParameterIds, PerChannelParametersExpandInPlace) {
    Unit unit;
    // The default layout has two output channels, so Gain takes ids 0 and 1. Four channels add ids
    // 2 and 3 in place before Mode, and one channel leaves only id 0; the single parameters keep
    // their ids throughout.
    EXPECT_EQ(parameter_list(unit), (std::vector<AudioUnitParameterID>{0, 1, 128, 256, 384, 512}));
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, O, 0, float_format(4)), noErr);
    EXPECT_EQ(parameter_list(unit), (std::vector<AudioUnitParameterID>{0, 1, 2, 3, 128, 256, 384, 512}));
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, O, 0, float_format(1)), noErr);
    EXPECT_EQ(parameter_list(unit), (std::vector<AudioUnitParameterID>{0, 128, 256, 384, 512}));
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, I, 0, float_format(3)), noErr);
    EXPECT_EQ(parameter_list(unit).size(), 5u) << "the output channels count, not the input ones";
}

TEST(ParameterIds, ListIsEmptyOutsideTheGlobalScope) {
    Unit unit;
    // Scope 4 is a raw value outside the three named here; every non-global scope must yield a
    // zero-length list, not an error.
    for (const AudioUnitScope scope : {I, O, AudioUnitScope{4}}) {
        SCOPED_TRACE(scope);
        EXPECT_TRUE(parameter_list(unit, scope).empty());
    }
}

TEST(ParameterIds, SetParameterOfOneChannelChangesThatChannelAlone) {
    Unit unit;
    // Id 1 is Gain channel 1, the second channel. Only that cell changes, and reading id 0 still
    // gives channel 0's default.
    ASSERT_EQ(set_parameter(unit, 1, -12.0f), noErr);
    EXPECT_EQ(cells(unit, TestEffect::GAIN, 3), (std::vector<float>{0.0f, -12.0f, 0.0f}));
    float value = 0.0f;
    ASSERT_EQ(get_parameter(unit, 1, G, 0, &value), noErr);
    EXPECT_EQ(value, -12.0f);
    ASSERT_EQ(get_parameter(unit, 0, G, 0, &value), noErr);
    EXPECT_EQ(value, 0.0f);
    // Id 2 would be Gain channel 2, refused while there are two output channels. 130 is Mode's
    // index 128 plus channel 2, and Mode has only one cell.
    EXPECT_EQ(set_parameter(unit, 2, -6.0f), kAudioUnitErr_InvalidParameter) << "only 2 channels";
    EXPECT_EQ(set_parameter(unit, 130, 1.0f), kAudioUnitErr_InvalidParameter) << "Mode has no channel 2";
}

// ---- get_parameter and set_parameter -------------------------------------------------------

struct GetCase {
    const char* name;
    AudioUnitParameterID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    bool null_value;
    OSStatus status;
};

TEST(GetParameter, ChecksScopeElementIdThenPointer) {
    // The rows fix the order of checks: scope, then element, then id, then the value pointer. An
    // invalid scope or element wins over an invalid id, and an invalid id wins over a null
    // pointer.
    const GetCase rows[] = {
        {"Mode", 128, G, 0, false, noErr},
        {"ChannelOfWholeParameter", 129, G, 0, false, kAudioUnitErr_InvalidParameter},
        {"PastTheLastParameter", 640, G, 0, false, kAudioUnitErr_InvalidParameter},
        {"ChannelPastTheCount", 2, G, 0, false, kAudioUnitErr_InvalidParameter},
        {"InputScope", 128, I, 0, false, kAudioUnitErr_InvalidScope},
        {"InputScopeInvalidId", 129, I, 0, false, kAudioUnitErr_InvalidScope},
        {"ElementOne", 128, G, 1, false, kAudioUnitErr_InvalidElement},
        {"ElementOneInvalidId", 129, G, 1, false, kAudioUnitErr_InvalidElement},
        {"NullValue", 128, G, 0, true, kAudio_ParamError},
        {"NullValueInvalidId", 129, G, 0, true, kAudioUnitErr_InvalidParameter},
    };
    for (const GetCase& row : rows) {
        SCOPED_TRACE(row.name);
        Unit unit;
        // Mode is set to 1 first, so a successful read returns 1.0 and cannot be confused with a
        // default of 0.
        ASSERT_EQ(set_parameter(unit, 128, 1.0f), noErr);
        // 42 is a sentinel: every failing call must leave the host's variable as it was.
        float value = 42.0f;
        EXPECT_EQ(get_parameter(unit, row.id, row.scope, row.element, row.null_value ? nullptr : &value), row.status);
        EXPECT_EQ(value, row.status == noErr ? 1.0f : 42.0f);
    }
}

// Parameter reads and writes must keep working after Initialize, not only on an uninitialized
// unit.
TEST(GetParameter, WorksInEveryState) {
    Unit unit;
    ASSERT_EQ(unit.method<AudioUnitInitializeProc>(kAudioUnitInitializeSelect)(unit.self()), noErr);
    ASSERT_EQ(set_parameter(unit, 256, 4.0f), noErr);
    float value = 0.0f;
    EXPECT_EQ(get_parameter(unit, 256, G, 0, &value), noErr);
    EXPECT_EQ(value, 4.0f);
}

// A row is one set call plus the cell that has to be checked afterwards. Cells that a refusal must
// leave alone are expected to hold the parameter's default.
struct SetCase {
    const char* name;
    AudioUnitParameterID id;
    float value;
    AudioUnitScope scope;
    AudioUnitElement element;
    OSStatus status;
    std::size_t index; // the parameter to look at afterwards
    float expected;    // its value in channel 0 (Gain: in the id's channel)
};

TEST(SetParameter, StoresUnderTheValueRuleOrRefuses) {
    // Accepted values are held to the range (Gain's -60 to 12) or rounded to a whole choice, with
    // 0.5 going away from zero. A toggle reads 0.4 as off. Non-finite values, the read-only Level,
    // and bad ids, scopes or elements are refused with nothing stored. ScopeBeforeValue shows the
    // scope is checked before the NaN.
    const SetCase rows[] = {
        {"GainAboveRange", 1, 30.0f, G, 0, noErr, TestEffect::GAIN, 12.0f},
        {"GainBelowRange", 1, -100.0f, G, 0, noErr, TestEffect::GAIN, -60.0f},
        {"ModeRounded", 128, 0.6f, G, 0, noErr, TestEffect::MODE, 1.0f},
        {"ModeHalfRoundsAway", 128, 0.5f, G, 0, noErr, TestEffect::MODE, 1.0f},
        {"BypassToggle", 384, 0.4f, G, 0, noErr, TestEffect::BYPASS, 0.0f},
        {"RateWhole", 256, 19.5f, G, 0, noErr, TestEffect::RATE, 19.5f},
        {"NaN", 256, NaN, G, 0, kAudioUnitErr_InvalidParameter, TestEffect::RATE, 1.0f},
        {"Infinity", 256, INF, G, 0, kAudioUnitErr_InvalidParameter, TestEffect::RATE, 1.0f},
        {"MinusInfinity", 1, -INF, G, 0, kAudioUnitErr_InvalidParameter, TestEffect::GAIN, 0.0f},
        {"ReadOnly", 512, -6.0f, G, 0, kAudioUnitErr_InvalidParameter, TestEffect::LEVEL, -120.0f},
        {"InvalidId", 640, 1.0f, G, 0, kAudioUnitErr_InvalidParameter, TestEffect::MODE, 0.0f},
        {"OutputScope", 128, 1.0f, O, 0, kAudioUnitErr_InvalidScope, TestEffect::MODE, 0.0f},
        {"ElementOne", 128, 1.0f, G, 1, kAudioUnitErr_InvalidElement, TestEffect::MODE, 0.0f},
        {"ScopeBeforeValue", 128, NaN, I, 0, kAudioUnitErr_InvalidScope, TestEffect::MODE, 0.0f},
    };
    for (const SetCase& row : rows) {
        SCOPED_TRACE(row.name);
        Unit unit;
        EXPECT_EQ(set_parameter(unit, row.id, row.value, row.scope, row.element), row.status);
        // id % 128 is the channel part of the id: 1 gives Gain's channel 1, and ids of single
        // parameters give channel 0. For InvalidId (640 % 128 = 0) the check looks at Mode's cell
        // 0.
        EXPECT_EQ(unit.instance().param_set.at(row.index).get_ch(row.id % 128), row.expected);
        EXPECT_TRUE(unit.instance().pending_params.value.empty()) << "set at once, never queued";
    }
}

// ---- Scheduled changes ---------------------------------------------------------------------

AudioUnitParameterEvent immediate(AudioUnitParameterID id, float value, AudioUnitScope scope = G,
                                  AudioUnitElement element = 0) {
    // Zero-initialised, so any field not set stays 0.
    AudioUnitParameterEvent event{};
    event.scope = scope;
    event.element = element;
    event.parameter = id;
    event.eventType = kParameterEvent_Immediate;
    // A non-zero offset makes sure the queued value does not depend on where in the buffer the
    // change was meant to land.
    event.eventValues.immediate.bufferOffset = 17;
    event.eventValues.immediate.value = value;
    return event;
}

// Scope and element stay 0, which is the global scope and element 0. Only the end value should
// reach the queue.
AudioUnitParameterEvent ramped(AudioUnitParameterID id, float from, float to) {
    AudioUnitParameterEvent event{};
    event.parameter = id;
    event.eventType = kParameterEvent_Ramped;
    event.eventValues.ramp = {.startBufferOffset = 3, .durationInFrames = 64, .startValue = from, .endValue = to};
    return event;
}

std::vector<std::pair<AudioUnitParameterID, float>> pending(const Unit& unit) {
    std::vector<std::pair<AudioUnitParameterID, float>> queued;
    // Copies the queued (id, value) pairs out in queue order, dropping any other fields of each
    // entry.
    for (const loom::au::PendingParam& p : unit.instance().pending_params.value) queued.emplace_back(p.id, p.value);
    return queued;
}

TEST(ScheduleParameters, QueuesFinalValuesInOrderWithoutApplyingThem) {
    Unit unit;
    // Rate 30 is above its range and 512 is the read-only meter, yet both are queued as given. The
    // ramp on id 1 enters as its end value, 12.
    const AudioUnitParameterEvent events[] = {immediate(256, 4.0f), ramped(1, 0.0f, 12.0f), immediate(256, 30.0f),
                                              immediate(512, -3.0f)};
    EXPECT_EQ(schedule(unit, events, 4), noErr);
    const AudioUnitParameterEvent later[] = {immediate(128, 1.0f)};
    // A second call appends after the first batch rather than replacing it.
    EXPECT_EQ(schedule(unit, later, 1), noErr);
    // Values as given: held to the range when a render applies them; meters queued and skipped then.
    EXPECT_EQ(pending(unit), (std::vector<std::pair<AudioUnitParameterID, float>>{
                                 {256, 4.0f}, {1, 12.0f}, {256, 30.0f}, {512, -3.0f}, {128, 1.0f}}));
    // Rate keeps its default of 1 because queued values are applied only by a render.
    EXPECT_EQ(unit.instance().param_set.at(TestEffect::RATE).get(), 1.0f) << "nothing changes before a render";
}

TEST(ScheduleParameters, NullEventsOnlyWithCountZero) {
    Unit unit;
    // A null array is accepted only when the count is 0; with a count of 1 it is a parameter error
    // and nothing is queued.
    EXPECT_EQ(schedule(unit, nullptr, 0), noErr);
    EXPECT_EQ(schedule(unit, nullptr, 1), kAudio_ParamError);
    EXPECT_TRUE(pending(unit).empty());
}

TEST(ScheduleParameters, FirstBadEventStopsAndKeepsTheEarlierOnes) {
    // Event type 3 is neither the immediate nor the ramped type, so it reaches the unit's
    // unknown-type branch.
    AudioUnitParameterEvent unknown_type = immediate(128, 1.0f);
    unknown_type.eventType = static_cast<AUParameterEventType>(3);
    struct Row {
        const char* name;
        AudioUnitParameterEvent bad;
        OSStatus status;
    };
    // Each bad event sits second of three. The first is already queued and must stay; the third
    // must not be reached. Invalid id 129 and the non-finite checks use the same codes as
    // set_parameter, and a ramp is refused when its end value is infinite.
    const Row rows[] = {
        {"UnknownEventType", unknown_type, kAudioUnitErr_InvalidPropertyValue},
        {"InputScope", immediate(128, 1.0f, I), kAudioUnitErr_InvalidScope},
        {"ElementOne", immediate(128, 1.0f, G, 1), kAudioUnitErr_InvalidElement},
        {"InvalidId", immediate(129, 1.0f), kAudioUnitErr_InvalidParameter},
        {"NaN", immediate(128, NaN), kAudioUnitErr_InvalidParameter},
        {"RampToInfinity", ramped(128, 0.0f, INF), kAudioUnitErr_InvalidParameter},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Unit unit;
        const AudioUnitParameterEvent events[] = {immediate(256, 2.0f), row.bad, immediate(384, 1.0f)};
        EXPECT_EQ(schedule(unit, events, 3), row.status);
        EXPECT_EQ(pending(unit), (std::vector<std::pair<AudioUnitParameterID, float>>{{256, 2.0f}}));
    }
}

// ---- Parameter info ------------------------------------------------------------------------

// A parameter info record as read by a host, its name string released after looking at it.
struct InfoRead {
    OSStatus status = noErr;
    // 104 bytes is both the buffer handed to the unit and the size it is told it may fill.
    std::array<std::uint8_t, 104> bytes = {};
    AudioUnitParameterInfo record = {};
    std::string cf_name;
    CFIndex cf_count = 0;
};

// Opens a fresh unit of type P and reads one parameter's info record, as a host would.
template <class P>
InfoRead read_info(AudioUnitParameterID id) {
    OpenUnit<P> unit;
    InfoRead read;
    // 0xAB marks every byte the unit leaves unwritten. A failed read must leave all of them, and a
    // successful one must overwrite all of them.
    read.bytes.fill(0xAB);
    UInt32 size = 104;
    read.status = unit.template method<AudioUnitGetPropertyProc>(kAudioUnitGetPropertySelect)(
        unit.self(), kAudioUnitProperty_ParameterInfo, G, id, read.bytes.data(), &size);
    // The record is copied out of the raw bytes so its fields can be read whatever the call's
    // status.
    std::memcpy(&read.record, read.bytes.data(), sizeof read.record);
    if (read.status == noErr) {
        EXPECT_EQ(size, 104u);
        read.cf_name = text_of(read.record.cfNameString);
        // The retain count is taken before this function's own release. A count of 1 there means
        // the host received the only reference, and the release leaves nothing behind.
        read.cf_count = CFGetRetainCount(read.record.cfNameString);
        CFRelease(read.record.cfNameString);
    }
    return read;
}

struct InfoCase {
    const char* name;
    InfoRead (*read)(AudioUnitParameterID);
    AudioUnitParameterID id;
    // short_name is the name as cut to fit the record's fixed field; full_name is what the
    // CFString must hold.
    std::string_view short_name; // what `name` holds before its zero byte
    std::string_view full_name;
    // unit and flags are raw numbers, compared with the record exactly as written.
    UInt32 unit;
    float min, max, default_value;
    UInt32 flags;
};

// Lets gtest print a case by its row name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const InfoCase& c) { return out << c.name; }

// Ids for NamedUnits step by 128 in NAMED_PARAMS order. Cut names follow the 51-byte limit at
// whole characters: 60 letters to 51, 'é' dropped to leave 50, 17 euro signs in 51 bytes. The rows
// also show a toggle's unit ignoring its unit text, and that "Hz " with its trailing space counts
// as other unit text.
const InfoCase INFO_CASES[] = {
    {"GainChannel1", read_info<TestEffect>, 0, "Gain 1", "Gain 1", 13, -60.0f, 12.0f, 0.0f, 0xC8000010},
    {"GainChannel2", read_info<TestEffect>, 1, "Gain 2", "Gain 2", 13, -60.0f, 12.0f, 0.0f, 0xC8000010},
    {"ModeChoice", read_info<TestEffect>, 128, "Mode", "Mode", 1, 0.0f, 1.0f, 0.0f, 0xC8200010},
    {"RateLog", read_info<TestEffect>, 256, "Rate", "Rate", 8, 0.1f, 20.0f, 1.0f, 0xC8400010},
    {"BypassToggle", read_info<TestEffect>, 384, "Bypass", "Bypass", 2, 0.0f, 1.0f, 0.0f, 0xC8000010},
    {"LevelReadOnly", read_info<TestEffect>, 512, "Level", "Level", 13, -120.0f, 0.0f, -120.0f, 0x48008010},
    {"SixtyLetters", read_info<NamedUnits>, 0, NAMED_PARAMS[0].name.substr(0, 51), NAMED_PARAMS[0].name, 4, 0, 1, 0,
     0xC8000010},
    {"TwoByteCharacterAcrossTheLimit", read_info<NamedUnits>, 128, NAMED_PARAMS[1].name.substr(0, 50),
     NAMED_PARAMS[1].name, 3, 0, 1, 0, 0xC8000010},
    {"Milliseconds", read_info<NamedUnits>, 256, "Höhe", "Höhe", 24, 0, 1, 0, 0xC8000010},
    {"OtherUnitText", read_info<NamedUnits>, 384, "Drive", "Drive", 0, 0, 1, 0, 0xC8000010},
    {"NoUnit", read_info<NamedUnits>, 512, "Wet", "Wet", 0, 0, 1, 0, 0xC8000010},
    {"ToggleIgnoresUnitText", read_info<NamedUnits>, 640, "Switch", "Switch", 2, 0, 1, 0, 0xC8000010},
    {"LogMeter", read_info<NamedUnits>, 768, "Meter", "Meter", 3, 0.5f, 100.0f, 1.0f, 0x48408010},
    {"ExactlyFiftyOneBytes", read_info<NamedUnits>, 896, NAMED_PARAMS[7].name, NAMED_PARAMS[7].name, 0, 0, 1, 0,
     0xC8000010},
    {"ThreeByteCharacters", read_info<NamedUnits>, 1024, NAMED_PARAMS[8].name.substr(0, 51), NAMED_PARAMS[8].name, 0, 0,
     1, 0, 0xC8000010},
};

class ParameterInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(ParameterInfo, FillsTheWholeRecord) {
    const InfoCase& c = GetParam();
    const InfoRead read = c.read(c.id);
    ASSERT_EQ(read.status, noErr);
    EXPECT_EQ(read.cf_name, c.full_name) << "the whole name, uncut";
    EXPECT_EQ(read.cf_count, 1) << "the host owns the only reference";
    // Every byte: the cut name and its zero, zeros wherever nothing is set, padding included.
    AudioUnitParameterInfo expected;
    std::memset(&expected, 0, sizeof expected);
    // Only the cut name is copied; the memset already supplies its terminating zero.
    std::memcpy(expected.name, c.short_name.data(), c.short_name.size());
    // The string pointer cannot be predicted, so it is taken from the read; its contents were
    // checked above.
    expected.cfNameString = read.record.cfNameString;
    expected.unit = static_cast<AudioUnitParameterUnit>(c.unit);
    expected.minValue = c.min;
    expected.maxValue = c.max;
    expected.defaultValue = c.default_value;
    expected.flags = c.flags;
    std::array<std::uint8_t, 104> expected_bytes{};
    std::memcpy(expected_bytes.data(), &expected, sizeof expected);
    EXPECT_EQ(read.bytes, expected_bytes);
    // Read as a C string, the name must stop at its zero, exactly at the cut.
    EXPECT_EQ(std::string_view(read.record.name), c.short_name);
}

INSTANTIATE_TEST_SUITE_P(All, ParameterInfo, ::testing::ValuesIn(INFO_CASES), RowName{});

TEST(ParameterInfoRecord, InvalidIdWritesNothing) {
    // 2 is Gain past two channels, 129 is a channel of the single Mode, and 640 is past the last
    // index.
    for (const AudioUnitParameterID id : {2u, 129u, 640u}) {
        SCOPED_TRACE(id);
        const InfoRead read = read_info<TestEffect>(id);
        EXPECT_EQ(read.status, kAudioUnitErr_InvalidParameter);
        std::array<std::uint8_t, 104> untouched{};
        untouched.fill(0xAB);
        // Not even part of the record may be written when the id is bad.
        EXPECT_EQ(read.bytes, untouched);
    }
}

// ---- Value strings -----------------------------------------------------------------------

TEST(ParameterValueStrings, ChoiceNamesInANewArray) {
    Unit unit;
    // The element carries the parameter id; 128 is Mode.
    const auto read = get_property<CFArrayRef>(unit, kAudioUnitProperty_ParameterValueStrings, G, 128);
    ASSERT_EQ(read.status, noErr);
    // The size is that of one CFArrayRef, the reference written, not the array.
    EXPECT_EQ(read.size, 8u);
    const Owned owner(read.value);
    ASSERT_EQ(CFGetTypeID(read.value), CFArrayGetTypeID());
    // A count of 1 on the array and on each name means the host's release frees everything, and
    // the unit keeps no reference of its own.
    EXPECT_EQ(CFGetRetainCount(read.value), 1);
    ASSERT_EQ(CFArrayGetCount(read.value), 2);
    EXPECT_EQ(text_of(CFArrayGetValueAtIndex(read.value, 0)), "Clean");
    EXPECT_EQ(text_of(CFArrayGetValueAtIndex(read.value, 1)), "Dirty");
    for (CFIndex k = 0; k < 2; ++k) EXPECT_EQ(CFGetRetainCount(CFArrayGetValueAtIndex(read.value, k)), 1);
}

TEST(ParameterValueStrings, OnlyChoicesHaveThem) {
    Unit unit;
    // Gain, Rate, Bypass and Level have no value strings even though Bypass has two states; only
    // the choice parameter does.
    for (const AudioUnitParameterID id : {0u, 256u, 384u, 512u}) {
        SCOPED_TRACE(id);
        const auto read = get_property<CFArrayRef>(unit, kAudioUnitProperty_ParameterValueStrings, G, id);
        EXPECT_EQ(read.status, kAudioUnitErr_InvalidProperty);
        EXPECT_EQ(read.value, nullptr);
    }
    // An invalid id is reported as such, not as a missing property.
    EXPECT_EQ(get_property<CFArrayRef>(unit, kAudioUnitProperty_ParameterValueStrings, G, 129).status,
              kAudioUnitErr_InvalidParameter);
}

// ---- String from value -------------------------------------------------------------------

// A marker in out-fields that a failing request must leave in place.
const CFStringRef UNTOUCHED = reinterpret_cast<CFStringRef>(std::uintptr_t{0x5A5A5A5A});

struct TextCase {
    const char* name;
    AudioUnitParameterID id;
    // When empty, the record's value pointer is null and the unit formats the parameter's current
    // value.
    std::optional<float> value; // nothing: ask for the current value
    OSStatus status;
    std::string_view text;
};

TEST(ParameterStringFromValue, DisplaysTheGivenOrCurrentValue) {
    // A choice rounds and holds to its last name (0.4 is Clean, 7 is Dirty), and a toggle turns on
    // at 0.5. Floats show two decimals and the unit text, without being held to the range, and NaN
    // is printed as such. The current-value rows read back what the two setup calls below stored.
    const TextCase rows[] = {
        {"ModeOne", 128, 1.0f, noErr, "Dirty"},
        {"ModeRounded", 128, 0.4f, noErr, "Clean"},
        {"ModeBeyondTheLast", 128, 7.0f, noErr, "Dirty"},
        {"BypassHalf", 384, 0.5f, noErr, "On"},
        {"BypassBelowHalf", 384, 0.49f, noErr, "Off"},
        {"GainGiven", 1, -6.0f, noErr, "-6.00 dB"},
        {"RateBeyondRange", 256, 8000.0f, noErr, "8000.00 Hz"},
        {"LevelNaN", 512, NaN, noErr, "NaN dB"},
        {"GainCurrentChannel2", 1, std::nullopt, noErr, "-3.00 dB"},
        {"GainCurrentChannel1", 0, std::nullopt, noErr, "0.00 dB"},
        {"RateCurrent", 256, std::nullopt, noErr, "2.50 Hz"},
        {"InvalidId", 2, 1.0f, kAudioUnitErr_InvalidParameter, ""},
        {"InvalidIdCurrent", 129, std::nullopt, kAudioUnitErr_InvalidParameter, ""},
    };
    for (const TextCase& row : rows) {
        SCOPED_TRACE(row.name);
        Unit unit;
        // Gain channel 1 at -3 and Rate at 2.5 give the current-value rows something other than
        // the defaults to display.
        ASSERT_EQ(set_parameter(unit, 1, -3.0f), noErr);
        ASSERT_EQ(set_parameter(unit, 256, 2.5f), noErr);
        const float given = row.value.value_or(0.0f);
        // The id travels inside the record; the property element is left at 0.
        const auto read =
            get_property(unit, kAudioUnitProperty_ParameterStringFromValue, G, 0,
                         AudioUnitParameterStringFromValue{row.id, row.value ? &given : nullptr, UNTOUCHED});
        EXPECT_EQ(read.status, row.status);
        if (row.status != noErr) {
            EXPECT_EQ(read.value.outString, UNTOUCHED);
            // On failure the record keeps its full 24-byte size and its out-field keeps the
            // marker.
            EXPECT_EQ(read.size, 24u);
            continue;
        }
        EXPECT_EQ(text_of(read.value.outString), row.text);
        // The host receives the only reference and must release it.
        EXPECT_EQ(CFGetRetainCount(read.value.outString), 1);
        EXPECT_EQ(read.value.inParamID, row.id) << "the in-fields stay as the host wrote them";
        CFRelease(read.value.outString);
    }
}

// ---- Parameter ID name ---------------------------------------------------------------------

struct NameCase {
    const char* name;
    bool named_units;
    AudioUnitParameterID id;
    SInt32 length;
    OSStatus status;
    std::string_view text;
};

// A fresh unit per call, either TestEffect or NamedUnits.
template <class P>
Read<AudioUnitParameterIDName> id_name(AudioUnitParameterID id, SInt32 length) {
    OpenUnit<P> unit;
    return get_property(unit, kAudioUnitProperty_ParameterIDName, G, 0,
                        AudioUnitParameterIDName{id, length, UNTOUCHED});
}

TEST(ParameterIDName, CutsByWholeCharactersWhenAskedTo) {
    // The length counts UTF-8 bytes, and a cut never splits a character: with "Höhe", 2 bytes
    // gives "H" because 'ö' takes bytes 1 and 2, while 3 gives "Hö". With euro signs, 5 bytes hold
    // only one 3-byte character. Zero, negative, full or longer lengths all return the whole name.
    const NameCase rows[] = {
        {"Cut", false, 384, 3, noErr, "Byp"},
        {"Zero", false, 384, 0, noErr, "Bypass"},
        {"Full", false, 384, kAudioUnitParameterName_Full, noErr, "Bypass"},
        {"Negative", false, 384, -20, noErr, "Bypass"},
        {"Exact", false, 384, 6, noErr, "Bypass"},
        {"Longer", false, 384, 100, noErr, "Bypass"},
        {"ChannelName", false, 1, -1, noErr, "Gain 2"},
        {"ChannelNameCut", false, 1, 5, noErr, "Gain "},
        {"InsideTwoByteCharacter", true, 256, 2, noErr, "H"},
        {"AfterTwoByteCharacter", true, 256, 3, noErr, "Hö"},
        {"InsideThreeByteCharacter", true, 1024, 5, noErr, "€"},
        {"InvalidId", false, 2, -1, kAudioUnitErr_InvalidParameter, ""},
        {"InvalidIdPastTheEnd", false, 640, 3, kAudioUnitErr_InvalidParameter, ""},
    };
    for (const NameCase& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read =
            row.named_units ? id_name<NamedUnits>(row.id, row.length) : id_name<TestEffect>(row.id, row.length);
        EXPECT_EQ(read.status, row.status);
        // A failing request leaves the out-name as the marker.
        if (row.status != noErr) {
            EXPECT_EQ(read.value.outName, UNTOUCHED);
            continue;
        }
        EXPECT_EQ(text_of(read.value.outName), row.text);
        EXPECT_EQ(CFGetRetainCount(read.value.outName), 1);
        CFRelease(read.value.outName);
    }
}

// ---- Value from string ---------------------------------------------------------------------

constexpr float UNTOUCHED_VALUE = 12345.0f;

struct ParseCase {
    const char* name;
    AudioUnitParameterID id;
    std::string_view text;
    OSStatus status;
    float value;
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << c.name; }

// Choice and toggle words match whatever their case and with Unicode spaces trimmed, but only
// whole words ("Dirt" fails). A plain number is taken as written, not rounded. Float text reads
// the leading number and ignores what follows it, a unit or a second number alike, without holding
// it to the range. Read-only parameters parse as well. Invalid ids are refused before the text is
// looked at, and every failure leaves outValue at its marker.
const ParseCase PARSE_CASES[] = {
    {"ChoiceName", 128, " dirty ", noErr, 1.0f},
    {"ChoiceNameUpperCase", 128, "CLEAN", noErr, 0.0f},
    {"ChoiceNameUnicodeSpaces", 128, "\u00A0Dirty\u2003", noErr, 1.0f},
    {"ChoiceNumberAsWritten", 128, "1.7", noErr, 1.7f},
    {"ChoiceNoMatch", 128, "Dirt", kAudioUnitErr_InvalidPropertyValue, UNTOUCHED_VALUE},
    {"ToggleOnUpperCase", 384, "ON", noErr, 1.0f},
    {"ToggleFalse", 384, "false", noErr, 0.0f},
    {"ToggleTrue", 384, " True ", noErr, 1.0f},
    {"ToggleOtherNumber", 384, "2", kAudioUnitErr_InvalidPropertyValue, UNTOUCHED_VALUE},
    {"ToggleEmpty", 384, "", kAudioUnitErr_InvalidPropertyValue, UNTOUCHED_VALUE},
    {"FloatWithUnit", 0, "12.5 dB", noErr, 12.5f},
    {"FloatUnitAttached", 0, "12.5dB", noErr, 12.5f},
    {"FloatPercent", 0, "-3%", noErr, -3.0f},
    {"FloatUnitOnly", 0, "dB", kAudioUnitErr_InvalidPropertyValue, UNTOUCHED_VALUE},
    {"FloatNotLimited", 1, "99", noErr, 99.0f},
    {"FloatOtherScript", 0, "6 дБ", noErr, 6.0f},
    {"FloatExponentAndUnit", 256, "1e3Hz", noErr, 1000.0f},
    {"FloatTwoNumbers", 256, "1 2", noErr, 1.0f},
    {"FloatGarbage", 256, "fast", kAudioUnitErr_InvalidPropertyValue, UNTOUCHED_VALUE},
    {"ReadOnly", 512, "-6 dB", noErr, -6.0f},
    {"InvalidIdBeforeText", 129, "1", kAudioUnitErr_InvalidParameter, UNTOUCHED_VALUE},
    {"InvalidChannel", 2, "1", kAudioUnitErr_InvalidParameter, UNTOUCHED_VALUE},
};

class ParameterValueFromString : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParameterValueFromString, ReadsTheTextAsItSays) {
    const ParseCase& c = GetParam();
    Unit unit;
    // The helper makes the host's own string; Owned releases it when the test ends.
    const Owned text = host_string(c.text);
    ASSERT_NE(text.get(), nullptr);
    const auto read =
        get_property(unit, kAudioUnitProperty_ParameterValueFromString, G, 0,
                     AudioUnitParameterValueFromString{c.id, static_cast<CFStringRef>(text.get()), UNTOUCHED_VALUE});
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.value.outValue, c.value);
    // Still 1 after the call: the unit only borrows the string and must neither keep nor release
    // it.
    EXPECT_EQ(CFGetRetainCount(text.get()), 1) << "the host's string is borrowed";
}

INSTANTIATE_TEST_SUITE_P(All, ParameterValueFromString, ::testing::ValuesIn(PARSE_CASES), RowName{});

TEST(ParameterValueFromStringRecord, NeedsAHostString) {
    Unit unit;
    const Owned number = host_int32(1);
    // A CFNumber and a null pointer are both refused as invalid values, with outValue untouched.
    for (const CFTypeRef object : {number.get(), static_cast<CFTypeRef>(nullptr)}) {
        const auto read =
            get_property(unit, kAudioUnitProperty_ParameterValueFromString, G, 0,
                         AudioUnitParameterValueFromString{128, static_cast<CFStringRef>(object), UNTOUCHED_VALUE});
        EXPECT_EQ(read.status, kAudioUnitErr_InvalidPropertyValue);
        EXPECT_EQ(read.value.outValue, UNTOUCHED_VALUE);
    }
    // The number's count is unchanged, so the refusal neither kept nor released it.
    EXPECT_EQ(CFGetRetainCount(number.get()), 1);
}

// ---- Through the component manager ---------------------------------------------------------

TEST(HostCalls, ParametersThroughTheComponentManager) {
    // Unlike the tests above, every call here goes through the component manager functions, so
    // dispatch by selector is covered too.
    HostedUnit<TestEffect> host;
    std::array<AudioUnitParameterID, 6> ids{};
    // Exactly six ids' worth of space, matching the default two-channel list.
    UInt32 size = sizeof ids;
    ASSERT_EQ(AudioUnitGetProperty(host.unit, kAudioUnitProperty_ParameterList, G, 0, ids.data(), &size), noErr);
    EXPECT_EQ(ids, (std::array<AudioUnitParameterID, 6>{0, 1, 128, 256, 384, 512}));

    AudioUnitParameterInfo info{};
    size = sizeof info;
    // The element carries the parameter id, and 1 is Gain channel 1, displayed as "Gain 2".
    ASSERT_EQ(AudioUnitGetProperty(host.unit, kAudioUnitProperty_ParameterInfo, G, 1, &info, &size), noErr);
    EXPECT_EQ(text_of(info.cfNameString), "Gain 2");
    CFRelease(info.cfNameString);

    ASSERT_EQ(AudioUnitSetParameter(host.unit, 128, G, 0, 1.0f, 0), noErr);
    float value = 0.0f;
    ASSERT_EQ(AudioUnitGetParameter(host.unit, 128, G, 0, &value), noErr);
    EXPECT_EQ(value, 1.0f);
    // The read-only Level is refused through this path too.
    EXPECT_EQ(AudioUnitSetParameter(host.unit, 512, G, 0, 1.0f, 0), kAudioUnitErr_InvalidParameter);

    const AudioUnitParameterEvent events[] = {ramped(256, 1.0f, 9.0f)};
    EXPECT_EQ(AudioUnitScheduleParameters(host.unit, events, 1), noErr);
    // A null array with a count of 1 is refused through the component manager as well.
    EXPECT_EQ(AudioUnitScheduleParameters(host.unit, nullptr, 1), kAudio_ParamError);
}

} // namespace

// Our VST 3 declarations against the interface sheet of SDK 3.7.14 for 64-bit Linux: the size,
// alignment and the offset of every field of every record we declare, the bytes of every
// interface id, the slot of every method of every interface in order, and every constant. The
// same test runs in the Windows build, where the ids take the COM byte order and the result codes
// are HRESULTs; everything else is the same there.

#include "loom/vst3/abi.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

using namespace loom::vst3;

// Record layouts: sizeof, alignof and the offset of every field.
static_assert(sizeof(PFactoryInfo) == 452);
// The alignment of 4 comes from the 4-byte flags at the end; the three char arrays need none, so
// no padding sits between the fields.
static_assert(alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, vendor) == 0);
// Each offset is the previous one plus that field's size: url follows the 64-byte vendor
// (kNameSize), email sits at 64 + 256 (kURLSize) = 320, and flags at 320 + 128 (kEmailSize) = 448.
// 448 + 4 = 452 is already a multiple of 4, so the size adds no tail.
static_assert(offsetof(PFactoryInfo, url) == 64);
static_assert(offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);

static_assert(sizeof(PClassInfo) == 116);
static_assert(alignof(PClassInfo) == 4);
// The 16-byte cid comes first. cardinality takes 16 to 20, the 32-byte category (kCategorySize) 20
// to 52, and the 64-byte name 52 to 116, the record's whole size.
static_assert(offsetof(PClassInfo, cid) == 0);
static_assert(offsetof(PClassInfo, cardinality) == 16);
static_assert(offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);

// PClassInfo2 starts with PClassInfo's four fields at the same offsets, so code reading the basic
// record can read the first 116 bytes of this one unchanged.
static_assert(sizeof(PClassInfo2) == 440);
static_assert(alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, cid) == 0);
static_assert(offsetof(PClassInfo2, cardinality) == 16);
static_assert(offsetof(PClassInfo2, category) == 20);
static_assert(offsetof(PClassInfo2, name) == 52);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
// classFlags takes 4 bytes from 116, so subCategories starts at 120. Its 128 bytes
// (kSubCategoriesSize) end at 248. vendor, version and sdkVersion are each 64 bytes, at 248, 312
// and 376, ending at 440.
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248);
static_assert(offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

static_assert(sizeof(PClassInfoW) == 696);
static_assert(alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, cid) == 0);
static_assert(offsetof(PClassInfoW, cardinality) == 16);
static_assert(offsetof(PClassInfoW, category) == 20);
static_assert(offsetof(PClassInfoW, name) == 52);
// In the wide record, name is 64 char16 units, 128 bytes, so classFlags moves from 116 to 52 + 128
// = 180. subCategories stays 8-bit: 184 + 128 = 312.
static_assert(offsetof(PClassInfoW, classFlags) == 180);
static_assert(offsetof(PClassInfoW, subCategories) == 184);
// The wide vendor, version and sdkVersion are 128 bytes each: 312, 440 and 568, ending at 696.
// copy_utf16 is given their unit counts rather than these byte sizes.
static_assert(offsetof(PClassInfoW, vendor) == 312);
static_assert(offsetof(PClassInfoW, version) == 440);
static_assert(offsetof(PClassInfoW, sdkVersion) == 568);

static_assert(sizeof(BusInfo) == 276);
static_assert(alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, mediaType) == 0);
static_assert(offsetof(BusInfo, direction) == 4);
static_assert(offsetof(BusInfo, channelCount) == 8);
// name is a String128 of 256 bytes starting at 12, so busType falls at 268 and flags at 272,
// giving a size of 276.
static_assert(offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);

// Three 4-byte fields with no padding.
static_assert(sizeof(RoutingInfo) == 12);
static_assert(alignof(RoutingInfo) == 4);
static_assert(offsetof(RoutingInfo, mediaType) == 0);
static_assert(offsetof(RoutingInfo, busIndex) == 4);
static_assert(offsetof(RoutingInfo, channel) == 8);

static_assert(sizeof(ProcessSetup) == 24);
static_assert(alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, processMode) == 0);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
// sampleRate is an 8-byte SampleRate at 16, which makes the record 8-aligned and 24 bytes long.
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, numChannels) == 0);
// silenceFlags starts at 8, not 4, and the record's alignment is 8, so 8-byte alignment places it
// after numChannels and any padding.
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);
// Both buffer pointers sit at 16, so they overlay each other; a record read as 32-bit samples uses
// the same slot that 64-bit samples would. 16 plus one 8-byte pointer gives 24.
static_assert(offsetof(AudioBusBuffers, channelBuffers64) == 16);

static_assert(sizeof(ProcessData) == 80);
static_assert(alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, processMode) == 0);
static_assert(offsetof(ProcessData, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessData, numSamples) == 8);
static_assert(offsetof(ProcessData, numInputs) == 12);
static_assert(offsetof(ProcessData, numOutputs) == 16);
// numOutputs ends at 20, but inputs starts at 24: the first pointer is placed on an 8-byte
// boundary.
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, outputs) == 32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, outputEvents) == 64);
// From inputs on, seven 8-byte pointers follow one another: inputs, outputs, both parameter-change
// lists, both event lists and processContext, at 24 through 72. 72 + 8 = 80.
static_assert(offsetof(ProcessData, processContext) == 72);

// Two 4-byte fields: framesPerSecond, then flags.
static_assert(sizeof(FrameRate) == 8);
static_assert(alignof(FrameRate) == 4);
static_assert(offsetof(FrameRate, framesPerSecond) == 0);
static_assert(offsetof(FrameRate, flags) == 4);

static_assert(sizeof(Chord) == 4);
// An alignment of 2 with two single-byte notes at 0 and 1 and chordMask at 2 puts the mask on a
// 2-byte boundary in a 4-byte record.
static_assert(alignof(Chord) == 2);
static_assert(offsetof(Chord, keyNote) == 0);
static_assert(offsetof(Chord, rootNote) == 1);
static_assert(offsetof(Chord, chordMask) == 2);

static_assert(sizeof(ProcessContext) == 112);
static_assert(alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, state) == 0);
// state occupies the start, but sampleRate begins at 8, so the 8-byte fields all lie on 8-byte
// boundaries.
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16);
static_assert(offsetof(ProcessContext, systemTime) == 24);
static_assert(offsetof(ProcessContext, continousTimeSamples) == 32);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, barPositionMusic) == 48);
static_assert(offsetof(ProcessContext, cycleStartMusic) == 56);
static_assert(offsetof(ProcessContext, cycleEndMusic) == 64);
// Nine 8-byte fields run from 8 to 80: sampleRate, the four sample and time counts, the four music
// positions, and tempo at 72.
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, timeSigDenominator) == 84);
// After the two time-signature fields at 80 and 84, the 4-byte Chord sits at 88 and
// smpteOffsetSubframes at 92.
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
// The 8-byte FrameRate takes 96 to 104, then samplesToNextClock. The size of 112 is that rounded
// up to the record's alignment of 8.
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

static_assert(sizeof(ParameterInfo) == 792);
static_assert(alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, id) == 0);
// title, shortTitle and units are String128s of 256 bytes each: 4, 260 and 516. stepCount follows
// at 772.
static_assert(offsetof(ParameterInfo, title) == 4);
static_assert(offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
// defaultNormalizedValue at 776, a multiple of 8, so the double needs no padding after stepCount.
// unitId at 784 and flags at 788 end the record exactly at 792.
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788);

static_assert(sizeof(Event) == 48);
static_assert(alignof(Event) == 8);
static_assert(offsetof(Event, busIndex) == 0);
static_assert(offsetof(Event, sampleOffset) == 4);
static_assert(offsetof(Event, ppqPosition) == 8);
// flags and type are 2-byte fields at 16 and 18, which leaves 20 to 24 for padding before the
// union.
static_assert(offsetof(Event, flags) == 16);
static_assert(offsetof(Event, type) == 18);
// Every event body shares offset 24, so they overlay one another in a union sized by the largest.
// NoteExpressionTextEvent is 24 bytes with alignment 8, which gives 24 + 24 = 48.
static_assert(offsetof(Event, noteOn) == 24);
static_assert(offsetof(Event, noteOff) == 24);
static_assert(offsetof(Event, data) == 24);
static_assert(offsetof(Event, polyPressure) == 24);
static_assert(offsetof(Event, noteExpressionValue) == 24);
static_assert(offsetof(Event, noteExpressionText) == 24);
static_assert(offsetof(Event, chord) == 24);
static_assert(offsetof(Event, scale) == 24);
static_assert(offsetof(Event, midiCCOut) == 24);

static_assert(sizeof(NoteOnEvent) == 20);
static_assert(alignof(NoteOnEvent) == 4);
// channel and pitch are 2-byte fields at 0 and 2. The 4-byte tuning, velocity, length and noteId
// follow at 4, 8, 12 and 16, giving 20 bytes.
static_assert(offsetof(NoteOnEvent, channel) == 0);
static_assert(offsetof(NoteOnEvent, pitch) == 2);
static_assert(offsetof(NoteOnEvent, tuning) == 4);
static_assert(offsetof(NoteOnEvent, velocity) == 8);
static_assert(offsetof(NoteOnEvent, length) == 12);
static_assert(offsetof(NoteOnEvent, noteId) == 16);

static_assert(sizeof(NoteOffEvent) == 16);
static_assert(alignof(NoteOffEvent) == 4);
static_assert(offsetof(NoteOffEvent, channel) == 0);
static_assert(offsetof(NoteOffEvent, pitch) == 2);
static_assert(offsetof(NoteOffEvent, velocity) == 4);
static_assert(offsetof(NoteOffEvent, noteId) == 8);
// In the note-off record tuning comes last, at 12, after velocity and noteId, not right after
// pitch as in the note-on record.
static_assert(offsetof(NoteOffEvent, tuning) == 12);

static_assert(sizeof(DataEvent) == 16);
static_assert(alignof(DataEvent) == 8);
static_assert(offsetof(DataEvent, size) == 0);
static_assert(offsetof(DataEvent, type) == 4);
// The 8-byte bytes pointer at 8 sets this record's alignment to 8 and its size to 16.
static_assert(offsetof(DataEvent, bytes) == 8);

static_assert(sizeof(PolyPressureEvent) == 12);
static_assert(alignof(PolyPressureEvent) == 4);
static_assert(offsetof(PolyPressureEvent, channel) == 0);
static_assert(offsetof(PolyPressureEvent, pitch) == 2);
static_assert(offsetof(PolyPressureEvent, pressure) == 4);
// The same channel and pitch head as the note records, then pressure at 4 and noteId at 8, giving
// 12 bytes.
static_assert(offsetof(PolyPressureEvent, noteId) == 8);

static_assert(sizeof(NoteExpressionValueEvent) == 16);
static_assert(alignof(NoteExpressionValueEvent) == 8);
static_assert(offsetof(NoteExpressionValueEvent, typeId) == 0);
static_assert(offsetof(NoteExpressionValueEvent, noteId) == 4);
// value sits at 8, an 8-byte boundary, which gives the record an alignment of 8.
static_assert(offsetof(NoteExpressionValueEvent, value) == 8);

static_assert(sizeof(NoteExpressionTextEvent) == 24);
static_assert(alignof(NoteExpressionTextEvent) == 8);
static_assert(offsetof(NoteExpressionTextEvent, typeId) == 0);
static_assert(offsetof(NoteExpressionTextEvent, noteId) == 4);
static_assert(offsetof(NoteExpressionTextEvent, textLen) == 8);
// textLen ends at 12, and the text pointer is pushed to 16 for its 8-byte alignment, giving 24,
// the largest body in the Event union.
static_assert(offsetof(NoteExpressionTextEvent, text) == 16);

static_assert(sizeof(ChordEvent) == 16);
static_assert(alignof(ChordEvent) == 8);
static_assert(offsetof(ChordEvent, root) == 0);
static_assert(offsetof(ChordEvent, bassNote) == 2);
static_assert(offsetof(ChordEvent, mask) == 4);
static_assert(offsetof(ChordEvent, textLen) == 6);
// Four 2-byte fields fill 0 to 8, so the text pointer needs no padding.
static_assert(offsetof(ChordEvent, text) == 8);

static_assert(sizeof(ScaleEvent) == 16);
static_assert(alignof(ScaleEvent) == 8);
static_assert(offsetof(ScaleEvent, root) == 0);
static_assert(offsetof(ScaleEvent, mask) == 2);
static_assert(offsetof(ScaleEvent, textLen) == 4);
// root and mask take 0 to 4, textLen starts at 4, and the text pointer sits at 8.
static_assert(offsetof(ScaleEvent, text) == 8);

static_assert(sizeof(LegacyMIDICCOutEvent) == 4);
static_assert(alignof(LegacyMIDICCOutEvent) == 1);
static_assert(offsetof(LegacyMIDICCOutEvent, controlNumber) == 0);
static_assert(offsetof(LegacyMIDICCOutEvent, channel) == 1);
static_assert(offsetof(LegacyMIDICCOutEvent, value) == 2);
// Four single bytes with alignment 1: the record is exactly its 4 fields.
static_assert(offsetof(LegacyMIDICCOutEvent, value2) == 3);

static_assert(sizeof(UnitInfo) == 268);
static_assert(alignof(UnitInfo) == 4);
static_assert(offsetof(UnitInfo, id) == 0);
static_assert(offsetof(UnitInfo, parentUnitId) == 4);
// name is a 256-byte String128 from 8, so programListId falls at 264 and the record is 268 bytes.
static_assert(offsetof(UnitInfo, name) == 8);
static_assert(offsetof(UnitInfo, programListId) == 264);

static_assert(sizeof(ProgramListInfo) == 264);
static_assert(alignof(ProgramListInfo) == 4);
static_assert(offsetof(ProgramListInfo, id) == 0);
// The same pattern one field shorter: a 256-byte name at 4, and programCount at 260.
static_assert(offsetof(ProgramListInfo, name) == 4);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

// Scalar types.
static_assert(sizeof(TUID) == 16 && alignof(TUID) == 1);
// tresult is a 4-byte signed value on both platforms, which is why the Windows result-code rows
// below go through int32.
static_assert(sizeof(tresult) == 4 && alignof(tresult) == 4);
static_assert(sizeof(TBool) == 1 && alignof(TBool) == 1);
static_assert(sizeof(char8) == 1 && alignof(char8) == 1);
static_assert(sizeof(char16) == 2 && alignof(char16) == 2);
static_assert(sizeof(TChar) == 2 && alignof(TChar) == 2);
// 128 UTF-16 units in 256 bytes, aligned like char16.
static_assert(sizeof(String128) == 256 && alignof(String128) == 2);
static_assert(sizeof(int8) == 1 && alignof(int8) == 1);
// On these 64-bit targets TSize and pointer-like types such as FIDString are 8 bytes, matching the
// pointer offsets in the records above.
static_assert(sizeof(TSize) == 8 && alignof(TSize) == 8);
static_assert(sizeof(FIDString) == 8 && alignof(FIDString) == 8);
// Parameter ids are 4 bytes; kMaxParamId below is 0x7FFFFFFF.
static_assert(sizeof(ParamID) == 4 && alignof(ParamID) == 4);
static_assert(sizeof(ParamValue) == 8 && alignof(ParamValue) == 8);
// Speaker masks are 8 bytes wide; the speaker constants below are single bits in that mask.
static_assert(sizeof(SpeakerArrangement) == 8 && alignof(SpeakerArrangement) == 8);
static_assert(sizeof(Speaker) == 8 && alignof(Speaker) == 8);
static_assert(sizeof(MediaType) == 4 && alignof(MediaType) == 4);
static_assert(sizeof(BusDirection) == 4 && alignof(BusDirection) == 4);
static_assert(sizeof(BusType) == 4 && alignof(BusType) == 4);
static_assert(sizeof(IoMode) == 4 && alignof(IoMode) == 4);
static_assert(sizeof(UnitID) == 4 && alignof(UnitID) == 4);
static_assert(sizeof(ProgramListID) == 4 && alignof(ProgramListID) == 4);
static_assert(sizeof(CtrlNumber) == 2 && alignof(CtrlNumber) == 2);
static_assert(sizeof(TQuarterNotes) == 8 && alignof(TQuarterNotes) == 8);
static_assert(sizeof(TSamples) == 8 && alignof(TSamples) == 8);
static_assert(sizeof(Sample32) == 4 && alignof(Sample32) == 4);
static_assert(sizeof(Sample64) == 8 && alignof(Sample64) == 8);
static_assert(sizeof(SampleRate) == 8 && alignof(SampleRate) == 8);
static_assert(sizeof(KnobMode) == 4 && alignof(KnobMode) == 4);
static_assert(sizeof(NoteExpressionTypeID) == 4 && alignof(NoteExpressionTypeID) == 4);
static_assert(sizeof(NoteExpressionValue) == 8 && alignof(NoteExpressionValue) == 8);

// The vtable slot a pointer to a virtual member function names (the Itanium C++ ABI: the
// vtable offset in bytes, plus 1 on x86-64, times 2 on Arm with the virtual bit in the
// adjustment).
template <class M>
std::ptrdiff_t slot_of(M method) {
    // Under the Itanium ABI a pointer to member function is two words: a
    // function-pointer-or-offset word and a this adjustment. Where the size differs, the test does
    // not compile rather than reading a wrong word.
    static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    std::memcpy(words, &method, sizeof words);
#if defined(__aarch64__) || defined(__arm__)
    // Here the first word is the vtable byte offset as is, so dividing by the pointer size gives
    // the slot: offset 24 on 64-bit is slot 3.
    return words[0] / static_cast<std::ptrdiff_t>(sizeof(void*));
#else
    // Here a virtual member's first word is its byte offset plus 1. release in slot 2 reads 17,
    // and (17 - 1) / 8 = 2.
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
#endif
}

// One row per method: its name for failure messages, the slot read from its member pointer, and
// the slot the sheet gives.
struct SlotRow {
    const char* method;
    std::ptrdiff_t slot;
    std::ptrdiff_t expected;
};

// Slots count from the start of the vtable, so a derived interface continues its base's numbering.
// FUnknown's three methods take 0 to 2, IPluginBase adds 3 and 4, IComponent continues at 5, and
// IPluginFactory2 and IPluginFactory3 carry on after IPluginFactory's createInstance at 6.
TEST(Abi, EveryMethodSitsInItsSlot) {
    const SlotRow rows[] = {
        {"FUnknown::queryInterface", slot_of(&FUnknown::queryInterface), 0},
        {"FUnknown::addRef", slot_of(&FUnknown::addRef), 1},
        {"FUnknown::release", slot_of(&FUnknown::release), 2},
        {"IPluginBase::initialize", slot_of(&IPluginBase::initialize), 3},
        {"IPluginBase::terminate", slot_of(&IPluginBase::terminate), 4},
        {"IPluginFactory::getFactoryInfo", slot_of(&IPluginFactory::getFactoryInfo), 3},
        {"IPluginFactory::countClasses", slot_of(&IPluginFactory::countClasses), 4},
        {"IPluginFactory::getClassInfo", slot_of(&IPluginFactory::getClassInfo), 5},
        {"IPluginFactory::createInstance", slot_of(&IPluginFactory::createInstance), 6},
        {"IPluginFactory2::getClassInfo2", slot_of(&IPluginFactory2::getClassInfo2), 7},
        {"IPluginFactory3::getClassInfoUnicode", slot_of(&IPluginFactory3::getClassInfoUnicode), 8},
        {"IPluginFactory3::setHostContext", slot_of(&IPluginFactory3::setHostContext), 9},
        {"IComponent::getControllerClassId", slot_of(&IComponent::getControllerClassId), 5},
        {"IComponent::setIoMode", slot_of(&IComponent::setIoMode), 6},
        {"IComponent::getBusCount", slot_of(&IComponent::getBusCount), 7},
        {"IComponent::getBusInfo", slot_of(&IComponent::getBusInfo), 8},
        {"IComponent::getRoutingInfo", slot_of(&IComponent::getRoutingInfo), 9},
        {"IComponent::activateBus", slot_of(&IComponent::activateBus), 10},
        {"IComponent::setActive", slot_of(&IComponent::setActive), 11},
        {"IComponent::setState", slot_of(&IComponent::setState), 12},
        {"IComponent::getState", slot_of(&IComponent::getState), 13},
        {"IAudioProcessor::setBusArrangements", slot_of(&IAudioProcessor::setBusArrangements), 3},
        {"IAudioProcessor::getBusArrangement", slot_of(&IAudioProcessor::getBusArrangement), 4},
        {"IAudioProcessor::canProcessSampleSize", slot_of(&IAudioProcessor::canProcessSampleSize), 5},
        {"IAudioProcessor::getLatencySamples", slot_of(&IAudioProcessor::getLatencySamples), 6},
        {"IAudioProcessor::setupProcessing", slot_of(&IAudioProcessor::setupProcessing), 7},
        {"IAudioProcessor::setProcessing", slot_of(&IAudioProcessor::setProcessing), 8},
        {"IAudioProcessor::process", slot_of(&IAudioProcessor::process), 9},
        {"IAudioProcessor::getTailSamples", slot_of(&IAudioProcessor::getTailSamples), 10},
        {"IProcessContextRequirements::getProcessContextRequirements",
         slot_of(&IProcessContextRequirements::getProcessContextRequirements), 3},
        {"IEditController::setComponentState", slot_of(&IEditController::setComponentState), 5},
        {"IEditController::setState", slot_of(&IEditController::setState), 6},
        {"IEditController::getState", slot_of(&IEditController::getState), 7},
        {"IEditController::getParameterCount", slot_of(&IEditController::getParameterCount), 8},
        {"IEditController::getParameterInfo", slot_of(&IEditController::getParameterInfo), 9},
        {"IEditController::getParamStringByValue", slot_of(&IEditController::getParamStringByValue), 10},
        {"IEditController::getParamValueByString", slot_of(&IEditController::getParamValueByString), 11},
        {"IEditController::normalizedParamToPlain", slot_of(&IEditController::normalizedParamToPlain), 12},
        {"IEditController::plainParamToNormalized", slot_of(&IEditController::plainParamToNormalized), 13},
        {"IEditController::getParamNormalized", slot_of(&IEditController::getParamNormalized), 14},
        {"IEditController::setParamNormalized", slot_of(&IEditController::setParamNormalized), 15},
        {"IEditController::setComponentHandler", slot_of(&IEditController::setComponentHandler), 16},
        {"IEditController::createView", slot_of(&IEditController::createView), 17},
        {"IEditController2::setKnobMode", slot_of(&IEditController2::setKnobMode), 3},
        {"IEditController2::openHelp", slot_of(&IEditController2::openHelp), 4},
        {"IEditController2::openAboutBox", slot_of(&IEditController2::openAboutBox), 5},
        {"IConnectionPoint::connect", slot_of(&IConnectionPoint::connect), 3},
        {"IConnectionPoint::disconnect", slot_of(&IConnectionPoint::disconnect), 4},
        {"IConnectionPoint::notify", slot_of(&IConnectionPoint::notify), 5},
        {"IMessage::getMessageID", slot_of(&IMessage::getMessageID), 3},
        {"IMessage::setMessageID", slot_of(&IMessage::setMessageID), 4},
        {"IMessage::getAttributes", slot_of(&IMessage::getAttributes), 5},
        {"IAttributeList::setInt", slot_of(&IAttributeList::setInt), 3},
        {"IAttributeList::getInt", slot_of(&IAttributeList::getInt), 4},
        {"IAttributeList::setFloat", slot_of(&IAttributeList::setFloat), 5},
        {"IAttributeList::getFloat", slot_of(&IAttributeList::getFloat), 6},
        {"IAttributeList::setString", slot_of(&IAttributeList::setString), 7},
        {"IAttributeList::getString", slot_of(&IAttributeList::getString), 8},
        {"IAttributeList::setBinary", slot_of(&IAttributeList::setBinary), 9},
        {"IAttributeList::getBinary", slot_of(&IAttributeList::getBinary), 10},
        {"IBStream::read", slot_of(&IBStream::read), 3},
        {"IBStream::write", slot_of(&IBStream::write), 4},
        {"IBStream::seek", slot_of(&IBStream::seek), 5},
        {"IBStream::tell", slot_of(&IBStream::tell), 6},
        {"ISizeableStream::getStreamSize", slot_of(&ISizeableStream::getStreamSize), 3},
        {"ISizeableStream::setStreamSize", slot_of(&ISizeableStream::setStreamSize), 4},
        {"IParameterChanges::getParameterCount", slot_of(&IParameterChanges::getParameterCount), 3},
        {"IParameterChanges::getParameterData", slot_of(&IParameterChanges::getParameterData), 4},
        {"IParameterChanges::addParameterData", slot_of(&IParameterChanges::addParameterData), 5},
        {"IParamValueQueue::getParameterId", slot_of(&IParamValueQueue::getParameterId), 3},
        {"IParamValueQueue::getPointCount", slot_of(&IParamValueQueue::getPointCount), 4},
        {"IParamValueQueue::getPoint", slot_of(&IParamValueQueue::getPoint), 5},
        {"IParamValueQueue::addPoint", slot_of(&IParamValueQueue::addPoint), 6},
        {"IEventList::getEventCount", slot_of(&IEventList::getEventCount), 3},
        {"IEventList::getEvent", slot_of(&IEventList::getEvent), 4},
        {"IEventList::addEvent", slot_of(&IEventList::addEvent), 5},
        {"IComponentHandler::beginEdit", slot_of(&IComponentHandler::beginEdit), 3},
        {"IComponentHandler::performEdit", slot_of(&IComponentHandler::performEdit), 4},
        {"IComponentHandler::endEdit", slot_of(&IComponentHandler::endEdit), 5},
        {"IComponentHandler::restartComponent", slot_of(&IComponentHandler::restartComponent), 6},
        {"IComponentHandler2::setDirty", slot_of(&IComponentHandler2::setDirty), 3},
        {"IComponentHandler2::requestOpenEditor", slot_of(&IComponentHandler2::requestOpenEditor), 4},
        {"IComponentHandler2::startGroupEdit", slot_of(&IComponentHandler2::startGroupEdit), 5},
        {"IComponentHandler2::finishGroupEdit", slot_of(&IComponentHandler2::finishGroupEdit), 6},
        {"IHostApplication::getName", slot_of(&IHostApplication::getName), 3},
        {"IHostApplication::createInstance", slot_of(&IHostApplication::createInstance), 4},
        {"IUnitInfo::getUnitCount", slot_of(&IUnitInfo::getUnitCount), 3},
        {"IUnitInfo::getUnitInfo", slot_of(&IUnitInfo::getUnitInfo), 4},
        {"IUnitInfo::getProgramListCount", slot_of(&IUnitInfo::getProgramListCount), 5},
        {"IUnitInfo::getProgramListInfo", slot_of(&IUnitInfo::getProgramListInfo), 6},
        {"IUnitInfo::getProgramName", slot_of(&IUnitInfo::getProgramName), 7},
        {"IUnitInfo::getProgramInfo", slot_of(&IUnitInfo::getProgramInfo), 8},
        {"IUnitInfo::hasProgramPitchNames", slot_of(&IUnitInfo::hasProgramPitchNames), 9},
        {"IUnitInfo::getProgramPitchName", slot_of(&IUnitInfo::getProgramPitchName), 10},
        {"IUnitInfo::getSelectedUnit", slot_of(&IUnitInfo::getSelectedUnit), 11},
        {"IUnitInfo::selectUnit", slot_of(&IUnitInfo::selectUnit), 12},
        {"IUnitInfo::getUnitByBus", slot_of(&IUnitInfo::getUnitByBus), 13},
        {"IUnitInfo::setUnitProgramData", slot_of(&IUnitInfo::setUnitProgramData), 14},
        {"IMidiMapping::getMidiControllerAssignment", slot_of(&IMidiMapping::getMidiControllerAssignment), 3},
        {"IPluginCompatibility::getCompatibilityJSON", slot_of(&IPluginCompatibility::getCompatibilityJSON), 3},
    };
    // EXPECT rather than ASSERT, so one run reports every misplaced method, each tagged with its
    // name.
    for (const SlotRow& row : rows) EXPECT_EQ(row.slot, row.expected) << row.method;
}

// Which byte of an id's most-significant-first form (the rows below) sits at each position: on
// Windows the first word and both halves of the second are little-endian (the COM GUID layout).
#if defined(_WIN32)
constexpr std::size_t PLATFORM_ORDER[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
// Off Windows the mapping is the identity: bytes lie in memory in the order the rows list them.
constexpr std::size_t PLATFORM_ORDER[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif

// One row per interface: its name for failure messages, the id as the declarations build it, and
// the sheet's bytes most significant first.
struct IidRow {
    const char* name;
    Uid iid;
    std::array<unsigned, 16> bytes;
};

// Compares each declared interface id, byte by byte, with the sheet's list. PLATFORM_ORDER picks
// which listed byte belongs at each memory position, so on Windows memory byte 0 is compared with
// listed byte 3.
TEST(Abi, InterfaceIdsAreTheSheetsBytes) {
    const IidRow rows[] = {
        {"FUnknown",
         FUnknown::iid,
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}},
        {"IPluginBase",
         IPluginBase::iid,
         {0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE, 0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25}},
        {"IPluginFactory",
         IPluginFactory::iid,
         {0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F, 0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F}},
        {"IPluginFactory2",
         IPluginFactory2::iid,
         {0x00, 0x07, 0xB6, 0x50, 0xF2, 0x4B, 0x4C, 0x0B, 0xA4, 0x64, 0xED, 0xB9, 0xF0, 0x0B, 0x2A, 0xBB}},
        {"IPluginFactory3",
         IPluginFactory3::iid,
         {0x45, 0x55, 0xA2, 0xAB, 0xC1, 0x23, 0x4E, 0x57, 0x9B, 0x12, 0x29, 0x10, 0x36, 0x87, 0x89, 0x31}},
        {"IComponent",
         IComponent::iid,
         {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}},
        {"IAudioProcessor",
         IAudioProcessor::iid,
         {0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA, 0x45, 0x3C, 0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D}},
        {"IProcessContextRequirements",
         IProcessContextRequirements::iid,
         {0x2A, 0x65, 0x43, 0x03, 0xEF, 0x76, 0x4E, 0x3D, 0x95, 0xB5, 0xFE, 0x83, 0x73, 0x0E, 0xF6, 0xD0}},
        {"IEditController",
         IEditController::iid,
         {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D, 0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E}},
        {"IEditController2",
         IEditController2::iid,
         {0x7F, 0x4E, 0xFE, 0x59, 0xF3, 0x20, 0x49, 0x67, 0xAC, 0x27, 0xA3, 0xAE, 0xAF, 0xB6, 0x30, 0x38}},
        {"IConnectionPoint",
         IConnectionPoint::iid,
         {0x70, 0xA4, 0x15, 0x6F, 0x6E, 0x6E, 0x40, 0x26, 0x98, 0x91, 0x48, 0xBF, 0xAA, 0x60, 0xD8, 0xD1}},
        {"IMessage",
         IMessage::iid,
         {0x93, 0x6F, 0x03, 0x3B, 0xC6, 0xC0, 0x47, 0xDB, 0xBB, 0x08, 0x82, 0xF8, 0x13, 0xC1, 0xE6, 0x13}},
        {"IAttributeList",
         IAttributeList::iid,
         {0x1E, 0x5F, 0x0A, 0xEB, 0xCC, 0x7F, 0x45, 0x33, 0xA2, 0x54, 0x40, 0x11, 0x38, 0xAD, 0x5E, 0xE4}},
        {"IBStream",
         IBStream::iid,
         {0xC3, 0xBF, 0x6E, 0xA2, 0x30, 0x99, 0x47, 0x52, 0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B}},
        {"ISizeableStream",
         ISizeableStream::iid,
         {0x04, 0xF9, 0x54, 0x9E, 0xE0, 0x2F, 0x4E, 0x6E, 0x87, 0xE8, 0x6A, 0x87, 0x47, 0xF4, 0xE1, 0x7F}},
        {"IParameterChanges",
         IParameterChanges::iid,
         {0xA4, 0x77, 0x96, 0x63, 0x0B, 0xB6, 0x4A, 0x56, 0xB4, 0x43, 0x84, 0xA8, 0x46, 0x6F, 0xEB, 0x9D}},
        {"IParamValueQueue",
         IParamValueQueue::iid,
         {0x01, 0x26, 0x3A, 0x18, 0xED, 0x07, 0x4F, 0x6F, 0x98, 0xC9, 0xD3, 0x56, 0x46, 0x86, 0xF9, 0xBA}},
        {"IEventList",
         IEventList::iid,
         {0x3A, 0x2C, 0x42, 0x14, 0x34, 0x63, 0x49, 0xFE, 0xB2, 0xC4, 0xF3, 0x97, 0xB9, 0x69, 0x5A, 0x44}},
        {"IComponentHandler",
         IComponentHandler::iid,
         {0x93, 0xA0, 0xBE, 0xA3, 0x0B, 0xD0, 0x45, 0xDB, 0x8E, 0x89, 0x0B, 0x0C, 0xC1, 0xE4, 0x6A, 0xC6}},
        {"IComponentHandler2",
         IComponentHandler2::iid,
         {0xF0, 0x40, 0xB4, 0xB3, 0xA3, 0x60, 0x45, 0xEC, 0xAB, 0xCD, 0xC0, 0x45, 0xB4, 0xD5, 0xA2, 0xCC}},
        {"IHostApplication",
         IHostApplication::iid,
         {0x58, 0xE5, 0x95, 0xCC, 0xDB, 0x2D, 0x49, 0x69, 0x8B, 0x6A, 0xAF, 0x8C, 0x36, 0xA6, 0x64, 0xE5}},
        {"IUnitInfo",
         IUnitInfo::iid,
         {0x3D, 0x4B, 0xD6, 0xB5, 0x91, 0x3A, 0x4F, 0xD2, 0xA8, 0x86, 0xE7, 0x68, 0xA5, 0xEB, 0x92, 0xC1}},
        {"IMidiMapping",
         IMidiMapping::iid,
         {0xDF, 0x0F, 0xF9, 0xF7, 0x49, 0xB7, 0x46, 0x69, 0xB6, 0x3A, 0xB7, 0x32, 0x7A, 0xDB, 0xF5, 0xE5}},
        {"IPlugView",
         IPlugView::iid,
         {0x5B, 0xC3, 0x25, 0x07, 0xD0, 0x60, 0x49, 0xEA, 0xA6, 0x15, 0x1B, 0x52, 0x2B, 0x75, 0x5B, 0x29}},
        {"IPluginCompatibility",
         IPluginCompatibility::iid,
         {0x4A, 0xFD, 0x4B, 0x6A, 0x35, 0xD7, 0xC2, 0x40, 0xA5, 0xC3, 0x14, 0x14, 0xFB, 0x7D, 0x15, 0xE6}},
    };
    // The double cast reads each stored char as 0 to 255, so a byte at or above 0x80 is not
    // sign-extended before the comparison.
    for (const IidRow& row : rows)
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_EQ(static_cast<unsigned>(static_cast<unsigned char>(row.iid[i])), row.bytes[PLATFORM_ORDER[i]])
                << row.name << " byte " << i;
}

// make_tuid takes four 32-bit words. Off Windows each word is stored most significant byte first.
// On Windows the first word and both halves of the second are stored least significant first, and
// the last two words are unchanged. The words chosen are IComponent's, so same_uid must match that
// iid and not IAudioProcessor's.
TEST(Abi, IdsAreBuiltFromTheirWordsInThePlatformsByteOrder) {
    // The sheet's worked example.
    const Uid id = make_tuid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
#if defined(_WIN32)
    const unsigned char expected[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#else
    const unsigned char expected[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#endif
    EXPECT_EQ(std::memcmp(id.data(), expected, 16), 0);
    EXPECT_TRUE(same_uid(IComponent::iid.data(), id));
    EXPECT_FALSE(same_uid(IAudioProcessor::iid.data(), id));
    // A null id never matches.
    EXPECT_FALSE(same_uid(nullptr, id));
}

// Values are widened to int64 so signed and unsigned constants compare in one column; rows such as
// 0xFFFFFFFF stay positive at that width.
struct ConstantRow {
    const char* name;
    std::int64_t value;
    std::int64_t expected;
};

// Only the result codes differ by platform: HRESULT bit patterns on Windows, small integers
// elsewhere. Casting an expected value such as 0x80004002u through int32 gives the negative number
// a signed tresult holds; everything after the platform block is shared.
TEST(Abi, ConstantsHaveTheSheetsValues) {
    const ConstantRow rows[] = {
#if defined(_WIN32)
        // HRESULTs, as the signed 32-bit tresult holds them.
        {"kNoInterface", static_cast<std::int64_t>(kNoInterface), std::int32_t(0x80004002u)},
        {"kResultOk", static_cast<std::int64_t>(kResultOk), 0},
        {"kResultTrue", static_cast<std::int64_t>(kResultTrue), 0},
        {"kResultFalse", static_cast<std::int64_t>(kResultFalse), 1},
        {"kInvalidArgument", static_cast<std::int64_t>(kInvalidArgument), std::int32_t(0x80070057u)},
        {"kNotImplemented", static_cast<std::int64_t>(kNotImplemented), std::int32_t(0x80004001u)},
        {"kInternalError", static_cast<std::int64_t>(kInternalError), std::int32_t(0x80004005u)},
        {"kNotInitialized", static_cast<std::int64_t>(kNotInitialized), std::int32_t(0x8000FFFFu)},
        {"kOutOfMemory", static_cast<std::int64_t>(kOutOfMemory), std::int32_t(0x8007000Eu)},
#else
        {"kNoInterface", static_cast<std::int64_t>(kNoInterface), -1},
        {"kResultOk", static_cast<std::int64_t>(kResultOk), 0},
        {"kResultTrue", static_cast<std::int64_t>(kResultTrue), 0},
        {"kResultFalse", static_cast<std::int64_t>(kResultFalse), 1},
        {"kInvalidArgument", static_cast<std::int64_t>(kInvalidArgument), 2},
        {"kNotImplemented", static_cast<std::int64_t>(kNotImplemented), 3},
        {"kInternalError", static_cast<std::int64_t>(kInternalError), 4},
        {"kNotInitialized", static_cast<std::int64_t>(kNotInitialized), 5},
        {"kOutOfMemory", static_cast<std::int64_t>(kOutOfMemory), 6},
#endif
        {"kAudio", static_cast<std::int64_t>(kAudio), 0},
        {"kEvent", static_cast<std::int64_t>(kEvent), 1},
        {"kNumMediaTypes", static_cast<std::int64_t>(kNumMediaTypes), 2},
        {"kInput", static_cast<std::int64_t>(kInput), 0},
        {"kOutput", static_cast<std::int64_t>(kOutput), 1},
        {"kMain", static_cast<std::int64_t>(kMain), 0},
        {"kAux", static_cast<std::int64_t>(kAux), 1},
        {"BusInfo::kDefaultActive", static_cast<std::int64_t>(BusInfo::kDefaultActive), 1},
        {"BusInfo::kIsControlVoltage", static_cast<std::int64_t>(BusInfo::kIsControlVoltage), 2},
        {"kSimple", static_cast<std::int64_t>(kSimple), 0},
        {"kAdvanced", static_cast<std::int64_t>(kAdvanced), 1},
        {"kOfflineProcessing", static_cast<std::int64_t>(kOfflineProcessing), 2},
        {"kRealtime", static_cast<std::int64_t>(kRealtime), 0},
        {"kPrefetch", static_cast<std::int64_t>(kPrefetch), 1},
        {"kOffline", static_cast<std::int64_t>(kOffline), 2},
        {"kSample32", static_cast<std::int64_t>(kSample32), 0},
        {"kSample64", static_cast<std::int64_t>(kSample64), 1},
        {"kNoTail", static_cast<std::int64_t>(kNoTail), 0},
        {"kInfiniteTail", static_cast<std::int64_t>(kInfiniteTail), 0xFFFFFFFF},
        {"kPlaying", static_cast<std::int64_t>(ProcessContext::kPlaying), 2},
        {"kCycleActive", static_cast<std::int64_t>(ProcessContext::kCycleActive), 4},
        {"kRecording", static_cast<std::int64_t>(ProcessContext::kRecording), 8},
        {"kSystemTimeValid", static_cast<std::int64_t>(ProcessContext::kSystemTimeValid), 0x100},
        {"kProjectTimeMusicValid", static_cast<std::int64_t>(ProcessContext::kProjectTimeMusicValid), 0x200},
        {"kTempoValid", static_cast<std::int64_t>(ProcessContext::kTempoValid), 0x400},
        {"kBarPositionValid", static_cast<std::int64_t>(ProcessContext::kBarPositionValid), 0x800},
        {"kCycleValid", static_cast<std::int64_t>(ProcessContext::kCycleValid), 0x1000},
        {"kTimeSigValid", static_cast<std::int64_t>(ProcessContext::kTimeSigValid), 0x2000},
        {"kSmpteValid", static_cast<std::int64_t>(ProcessContext::kSmpteValid), 0x4000},
        {"kClockValid", static_cast<std::int64_t>(ProcessContext::kClockValid), 0x8000},
        {"kContTimeValid", static_cast<std::int64_t>(ProcessContext::kContTimeValid), 0x20000},
        {"kChordValid", static_cast<std::int64_t>(ProcessContext::kChordValid), 0x40000},
        {"FrameRate::kPullDownRate", static_cast<std::int64_t>(FrameRate::kPullDownRate), 1},
        {"FrameRate::kDropRate", static_cast<std::int64_t>(FrameRate::kDropRate), 2},
        {"Chord::kChordMask", static_cast<std::int64_t>(Chord::kChordMask), 0xFFF},
        {"Chord::kReservedMask", static_cast<std::int64_t>(static_cast<std::uint16_t>(Chord::kReservedMask)), 0xF000},
        {"kNeedSystemTime", static_cast<std::int64_t>(IProcessContextRequirements::kNeedSystemTime), 1},
        {"kNeedContinousTimeSamples", static_cast<std::int64_t>(IProcessContextRequirements::kNeedContinousTimeSamples),
         2},
        {"kNeedProjectTimeMusic", static_cast<std::int64_t>(IProcessContextRequirements::kNeedProjectTimeMusic), 4},
        {"kNeedBarPositionMusic", static_cast<std::int64_t>(IProcessContextRequirements::kNeedBarPositionMusic), 8},
        {"kNeedCycleMusic", static_cast<std::int64_t>(IProcessContextRequirements::kNeedCycleMusic), 0x10},
        {"kNeedSamplesToNextClock", static_cast<std::int64_t>(IProcessContextRequirements::kNeedSamplesToNextClock),
         0x20},
        {"kNeedTempo", static_cast<std::int64_t>(IProcessContextRequirements::kNeedTempo), 0x40},
        {"kNeedTimeSignature", static_cast<std::int64_t>(IProcessContextRequirements::kNeedTimeSignature), 0x80},
        {"kNeedChord", static_cast<std::int64_t>(IProcessContextRequirements::kNeedChord), 0x100},
        {"kNeedFrameRate", static_cast<std::int64_t>(IProcessContextRequirements::kNeedFrameRate), 0x200},
        {"kNeedTransportState", static_cast<std::int64_t>(IProcessContextRequirements::kNeedTransportState), 0x400},
        {"kNoFlags", static_cast<std::int64_t>(ParameterInfo::kNoFlags), 0},
        {"kCanAutomate", static_cast<std::int64_t>(ParameterInfo::kCanAutomate), 1},
        {"kIsReadOnly", static_cast<std::int64_t>(ParameterInfo::kIsReadOnly), 2},
        {"kIsWrapAround", static_cast<std::int64_t>(ParameterInfo::kIsWrapAround), 4},
        {"kIsList", static_cast<std::int64_t>(ParameterInfo::kIsList), 8},
        {"kIsHidden", static_cast<std::int64_t>(ParameterInfo::kIsHidden), 0x10},
        {"kIsProgramChange", static_cast<std::int64_t>(ParameterInfo::kIsProgramChange), 0x8000},
        {"kIsBypass", static_cast<std::int64_t>(ParameterInfo::kIsBypass), 0x10000},
        {"kNoParamId", static_cast<std::int64_t>(kNoParamId), 0xFFFFFFFF},
        {"kMinParamId", static_cast<std::int64_t>(kMinParamId), 0},
        {"kMaxParamId", static_cast<std::int64_t>(kMaxParamId), 0x7FFFFFFF},
        {"kRootUnitId", static_cast<std::int64_t>(kRootUnitId), 0},
        {"kNoParentUnitId", static_cast<std::int64_t>(kNoParentUnitId), -1},
        {"kNoProgramListId", static_cast<std::int64_t>(kNoProgramListId), -1},
        {"kAllProgramInvalid", static_cast<std::int64_t>(kAllProgramInvalid), -1},
        {"kReloadComponent", static_cast<std::int64_t>(kReloadComponent), 1},
        {"kIoChanged", static_cast<std::int64_t>(kIoChanged), 2},
        {"kParamValuesChanged", static_cast<std::int64_t>(kParamValuesChanged), 4},
        {"kLatencyChanged", static_cast<std::int64_t>(kLatencyChanged), 8},
        {"kParamTitlesChanged", static_cast<std::int64_t>(kParamTitlesChanged), 0x10},
        {"kMidiCCAssignmentChanged", static_cast<std::int64_t>(kMidiCCAssignmentChanged), 0x20},
        {"kNoteExpressionChanged", static_cast<std::int64_t>(kNoteExpressionChanged), 0x40},
        {"kIoTitlesChanged", static_cast<std::int64_t>(kIoTitlesChanged), 0x80},
        {"kPrefetchableSupportChanged", static_cast<std::int64_t>(kPrefetchableSupportChanged), 0x100},
        {"kRoutingInfoChanged", static_cast<std::int64_t>(kRoutingInfoChanged), 0x200},
        {"kKeyswitchChanged", static_cast<std::int64_t>(kKeyswitchChanged), 0x400},
        {"kParamIDMappingChanged", static_cast<std::int64_t>(kParamIDMappingChanged), 0x800},
        {"SpeakerArr::kEmpty", static_cast<std::int64_t>(SpeakerArr::kEmpty), 0x0},
        {"SpeakerArr::kMono", static_cast<std::int64_t>(SpeakerArr::kMono), 0x80000},
        {"SpeakerArr::kStereo", static_cast<std::int64_t>(SpeakerArr::kStereo), 0x3},
        {"kSpeakerL", static_cast<std::int64_t>(kSpeakerL), 0x1},
        {"kSpeakerR", static_cast<std::int64_t>(kSpeakerR), 0x2},
        {"kSpeakerC", static_cast<std::int64_t>(kSpeakerC), 0x4},
        {"kSpeakerLfe", static_cast<std::int64_t>(kSpeakerLfe), 0x8},
        {"kSpeakerLs", static_cast<std::int64_t>(kSpeakerLs), 0x10},
        {"kSpeakerRs", static_cast<std::int64_t>(kSpeakerRs), 0x20},
        {"kSpeakerM", static_cast<std::int64_t>(kSpeakerM), 0x80000},
        {"PFactoryInfo::kNoFlags", static_cast<std::int64_t>(PFactoryInfo::kNoFlags), 0},
        {"PFactoryInfo::kClassesDiscardable", static_cast<std::int64_t>(PFactoryInfo::kClassesDiscardable), 1},
        {"PFactoryInfo::kLicenseCheck", static_cast<std::int64_t>(PFactoryInfo::kLicenseCheck), 2},
        {"PFactoryInfo::kComponentNonDiscardable", static_cast<std::int64_t>(PFactoryInfo::kComponentNonDiscardable),
         8},
        {"PFactoryInfo::kUnicode", static_cast<std::int64_t>(PFactoryInfo::kUnicode), 0x10},
        {"Vst::kDefaultFactoryFlags", static_cast<std::int64_t>(kDefaultFactoryFlags), 0x10},
        {"kDistributable", static_cast<std::int64_t>(kDistributable), 1},
        {"kSimpleModeSupported", static_cast<std::int64_t>(kSimpleModeSupported), 2},
        {"PClassInfo::kManyInstances", static_cast<std::int64_t>(PClassInfo::kManyInstances), 0x7FFFFFFF},
        {"PFactoryInfo::kNameSize", static_cast<std::int64_t>(PFactoryInfo::kNameSize), 64},
        {"PFactoryInfo::kURLSize", static_cast<std::int64_t>(PFactoryInfo::kURLSize), 256},
        {"PFactoryInfo::kEmailSize", static_cast<std::int64_t>(PFactoryInfo::kEmailSize), 128},
        {"PClassInfo::kCategorySize", static_cast<std::int64_t>(PClassInfo::kCategorySize), 32},
        {"PClassInfo::kNameSize", static_cast<std::int64_t>(PClassInfo::kNameSize), 64},
        {"PClassInfo2::kSubCategoriesSize", static_cast<std::int64_t>(PClassInfo2::kSubCategoriesSize), 128},
        {"PClassInfo2::kVendorSize", static_cast<std::int64_t>(PClassInfo2::kVendorSize), 64},
        {"PClassInfo2::kVersionSize", static_cast<std::int64_t>(PClassInfo2::kVersionSize), 64},
        {"kNoteOnEvent", static_cast<std::int64_t>(Event::kNoteOnEvent), 0},
        {"kNoteOffEvent", static_cast<std::int64_t>(Event::kNoteOffEvent), 1},
        {"kDataEvent", static_cast<std::int64_t>(Event::kDataEvent), 2},
        {"kPolyPressureEvent", static_cast<std::int64_t>(Event::kPolyPressureEvent), 3},
        {"kNoteExpressionValueEvent", static_cast<std::int64_t>(Event::kNoteExpressionValueEvent), 4},
        {"kNoteExpressionTextEvent", static_cast<std::int64_t>(Event::kNoteExpressionTextEvent), 5},
        {"kChordEvent", static_cast<std::int64_t>(Event::kChordEvent), 6},
        {"kScaleEvent", static_cast<std::int64_t>(Event::kScaleEvent), 7},
        {"kLegacyMIDICCOutEvent", static_cast<std::int64_t>(Event::kLegacyMIDICCOutEvent), 0xFFFF},
        {"kIsLive", static_cast<std::int64_t>(Event::kIsLive), 1},
        {"kUserReserved1", static_cast<std::int64_t>(Event::kUserReserved1), 0x4000},
        {"kUserReserved2", static_cast<std::int64_t>(Event::kUserReserved2), 0x8000},
        {"DataEvent::kMidiSysEx", static_cast<std::int64_t>(DataEvent::kMidiSysEx), 0},
        {"IBStream::kIBSeekSet", static_cast<std::int64_t>(IBStream::kIBSeekSet), 0},
        {"IBStream::kIBSeekCur", static_cast<std::int64_t>(IBStream::kIBSeekCur), 1},
        {"IBStream::kIBSeekEnd", static_cast<std::int64_t>(IBStream::kIBSeekEnd), 2},
        {"kCircularMode", static_cast<std::int64_t>(kCircularMode), 0},
        {"kRelativCircularMode", static_cast<std::int64_t>(kRelativCircularMode), 1},
        {"kLinearMode", static_cast<std::int64_t>(kLinearMode), 2},
    };
    // Each failure names its constant.
    for (const ConstantRow& row : rows) EXPECT_EQ(row.value, row.expected) << row.name;
}

// The text constants are compared as string views, so their content must match exactly with no
// trailing characters. Only the platform string differs by OS.
TEST(Abi, TextConstantsAreTheSheets) {
    const std::pair<std::string_view, std::string_view> rows[] = {
        {kVstVersionString, "VST 3.7.14"},
        {kVstAudioEffectClass, "Audio Module Class"},
        {kVstComponentControllerClass, "Component Controller Class"},
        {kPluginCompatibilityClass, "Plugin Compatibility Class"},
        {ViewType::kEditor, "editor"},
#if defined(_WIN32)
        {kPlatformString, "WIN"},
#else
        {kPlatformString, "Linux"},
#endif
        {kPlatformTypeX11EmbedWindowID, "X11EmbedWindowID"},
        {kPlatformTypeNSView, "NSView"},
        {kPlatformTypeHWND, "HWND"},
        {PlugType::kFx, "Fx"},
        {PlugType::kFxDistortion, "Fx|Distortion"},
        {PlugType::kFxDynamics, "Fx|Dynamics"},
        {PlugType::kFxEQ, "Fx|EQ"},
        {PlugType::kFxFilter, "Fx|Filter"},
        {PlugType::kFxModulation, "Fx|Modulation"},
        {PlugType::kFxDelay, "Fx|Delay"},
        {PlugType::kFxReverb, "Fx|Reverb"},
        {PlugType::kFxSpatial, "Fx|Spatial"},
        {PlugType::kFxTools, "Fx|Tools"},
        {PlugType::kFxMastering, "Fx|Mastering"},
        {PlugType::kFxAnalyzer, "Fx|Analyzer"},
        {PlugType::kFxPitchShift, "Fx|Pitch Shift"},
        {PlugType::kFxRestoration, "Fx|Restoration"},
        {PlugType::kInstrument, "Instrument"},
        {PlugType::kInstrumentSynth, "Instrument|Synth"},
        {PlugType::kMono, "Mono"},
        {PlugType::kStereo, "Stereo"},
        {PlugType::kSurround, "Surround"},
    };
    // The pairs are written value first, expected second, matching EXPECT_EQ's order.
    for (const auto& [value, expected] : rows) EXPECT_EQ(value, expected);
    // The version parts must match the version string checked above: major 3, minor 7, sub 14.
    EXPECT_EQ(kVstVersionMajor, 3);
    EXPECT_EQ(kVstVersionMinor, 7);
    EXPECT_EQ(kVstVersionSub, 14);
    // The largest signed and unsigned 32-bit values.
    EXPECT_EQ(kMaxInt32, 2147483647);
    EXPECT_EQ(kMaxInt32u, 0xFFFFFFFFu);
}

// An interface is one vtable pointer; an object of several interfaces has one per base.
static_assert(sizeof(FUnknown) == 8 && sizeof(IComponent) == 8 && sizeof(IEditController) == 8 &&
              sizeof(IPluginFactory3) == 8 && sizeof(IBStream) == 8);
// RestartFlags must have int32 as its underlying type, so its flag values keep the 4-byte signed
// width.
static_assert(std::is_same_v<std::underlying_type_t<RestartFlags>, int32>);
// String128 is an array of 128 units, 256 bytes in all; the 256-byte name fields in BusInfo,
// ParameterInfo, UnitInfo and ProgramListInfo rely on that.
static_assert(sizeof(String128) == 256 && std::extent_v<String128> == 128);
// vendor is a plain 64-byte char8 array. The wide record's name is 128 bytes, the size the
// PClassInfoW offsets above depend on.
static_assert(std::is_same_v<decltype(PFactoryInfo::vendor), char8[64]> && sizeof(PClassInfoW::name) == 128);

} // namespace

// Our declarations of Apple's Audio Unit, CoreAudio and CoreFoundation C API against the
// published 64-bit layouts: size, alignment and the offset of every field of every record, the
// value and the enumeration type of every constant, and the exact types of the scalars, the
// method and callback pointers and the functions.

#include "loom/standin/AudioToolbox.h"
#include "loom/standin/CoreFoundation.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace {

using std::is_same_v, std::underlying_type_t;

// ---- Scalars -------------------------------------------------------------------------------

static_assert(is_same_v<UInt8, unsigned char> && is_same_v<SInt8, signed char>);
// is_same_v compares exact types, so a typedef naming another type of the same width still fails;
// on LP64 this matters most for the 64-bit pair below, where long and long long are both 8 bytes.
static_assert(is_same_v<UInt16, unsigned short> && is_same_v<SInt16, short>);
// UInt32 is unsigned int, so OSType, FourCharCode and the UInt32-based enumerations checked later
// all share it; a base spelled unsigned int and one spelled UInt32 therefore count as the same
// type.
static_assert(is_same_v<UInt32, unsigned int> && is_same_v<SInt32, int>);
// SInt64 is long long while CFIndex is long; both are 8 bytes on LP64, yet they stay distinct
// types, so a pointer to one does not convert to a pointer to the other.
static_assert(is_same_v<UInt64, unsigned long long> && is_same_v<SInt64, long long>);
// unsigned long and unsigned long long are distinct types even at the same width, so templates and
// overloads see UInt64 apart from std::uint64_t.
static_assert(!is_same_v<UInt64, unsigned long>); // not Linux's uint64_t
// CFNumber's 32-bit and 64-bit floating shapes load and store exactly these two C types.
static_assert(is_same_v<Float32, float> && is_same_v<Float64, double>);
// Byte is only another name for UInt8, so the two interconvert without casts.
static_assert(is_same_v<Byte, UInt8>);
// Boolean is a one-byte integer and not bool; the CoreFoundation functions of this library return
// the integers 1 and 0 through it, as CFNumberGetValue and CFStringGetCString do.
static_assert(is_same_v<Boolean, unsigned char> && !is_same_v<Boolean, bool>);
// OSStatus is signed so the negative error codes in the constant table fit; OSType and
// FourCharCode are unsigned so a packed code with its top bit set stays positive.
static_assert(is_same_v<OSStatus, SInt32> && is_same_v<OSType, UInt32> && is_same_v<FourCharCode, UInt32>);
// The four address parts of a property or parameter are plain UInt32, so they pass through the
// proc signatures below without conversion.
static_assert(is_same_v<AudioUnitPropertyID, UInt32> && is_same_v<AudioUnitScope, UInt32> &&
              is_same_v<AudioUnitElement, UInt32> && is_same_v<AudioUnitParameterID, UInt32>);
// Parameter values are 32-bit floats, the type AudioUnitGetParameter writes through its pointer
// and AudioUnitSetParameter takes by value.
static_assert(is_same_v<AudioUnitParameterValue, Float32>);
// These flag and format words are plain UInt32 rather than enumerations, so masks built with |
// from the flag constants assign to them directly.
static_assert(is_same_v<AudioUnitRenderActionFlags, UInt32> && is_same_v<AudioUnitParameterOptions, UInt32> &&
              is_same_v<AudioTimeStampFlags, UInt32> && is_same_v<SMPTETimeFlags, UInt32> &&
              is_same_v<AudioComponentFlags, UInt32> && is_same_v<AudioFormatID, UInt32> &&
              is_same_v<AudioFormatFlags, UInt32>);
// The music device identifiers are plain UInt32 as well.
static_assert(is_same_v<MusicDeviceInstrumentID, UInt32> && is_same_v<MusicDeviceGroupID, UInt32> &&
              is_same_v<NoteInstanceID, UInt32>);

// The three enum-typed fields are distinct enumeration types based on UInt32.
static_assert(std::is_enum_v<AudioUnitParameterUnit> && is_same_v<underlying_type_t<AudioUnitParameterUnit>, UInt32>);
static_assert(std::is_enum_v<AUParameterEventType> && is_same_v<underlying_type_t<AUParameterEventType>, UInt32>);
static_assert(std::is_enum_v<SMPTETimeType> && is_same_v<underlying_type_t<SMPTETimeType>, UInt32>);
// An integer never converts implicitly to an enumeration, so these three hold only while the types
// stay enums; if one became a UInt32 alias, its assertion would fail.
static_assert(!std::is_convertible_v<UInt32, AudioUnitParameterUnit>);
static_assert(!std::is_convertible_v<UInt32, AUParameterEventType>);
static_assert(!std::is_convertible_v<UInt32, SMPTETimeType>);
// The record fields carry the enum types themselves, not UInt32, so storing a raw number in them
// needs a cast.
static_assert(is_same_v<decltype(AudioUnitParameterInfo::unit), AudioUnitParameterUnit>);
static_assert(is_same_v<decltype(AudioUnitParameterEvent::eventType), AUParameterEventType>);
static_assert(is_same_v<decltype(SMPTETime::mType), SMPTETimeType>);
// flags stays a plain UInt32 even though unit in the same record is an enumeration, so the
// UInt32-based parameter flag constants combine into it with | and no cast.
static_assert(is_same_v<decltype(AudioUnitParameterInfo::flags), UInt32>);

// Handles.
static_assert(is_same_v<AudioComponent, OpaqueAudioComponent*>);
static_assert(is_same_v<AudioComponentInstance, ComponentInstanceRecord*>);
// AudioUnit and MusicDeviceComponent are the very same type as an instance handle, so one handle
// serves the AudioUnit and MusicDevice functions alike.
static_assert(is_same_v<AudioUnit, AudioComponentInstance> && is_same_v<MusicDeviceComponent, AudioComponentInstance>);
// Both handles are a single 8-byte pointer, the width the record layouts below assume for every
// pointer field.
static_assert(sizeof(AudioComponent) == 8 && sizeof(AudioComponentInstance) == 8);

// CoreFoundation types.
static_assert(is_same_v<CFIndex, long>);
// CFTypeID is unsigned long; the Kind enumeration of the object header is based on it and gives
// the type IDs 1 through 5.
static_assert(is_same_v<CFTypeID, unsigned long> && is_same_v<CFHashCode, unsigned long> &&
              is_same_v<CFOptionFlags, unsigned long>);
// Encodings are 32-bit; the UTF-8, ASCII and MacRoman values are checked in the constant table.
static_assert(is_same_v<CFStringEncoding, UInt32>);
// CFNumberType is an enumeration based on CFIndex, which fixes its size at 8 bytes even though its
// values, 1 through 16, would fit in a byte.
static_assert(std::is_enum_v<CFNumberType> && is_same_v<underlying_type_t<CFNumberType>, CFIndex>);
static_assert(sizeof(CFNumberType) == 8);
// CFTypeRef is const void*, so every object reference converts to it implicitly; the
// implementation turns it back into its Object base through a static_cast.
static_assert(is_same_v<CFTypeRef, const void*> && is_same_v<CFPropertyListRef, CFTypeRef>);
// Each immutable ref points to const and its mutable twin to non-const, so a mutable ref converts
// implicitly where an immutable one is asked, but not the reverse.
static_assert(is_same_v<CFStringRef, const __CFString*> && is_same_v<CFMutableStringRef, __CFString*>);
static_assert(is_same_v<CFDictionaryRef, const __CFDictionary*> && is_same_v<CFMutableDictionaryRef, __CFDictionary*>);
static_assert(is_same_v<CFArrayRef, const __CFArray*> && is_same_v<CFMutableArrayRef, __CFArray*>);
static_assert(is_same_v<CFNumberRef, const __CFNumber*>);
static_assert(is_same_v<CFDataRef, const __CFData*> && is_same_v<CFMutableDataRef, __CFData*>);
// CFAllocatorRef is only a pointer type here; every Create function takes one and never reads it.
static_assert(is_same_v<CFAllocatorRef, const __CFAllocator*>);
// kCFNotFound is a const CFIndex object rather than a macro or enumerator;
// CFStringGetMaximumSizeForEncoding returns it for the lengths and encodings it rejects.
static_assert(is_same_v<decltype(kCFNotFound), const CFIndex> && kCFNotFound == -1);
// These are const objects with addresses, so callers pass &kCFTypeArrayCallBacks and the like
// where CFArrayCreate and CFDictionaryCreateMutable expect callback pointers.
static_assert(is_same_v<decltype(kCFAllocatorDefault), const CFAllocatorRef>);
static_assert(is_same_v<decltype(kCFTypeDictionaryKeyCallBacks), const CFDictionaryKeyCallBacks>);
static_assert(is_same_v<decltype(kCFTypeDictionaryValueCallBacks), const CFDictionaryValueCallBacks>);
static_assert(is_same_v<decltype(kCFTypeArrayCallBacks), const CFArrayCallBacks>);

// ---- Record layouts ------------------------------------------------------------------------

template <class T>
constexpr bool plain =
    std::is_standard_layout_v<T>&& std::is_trivially_copyable_v<T>&& std::is_trivially_default_constructible_v<T>;

// Five UInt32 fields packed with no padding: 5 x 4 = 20 bytes, aligned to 4.
static_assert(sizeof(AudioComponentDescription) == 20 && alignof(AudioComponentDescription) == 4);
// plain requires standard layout, which is what makes offsetof below well-defined, plus trivial
// copy and default construction, so the record can be copied with memcpy and left uninitialized
// like a C struct.
static_assert(plain<AudioComponentDescription>);
// The fields follow declaration order in 4-byte steps, from componentType at 0 to
// componentFlagsMask at 16.
static_assert(offsetof(AudioComponentDescription, componentType) == 0);
static_assert(offsetof(AudioComponentDescription, componentSubType) == 4);
static_assert(offsetof(AudioComponentDescription, componentManufacturer) == 8);
static_assert(offsetof(AudioComponentDescription, componentFlags) == 12);
static_assert(offsetof(AudioComponentDescription, componentFlagsMask) == 16);

// Three function pointers and a reserved pointer, 8 bytes each: 4 x 8 = 32.
static_assert(sizeof(AudioComponentPlugInInterface) == 32 && alignof(AudioComponentPlugInInterface) == 8);
static_assert(plain<AudioComponentPlugInInterface>);
static_assert(offsetof(AudioComponentPlugInInterface, Open) == 0);
static_assert(offsetof(AudioComponentPlugInInterface, Close) == 8);
static_assert(offsetof(AudioComponentPlugInInterface, Lookup) == 16);
static_assert(offsetof(AudioComponentPlugInInterface, reserved) == 24);

// A Float64 at 0 followed by eight UInt32 fields running from 8 to 40 with no gap: 8 + 8 x 4 = 40.
static_assert(sizeof(AudioStreamBasicDescription) == 40 && alignof(AudioStreamBasicDescription) == 8);
static_assert(plain<AudioStreamBasicDescription>);
// The first field is the only 8-byte one, which alone sets the record's alignment to 8.
static_assert(offsetof(AudioStreamBasicDescription, mSampleRate) == 0);
static_assert(offsetof(AudioStreamBasicDescription, mFormatID) == 8);
static_assert(offsetof(AudioStreamBasicDescription, mFormatFlags) == 12);
static_assert(offsetof(AudioStreamBasicDescription, mBytesPerPacket) == 16);
static_assert(offsetof(AudioStreamBasicDescription, mFramesPerPacket) == 20);
static_assert(offsetof(AudioStreamBasicDescription, mBytesPerFrame) == 24);
static_assert(offsetof(AudioStreamBasicDescription, mChannelsPerFrame) == 28);
static_assert(offsetof(AudioStreamBasicDescription, mBitsPerChannel) == 32);
static_assert(offsetof(AudioStreamBasicDescription, mReserved) == 36);

// The 8-byte offset at 0 sets the alignment to 8, and the two UInt32 after it fill 8 to 16
// exactly.
static_assert(sizeof(AudioStreamPacketDescription) == 16 && alignof(AudioStreamPacketDescription) == 8);
static_assert(plain<AudioStreamPacketDescription>);
static_assert(offsetof(AudioStreamPacketDescription, mStartOffset) == 0);
static_assert(offsetof(AudioStreamPacketDescription, mVariableFramesInPacket) == 8);
static_assert(offsetof(AudioStreamPacketDescription, mDataByteSize) == 12);
static_assert(is_same_v<decltype(AudioStreamPacketDescription::mStartOffset), SInt64>);

// Two UInt32 fields take 0 to 8, so the mData pointer lands on an 8-byte boundary without padding.
static_assert(sizeof(AudioBuffer) == 16 && alignof(AudioBuffer) == 8);
static_assert(plain<AudioBuffer>);
static_assert(offsetof(AudioBuffer, mNumberChannels) == 0);
static_assert(offsetof(AudioBuffer, mDataByteSize) == 4);
// mData is the one pointer field and sets the buffer's 8-byte alignment.
static_assert(offsetof(AudioBuffer, mData) == 8);

// mNumberBuffers at 0 is followed by 4 padding bytes, because mBuffers holds AudioBuffer, aligned
// to 8; one buffer then gives 8 + 16 = 24.
static_assert(sizeof(AudioBufferList) == 24 && alignof(AudioBufferList) == 8);
static_assert(plain<AudioBufferList>);
static_assert(offsetof(AudioBufferList, mNumberBuffers) == 0);
static_assert(offsetof(AudioBufferList, mBuffers) == 8);
// mBuffers is declared with one element; a list of more buffers needs a larger allocation, whose
// size the next check works out for two buffers.
static_assert(is_same_v<decltype(AudioBufferList::mBuffers), AudioBuffer[1]>);
// n buffers take 8 + 16 n bytes.
static_assert(offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer) == 40);

// Two 2-byte fields at 0 and 2, three 4-byte fields at 4, 8 and 12, then four 2-byte fields from
// 16 to 24; with no 8-byte member the alignment stays 4.
static_assert(sizeof(SMPTETime) == 24 && alignof(SMPTETime) == 4);
static_assert(plain<SMPTETime>);
static_assert(offsetof(SMPTETime, mSubframes) == 0);
static_assert(offsetof(SMPTETime, mSubframeDivisor) == 2);
static_assert(offsetof(SMPTETime, mCounter) == 4);
// mType is the SMPTETimeType enumeration, 4 bytes wide because its base is UInt32.
static_assert(offsetof(SMPTETime, mType) == 8);
static_assert(offsetof(SMPTETime, mFlags) == 12);
static_assert(offsetof(SMPTETime, mHours) == 16);
static_assert(offsetof(SMPTETime, mMinutes) == 18);
static_assert(offsetof(SMPTETime, mSeconds) == 20);
static_assert(offsetof(SMPTETime, mFrames) == 22);
#ifndef __SMPTETime__
#error "the SMPTETime guard macro must be defined"
#endif

// Four 8-byte time values fill 0 to 32; the embedded 24-byte SMPTETime runs to 56, leaving mFlags
// and mReserved at 56 and 60 for a total of 64.
static_assert(sizeof(AudioTimeStamp) == 64 && alignof(AudioTimeStamp) == 8);
static_assert(plain<AudioTimeStamp>);
static_assert(offsetof(AudioTimeStamp, mSampleTime) == 0);
static_assert(offsetof(AudioTimeStamp, mHostTime) == 8);
static_assert(offsetof(AudioTimeStamp, mRateScalar) == 16);
static_assert(offsetof(AudioTimeStamp, mWordClockTime) == 24);
static_assert(offsetof(AudioTimeStamp, mSMPTETime) == 32);
static_assert(offsetof(AudioTimeStamp, mFlags) == 56);
static_assert(offsetof(AudioTimeStamp, mReserved) == 60);
static_assert(is_same_v<decltype(AudioTimeStamp::mHostTime), UInt64>);

// name is a 52-byte character array, and 4 padding bytes follow so the unitName pointer starts at
// 56; clumpID at 64 is followed by 4 more padding bytes before cfNameString at 72; the five 4-byte
// fields from 80 end at 100, and the 8-byte alignment rounds the size up to 104.
static_assert(sizeof(AudioUnitParameterInfo) == 104 && alignof(AudioUnitParameterInfo) == 8);
static_assert(plain<AudioUnitParameterInfo>);
static_assert(offsetof(AudioUnitParameterInfo, name) == 0);
static_assert(sizeof(AudioUnitParameterInfo::name) == 52);
static_assert(offsetof(AudioUnitParameterInfo, unitName) == 56);
static_assert(offsetof(AudioUnitParameterInfo, clumpID) == 64);
static_assert(offsetof(AudioUnitParameterInfo, cfNameString) == 72);
// unit is the AudioUnitParameterUnit enumeration; its UInt32 base keeps it at 4 bytes between the
// pointer at 72 and minValue at 84.
static_assert(offsetof(AudioUnitParameterInfo, unit) == 80);
static_assert(offsetof(AudioUnitParameterInfo, minValue) == 84);
static_assert(offsetof(AudioUnitParameterInfo, maxValue) == 88);
static_assert(offsetof(AudioUnitParameterInfo, defaultValue) == 92);
// flags is the last field, ending at 100; the 4 bytes up to 104 are tail padding.
static_assert(offsetof(AudioUnitParameterInfo, flags) == 96);

using EventValues = decltype(AudioUnitParameterEvent::eventValues);
using Ramp = decltype(EventValues::ramp);
using Immediate = decltype(EventValues::immediate);
// Four 4-byte header fields take 0 to 16 and the 16-byte eventValues union the rest; nothing in
// the record is wider than 4 bytes, so its alignment is 4.
static_assert(sizeof(AudioUnitParameterEvent) == 32 && alignof(AudioUnitParameterEvent) == 4);
static_assert(plain<AudioUnitParameterEvent>);
static_assert(offsetof(AudioUnitParameterEvent, scope) == 0);
static_assert(offsetof(AudioUnitParameterEvent, element) == 4);
static_assert(offsetof(AudioUnitParameterEvent, parameter) == 8);
static_assert(offsetof(AudioUnitParameterEvent, eventType) == 12);
static_assert(offsetof(AudioUnitParameterEvent, eventValues) == 16);
// The union is as large as its ramp member, 16 bytes, while immediate uses only the first 8; the
// eventType field beside it has the type of kParameterEvent_Immediate and kParameterEvent_Ramped.
static_assert(std::is_union_v<EventValues> && sizeof(EventValues) == 16 && alignof(EventValues) == 4);
static_assert(sizeof(Ramp) == 16 && sizeof(Immediate) == 8);
// Both union members begin at offset 0 of eventValues, so the first field of either lies at byte
// 16 of the event.
static_assert(offsetof(EventValues, ramp) == 0 && offsetof(EventValues, immediate) == 0);
// startBufferOffset is signed while Immediate's bufferOffset is unsigned, yet both occupy the same
// first 4 bytes of the union.
static_assert(offsetof(Ramp, startBufferOffset) == 0 && is_same_v<decltype(Ramp::startBufferOffset), SInt32>);
static_assert(offsetof(Ramp, durationInFrames) == 4 && is_same_v<decltype(Ramp::durationInFrames), UInt32>);
// startValue and endValue fill 8 to 16, the end of the union.
static_assert(offsetof(Ramp, startValue) == 8);
static_assert(offsetof(Ramp, endValue) == 12);
static_assert(offsetof(Immediate, bufferOffset) == 0 && is_same_v<decltype(Immediate::bufferOffset), UInt32>);
// Immediate's value at 4 shares its bytes with Ramp's durationInFrames.
static_assert(offsetof(Immediate, value) == 4);

// A procedure pointer and its refcon pointer, 8 bytes each.
static_assert(sizeof(AURenderCallbackStruct) == 16 && alignof(AURenderCallbackStruct) == 8);
static_assert(plain<AURenderCallbackStruct>);
static_assert(offsetof(AURenderCallbackStruct, inputProc) == 0);
static_assert(offsetof(AURenderCallbackStruct, inputProcRefCon) == 8);

// sourceAudioUnit is an 8-byte handle, followed by two UInt32 fields that fill 8 to 16.
static_assert(sizeof(AudioUnitConnection) == 16 && alignof(AudioUnitConnection) == 8);
static_assert(plain<AudioUnitConnection>);
static_assert(offsetof(AudioUnitConnection, sourceAudioUnit) == 0);
static_assert(offsetof(AudioUnitConnection, sourceOutputNumber) == 8);
// destInputNumber ends at 16, a multiple of the 8-byte alignment, so no tail padding is needed.
static_assert(offsetof(AudioUnitConnection, destInputNumber) == 12);

// hostUserData and four callback pointers: 5 x 8 = 40 bytes.
static_assert(sizeof(HostCallbackInfo) == 40 && alignof(HostCallbackInfo) == 8);
static_assert(plain<HostCallbackInfo>);
static_assert(offsetof(HostCallbackInfo, hostUserData) == 0);
static_assert(offsetof(HostCallbackInfo, beatAndTempoProc) == 8);
static_assert(offsetof(HostCallbackInfo, musicalTimeLocationProc) == 16);
static_assert(offsetof(HostCallbackInfo, transportStateProc) == 24);
// transportStateProc2 is the last field, ending the record at 40.
static_assert(offsetof(HostCallbackInfo, transportStateProc2) == 32);

// presetNumber takes 4 bytes at 0, then 4 padding bytes put the presetName pointer at 8.
static_assert(sizeof(AUPreset) == 16 && alignof(AUPreset) == 8);
static_assert(plain<AUPreset>);
static_assert(offsetof(AUPreset, presetNumber) == 0);
// presetName is a CFStringRef, the one pointer in the record.
static_assert(offsetof(AUPreset, presetName) == 8);

// inParamID is followed by 4 padding bytes so the inValue pointer sits at 8; outString follows at
// 16.
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24 && alignof(AudioUnitParameterStringFromValue) == 8);
static_assert(plain<AudioUnitParameterStringFromValue>);
static_assert(offsetof(AudioUnitParameterStringFromValue, inParamID) == 0);
static_assert(offsetof(AudioUnitParameterStringFromValue, inValue) == 8);
static_assert(offsetof(AudioUnitParameterStringFromValue, outString) == 16);
// inValue is a pointer to a const parameter value, not the value itself.
static_assert(is_same_v<decltype(AudioUnitParameterStringFromValue::inValue), const AudioUnitParameterValue*>);

// AudioUnitParameterIDName is another name for AudioUnitParameterNameInfo, and the next check
// confirms that name is also the struct tag, so both the typedef and the elaborated struct
// spelling work.
static_assert(is_same_v<AudioUnitParameterIDName, AudioUnitParameterNameInfo>);
static_assert(is_same_v<AudioUnitParameterIDName, struct AudioUnitParameterNameInfo>);
// inID and inDesiredLength take 0 to 8, so outName, a pointer, starts at 8 with no padding.
static_assert(sizeof(AudioUnitParameterIDName) == 16 && alignof(AudioUnitParameterIDName) == 8);
static_assert(plain<AudioUnitParameterIDName>);
static_assert(offsetof(AudioUnitParameterIDName, inID) == 0);
static_assert(offsetof(AudioUnitParameterIDName, inDesiredLength) == 4);
static_assert(offsetof(AudioUnitParameterIDName, outName) == 8);
// inDesiredLength is signed so it can hold kAudioUnitParameterName_Full, which is -1.
static_assert(is_same_v<decltype(AudioUnitParameterIDName::inDesiredLength), SInt32>);

// inString sits at 8 after 4 padding bytes; outValue at 16 takes 4 bytes, and 4 bytes of tail
// padding round the size to 24.
static_assert(sizeof(AudioUnitParameterValueFromString) == 24 && alignof(AudioUnitParameterValueFromString) == 8);
static_assert(plain<AudioUnitParameterValueFromString>);
static_assert(offsetof(AudioUnitParameterValueFromString, inParamID) == 0);
static_assert(offsetof(AudioUnitParameterValueFromString, inString) == 8);
static_assert(offsetof(AudioUnitParameterValueFromString, outValue) == 16);

// Two 2-byte channel counts, 4 bytes with 2-byte alignment, so an array of them packs without
// gaps.
static_assert(sizeof(AUChannelInfo) == 4 && alignof(AUChannelInfo) == 2);
static_assert(plain<AUChannelInfo>);
static_assert(offsetof(AUChannelInfo, inChannels) == 0);
static_assert(offsetof(AUChannelInfo, outChannels) == 2);
static_assert(is_same_v<decltype(AUChannelInfo::inChannels), SInt16>);

// Two CFIndex fields, location at 0 and length at 8.
static_assert(sizeof(CFRange) == 16 && alignof(CFRange) == 8);
static_assert(plain<CFRange>);
static_assert(offsetof(CFRange, location) == 0);
static_assert(offsetof(CFRange, length) == 8);

// The key record has six 8-byte fields; hash at 40 is the one the value and array records lack,
// giving 48 bytes against their 40.
static_assert(sizeof(CFDictionaryKeyCallBacks) == 48 && alignof(CFDictionaryKeyCallBacks) == 8);
static_assert(plain<CFDictionaryKeyCallBacks>);
// version comes first in every callback record; the kCFType records set it to 0, and neither
// container here reads it.
static_assert(offsetof(CFDictionaryKeyCallBacks, version) == 0);
static_assert(offsetof(CFDictionaryKeyCallBacks, retain) == 8);
static_assert(offsetof(CFDictionaryKeyCallBacks, release) == 16);
// copyDescription keeps its slot even though the kCFType records leave it NULL, so equal and hash
// keep their offsets.
static_assert(offsetof(CFDictionaryKeyCallBacks, copyDescription) == 24);
static_assert(offsetof(CFDictionaryKeyCallBacks, equal) == 32);
static_assert(offsetof(CFDictionaryKeyCallBacks, hash) == 40);

static_assert(sizeof(CFDictionaryValueCallBacks) == 40 && alignof(CFDictionaryValueCallBacks) == 8);
static_assert(plain<CFDictionaryValueCallBacks>);
static_assert(offsetof(CFDictionaryValueCallBacks, version) == 0);
static_assert(offsetof(CFDictionaryValueCallBacks, retain) == 8);
static_assert(offsetof(CFDictionaryValueCallBacks, release) == 16);
static_assert(offsetof(CFDictionaryValueCallBacks, copyDescription) == 24);
// The value record ends with equal, from 32 to 40, and has no hash field.
static_assert(offsetof(CFDictionaryValueCallBacks, equal) == 32);

static_assert(sizeof(CFArrayCallBacks) == 40 && alignof(CFArrayCallBacks) == 8);
static_assert(plain<CFArrayCallBacks>);
static_assert(offsetof(CFArrayCallBacks, version) == 0);
static_assert(offsetof(CFArrayCallBacks, retain) == 8);
static_assert(offsetof(CFArrayCallBacks, release) == 16);
static_assert(offsetof(CFArrayCallBacks, copyDescription) == 24);
// The array record matches the value record offset for offset, which is why one type_retain,
// type_release and type_equal fill both.
static_assert(offsetof(CFArrayCallBacks, equal) == 32);

// The field types of the callback records.
static_assert(is_same_v<decltype(CFDictionaryKeyCallBacks::version), CFIndex>);
// retain returns the pointer the container stores, so a retain callback could hand back a
// different pointer than it received; the kCFType one returns its argument unchanged.
static_assert(is_same_v<decltype(CFDictionaryKeyCallBacks::retain), const void* (*)(CFAllocatorRef, const void*)>);
// release takes the allocator first like retain; the containers here pass nullptr for it.
static_assert(is_same_v<decltype(CFDictionaryKeyCallBacks::release), void (*)(CFAllocatorRef, const void*)>);
static_assert(is_same_v<decltype(CFDictionaryKeyCallBacks::copyDescription), CFStringRef (*)(const void*)>);
// equal returns a Boolean, and the dictionary treats any nonzero result as a match.
static_assert(is_same_v<decltype(CFDictionaryKeyCallBacks::equal), Boolean (*)(const void*, const void*)>);
// The dictionary computes hash once per key on insertion and stores it beside the key; lookups
// compare the stored codes before calling equal.
static_assert(is_same_v<decltype(CFDictionaryKeyCallBacks::hash), CFHashCode (*)(const void*)>);
// Value and array callbacks share their retain, release and equal types, which lets one set of
// kCFType functions fill all three records.
static_assert(is_same_v<decltype(CFDictionaryValueCallBacks::retain), decltype(CFArrayCallBacks::retain)>);
static_assert(is_same_v<decltype(CFDictionaryValueCallBacks::release), decltype(CFArrayCallBacks::release)>);
static_assert(is_same_v<decltype(CFDictionaryValueCallBacks::equal), decltype(CFArrayCallBacks::equal)>);

// ---- Entry, method and callback pointer types ----------------------------------------------

static_assert(is_same_v<decltype(AudioComponentPlugInInterface::Open), OSStatus (*)(void*, AudioComponentInstance)>);
static_assert(is_same_v<decltype(AudioComponentPlugInInterface::Close), OSStatus (*)(void*)>);
// Lookup maps an SInt16 selector to a method; every selector in the constant table, the largest
// being 0x0202, fits that range.
static_assert(is_same_v<decltype(AudioComponentPlugInInterface::Lookup), AudioComponentMethod (*)(SInt16)>);
static_assert(is_same_v<decltype(AudioComponentPlugInInterface::reserved), void*>);
// AudioComponentMethod is variadic, one shape for every selector's method; the per-selector proc
// types below give the real parameter lists.
static_assert(is_same_v<AudioComponentMethod, OSStatus (*)(void*, ...)>);
// The factory takes a const description and returns a pointer to an interface record; it is the
// type AudioComponentRegister accepts as its last argument.
static_assert(
    is_same_v<AudioComponentFactoryFunction, AudioComponentPlugInInterface* (*)(const AudioComponentDescription*)>);

// Each proc takes a void* first where the public function of the same role takes an AudioUnit; the
// parameters after it line up one for one with those of AudioUnitInitialize and the rest.
static_assert(is_same_v<AudioUnitInitializeProc, OSStatus (*)(void*)>);
static_assert(is_same_v<AudioUnitUninitializeProc, OSStatus (*)(void*)>);
static_assert(is_same_v<AudioUnitGetPropertyInfoProc,
                        OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32*, Boolean*)>);
static_assert(is_same_v<AudioUnitGetPropertyProc,
                        OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*, UInt32*)>);
static_assert(is_same_v<AudioUnitSetPropertyProc, OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitScope,
                                                               AudioUnitElement, const void*, UInt32)>);
static_assert(is_same_v<AudioUnitGetParameterProc, OSStatus (*)(void*, AudioUnitParameterID, AudioUnitScope,
                                                                AudioUnitElement, AudioUnitParameterValue*)>);
// SetParameter takes the value and a final UInt32 by value, while GetParameter returns the value
// through a pointer instead.
static_assert(is_same_v<AudioUnitSetParameterProc, OSStatus (*)(void*, AudioUnitParameterID, AudioUnitScope,
                                                                AudioUnitElement, AudioUnitParameterValue, UInt32)>);
static_assert(is_same_v<AudioUnitResetProc, OSStatus (*)(void*, AudioUnitScope, AudioUnitElement)>);
// Add and remove-with-user-data share one signature; the plain remove variant drops the trailing
// void*.
static_assert(is_same_v<AudioUnitAddPropertyListenerProc,
                        OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitPropertyListenerProc, void*)>);
static_assert(is_same_v<AudioUnitRemovePropertyListenerProc,
                        OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitPropertyListenerProc)>);
static_assert(is_same_v<AudioUnitRemovePropertyListenerWithUserDataProc,
                        OSStatus (*)(void*, AudioUnitPropertyID, AudioUnitPropertyListenerProc, void*)>);
// Render and Process differ by one UInt32: Render takes two before the buffer list, Process only
// one.
static_assert(is_same_v<AudioUnitRenderProc, OSStatus (*)(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                                          UInt32, UInt32, AudioBufferList*)>);
// Adding and removing a render notification take the same pair, a callback and a user pointer.
static_assert(is_same_v<AudioUnitAddRenderNotifyProc, OSStatus (*)(void*, AURenderCallback, void*)>);
static_assert(is_same_v<AudioUnitRemoveRenderNotifyProc, OSStatus (*)(void*, AURenderCallback, void*)>);
// ScheduleParameters takes an array of events and a UInt32 beside it.
static_assert(is_same_v<AudioUnitScheduleParametersProc, OSStatus (*)(void*, const AudioUnitParameterEvent*, UInt32)>);
static_assert(is_same_v<AudioUnitProcessProc, OSStatus (*)(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                                           UInt32, AudioBufferList*)>);
// ProcessMultiple passes inputs as a const AudioBufferList** and outputs as an AudioBufferList**,
// each preceded by a UInt32.
static_assert(is_same_v<AudioUnitProcessMultipleProc,
                        OSStatus (*)(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                                     const AudioBufferList**, UInt32, AudioBufferList**)>);
// ComplexRender has the longest list, mixing UInt32 out pointers, a packet description array, a
// buffer list and a plain void*.
static_assert(is_same_v<AudioUnitComplexRenderProc,
                        OSStatus (*)(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, UInt32*,
                                     AudioStreamPacketDescription*, AudioBufferList*, void*, UInt32*)>);
// The MIDI event proc takes four UInt32 by value; the SysEx proc takes a const byte pointer and a
// UInt32.
static_assert(is_same_v<MusicDeviceMIDIEventProc, OSStatus (*)(void*, UInt32, UInt32, UInt32, UInt32)>);
static_assert(is_same_v<MusicDeviceSysExProc, OSStatus (*)(void*, const UInt8*, UInt32)>);

// AURenderCallback has exactly the parameter list of AudioUnitRenderProc, so the two names denote
// one type.
static_assert(is_same_v<AURenderCallback, OSStatus (*)(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                                       UInt32, UInt32, AudioBufferList*)>);
// A property listener returns nothing and receives the AudioUnit handle itself rather than only a
// void*, plus the property's ID, scope and element.
static_assert(is_same_v<AudioUnitPropertyListenerProc,
                        void (*)(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)>);
static_assert(is_same_v<HostCallback_GetBeatAndTempo, OSStatus (*)(void*, Float64*, Float64*)>);
static_assert(
    is_same_v<HostCallback_GetMusicalTimeLocation, OSStatus (*)(void*, UInt32*, Float32*, UInt32*, Float64*)>);
// The second transport-state callback inserts one more Boolean* as its third parameter; the rest
// match the first.
static_assert(is_same_v<HostCallback_GetTransportState,
                        OSStatus (*)(void*, Boolean*, Boolean*, Float64*, Boolean*, Float64*, Float64*)>);
static_assert(is_same_v<HostCallback_GetTransportState2,
                        OSStatus (*)(void*, Boolean*, Boolean*, Boolean*, Float64*, Boolean*, Float64*, Float64*)>);

// ---- Function signatures -------------------------------------------------------------------

static_assert(is_same_v<decltype(&CFDictionaryCreateMutable),
                        CFMutableDictionaryRef (*)(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks*,
                                                   const CFDictionaryValueCallBacks*)>);
// SetValue needs a mutable dictionary, while GetValue and GetCount take the immutable ref, to
// which a mutable one converts implicitly.
static_assert(is_same_v<decltype(&CFDictionarySetValue), void (*)(CFMutableDictionaryRef, const void*, const void*)>);
static_assert(is_same_v<decltype(&CFDictionaryGetValue), const void* (*)(CFDictionaryRef, const void*)>);
static_assert(is_same_v<decltype(&CFDictionaryGetCount), CFIndex (*)(CFDictionaryRef)>);
// The trailing Boolean is accepted but never looked at by the implementation.
static_assert(is_same_v<decltype(&CFStringCreateWithBytes),
                        CFStringRef (*)(CFAllocatorRef, const UInt8*, CFIndex, CFStringEncoding, Boolean)>);
static_assert(
    is_same_v<decltype(&CFStringCreateWithCString), CFStringRef (*)(CFAllocatorRef, const char*, CFStringEncoding)>);
// GetCString returns 1 only when the text and its NUL fit in the given number of bytes, and 0
// otherwise.
static_assert(is_same_v<decltype(&CFStringGetCString), Boolean (*)(CFStringRef, char*, CFIndex, CFStringEncoding)>);
static_assert(is_same_v<decltype(&CFStringGetLength), CFIndex (*)(CFStringRef)>);
// The maximum size takes a length and no string, so its bound depends only on the length and the
// encoding.
static_assert(is_same_v<decltype(&CFStringGetMaximumSizeForEncoding), CFIndex (*)(CFIndex, CFStringEncoding)>);
// The value arrives as const void* and is read in the C type that the CFNumberType argument names.
static_assert(is_same_v<decltype(&CFNumberCreate), CFNumberRef (*)(CFAllocatorRef, CFNumberType, const void*)>);
static_assert(is_same_v<decltype(&CFNumberGetValue), Boolean (*)(CFNumberRef, CFNumberType, void*)>);
static_assert(is_same_v<decltype(&CFDataCreate), CFDataRef (*)(CFAllocatorRef, const UInt8*, CFIndex)>);
// GetBytePtr returns a pointer to const bytes, non-NULL even for empty data.
static_assert(is_same_v<decltype(&CFDataGetBytePtr), const UInt8* (*)(CFDataRef)>);
static_assert(is_same_v<decltype(&CFDataGetLength), CFIndex (*)(CFDataRef)>);
// values is const void**, a pointer to an array of element pointers, together with a CFIndex
// count.
static_assert(is_same_v<decltype(&CFArrayCreate),
                        CFArrayRef (*)(CFAllocatorRef, const void**, CFIndex, const CFArrayCallBacks*)>);
static_assert(is_same_v<decltype(&CFArrayGetCount), CFIndex (*)(CFArrayRef)>);
// GetValueAtIndex takes a signed index; a negative or too-large one ends the process in the
// implementation.
static_assert(is_same_v<decltype(&CFArrayGetValueAtIndex), const void* (*)(CFArrayRef, CFIndex)>);
// CFGetTypeID takes any object while each kind's GetTypeID takes nothing; comparing the two
// results is how a caller tells an object's kind.
static_assert(is_same_v<decltype(&CFGetTypeID), CFTypeID (*)(CFTypeRef)>);
static_assert(is_same_v<decltype(&CFDictionaryGetTypeID), CFTypeID (*)()>);
static_assert(is_same_v<decltype(&CFNumberGetTypeID), CFTypeID (*)()>);
static_assert(is_same_v<decltype(&CFStringGetTypeID), CFTypeID (*)()>);
static_assert(is_same_v<decltype(&CFDataGetTypeID), CFTypeID (*)()>);
static_assert(is_same_v<decltype(&CFArrayGetTypeID), CFTypeID (*)()>);
// CFRetain returns its argument, so a retain can be written inline in an assignment.
static_assert(is_same_v<decltype(&CFRetain), CFTypeRef (*)(CFTypeRef)>);
static_assert(is_same_v<decltype(&CFRelease), void (*)(CFTypeRef)>);
// GetRetainCount returns a signed CFIndex, the type the atomic count holds.
static_assert(is_same_v<decltype(&CFGetRetainCount), CFIndex (*)(CFTypeRef)>);

// Registration takes a description, a CFStringRef, a UInt32 and the factory, and hands back an
// AudioComponent handle.
static_assert(
    is_same_v<decltype(&AudioComponentRegister), AudioComponent (*)(const AudioComponentDescription*, CFStringRef,
                                                                    UInt32, AudioComponentFactoryFunction)>);
static_assert(
    is_same_v<decltype(&AudioComponentFindNext), AudioComponent (*)(AudioComponent, const AudioComponentDescription*)>);
static_assert(
    is_same_v<decltype(&AudioComponentGetDescription), OSStatus (*)(AudioComponent, AudioComponentDescription*)>);
// InstanceNew reports success through its OSStatus and hands the instance back through the out
// pointer; Dispose takes the instance by value.
static_assert(is_same_v<decltype(&AudioComponentInstanceNew), OSStatus (*)(AudioComponent, AudioComponentInstance*)>);
static_assert(is_same_v<decltype(&AudioComponentInstanceDispose), OSStatus (*)(AudioComponentInstance)>);
static_assert(is_same_v<decltype(&AudioUnitInitialize), OSStatus (*)(AudioUnit)>);
static_assert(is_same_v<decltype(&AudioUnitUninitialize), OSStatus (*)(AudioUnit)>);
// Reset takes a scope and an element but no property or parameter ID.
static_assert(is_same_v<decltype(&AudioUnitReset), OSStatus (*)(AudioUnit, AudioUnitScope, AudioUnitElement)>);
static_assert(
    is_same_v<decltype(&AudioUnitGetPropertyInfo),
              OSStatus (*)(AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32*, Boolean*)>);
static_assert(is_same_v<decltype(&AudioUnitGetProperty), OSStatus (*)(AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                                                                      AudioUnitElement, void*, UInt32*)>);
// Set passes the data as const void* with its size by value; Get passes a writable buffer and its
// size through a UInt32*.
static_assert(is_same_v<decltype(&AudioUnitSetProperty), OSStatus (*)(AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                                                                      AudioUnitElement, const void*, UInt32)>);
static_assert(is_same_v<decltype(&AudioUnitAddPropertyListener),
                        OSStatus (*)(AudioUnit, AudioUnitPropertyID, AudioUnitPropertyListenerProc, void*)>);
static_assert(is_same_v<decltype(&AudioUnitRemovePropertyListenerWithUserData),
                        OSStatus (*)(AudioUnit, AudioUnitPropertyID, AudioUnitPropertyListenerProc, void*)>);
static_assert(is_same_v<decltype(&AudioUnitGetParameter), OSStatus (*)(AudioUnit, AudioUnitParameterID, AudioUnitScope,
                                                                       AudioUnitElement, AudioUnitParameterValue*)>);
static_assert(
    is_same_v<decltype(&AudioUnitSetParameter), OSStatus (*)(AudioUnit, AudioUnitParameterID, AudioUnitScope,
                                                             AudioUnitElement, AudioUnitParameterValue, UInt32)>);
static_assert(
    is_same_v<decltype(&AudioUnitScheduleParameters), OSStatus (*)(AudioUnit, const AudioUnitParameterEvent*, UInt32)>);
static_assert(
    is_same_v<decltype(&AudioUnitRender), OSStatus (*)(AudioUnit, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                                       UInt32, UInt32, AudioBufferList*)>);
static_assert(is_same_v<decltype(&AudioUnitAddRenderNotify), OSStatus (*)(AudioUnit, AURenderCallback, void*)>);
static_assert(is_same_v<decltype(&AudioUnitRemoveRenderNotify), OSStatus (*)(AudioUnit, AURenderCallback, void*)>);
// The public MIDI event and SysEx functions match their proc types above, with the
// MusicDeviceComponent handle in place of the void*.
static_assert(
    is_same_v<decltype(&MusicDeviceMIDIEvent), OSStatus (*)(MusicDeviceComponent, UInt32, UInt32, UInt32, UInt32)>);
static_assert(is_same_v<decltype(&MusicDeviceSysEx), OSStatus (*)(MusicDeviceComponent, const UInt8*, UInt32)>);

// ---- Enumeration types of the constants ----------------------------------------------------

template <auto constant>
using base_of = underlying_type_t<decltype(constant)>;

// base_of takes the constant itself as a template argument and yields the underlying type of its
// enumeration, which decides whether comparisons and arithmetic with it are signed or unsigned.
static_assert(is_same_v<base_of<kAudioUnitRenderSelect>, unsigned int>);
static_assert(is_same_v<base_of<kMusicDeviceSysExSelect>, unsigned int>);
static_assert(is_same_v<base_of<kAudioOutputUnitStartSelect>, unsigned int>);
// noErr's enumeration is based on unsigned int; its value 0 still compares equal to an OSStatus of
// 0 with no sign change.
static_assert(is_same_v<base_of<noErr>, unsigned int>);
// The parameter-name enumeration is based on int, so its -1 constant stays negative instead of
// becoming a large unsigned value.
static_assert(is_same_v<base_of<kAudioUnitParameterName_Full>, int>);
// The scope constants have a UInt32 base, matching the AudioUnitScope parameters they are passed
// to.
static_assert(is_same_v<base_of<kAudioUnitScope_Global>, UInt32>);
static_assert(is_same_v<base_of<kAudioUnitProperty_ClassInfo>, UInt32>);
static_assert(is_same_v<base_of<kAudioFormatLinearPCM>, UInt32>);
// Format and render-action flags are UInt32-based, so bit combinations stay unsigned and a top bit
// such as 0x80000000 fits.
static_assert(is_same_v<base_of<kAudioFormatFlagIsFloat>, UInt32>);
static_assert(is_same_v<base_of<kAudioUnitRenderAction_PreRender>, UInt32>);
static_assert(is_same_v<base_of<kAudioUnitParameterFlag_IsWritable>, UInt32>);
static_assert(is_same_v<base_of<kAudioTimeStampSampleTimeValid>, UInt32>);
static_assert(is_same_v<base_of<kAudioUnitType_Effect>, UInt32>);
// Error enumerations are based on OSStatus, so their negative values keep their sign when returned
// as OSStatus.
static_assert(is_same_v<base_of<kAudioUnitErr_InvalidProperty>, OSStatus>);
static_assert(is_same_v<base_of<kAudioComponentErr_InstanceTimedOut>, OSStatus>);
static_assert(is_same_v<base_of<kAudio_ParamError>, OSStatus>);
// Constants for the three enum-typed fields have those enum types themselves, so they assign to
// the fields without casts.
static_assert(is_same_v<decltype(kAudioUnitParameterUnit_Decibels), AudioUnitParameterUnit>);
static_assert(is_same_v<decltype(kParameterEvent_Ramped), AUParameterEventType>);
static_assert(is_same_v<decltype(kSMPTETimeType2398), SMPTETimeType>);
// The CFNumberType constants are enumerators of CFNumberType itself, the type the number code's
// switch takes.
static_assert(is_same_v<decltype(kCFNumberSInt32Type), CFNumberType>);
// Both sides are cast to OSStatus, so the check compares bit patterns whether the enumerator is
// signed or unsigned: 0x80008002 is 2147516418, and as a 32-bit signed value 2147516418 -
// 4294967296 = -2147450878, the value the table row expects.
static_assert(static_cast<OSStatus>(badComponentSelector) == static_cast<OSStatus>(0x80008002U));
static_assert(static_cast<OSStatus>(badComponentInstance) == static_cast<OSStatus>(0x80008001U));

// ---- Values of the constants ---------------------------------------------------------------

struct NumberConstant {
    // name is streamed into a failing check's message, so the report says which constant is off.
    const char* name;
    // Both columns are int64, which holds every UInt32 and every negative OSStatus without
    // wrapping: 0x80000000 stays 2147483648 and -10879 stays negative in the same table.
    std::int64_t value, expected;
};

// Every value is cast to std::int64_t first because the constants come from enumerations of
// different base types. Some names share a value: kAudioUnitProperty_BusCount and ElementCount are
// both 11, ParameterValueName and ParameterStringFromValue both 33, each kLinearPCMFormatFlag
// equals its kAudioFormatFlag, and kCFNumberMaxType equals the last type, kCFNumberCGFloatType,
// 16.
constexpr NumberConstant NUMBERS[] = {
    {"kAudioUnitRange", static_cast<std::int64_t>(kAudioUnitRange), 0x0000},
    {"kAudioUnitInitializeSelect", static_cast<std::int64_t>(kAudioUnitInitializeSelect), 0x0001},
    {"kAudioUnitUninitializeSelect", static_cast<std::int64_t>(kAudioUnitUninitializeSelect), 0x0002},
    {"kAudioUnitGetPropertyInfoSelect", static_cast<std::int64_t>(kAudioUnitGetPropertyInfoSelect), 0x0003},
    {"kAudioUnitGetPropertySelect", static_cast<std::int64_t>(kAudioUnitGetPropertySelect), 0x0004},
    {"kAudioUnitSetPropertySelect", static_cast<std::int64_t>(kAudioUnitSetPropertySelect), 0x0005},
    {"kAudioUnitGetParameterSelect", static_cast<std::int64_t>(kAudioUnitGetParameterSelect), 0x0006},
    {"kAudioUnitSetParameterSelect", static_cast<std::int64_t>(kAudioUnitSetParameterSelect), 0x0007},
    {"kAudioUnitResetSelect", static_cast<std::int64_t>(kAudioUnitResetSelect), 0x0009},
    {"kAudioUnitAddPropertyListenerSelect", static_cast<std::int64_t>(kAudioUnitAddPropertyListenerSelect), 0x000A},
    {"kAudioUnitRemovePropertyListenerSelect", static_cast<std::int64_t>(kAudioUnitRemovePropertyListenerSelect),
     0x000B},
    {"kAudioUnitRenderSelect", static_cast<std::int64_t>(kAudioUnitRenderSelect), 0x000E},
    {"kAudioUnitAddRenderNotifySelect", static_cast<std::int64_t>(kAudioUnitAddRenderNotifySelect), 0x000F},
    {"kAudioUnitRemoveRenderNotifySelect", static_cast<std::int64_t>(kAudioUnitRemoveRenderNotifySelect), 0x0010},
    {"kAudioUnitScheduleParametersSelect", static_cast<std::int64_t>(kAudioUnitScheduleParametersSelect), 0x0011},
    {"kAudioUnitRemovePropertyListenerWithUserDataSelect",
     static_cast<std::int64_t>(kAudioUnitRemovePropertyListenerWithUserDataSelect), 0x0012},
    {"kAudioUnitComplexRenderSelect", static_cast<std::int64_t>(kAudioUnitComplexRenderSelect), 0x0013},
    {"kAudioUnitProcessSelect", static_cast<std::int64_t>(kAudioUnitProcessSelect), 0x0014},
    {"kAudioUnitProcessMultipleSelect", static_cast<std::int64_t>(kAudioUnitProcessMultipleSelect), 0x0015},
    {"kMusicDeviceRange", static_cast<std::int64_t>(kMusicDeviceRange), 0x0100},
    {"kMusicDeviceMIDIEventSelect", static_cast<std::int64_t>(kMusicDeviceMIDIEventSelect), 0x0101},
    {"kMusicDeviceSysExSelect", static_cast<std::int64_t>(kMusicDeviceSysExSelect), 0x0102},
    {"kMusicDevicePrepareInstrumentSelect", static_cast<std::int64_t>(kMusicDevicePrepareInstrumentSelect), 0x0103},
    {"kMusicDeviceReleaseInstrumentSelect", static_cast<std::int64_t>(kMusicDeviceReleaseInstrumentSelect), 0x0104},
    {"kMusicDeviceStartNoteSelect", static_cast<std::int64_t>(kMusicDeviceStartNoteSelect), 0x0105},
    {"kMusicDeviceStopNoteSelect", static_cast<std::int64_t>(kMusicDeviceStopNoteSelect), 0x0106},
    {"kMusicDeviceMIDIEventListSelect", static_cast<std::int64_t>(kMusicDeviceMIDIEventListSelect), 0x0107},
    {"kAudioUnitScope_Global", static_cast<std::int64_t>(kAudioUnitScope_Global), 0},
    {"kAudioUnitScope_Input", static_cast<std::int64_t>(kAudioUnitScope_Input), 1},
    {"kAudioUnitScope_Output", static_cast<std::int64_t>(kAudioUnitScope_Output), 2},
    {"kAudioUnitScope_Group", static_cast<std::int64_t>(kAudioUnitScope_Group), 3},
    {"kAudioUnitScope_Part", static_cast<std::int64_t>(kAudioUnitScope_Part), 4},
    {"kAudioUnitScope_Note", static_cast<std::int64_t>(kAudioUnitScope_Note), 5},
    {"kAudioUnitScope_Layer", static_cast<std::int64_t>(kAudioUnitScope_Layer), 6},
    {"kAudioUnitScope_LayerItem", static_cast<std::int64_t>(kAudioUnitScope_LayerItem), 7},
    {"kAudioUnitProperty_ClassInfo", static_cast<std::int64_t>(kAudioUnitProperty_ClassInfo), 0},
    {"kAudioUnitProperty_MakeConnection", static_cast<std::int64_t>(kAudioUnitProperty_MakeConnection), 1},
    {"kAudioUnitProperty_SampleRate", static_cast<std::int64_t>(kAudioUnitProperty_SampleRate), 2},
    {"kAudioUnitProperty_ParameterList", static_cast<std::int64_t>(kAudioUnitProperty_ParameterList), 3},
    {"kAudioUnitProperty_ParameterInfo", static_cast<std::int64_t>(kAudioUnitProperty_ParameterInfo), 4},
    {"kAudioUnitProperty_StreamFormat", static_cast<std::int64_t>(kAudioUnitProperty_StreamFormat), 8},
    {"kAudioUnitProperty_ElementCount", static_cast<std::int64_t>(kAudioUnitProperty_ElementCount), 11},
    {"kAudioUnitProperty_Latency", static_cast<std::int64_t>(kAudioUnitProperty_Latency), 12},
    {"kAudioUnitProperty_SupportedNumChannels", static_cast<std::int64_t>(kAudioUnitProperty_SupportedNumChannels), 13},
    {"kAudioUnitProperty_MaximumFramesPerSlice", static_cast<std::int64_t>(kAudioUnitProperty_MaximumFramesPerSlice),
     14},
    {"kAudioUnitProperty_ParameterValueStrings", static_cast<std::int64_t>(kAudioUnitProperty_ParameterValueStrings),
     16},
    {"kAudioUnitProperty_TailTime", static_cast<std::int64_t>(kAudioUnitProperty_TailTime), 20},
    {"kAudioUnitProperty_BypassEffect", static_cast<std::int64_t>(kAudioUnitProperty_BypassEffect), 21},
    {"kAudioUnitProperty_LastRenderError", static_cast<std::int64_t>(kAudioUnitProperty_LastRenderError), 22},
    {"kAudioUnitProperty_SetRenderCallback", static_cast<std::int64_t>(kAudioUnitProperty_SetRenderCallback), 23},
    {"kAudioUnitProperty_HostCallbacks", static_cast<std::int64_t>(kAudioUnitProperty_HostCallbacks), 27},
    {"kAudioUnitProperty_InPlaceProcessing", static_cast<std::int64_t>(kAudioUnitProperty_InPlaceProcessing), 29},
    {"kAudioUnitProperty_ParameterStringFromValue",
     static_cast<std::int64_t>(kAudioUnitProperty_ParameterStringFromValue), 33},
    {"kAudioUnitProperty_ParameterIDName", static_cast<std::int64_t>(kAudioUnitProperty_ParameterIDName), 34},
    {"kAudioUnitProperty_PresentPreset", static_cast<std::int64_t>(kAudioUnitProperty_PresentPreset), 36},
    {"kAudioUnitProperty_ParameterValueFromString",
     static_cast<std::int64_t>(kAudioUnitProperty_ParameterValueFromString), 38},
    {"kAudioUnitProperty_ShouldAllocateBuffer", static_cast<std::int64_t>(kAudioUnitProperty_ShouldAllocateBuffer), 51},
    {"kAudioUnitProperty_FastDispatch", static_cast<std::int64_t>(kAudioUnitProperty_FastDispatch), 5},
    {"kAudioUnitProperty_CPULoad", static_cast<std::int64_t>(kAudioUnitProperty_CPULoad), 6},
    {"kAudioUnitProperty_SetExternalBuffer", static_cast<std::int64_t>(kAudioUnitProperty_SetExternalBuffer), 15},
    {"kAudioUnitProperty_GetUIComponentList", static_cast<std::int64_t>(kAudioUnitProperty_GetUIComponentList), 18},
    {"kAudioUnitProperty_AudioChannelLayout", static_cast<std::int64_t>(kAudioUnitProperty_AudioChannelLayout), 19},
    {"kAudioUnitProperty_FactoryPresets", static_cast<std::int64_t>(kAudioUnitProperty_FactoryPresets), 24},
    {"kAudioUnitProperty_ContextName", static_cast<std::int64_t>(kAudioUnitProperty_ContextName), 25},
    {"kAudioUnitProperty_RenderQuality", static_cast<std::int64_t>(kAudioUnitProperty_RenderQuality), 26},
    {"kAudioUnitProperty_CurrentPreset", static_cast<std::int64_t>(kAudioUnitProperty_CurrentPreset), 28},
    {"kAudioUnitProperty_ElementName", static_cast<std::int64_t>(kAudioUnitProperty_ElementName), 30},
    {"kAudioUnitProperty_CocoaUI", static_cast<std::int64_t>(kAudioUnitProperty_CocoaUI), 31},
    {"kAudioUnitProperty_SupportedChannelLayoutTags",
     static_cast<std::int64_t>(kAudioUnitProperty_SupportedChannelLayoutTags), 32},
    {"kAudioUnitProperty_ParameterClumpName", static_cast<std::int64_t>(kAudioUnitProperty_ParameterClumpName), 35},
    {"kAudioUnitProperty_OfflineRender", static_cast<std::int64_t>(kAudioUnitProperty_OfflineRender), 37},
    {"kAudioUnitProperty_IconLocation", static_cast<std::int64_t>(kAudioUnitProperty_IconLocation), 39},
    {"kAudioUnitProperty_PresentationLatency", static_cast<std::int64_t>(kAudioUnitProperty_PresentationLatency), 40},
    {"kAudioUnitProperty_AllParameterMIDIMappings",
     static_cast<std::int64_t>(kAudioUnitProperty_AllParameterMIDIMappings), 41},
    {"kAudioUnitProperty_AddParameterMIDIMapping",
     static_cast<std::int64_t>(kAudioUnitProperty_AddParameterMIDIMapping), 42},
    {"kAudioUnitProperty_RemoveParameterMIDIMapping",
     static_cast<std::int64_t>(kAudioUnitProperty_RemoveParameterMIDIMapping), 43},
    {"kAudioUnitProperty_HotMapParameterMIDIMapping",
     static_cast<std::int64_t>(kAudioUnitProperty_HotMapParameterMIDIMapping), 44},
    {"kAudioUnitProperty_DependentParameters", static_cast<std::int64_t>(kAudioUnitProperty_DependentParameters), 45},
    {"kAudioUnitProperty_AUHostIdentifier", static_cast<std::int64_t>(kAudioUnitProperty_AUHostIdentifier), 46},
    {"kAudioUnitProperty_MIDIOutputCallbackInfo", static_cast<std::int64_t>(kAudioUnitProperty_MIDIOutputCallbackInfo),
     47},
    {"kAudioUnitProperty_MIDIOutputCallback", static_cast<std::int64_t>(kAudioUnitProperty_MIDIOutputCallback), 48},
    {"kAudioUnitProperty_InputSamplesInOutput", static_cast<std::int64_t>(kAudioUnitProperty_InputSamplesInOutput), 49},
    {"kAudioUnitProperty_ClassInfoFromDocument", static_cast<std::int64_t>(kAudioUnitProperty_ClassInfoFromDocument),
     50},
    {"kAudioUnitProperty_FrequencyResponse", static_cast<std::int64_t>(kAudioUnitProperty_FrequencyResponse), 52},
    {"kAudioUnitProperty_ParameterHistoryInfo", static_cast<std::int64_t>(kAudioUnitProperty_ParameterHistoryInfo), 53},
    {"kAudioUnitProperty_NickName", static_cast<std::int64_t>(kAudioUnitProperty_NickName), 54},
    {"kAudioUnitProperty_RequestViewController", static_cast<std::int64_t>(kAudioUnitProperty_RequestViewController),
     56},
    {"kAudioUnitProperty_ParametersForOverview", static_cast<std::int64_t>(kAudioUnitProperty_ParametersForOverview),
     57},
    {"kAudioUnitProperty_SupportsMPE", static_cast<std::int64_t>(kAudioUnitProperty_SupportsMPE), 58},
    {"kAudioUnitProperty_RenderContextObserver", static_cast<std::int64_t>(kAudioUnitProperty_RenderContextObserver),
     60},
    {"kAudioUnitProperty_LastRenderSampleTime", static_cast<std::int64_t>(kAudioUnitProperty_LastRenderSampleTime), 61},
    {"kAudioUnitProperty_LoadedOutOfProcess", static_cast<std::int64_t>(kAudioUnitProperty_LoadedOutOfProcess), 62},
    {"kAudioUnitProperty_MIDIOutputEventListCallback",
     static_cast<std::int64_t>(kAudioUnitProperty_MIDIOutputEventListCallback), 63},
    {"kAudioUnitProperty_AudioUnitMIDIProtocol", static_cast<std::int64_t>(kAudioUnitProperty_AudioUnitMIDIProtocol),
     64},
    {"kAudioUnitProperty_HostMIDIProtocol", static_cast<std::int64_t>(kAudioUnitProperty_HostMIDIProtocol), 65},
    {"kAudioUnitProperty_MIDIOutputBufferSizeHint",
     static_cast<std::int64_t>(kAudioUnitProperty_MIDIOutputBufferSizeHint), 66},
    {"noErr", static_cast<std::int64_t>(noErr), 0},
    {"kAudio_NoError", static_cast<std::int64_t>(kAudio_NoError), 0},
    {"kAudio_UnimplementedError", static_cast<std::int64_t>(kAudio_UnimplementedError), -4},
    {"kAudio_FileNotFoundError", static_cast<std::int64_t>(kAudio_FileNotFoundError), -43},
    {"kAudio_TooManyFilesOpenError", static_cast<std::int64_t>(kAudio_TooManyFilesOpenError), -42},
    {"kAudio_ParamError", static_cast<std::int64_t>(kAudio_ParamError), -50},
    {"kAudio_FilePermissionError", static_cast<std::int64_t>(kAudio_FilePermissionError), -54},
    {"kAudio_MemFullError", static_cast<std::int64_t>(kAudio_MemFullError), -108},
    {"kAudio_BadFilePathError", static_cast<std::int64_t>(kAudio_BadFilePathError), 561017960},
    {"kAudioUnitErr_InvalidProperty", static_cast<std::int64_t>(kAudioUnitErr_InvalidProperty), -10879},
    {"kAudioUnitErr_InvalidParameter", static_cast<std::int64_t>(kAudioUnitErr_InvalidParameter), -10878},
    {"kAudioUnitErr_InvalidElement", static_cast<std::int64_t>(kAudioUnitErr_InvalidElement), -10877},
    {"kAudioUnitErr_NoConnection", static_cast<std::int64_t>(kAudioUnitErr_NoConnection), -10876},
    {"kAudioUnitErr_FailedInitialization", static_cast<std::int64_t>(kAudioUnitErr_FailedInitialization), -10875},
    {"kAudioUnitErr_TooManyFramesToProcess", static_cast<std::int64_t>(kAudioUnitErr_TooManyFramesToProcess), -10874},
    {"kAudioUnitErr_IllegalInstrument", static_cast<std::int64_t>(kAudioUnitErr_IllegalInstrument), -10873},
    {"kAudioUnitErr_InstrumentTypeNotFound", static_cast<std::int64_t>(kAudioUnitErr_InstrumentTypeNotFound), -10872},
    {"kAudioUnitErr_InvalidFile", static_cast<std::int64_t>(kAudioUnitErr_InvalidFile), -10871},
    {"kAudioUnitErr_UnknownFileType", static_cast<std::int64_t>(kAudioUnitErr_UnknownFileType), -10870},
    {"kAudioUnitErr_FileNotSpecified", static_cast<std::int64_t>(kAudioUnitErr_FileNotSpecified), -10869},
    {"kAudioUnitErr_FormatNotSupported", static_cast<std::int64_t>(kAudioUnitErr_FormatNotSupported), -10868},
    {"kAudioUnitErr_Uninitialized", static_cast<std::int64_t>(kAudioUnitErr_Uninitialized), -10867},
    {"kAudioUnitErr_InvalidScope", static_cast<std::int64_t>(kAudioUnitErr_InvalidScope), -10866},
    {"kAudioUnitErr_PropertyNotWritable", static_cast<std::int64_t>(kAudioUnitErr_PropertyNotWritable), -10865},
    {"kAudioUnitErr_CannotDoInCurrentContext", static_cast<std::int64_t>(kAudioUnitErr_CannotDoInCurrentContext),
     -10863},
    {"kAudioUnitErr_InvalidPropertyValue", static_cast<std::int64_t>(kAudioUnitErr_InvalidPropertyValue), -10851},
    {"kAudioUnitErr_PropertyNotInUse", static_cast<std::int64_t>(kAudioUnitErr_PropertyNotInUse), -10850},
    {"kAudioUnitErr_Initialized", static_cast<std::int64_t>(kAudioUnitErr_Initialized), -10849},
    {"kAudioUnitErr_InvalidOfflineRender", static_cast<std::int64_t>(kAudioUnitErr_InvalidOfflineRender), -10848},
    {"kAudioUnitErr_Unauthorized", static_cast<std::int64_t>(kAudioUnitErr_Unauthorized), -10847},
    {"kAudioUnitErr_ComponentManagerNotSupported",
     static_cast<std::int64_t>(kAudioUnitErr_ComponentManagerNotSupported), -66740},
    {"kAudioUnitErr_MissingKey", static_cast<std::int64_t>(kAudioUnitErr_MissingKey), -66741},
    {"kAudioUnitErr_InvalidFilePath", static_cast<std::int64_t>(kAudioUnitErr_InvalidFilePath), -66742},
    {"kAudioUnitErr_InvalidParameterValue", static_cast<std::int64_t>(kAudioUnitErr_InvalidParameterValue), -66743},
    {"kAudioUnitErr_ExtensionNotFound", static_cast<std::int64_t>(kAudioUnitErr_ExtensionNotFound), -66744},
    {"kAudioUnitErr_RenderTimeout", static_cast<std::int64_t>(kAudioUnitErr_RenderTimeout), -66745},
    {"kAudioComponentErr_InvalidFormat", static_cast<std::int64_t>(kAudioComponentErr_InvalidFormat), -66746},
    {"kAudioComponentErr_InitializationTimedOut", static_cast<std::int64_t>(kAudioComponentErr_InitializationTimedOut),
     -66747},
    {"kAudioComponentErr_NotPermitted", static_cast<std::int64_t>(kAudioComponentErr_NotPermitted), -66748},
    {"kAudioComponentErr_InstanceInvalidated", static_cast<std::int64_t>(kAudioComponentErr_InstanceInvalidated),
     -66749},
    {"kAudioComponentErr_TooManyInstances", static_cast<std::int64_t>(kAudioComponentErr_TooManyInstances), -66750},
    {"kAudioComponentErr_UnsupportedType", static_cast<std::int64_t>(kAudioComponentErr_UnsupportedType), -66751},
    {"kAudioComponentErr_DuplicateDescription", static_cast<std::int64_t>(kAudioComponentErr_DuplicateDescription),
     -66752},
    {"kAudioUnitErr_MIDIOutputBufferFull", static_cast<std::int64_t>(kAudioUnitErr_MIDIOutputBufferFull), -66753},
    {"kAudioComponentErr_InstanceTimedOut", static_cast<std::int64_t>(kAudioComponentErr_InstanceTimedOut), -66754},
    {"kAudioUnitParameterUnit_Generic", static_cast<std::int64_t>(kAudioUnitParameterUnit_Generic), 0},
    {"kAudioUnitParameterUnit_Indexed", static_cast<std::int64_t>(kAudioUnitParameterUnit_Indexed), 1},
    {"kAudioUnitParameterUnit_Boolean", static_cast<std::int64_t>(kAudioUnitParameterUnit_Boolean), 2},
    {"kAudioUnitParameterUnit_Percent", static_cast<std::int64_t>(kAudioUnitParameterUnit_Percent), 3},
    {"kAudioUnitParameterUnit_Seconds", static_cast<std::int64_t>(kAudioUnitParameterUnit_Seconds), 4},
    {"kAudioUnitParameterUnit_SampleFrames", static_cast<std::int64_t>(kAudioUnitParameterUnit_SampleFrames), 5},
    {"kAudioUnitParameterUnit_Phase", static_cast<std::int64_t>(kAudioUnitParameterUnit_Phase), 6},
    {"kAudioUnitParameterUnit_Rate", static_cast<std::int64_t>(kAudioUnitParameterUnit_Rate), 7},
    {"kAudioUnitParameterUnit_Hertz", static_cast<std::int64_t>(kAudioUnitParameterUnit_Hertz), 8},
    {"kAudioUnitParameterUnit_Cents", static_cast<std::int64_t>(kAudioUnitParameterUnit_Cents), 9},
    {"kAudioUnitParameterUnit_RelativeSemiTones", static_cast<std::int64_t>(kAudioUnitParameterUnit_RelativeSemiTones),
     10},
    {"kAudioUnitParameterUnit_MIDINoteNumber", static_cast<std::int64_t>(kAudioUnitParameterUnit_MIDINoteNumber), 11},
    {"kAudioUnitParameterUnit_MIDIController", static_cast<std::int64_t>(kAudioUnitParameterUnit_MIDIController), 12},
    {"kAudioUnitParameterUnit_Decibels", static_cast<std::int64_t>(kAudioUnitParameterUnit_Decibels), 13},
    {"kAudioUnitParameterUnit_LinearGain", static_cast<std::int64_t>(kAudioUnitParameterUnit_LinearGain), 14},
    {"kAudioUnitParameterUnit_Degrees", static_cast<std::int64_t>(kAudioUnitParameterUnit_Degrees), 15},
    {"kAudioUnitParameterUnit_EqualPowerCrossfade",
     static_cast<std::int64_t>(kAudioUnitParameterUnit_EqualPowerCrossfade), 16},
    {"kAudioUnitParameterUnit_MixerFaderCurve1", static_cast<std::int64_t>(kAudioUnitParameterUnit_MixerFaderCurve1),
     17},
    {"kAudioUnitParameterUnit_Pan", static_cast<std::int64_t>(kAudioUnitParameterUnit_Pan), 18},
    {"kAudioUnitParameterUnit_Meters", static_cast<std::int64_t>(kAudioUnitParameterUnit_Meters), 19},
    {"kAudioUnitParameterUnit_AbsoluteCents", static_cast<std::int64_t>(kAudioUnitParameterUnit_AbsoluteCents), 20},
    {"kAudioUnitParameterUnit_Octaves", static_cast<std::int64_t>(kAudioUnitParameterUnit_Octaves), 21},
    {"kAudioUnitParameterUnit_BPM", static_cast<std::int64_t>(kAudioUnitParameterUnit_BPM), 22},
    {"kAudioUnitParameterUnit_Beats", static_cast<std::int64_t>(kAudioUnitParameterUnit_Beats), 23},
    {"kAudioUnitParameterUnit_Milliseconds", static_cast<std::int64_t>(kAudioUnitParameterUnit_Milliseconds), 24},
    {"kAudioUnitParameterUnit_Ratio", static_cast<std::int64_t>(kAudioUnitParameterUnit_Ratio), 25},
    {"kAudioUnitParameterUnit_CustomUnit", static_cast<std::int64_t>(kAudioUnitParameterUnit_CustomUnit), 26},
    {"kAudioUnitParameterUnit_MIDI2Controller", static_cast<std::int64_t>(kAudioUnitParameterUnit_MIDI2Controller), 27},
    {"kAudioUnitParameterFlag_CFNameRelease", static_cast<std::int64_t>(kAudioUnitParameterFlag_CFNameRelease),
     0x00000010},
    {"kAudioUnitParameterFlag_OmitFromPresets", static_cast<std::int64_t>(kAudioUnitParameterFlag_OmitFromPresets),
     0x00002000},
    {"kAudioUnitParameterFlag_PlotHistory", static_cast<std::int64_t>(kAudioUnitParameterFlag_PlotHistory), 0x00004000},
    {"kAudioUnitParameterFlag_MeterReadOnly", static_cast<std::int64_t>(kAudioUnitParameterFlag_MeterReadOnly),
     0x00008000},
    {"kAudioUnitParameterFlag_DisplayMask", static_cast<std::int64_t>(kAudioUnitParameterFlag_DisplayMask), 0x00470000},
    {"kAudioUnitParameterFlag_DisplaySquareRoot", static_cast<std::int64_t>(kAudioUnitParameterFlag_DisplaySquareRoot),
     0x00010000},
    {"kAudioUnitParameterFlag_DisplaySquared", static_cast<std::int64_t>(kAudioUnitParameterFlag_DisplaySquared),
     0x00020000},
    {"kAudioUnitParameterFlag_DisplayCubed", static_cast<std::int64_t>(kAudioUnitParameterFlag_DisplayCubed),
     0x00030000},
    {"kAudioUnitParameterFlag_DisplayCubeRoot", static_cast<std::int64_t>(kAudioUnitParameterFlag_DisplayCubeRoot),
     0x00040000},
    {"kAudioUnitParameterFlag_DisplayExponential",
     static_cast<std::int64_t>(kAudioUnitParameterFlag_DisplayExponential), 0x00050000},
    {"kAudioUnitParameterFlag_HasClump", static_cast<std::int64_t>(kAudioUnitParameterFlag_HasClump), 0x00100000},
    {"kAudioUnitParameterFlag_ValuesHaveStrings", static_cast<std::int64_t>(kAudioUnitParameterFlag_ValuesHaveStrings),
     0x00200000},
    {"kAudioUnitParameterFlag_DisplayLogarithmic",
     static_cast<std::int64_t>(kAudioUnitParameterFlag_DisplayLogarithmic), 0x00400000},
    {"kAudioUnitParameterFlag_IsHighResolution", static_cast<std::int64_t>(kAudioUnitParameterFlag_IsHighResolution),
     0x00800000},
    {"kAudioUnitParameterFlag_NonRealTime", static_cast<std::int64_t>(kAudioUnitParameterFlag_NonRealTime), 0x01000000},
    {"kAudioUnitParameterFlag_CanRamp", static_cast<std::int64_t>(kAudioUnitParameterFlag_CanRamp), 0x02000000},
    {"kAudioUnitParameterFlag_ExpertMode", static_cast<std::int64_t>(kAudioUnitParameterFlag_ExpertMode), 0x04000000},
    {"kAudioUnitParameterFlag_HasCFNameString", static_cast<std::int64_t>(kAudioUnitParameterFlag_HasCFNameString),
     0x08000000},
    {"kAudioUnitParameterFlag_IsGlobalMeta", static_cast<std::int64_t>(kAudioUnitParameterFlag_IsGlobalMeta),
     0x10000000},
    {"kAudioUnitParameterFlag_IsElementMeta", static_cast<std::int64_t>(kAudioUnitParameterFlag_IsElementMeta),
     0x20000000},
    {"kAudioUnitParameterFlag_IsReadable", static_cast<std::int64_t>(kAudioUnitParameterFlag_IsReadable), 0x40000000},
    {"kAudioUnitParameterFlag_IsWritable", static_cast<std::int64_t>(kAudioUnitParameterFlag_IsWritable), 0x80000000},
    {"kParameterEvent_Immediate", static_cast<std::int64_t>(kParameterEvent_Immediate), 1},
    {"kParameterEvent_Ramped", static_cast<std::int64_t>(kParameterEvent_Ramped), 2},
    {"kAudioUnitRenderAction_PreRender", static_cast<std::int64_t>(kAudioUnitRenderAction_PreRender), 0x004},
    {"kAudioUnitRenderAction_PostRender", static_cast<std::int64_t>(kAudioUnitRenderAction_PostRender), 0x008},
    {"kAudioUnitRenderAction_OutputIsSilence", static_cast<std::int64_t>(kAudioUnitRenderAction_OutputIsSilence),
     0x010},
    {"kAudioOfflineUnitRenderAction_Preflight", static_cast<std::int64_t>(kAudioOfflineUnitRenderAction_Preflight),
     0x020},
    {"kAudioOfflineUnitRenderAction_Render", static_cast<std::int64_t>(kAudioOfflineUnitRenderAction_Render), 0x040},
    {"kAudioOfflineUnitRenderAction_Complete", static_cast<std::int64_t>(kAudioOfflineUnitRenderAction_Complete),
     0x080},
    {"kAudioUnitRenderAction_PostRenderError", static_cast<std::int64_t>(kAudioUnitRenderAction_PostRenderError),
     0x100},
    {"kAudioUnitRenderAction_DoNotCheckRenderArgs",
     static_cast<std::int64_t>(kAudioUnitRenderAction_DoNotCheckRenderArgs), 0x200},
    {"kAudioTimeStampNothingValid", static_cast<std::int64_t>(kAudioTimeStampNothingValid), 0},
    {"kAudioTimeStampSampleTimeValid", static_cast<std::int64_t>(kAudioTimeStampSampleTimeValid), 0x01},
    {"kAudioTimeStampHostTimeValid", static_cast<std::int64_t>(kAudioTimeStampHostTimeValid), 0x02},
    {"kAudioTimeStampRateScalarValid", static_cast<std::int64_t>(kAudioTimeStampRateScalarValid), 0x04},
    {"kAudioTimeStampWordClockTimeValid", static_cast<std::int64_t>(kAudioTimeStampWordClockTimeValid), 0x08},
    {"kAudioTimeStampSMPTETimeValid", static_cast<std::int64_t>(kAudioTimeStampSMPTETimeValid), 0x10},
    {"kAudioTimeStampSampleHostTimeValid", static_cast<std::int64_t>(kAudioTimeStampSampleHostTimeValid), 0x03},
    {"kAudioFormatLinearPCM", static_cast<std::int64_t>(kAudioFormatLinearPCM), 0x6C70636D},
    {"kAudioFormatFlagIsFloat", static_cast<std::int64_t>(kAudioFormatFlagIsFloat), 0x01},
    {"kLinearPCMFormatFlagIsFloat", static_cast<std::int64_t>(kLinearPCMFormatFlagIsFloat), 0x01},
    {"kAudioFormatFlagIsBigEndian", static_cast<std::int64_t>(kAudioFormatFlagIsBigEndian), 0x02},
    {"kLinearPCMFormatFlagIsBigEndian", static_cast<std::int64_t>(kLinearPCMFormatFlagIsBigEndian), 0x02},
    {"kAudioFormatFlagIsSignedInteger", static_cast<std::int64_t>(kAudioFormatFlagIsSignedInteger), 0x04},
    {"kLinearPCMFormatFlagIsSignedInteger", static_cast<std::int64_t>(kLinearPCMFormatFlagIsSignedInteger), 0x04},
    {"kAudioFormatFlagIsPacked", static_cast<std::int64_t>(kAudioFormatFlagIsPacked), 0x08},
    {"kLinearPCMFormatFlagIsPacked", static_cast<std::int64_t>(kLinearPCMFormatFlagIsPacked), 0x08},
    {"kAudioFormatFlagIsAlignedHigh", static_cast<std::int64_t>(kAudioFormatFlagIsAlignedHigh), 0x10},
    {"kLinearPCMFormatFlagIsAlignedHigh", static_cast<std::int64_t>(kLinearPCMFormatFlagIsAlignedHigh), 0x10},
    {"kAudioFormatFlagIsNonInterleaved", static_cast<std::int64_t>(kAudioFormatFlagIsNonInterleaved), 0x20},
    {"kLinearPCMFormatFlagIsNonInterleaved", static_cast<std::int64_t>(kLinearPCMFormatFlagIsNonInterleaved), 0x20},
    {"kAudioFormatFlagIsNonMixable", static_cast<std::int64_t>(kAudioFormatFlagIsNonMixable), 0x40},
    {"kLinearPCMFormatFlagIsNonMixable", static_cast<std::int64_t>(kLinearPCMFormatFlagIsNonMixable), 0x40},
    {"kAudioFormatFlagsAreAllClear", static_cast<std::int64_t>(kAudioFormatFlagsAreAllClear), 0x80000000},
    {"kLinearPCMFormatFlagsAreAllClear", static_cast<std::int64_t>(kLinearPCMFormatFlagsAreAllClear), 0x80000000},
    {"kLinearPCMFormatFlagsSampleFractionShift", static_cast<std::int64_t>(kLinearPCMFormatFlagsSampleFractionShift),
     7},
    {"kLinearPCMFormatFlagsSampleFractionMask", static_cast<std::int64_t>(kLinearPCMFormatFlagsSampleFractionMask),
     0x1F80},
    {"kAudioFormatFlagsNativeEndian", static_cast<std::int64_t>(kAudioFormatFlagsNativeEndian), 0},
    {"kAudioFormatFlagsNativeFloatPacked", static_cast<std::int64_t>(kAudioFormatFlagsNativeFloatPacked), 0x09},
    {"kAudioFormatFlagsAudioUnitCanonical", static_cast<std::int64_t>(kAudioFormatFlagsAudioUnitCanonical), 0x29},
    {"kAudioUnitType_Output", static_cast<std::int64_t>(kAudioUnitType_Output), 0x61756F75},
    {"kAudioUnitType_MusicDevice", static_cast<std::int64_t>(kAudioUnitType_MusicDevice), 0x61756D75},
    {"kAudioUnitType_MusicEffect", static_cast<std::int64_t>(kAudioUnitType_MusicEffect), 0x61756D66},
    {"kAudioUnitType_FormatConverter", static_cast<std::int64_t>(kAudioUnitType_FormatConverter), 0x61756663},
    {"kAudioUnitType_Effect", static_cast<std::int64_t>(kAudioUnitType_Effect), 0x61756678},
    {"kAudioUnitType_Mixer", static_cast<std::int64_t>(kAudioUnitType_Mixer), 0x61756D78},
    {"kAudioUnitType_Panner", static_cast<std::int64_t>(kAudioUnitType_Panner), 0x6175706E},
    {"kAudioUnitType_Generator", static_cast<std::int64_t>(kAudioUnitType_Generator), 0x6175676E},
    {"kAudioUnitType_OfflineEffect", static_cast<std::int64_t>(kAudioUnitType_OfflineEffect), 0x61756F6C},
    {"kAudioUnitType_MIDIProcessor", static_cast<std::int64_t>(kAudioUnitType_MIDIProcessor), 0x61756D69},
    {"kAudioUnitManufacturer_Apple", static_cast<std::int64_t>(kAudioUnitManufacturer_Apple), 0x6170706C},
    {"kAudioComponentFlag_Unsearchable", static_cast<std::int64_t>(kAudioComponentFlag_Unsearchable), 0x01},
    {"kAudioComponentFlag_SandboxSafe", static_cast<std::int64_t>(kAudioComponentFlag_SandboxSafe), 0x02},
    {"kAudioComponentFlag_IsV3AudioUnit", static_cast<std::int64_t>(kAudioComponentFlag_IsV3AudioUnit), 0x04},
    {"kAudioComponentFlag_RequiresAsyncInstantiation",
     static_cast<std::int64_t>(kAudioComponentFlag_RequiresAsyncInstantiation), 0x08},
    {"kAudioComponentFlag_CanLoadInProcess", static_cast<std::int64_t>(kAudioComponentFlag_CanLoadInProcess), 0x10},
    {"kCFNumberSInt8Type", static_cast<std::int64_t>(kCFNumberSInt8Type), 1},
    {"kCFNumberSInt16Type", static_cast<std::int64_t>(kCFNumberSInt16Type), 2},
    {"kCFNumberSInt32Type", static_cast<std::int64_t>(kCFNumberSInt32Type), 3},
    {"kCFNumberSInt64Type", static_cast<std::int64_t>(kCFNumberSInt64Type), 4},
    {"kCFNumberFloat32Type", static_cast<std::int64_t>(kCFNumberFloat32Type), 5},
    {"kCFNumberFloat64Type", static_cast<std::int64_t>(kCFNumberFloat64Type), 6},
    {"kCFNumberCharType", static_cast<std::int64_t>(kCFNumberCharType), 7},
    {"kCFNumberShortType", static_cast<std::int64_t>(kCFNumberShortType), 8},
    {"kCFNumberIntType", static_cast<std::int64_t>(kCFNumberIntType), 9},
    {"kCFNumberLongType", static_cast<std::int64_t>(kCFNumberLongType), 10},
    {"kCFNumberLongLongType", static_cast<std::int64_t>(kCFNumberLongLongType), 11},
    {"kCFNumberFloatType", static_cast<std::int64_t>(kCFNumberFloatType), 12},
    {"kCFNumberDoubleType", static_cast<std::int64_t>(kCFNumberDoubleType), 13},
    {"kCFNumberCFIndexType", static_cast<std::int64_t>(kCFNumberCFIndexType), 14},
    {"kCFNumberNSIntegerType", static_cast<std::int64_t>(kCFNumberNSIntegerType), 15},
    {"kCFNumberCGFloatType", static_cast<std::int64_t>(kCFNumberCGFloatType), 16},
    {"kCFNumberMaxType", static_cast<std::int64_t>(kCFNumberMaxType), 16},
    {"kCFStringEncodingUTF8", static_cast<std::int64_t>(kCFStringEncodingUTF8), 0x08000100},
    {"kCFStringEncodingASCII", static_cast<std::int64_t>(kCFStringEncodingASCII), 0x0600},
    {"kCFStringEncodingMacRoman", static_cast<std::int64_t>(kCFStringEncodingMacRoman), 0},
    {"kCFNotFound", static_cast<std::int64_t>(kCFNotFound), -1},
    {"kAudioOutputUnitStartSelect", static_cast<std::int64_t>(kAudioOutputUnitStartSelect), 0x0201},
    {"kAudioOutputUnitStopSelect", static_cast<std::int64_t>(kAudioOutputUnitStopSelect), 0x0202},
    {"kAudioUnitProperty_BusCount", static_cast<std::int64_t>(kAudioUnitProperty_BusCount), 11},
    {"kAudioUnitProperty_ParameterValueName", static_cast<std::int64_t>(kAudioUnitProperty_ParameterValueName), 33},
    {"kAudioUnitClumpID_System", static_cast<std::int64_t>(kAudioUnitClumpID_System), 0},
    {"kAudioUnitParameterName_Full", static_cast<std::int64_t>(kAudioUnitParameterName_Full), -1},
    {"kSMPTETimeType24", static_cast<std::int64_t>(kSMPTETimeType24), 0},
    {"kSMPTETimeType25", static_cast<std::int64_t>(kSMPTETimeType25), 1},
    {"kSMPTETimeType30Drop", static_cast<std::int64_t>(kSMPTETimeType30Drop), 2},
    {"kSMPTETimeType30", static_cast<std::int64_t>(kSMPTETimeType30), 3},
    {"kSMPTETimeType2997", static_cast<std::int64_t>(kSMPTETimeType2997), 4},
    {"kSMPTETimeType2997Drop", static_cast<std::int64_t>(kSMPTETimeType2997Drop), 5},
    {"kSMPTETimeType60", static_cast<std::int64_t>(kSMPTETimeType60), 6},
    {"kSMPTETimeType5994", static_cast<std::int64_t>(kSMPTETimeType5994), 7},
    {"kSMPTETimeType60Drop", static_cast<std::int64_t>(kSMPTETimeType60Drop), 8},
    {"kSMPTETimeType5994Drop", static_cast<std::int64_t>(kSMPTETimeType5994Drop), 9},
    {"kSMPTETimeType50", static_cast<std::int64_t>(kSMPTETimeType50), 10},
    {"kSMPTETimeType2398", static_cast<std::int64_t>(kSMPTETimeType2398), 11},
    {"kSMPTETimeUnknown", static_cast<std::int64_t>(kSMPTETimeUnknown), 0},
    {"kSMPTETimeValid", static_cast<std::int64_t>(kSMPTETimeValid), 0x1},
    {"kSMPTETimeRunning", static_cast<std::int64_t>(kSMPTETimeRunning), 0x2},
    {"badComponentInstance", static_cast<std::int64_t>(badComponentInstance), -2147450879},
    {"badComponentSelector", static_cast<std::int64_t>(badComponentSelector), -2147450878},
};

// Several rows combine others: NativeFloatPacked 0x09 is IsFloat 0x01 | IsPacked 0x08,
// AudioUnitCanonical 0x29 adds IsNonInterleaved 0x20, SampleHostTimeValid 0x03 joins the sample
// and host time bits, and DisplayMask 0x00470000 is the display field 0x00070000 plus
// DisplayLogarithmic 0x00400000.
TEST(AuAbi, NumberConstantsHaveTheSdkValues) {
    // EXPECT_EQ does not stop at the first failure, so every wrong row is reported; for instance
    // the sample fraction mask 0x1F80 is 0x3F shifted left by the shift of 7, six bits wide.
    for (const NumberConstant& row : NUMBERS) EXPECT_EQ(row.value, row.expected) << row.name;
}

// These codes are four characters packed into a UInt32 with the first character in the most
// significant byte, so the number written in hex spells the characters in order.
TEST(AuAbi, FourCharCodesArePackedBigEndian) {
    // The parameter is a reference to a 5-char array, so only a four-character literal with its
    // NUL is accepted; a longer or shorter literal does not compile.
    const auto code = [](const char(&text)[5]) {
        // Each byte goes through unsigned char before widening so a character above 0x7F cannot
        // sign-extend into the higher bits; "aufx" gives 0x61, 0x75, 0x66, 0x78, hence 0x61756678.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
    };
    // These recheck constants that the table already compares with hex values, tying each hex
    // value to its characters as well.
    EXPECT_EQ(kAudioUnitType_Effect, code("aufx"));
    EXPECT_EQ(kAudioUnitType_Output, code("auou"));
    EXPECT_EQ(kAudioUnitType_MusicDevice, code("aumu"));
    EXPECT_EQ(kAudioUnitType_MusicEffect, code("aumf"));
    EXPECT_EQ(kAudioUnitType_FormatConverter, code("aufc"));
    EXPECT_EQ(kAudioUnitType_Mixer, code("aumx"));
    EXPECT_EQ(kAudioUnitType_Panner, code("aupn"));
    EXPECT_EQ(kAudioUnitType_Generator, code("augn"));
    EXPECT_EQ(kAudioUnitType_OfflineEffect, code("auol"));
    EXPECT_EQ(kAudioUnitType_MIDIProcessor, code("aumi"));
    EXPECT_EQ(kAudioUnitManufacturer_Apple, code("appl"));
    EXPECT_EQ(kAudioFormatLinearPCM, code("lpcm"));
    // The error code is an OSStatus-based enumerator, so it is converted to uint32 to compare with
    // the unsigned packing; its value 561017960 is 0x21707468, which stays positive because the
    // top byte, 0x21, is below 0x80.
    EXPECT_EQ(static_cast<std::uint32_t>(kAudio_BadFilePathError), code("!pth"));
}

struct TextConstant {
    const char* name;
    // string_view compares by characters, so the keys are checked by text, not by pointer
    // identity.
    std::string_view value, expected;
};

// The table is constexpr, so each key macro must expand to a constant expression such as a string
// literal.
constexpr TextConstant TEXTS[] = {
    {"kAUPresetVersionKey", kAUPresetVersionKey, "version"},
    {"kAUPresetTypeKey", kAUPresetTypeKey, "type"},
    {"kAUPresetSubtypeKey", kAUPresetSubtypeKey, "subtype"},
    {"kAUPresetManufacturerKey", kAUPresetManufacturerKey, "manufacturer"},
    {"kAUPresetDataKey", kAUPresetDataKey, "data"},
    {"kAUPresetNameKey", kAUPresetNameKey, "name"},
    {"kAUPresetNumberKey", kAUPresetNumberKey, "preset-number"},
    {"kAUPresetRenderQualityKey", kAUPresetRenderQualityKey, "render-quality"},
    {"kAUPresetCPULoadKey", kAUPresetCPULoadKey, "cpu-load"},
    {"kAUPresetElementNameKey", kAUPresetElementNameKey, "element-name"},
    {"kAUPresetExternalFileRefs", kAUPresetExternalFileRefs, "file-references"},
    {"kAUPresetPartKey", kAUPresetPartKey, "part"},
};

// Each key is checked for its text, and two of them by sizeof, which counts an array's bytes
// including the NUL.
TEST(AuAbi, ClassInfoKeysAreCStringMacros) {
    for (const TextConstant& row : TEXTS) EXPECT_EQ(row.value, row.expected) << row.name;
    EXPECT_EQ(sizeof kAUPresetVersionKey, 8u); // a NUL-terminated array of exactly its characters
    // file-references has 15 characters plus the NUL, 16 bytes; a pointer would measure 8, so only
    // an array gives 16.
    EXPECT_EQ(sizeof kAUPresetExternalFileRefs, 16u);
}

// The object code defines kCFAllocatorDefault as nullptr, and no Create function reads its
// allocator argument, so passing it and passing NULL behave the same.
TEST(AuAbi, DefaultAllocatorIsNull) { EXPECT_EQ(kCFAllocatorDefault, nullptr); }

} // namespace

/*
 * Declares, with C linkage, the types, constants and functions of Apple's Audio Unit v2 C
 * interface that the wrapper and its hosts share, so both sides compile against one set of names
 * and layouts. A host finds a component through the registration and lookup functions, gets an
 * AudioComponentPlugInInterface from the component's factory, and calls its Open. After that it
 * fetches each operation by passing a selector code to Lookup and casting the returned
 * AudioComponentMethod to the matching method type. Properties are addressed by an ID, a scope and
 * an element, and parameters by an ID in the same way. Every operation reports through an OSStatus
 * drawn from the status codes here.
 */
#pragma once
// Our declarations of the part of Apple's AudioToolbox (Audio Unit v2) and CoreAudio C API
// that the Audio Unit wrapper and its hosts use, for platforms without Apple's frameworks.
// Names, types, layouts and values are Apple's (64-bit targets); libloom_au_platform.so
// implements the functions. Four-character codes are packed big-endian (first character in the
// top byte) and written in hexadecimal with the code in a comment.

#include "loom/standin/CoreFoundation.h"

extern "C" {

// ---- Scalar types --------------------------------------------------------------------------

typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
// Parameter values travel as 32-bit floats whatever their unit, so an indexed or boolean parameter
// still carries a value such as 1.0f rather than an integer.
typedef Float32 AudioUnitParameterValue;
// A bit set of the kAudioUnitRenderAction values below, passed by pointer to render and
// notification calls so that both caller and callee can read it and add flags.
typedef UInt32 AudioUnitRenderActionFlags;
typedef UInt32 AudioUnitParameterOptions;
typedef UInt32 AudioTimeStampFlags;
typedef UInt32 SMPTETimeFlags;
typedef UInt32 AudioComponentFlags;
typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;
typedef UInt32 MusicDeviceInstrumentID;
typedef UInt32 MusicDeviceGroupID;
typedef UInt32 NoteInstanceID;

// The fixed UInt32 base gives the enum the 4-byte width of the unit field in
// AudioUnitParameterInfo; an unfixed enum's width would be left to the compiler.
enum AudioUnitParameterUnit : UInt32 {
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_SampleFrames = 5,
    kAudioUnitParameterUnit_Phase = 6,
    kAudioUnitParameterUnit_Rate = 7,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Cents = 9,
    kAudioUnitParameterUnit_RelativeSemiTones = 10,
    kAudioUnitParameterUnit_MIDINoteNumber = 11,
    kAudioUnitParameterUnit_MIDIController = 12,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_LinearGain = 14,
    kAudioUnitParameterUnit_Degrees = 15,
    kAudioUnitParameterUnit_EqualPowerCrossfade = 16,
    kAudioUnitParameterUnit_MixerFaderCurve1 = 17,
    kAudioUnitParameterUnit_Pan = 18,
    kAudioUnitParameterUnit_Meters = 19,
    kAudioUnitParameterUnit_AbsoluteCents = 20,
    kAudioUnitParameterUnit_Octaves = 21,
    kAudioUnitParameterUnit_BPM = 22,
    kAudioUnitParameterUnit_Beats = 23,
    kAudioUnitParameterUnit_Milliseconds = 24,
    kAudioUnitParameterUnit_Ratio = 25,
    kAudioUnitParameterUnit_CustomUnit = 26,
    kAudioUnitParameterUnit_MIDI2Controller = 27
};

// Tells which arm of AudioUnitParameterEvent's union is filled: 1 reads immediate and 2 reads
// ramp. Because the values start at 1, a zeroed event names neither arm.
enum AUParameterEventType : UInt32 { kParameterEvent_Immediate = 1, kParameterEvent_Ramped = 2 };

// Codes for SMPTETime's mType. The numbering is not in frame-rate order (11 is 23.98, 10 is 50),
// so a value is compared against these names, never ordered.
enum SMPTETimeType : UInt32 {
    kSMPTETimeType24 = 0,
    kSMPTETimeType25 = 1,
    kSMPTETimeType30Drop = 2,
    kSMPTETimeType30 = 3,
    kSMPTETimeType2997 = 4,
    kSMPTETimeType2997Drop = 5,
    kSMPTETimeType60 = 6,
    kSMPTETimeType5994 = 7,
    kSMPTETimeType60Drop = 8,
    kSMPTETimeType5994Drop = 9,
    kSMPTETimeType50 = 10,
    kSMPTETimeType2398 = 11
};

// ---- Handles -------------------------------------------------------------------------------

typedef struct OpaqueAudioComponent* AudioComponent;
// Only pointers to these undefined structs appear, so a handle can be passed and compared, but
// code that sees only these declarations cannot dereference it.
typedef struct ComponentInstanceRecord* AudioComponentInstance;
// AudioUnit and MusicDeviceComponent are the same pointer type as AudioComponentInstance, so a
// unit handle goes unchanged to the AudioComponentInstance, AudioUnit and MusicDevice functions
// below.
typedef AudioComponentInstance AudioUnit;
typedef AudioComponentInstance MusicDeviceComponent;

// ---- Records -------------------------------------------------------------------------------

struct AudioComponentDescription {
    // Each OSType is a four-character code packed with the first character in the top byte. For
    // example, kAudioUnitType_Effect is 'a' 0x61, 'u' 0x75, 'f' 0x66, 'x' 0x78, giving 0x61756678.
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

// Lookup hands out every operation under this variadic type. Calling through it directly is
// undefined in C and C++, so the caller first casts it to the exact method type for its selector,
// such as AudioUnitRenderProc for kAudioUnitRenderSelect.
typedef OSStatus (*AudioComponentMethod)(void* self, ...);

// The record a factory returns. Its address is the self that Open, Close and every method from
// Lookup receive, so an implementation can place it first in a larger object and recover that
// object from self.
struct AudioComponentPlugInInterface {
    OSStatus (*Open)(void* self, AudioComponentInstance mInstance);
    OSStatus (*Close)(void* self);
    AudioComponentMethod (*Lookup)(SInt16 selector); // NULL: selector not implemented
    void* reserved;                                  // NULL
};

// The shape of the C-linkage function a plug-in library exports and registers. It may return null,
// as for a null description, and then there is no instance to open.
typedef AudioComponentPlugInInterface* (*AudioComponentFactoryFunction)(const AudioComponentDescription* inDesc);

// Describes one stream. The canonical format with two channels at 44100 Hz on a little-endian
// target reads: rate 44100, format 'lpcm', flags 0x29, 4 bytes per packet, 1 frame per packet, 4
// bytes per frame, 2 channels, 32 bits. The per-frame size counts one channel because
// non-interleaved channels sit in separate buffers.
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

struct AudioStreamPacketDescription {
    SInt64 mStartOffset;
    UInt32 mVariableFramesInPacket;
    UInt32 mDataByteSize;
};

// One block of samples. mDataByteSize counts bytes, not frames, so 512 frames of one float channel
// give 2048. mNumberChannels counts the channels interleaved within this block, which is 1 for
// non-interleaved data.
struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

// A list of n buffers needs sizeof(AudioBufferList) plus n - 1 further AudioBuffer records. On a
// 64-bit target the header pads to 24 bytes and each record is 16, so two buffers take 40 bytes.
struct AudioBufferList {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[1]; // in fact mNumberBuffers elements
};

#ifndef __SMPTETime__
#define __SMPTETime__
// Guarded by __SMPTETime__ so that a header which has already declared this record does not cause
// a second definition. The fields keep this order and width because AudioTimeStamp embeds the
// record.
struct SMPTETime {
    SInt16 mSubframes;
    SInt16 mSubframeDivisor;
    UInt32 mCounter;
    SMPTETimeType mType;
    SMPTETimeFlags mFlags;
    SInt16 mHours;
    SInt16 mMinutes;
    SInt16 mSeconds;
    SInt16 mFrames;
};
#endif

// mFlags says which time fields hold values. A reader checks the matching kAudioTimeStamp bit,
// such as 0x01 before using mSampleTime, because unset fields carry no meaning.
struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    SMPTETime mSMPTETime;
    AudioTimeStampFlags mFlags;
    UInt32 mReserved;
};

// name is a fixed 52-byte C string. cfNameString carries the full name when
// kAudioUnitParameterFlag_HasCFNameString is set in flags, and unit tells how minValue, maxValue
// and defaultValue are to be read.
struct AudioUnitParameterInfo {
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    // When kAudioUnitParameterFlag_CFNameRelease is also set, the receiver takes over a reference
    // to this string and must release it.
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
};

// scope, element and parameter address the target the same way as the arguments of
// AudioUnitSetParameter; eventType picks the valid union arm.
struct AudioUnitParameterEvent {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    AUParameterEventType eventType; // which member of eventValues is valid
    union {
        struct {
            // Signed, unlike the immediate offset, so a ramp may start before the current buffer.
            // With a start of -64 and a duration of 256 frames, the ramp reaches its end value 192
            // frames into the buffer.
            SInt32 startBufferOffset;
            UInt32 durationInFrames;
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct {
            UInt32 bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
};

// The type shared by input callbacks and render notifications. inRefCon is the pointer registered
// with the callback, handed back to it, and ioData receives the frames.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                                     AudioBufferList* ioData);

// Called after a property changes, with the unit and the property, scope and element that changed.
// inRefCon is the user data given when the listener was added.
typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement);

typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
typedef OSStatus (*HostCallback_GetMusicalTimeLocation)(void* inHostUserData, UInt32* outDeltaSampleOffsetToNextBeat,
                                                        Float32* outTimeSig_Numerator, UInt32* outTimeSig_Denominator,
                                                        Float64* outCurrentMeasureDownBeat);
typedef OSStatus (*HostCallback_GetTransportState)(void* inHostUserData, Boolean* outIsPlaying,
                                                   Boolean* outTransportStateChanged,
                                                   Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                   Float64* outCycleStartBeat, Float64* outCycleEndBeat);
typedef OSStatus (*HostCallback_GetTransportState2)(void* inHostUserData, Boolean* outIsPlaying,
                                                    Boolean* outIsRecording, Boolean* outTransportStateChanged,
                                                    Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                    Float64* outCycleStartBeat, Float64* outCycleEndBeat);

// The value of the SetRenderCallback property: the proc the unit calls to pull its input, and the
// pointer passed back to that proc as inRefCon.
struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

struct AudioUnitConnection {
    AudioUnit sourceAudioUnit; // NULL: disconnect
    UInt32 sourceOutputNumber;
    // destInputNumber is the input bus of the receiving unit, and sourceOutputNumber is the output
    // bus of sourceAudioUnit that feeds it.
    UInt32 destInputNumber;
};

// hostUserData is passed as the first argument of every host callback. transportStateProc2 has an
// is-recording output that transportStateProc lacks.
struct HostCallbackInfo {
    void* hostUserData;
    HostCallback_GetBeatAndTempo beatAndTempoProc;
    HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
    HostCallback_GetTransportState transportStateProc;
    HostCallback_GetTransportState2 transportStateProc2;
};

struct AUPreset {
    SInt32 presetNumber;
    CFStringRef presetName;
};

// The callee fills outString. inValue lets a caller format a value other than the parameter's
// present one.
struct AudioUnitParameterStringFromValue {
    AudioUnitParameterID inParamID;
    const AudioUnitParameterValue* inValue; // NULL: the current value
    CFStringRef outString;
};

// The struct is declared under two typedef names, AudioUnitParameterIDName and
// AudioUnitParameterNameInfo, so code written with either name compiles against these
// declarations.
typedef struct AudioUnitParameterNameInfo {
    AudioUnitParameterID inID;
    // A length limit in characters, or kAudioUnitParameterName_Full to ask for the whole name.
    SInt32 inDesiredLength;
    CFStringRef outName;
} AudioUnitParameterIDName;
typedef struct AudioUnitParameterNameInfo AudioUnitParameterNameInfo;

struct AudioUnitParameterValueFromString {
    AudioUnitParameterID inParamID;
    CFStringRef inString;
    AudioUnitParameterValue outValue;
};

// Signed 16-bit counts, which leave room for negative values as well as channel numbers up to
// 32767.
struct AUChannelInfo {
    SInt16 inChannels;
    SInt16 outChannels;
};

// ---- Method types (what Lookup hands out, cast to AudioComponentMethod) --------------------

typedef OSStatus (*AudioUnitInitializeProc)(void* self);
typedef OSStatus (*AudioUnitUninitializeProc)(void* self);
typedef OSStatus (*AudioUnitGetPropertyInfoProc)(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                                 AudioUnitElement elem, UInt32* outDataSize, Boolean* outWritable);
typedef OSStatus (*AudioUnitGetPropertyProc)(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                             AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
typedef OSStatus (*AudioUnitSetPropertyProc)(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                             AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
// inComponentStorage is the same self as in the other method types; only the parameter's name
// differs.
typedef OSStatus (*AudioUnitGetParameterProc)(void* inComponentStorage, AudioUnitParameterID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement,
                                              AudioUnitParameterValue* outValue);
typedef OSStatus (*AudioUnitSetParameterProc)(void* inComponentStorage, AudioUnitParameterID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement,
                                              AudioUnitParameterValue inValue, UInt32 inBufferOffsetInFrames);
typedef OSStatus (*AudioUnitResetProc)(void* self, AudioUnitScope inScope, AudioUnitElement inElement);
typedef OSStatus (*AudioUnitAddPropertyListenerProc)(void* self, AudioUnitPropertyID prop,
                                                     AudioUnitPropertyListenerProc proc, void* userData);
typedef OSStatus (*AudioUnitRemovePropertyListenerProc)(void* self, AudioUnitPropertyID prop,
                                                        AudioUnitPropertyListenerProc proc);
typedef OSStatus (*AudioUnitRemovePropertyListenerWithUserDataProc)(void* self, AudioUnitPropertyID prop,
                                                                    AudioUnitPropertyListenerProc proc, void* userData);
// inOutputBusNumber names which output to render and inNumberFrames how many frames.
// kAudioUnitErr_TooManyFramesToProcess is the status for a count above the unit's maximum frames
// per slice.
typedef OSStatus (*AudioUnitRenderProc)(void* inComponentStorage, AudioUnitRenderActionFlags* ioActionFlags,
                                        const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                        UInt32 inNumberFrames, AudioBufferList* ioData);
typedef OSStatus (*AudioUnitAddRenderNotifyProc)(void* self, AURenderCallback proc, void* userData);
typedef OSStatus (*AudioUnitRemoveRenderNotifyProc)(void* self, AURenderCallback proc, void* userData);
typedef OSStatus (*AudioUnitScheduleParametersProc)(void* self, const AudioUnitParameterEvent* events,
                                                    UInt32 numEvents);
typedef OSStatus (*AudioUnitProcessProc)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                         const AudioTimeStamp* inTimeStamp, UInt32 inNumberFrames,
                                         AudioBufferList* ioData);
typedef OSStatus (*AudioUnitProcessMultipleProc)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                                 const AudioTimeStamp* inTimeStamp, UInt32 inNumberFrames,
                                                 UInt32 inNumberInputBufferLists,
                                                 const AudioBufferList** inInputBufferLists,
                                                 UInt32 inNumberOutputBufferLists,
                                                 AudioBufferList** ioOutputBufferLists);
typedef OSStatus (*AudioUnitComplexRenderProc)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                               const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                               UInt32 inNumberOfPackets, UInt32* outNumberOfPackets,
                                               AudioStreamPacketDescription* outPacketDescriptions,
                                               AudioBufferList* ioData, void* outMetadata, UInt32* outMetadataByteSize);
typedef OSStatus (*MusicDeviceMIDIEventProc)(void* self, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                                             UInt32 inOffsetSampleFrame);
typedef OSStatus (*MusicDeviceSysExProc)(void* self, const UInt8* inData, UInt32 inLength);

// ---- Selectors -----------------------------------------------------------------------------

enum {
    // Selectors reach Lookup as SInt16, and each family sits in its own 0x0100 block: 0x0000 for
    // Audio Unit, 0x0100 for music device and 0x0200 for output unit. The numbering has gaps, so
    // selectors are matched by name, not by range.
    kAudioUnitRange = 0x0000,
    kAudioUnitInitializeSelect = 0x0001,
    kAudioUnitUninitializeSelect = 0x0002,
    kAudioUnitGetPropertyInfoSelect = 0x0003,
    kAudioUnitGetPropertySelect = 0x0004,
    kAudioUnitSetPropertySelect = 0x0005,
    kAudioUnitGetParameterSelect = 0x0006,
    kAudioUnitSetParameterSelect = 0x0007,
    kAudioUnitResetSelect = 0x0009,
    kAudioUnitAddPropertyListenerSelect = 0x000A,
    kAudioUnitRemovePropertyListenerSelect = 0x000B,
    kAudioUnitRenderSelect = 0x000E,
    kAudioUnitAddRenderNotifySelect = 0x000F,
    kAudioUnitRemoveRenderNotifySelect = 0x0010,
    kAudioUnitScheduleParametersSelect = 0x0011,
    kAudioUnitRemovePropertyListenerWithUserDataSelect = 0x0012,
    kAudioUnitComplexRenderSelect = 0x0013,
    kAudioUnitProcessSelect = 0x0014,
    kAudioUnitProcessMultipleSelect = 0x0015
};

enum {
    kMusicDeviceRange = 0x0100,
    kMusicDeviceMIDIEventSelect = 0x0101,
    kMusicDeviceSysExSelect = 0x0102,
    kMusicDevicePrepareInstrumentSelect = 0x0103,
    kMusicDeviceReleaseInstrumentSelect = 0x0104,
    kMusicDeviceStartNoteSelect = 0x0105,
    kMusicDeviceStopNoteSelect = 0x0106,
    kMusicDeviceMIDIEventListSelect = 0x0107
};

enum { kAudioOutputUnitStartSelect = 0x0201, kAudioOutputUnitStopSelect = 0x0202 };

// ---- Scopes --------------------------------------------------------------------------------

enum : UInt32 {
    // A scope picks which side of a unit a property or parameter refers to. Global pairs with
    // element 0, while Input and Output take a bus number as their element.
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
    kAudioUnitScope_Group = 3,
    kAudioUnitScope_Part = 4,
    kAudioUnitScope_Note = 5,
    kAudioUnitScope_Layer = 6,
    kAudioUnitScope_LayerItem = 7
};

// ---- Property IDs --------------------------------------------------------------------------

enum : UInt32 {
    // Property IDs. The getter and setter methods dispatch on these, each ID with its own data
    // type and size, which the property-info call reports.
    kAudioUnitProperty_ClassInfo = 0,
    kAudioUnitProperty_MakeConnection = 1,
    kAudioUnitProperty_SampleRate = 2,
    kAudioUnitProperty_ParameterList = 3,
    kAudioUnitProperty_ParameterInfo = 4,
    kAudioUnitProperty_FastDispatch = 5,
    kAudioUnitProperty_CPULoad = 6,
    kAudioUnitProperty_StreamFormat = 8,
    // ElementCount and BusCount share 11, as ParameterStringFromValue and ParameterValueName share
    // 33 below. A switch over these constants can therefore use only one name of each pair,
    // because duplicate case labels do not compile.
    kAudioUnitProperty_ElementCount = 11,
    kAudioUnitProperty_BusCount = 11,
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_SetExternalBuffer = 15,
    kAudioUnitProperty_ParameterValueStrings = 16,
    kAudioUnitProperty_GetUIComponentList = 18,
    kAudioUnitProperty_AudioChannelLayout = 19,
    kAudioUnitProperty_TailTime = 20,
    kAudioUnitProperty_BypassEffect = 21,
    kAudioUnitProperty_LastRenderError = 22,
    kAudioUnitProperty_SetRenderCallback = 23,
    kAudioUnitProperty_FactoryPresets = 24,
    kAudioUnitProperty_ContextName = 25,
    kAudioUnitProperty_RenderQuality = 26,
    kAudioUnitProperty_HostCallbacks = 27,
    kAudioUnitProperty_CurrentPreset = 28,
    kAudioUnitProperty_InPlaceProcessing = 29,
    kAudioUnitProperty_ElementName = 30,
    kAudioUnitProperty_CocoaUI = 31,
    kAudioUnitProperty_SupportedChannelLayoutTags = 32,
    kAudioUnitProperty_ParameterStringFromValue = 33,
    kAudioUnitProperty_ParameterValueName = 33,
    kAudioUnitProperty_ParameterIDName = 34,
    kAudioUnitProperty_ParameterClumpName = 35,
    kAudioUnitProperty_PresentPreset = 36,
    kAudioUnitProperty_OfflineRender = 37,
    kAudioUnitProperty_ParameterValueFromString = 38,
    kAudioUnitProperty_IconLocation = 39,
    kAudioUnitProperty_PresentationLatency = 40,
    kAudioUnitProperty_AllParameterMIDIMappings = 41,
    kAudioUnitProperty_AddParameterMIDIMapping = 42,
    kAudioUnitProperty_RemoveParameterMIDIMapping = 43,
    kAudioUnitProperty_HotMapParameterMIDIMapping = 44,
    kAudioUnitProperty_DependentParameters = 45,
    kAudioUnitProperty_AUHostIdentifier = 46,
    kAudioUnitProperty_MIDIOutputCallbackInfo = 47,
    kAudioUnitProperty_MIDIOutputCallback = 48,
    kAudioUnitProperty_InputSamplesInOutput = 49,
    kAudioUnitProperty_ClassInfoFromDocument = 50,
    kAudioUnitProperty_ShouldAllocateBuffer = 51,
    kAudioUnitProperty_FrequencyResponse = 52,
    kAudioUnitProperty_ParameterHistoryInfo = 53,
    kAudioUnitProperty_NickName = 54,
    kAudioUnitProperty_RequestViewController = 56,
    kAudioUnitProperty_ParametersForOverview = 57,
    kAudioUnitProperty_SupportsMPE = 58,
    kAudioUnitProperty_RenderContextObserver = 60,
    kAudioUnitProperty_LastRenderSampleTime = 61,
    kAudioUnitProperty_LoadedOutOfProcess = 62,
    kAudioUnitProperty_MIDIOutputEventListCallback = 63,
    kAudioUnitProperty_AudioUnitMIDIProtocol = 64,
    kAudioUnitProperty_HostMIDIProtocol = 65,
    kAudioUnitProperty_MIDIOutputBufferSizeHint = 66
};

// ---- ClassInfo dictionary keys (wrap in a CFString to use as keys) --------------------------

#define kAUPresetVersionKey "version"
#define kAUPresetTypeKey "type"
#define kAUPresetSubtypeKey "subtype"
#define kAUPresetManufacturerKey "manufacturer"
#define kAUPresetDataKey "data"
#define kAUPresetNameKey "name"
#define kAUPresetNumberKey "preset-number"
#define kAUPresetRenderQualityKey "render-quality"
#define kAUPresetCPULoadKey "cpu-load"
#define kAUPresetElementNameKey "element-name"
#define kAUPresetExternalFileRefs "file-references"
#define kAUPresetPartKey "part"

// ---- Status codes --------------------------------------------------------------------------

enum { noErr = 0 };

// Both codes exceed INT32_MAX as unsigned values, so each is cast to the signed OSStatus.
// 0x80008001 becomes -2147450879, and comparing against the enumerator matches the signed value a
// function returns.
enum : OSStatus {
    badComponentInstance = static_cast<OSStatus>(0x80008001U),
    badComponentSelector = static_cast<OSStatus>(0x80008002U)
};

enum : OSStatus {
    // General Core Audio errors, all negative except the four-character '!pth', which is positive.
    kAudio_UnimplementedError = -4,
    kAudio_FileNotFoundError = -43,
    kAudio_FilePermissionError = -54,
    kAudio_TooManyFilesOpenError = -42,
    kAudio_BadFilePathError = 0x21707468, // '!pth'
    kAudio_ParamError = -50,
    kAudio_MemFullError = -108
};

// kAudio_NoError equals noErr; both are zero.
enum : OSStatus { kAudio_NoError = 0 };

enum : OSStatus {
    // Audio Unit errors in two negative blocks, roughly -10879 to -10847 and -66740 to -66754. A
    // selector returns one of these, or a general code above, as its OSStatus.
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_IllegalInstrument = -10873,
    kAudioUnitErr_InstrumentTypeNotFound = -10872,
    kAudioUnitErr_InvalidFile = -10871,
    kAudioUnitErr_UnknownFileType = -10870,
    kAudioUnitErr_FileNotSpecified = -10869,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_PropertyNotInUse = -10850,
    kAudioUnitErr_Initialized = -10849,
    kAudioUnitErr_InvalidOfflineRender = -10848,
    kAudioUnitErr_Unauthorized = -10847,
    kAudioUnitErr_ComponentManagerNotSupported = -66740,
    kAudioUnitErr_MissingKey = -66741,
    kAudioUnitErr_InvalidFilePath = -66742,
    kAudioUnitErr_InvalidParameterValue = -66743,
    kAudioUnitErr_ExtensionNotFound = -66744,
    kAudioUnitErr_RenderTimeout = -66745,
    kAudioComponentErr_InvalidFormat = -66746,
    kAudioComponentErr_InitializationTimedOut = -66747,
    kAudioComponentErr_NotPermitted = -66748,
    kAudioComponentErr_InstanceInvalidated = -66749,
    kAudioComponentErr_TooManyInstances = -66750,
    kAudioComponentErr_UnsupportedType = -66751,
    kAudioComponentErr_DuplicateDescription = -66752,
    kAudioUnitErr_MIDIOutputBufferFull = -66753,
    kAudioComponentErr_InstanceTimedOut = -66754
};

// ---- Parameter flags and names -------------------------------------------------------------

enum : UInt32 {
    // Parameter flags are single bits, except for the display kind. The fixed UInt32 base lets
    // IsWritable hold 0x80000000, which does not fit a signed int.
    kAudioUnitParameterFlag_CFNameRelease = 0x00000010,
    kAudioUnitParameterFlag_OmitFromPresets = 0x00002000,
    kAudioUnitParameterFlag_PlotHistory = 0x00004000,
    kAudioUnitParameterFlag_MeterReadOnly = 0x00008000,
    // The display kind is flags & 0x00470000: bits 16 to 18 hold a value from 1 to 5, and bit 22
    // marks logarithmic. For flags 0xC0040000 the kind is 0x40000, cube root.
    kAudioUnitParameterFlag_DisplayMask = 0x00470000,
    kAudioUnitParameterFlag_DisplaySquareRoot = 0x00010000,
    kAudioUnitParameterFlag_DisplaySquared = 0x00020000,
    kAudioUnitParameterFlag_DisplayCubed = 0x00030000,
    kAudioUnitParameterFlag_DisplayCubeRoot = 0x00040000,
    kAudioUnitParameterFlag_DisplayExponential = 0x00050000,
    kAudioUnitParameterFlag_HasClump = 0x00100000,
    kAudioUnitParameterFlag_ValuesHaveStrings = 0x00200000,
    kAudioUnitParameterFlag_DisplayLogarithmic = 0x00400000,
    kAudioUnitParameterFlag_IsHighResolution = 0x00800000,
    kAudioUnitParameterFlag_NonRealTime = 0x01000000,
    kAudioUnitParameterFlag_CanRamp = 0x02000000,
    kAudioUnitParameterFlag_ExpertMode = 0x04000000,
    kAudioUnitParameterFlag_HasCFNameString = 0x08000000,
    kAudioUnitParameterFlag_IsGlobalMeta = 0x10000000,
    kAudioUnitParameterFlag_IsElementMeta = 0x20000000,
    kAudioUnitParameterFlag_IsReadable = 0x40000000,
    kAudioUnitParameterFlag_IsWritable = 0x80000000
};

enum : UInt32 { kAudioUnitClumpID_System = 0 };

// Sentinel for inDesiredLength. Being negative, it cannot be mistaken for a character count of 0
// or more.
enum { kAudioUnitParameterName_Full = -1 };

// ---- Render actions and time stamps --------------------------------------------------------

enum : UInt32 {
    // Render flag bits. A render notification sees PreRender on the call before the unit renders
    // and PostRender on the call after, and PostRenderError is added when the render failed.
    kAudioUnitRenderAction_PreRender = 0x004,
    kAudioUnitRenderAction_PostRender = 0x008,
    kAudioUnitRenderAction_OutputIsSilence = 0x010, // a hint: the buffer must still hold zeros
    kAudioOfflineUnitRenderAction_Preflight = 0x020,
    kAudioOfflineUnitRenderAction_Render = 0x040,
    kAudioOfflineUnitRenderAction_Complete = 0x080,
    kAudioUnitRenderAction_PostRenderError = 0x100,
    kAudioUnitRenderAction_DoNotCheckRenderArgs = 0x200
};

// Bits of AudioTimeStamp.mFlags. SampleHostTimeValid combines the two lowest bits, 0x01 | 0x02.
enum : UInt32 {
    kAudioTimeStampNothingValid = 0,
    kAudioTimeStampSampleTimeValid = 0x01,
    kAudioTimeStampHostTimeValid = 0x02,
    kAudioTimeStampRateScalarValid = 0x04,
    kAudioTimeStampWordClockTimeValid = 0x08,
    kAudioTimeStampSMPTETimeValid = 0x10,
    kAudioTimeStampSampleHostTimeValid = 0x03
};

enum : UInt32 { kSMPTETimeUnknown = 0, kSMPTETimeValid = 0x1, kSMPTETimeRunning = 0x2 };

// ---- Stream formats ------------------------------------------------------------------------

enum : UInt32 {
    kAudioFormatLinearPCM = 0x6C70636D // 'lpcm'
};

enum : UInt32 {
    kAudioFormatFlagIsFloat = 0x01,
    kAudioFormatFlagIsBigEndian = 0x02,
    kAudioFormatFlagIsSignedInteger = 0x04,
    kAudioFormatFlagIsPacked = 0x08,
    kAudioFormatFlagIsAlignedHigh = 0x10,
    kAudioFormatFlagIsNonInterleaved = 0x20,
    kAudioFormatFlagIsNonMixable = 0x40,
    kAudioFormatFlagsAreAllClear = 0x80000000,

    kLinearPCMFormatFlagIsFloat = kAudioFormatFlagIsFloat,
    kLinearPCMFormatFlagIsBigEndian = kAudioFormatFlagIsBigEndian,
    kLinearPCMFormatFlagIsSignedInteger = kAudioFormatFlagIsSignedInteger,
    kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked,
    kLinearPCMFormatFlagIsAlignedHigh = kAudioFormatFlagIsAlignedHigh,
    kLinearPCMFormatFlagIsNonInterleaved = kAudioFormatFlagIsNonInterleaved,
    kLinearPCMFormatFlagIsNonMixable = kAudioFormatFlagIsNonMixable,
    // The sample fraction sits in bits 7 to 12, so (flags & 0x1F80) >> 7 gives 0 to 63 fractional
    // bits of a fixed-point integer sample.
    kLinearPCMFormatFlagsSampleFractionShift = 7,
    kLinearPCMFormatFlagsSampleFractionMask = 0x1F80,
    kLinearPCMFormatFlagsAreAllClear = kAudioFormatFlagsAreAllClear,

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    kAudioFormatFlagsNativeEndian = kAudioFormatFlagIsBigEndian,
#else
    // Native endian is chosen from the compiler's byte-order macros. Targets that do not define
    // them are taken as little-endian and get 0.
    kAudioFormatFlagsNativeEndian = 0,
#endif
    kAudioFormatFlagsNativeFloatPacked =
        kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian | kAudioFormatFlagIsPacked,
    // On a little-endian target this is 0x01 | 0x08 | 0x20 = 0x29: packed native floats, one
    // channel per buffer.
    kAudioFormatFlagsAudioUnitCanonical = kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved
};

// ---- Component types, manufacturers and flags ----------------------------------------------

enum : UInt32 {
    // Component types. The leading letters 'au' put 0x6175 in the top two bytes of every value.
    kAudioUnitType_Output = 0x61756F75,          // 'auou'
    kAudioUnitType_MusicDevice = 0x61756D75,     // 'aumu'
    kAudioUnitType_MusicEffect = 0x61756D66,     // 'aumf'
    kAudioUnitType_FormatConverter = 0x61756663, // 'aufc'
    kAudioUnitType_Effect = 0x61756678,          // 'aufx'
    kAudioUnitType_Mixer = 0x61756D78,           // 'aumx'
    kAudioUnitType_Panner = 0x6175706E,          // 'aupn'
    kAudioUnitType_Generator = 0x6175676E,       // 'augn'
    kAudioUnitType_OfflineEffect = 0x61756F6C,   // 'auol'
    kAudioUnitType_MIDIProcessor = 0x61756D69    // 'aumi'
};

enum : UInt32 {
    kAudioUnitManufacturer_Apple = 0x6170706C // 'appl'
};

enum : UInt32 {
    // Bits for AudioComponentDescription's componentFlags.
    kAudioComponentFlag_Unsearchable = 0x01,
    kAudioComponentFlag_SandboxSafe = 0x02,
    kAudioComponentFlag_IsV3AudioUnit = 0x04,
    kAudioComponentFlag_RequiresAsyncInstantiation = 0x08,
    kAudioComponentFlag_CanLoadInProcess = 0x10
};

// ---- Functions -----------------------------------------------------------------------------

AudioComponent AudioComponentRegister(const AudioComponentDescription* inDesc, CFStringRef inName, UInt32 inVersion,
                                      AudioComponentFactoryFunction inFactory);
// Pass null to search from the first registered component, and the previous result to continue.
// Null comes back once no further component matches.
AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc);
OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc);
// Builds an instance of a found component through its registered factory. On success, *outInstance
// is the handle that every AudioUnit function below takes, and AudioComponentInstanceDispose ends
// it.
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);

OSStatus AudioUnitInitialize(AudioUnit inUnit);
OSStatus AudioUnitUninitialize(AudioUnit inUnit);
OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement);
OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable);
// ioDataSize goes in and out: the caller passes its buffer's size and receives the bytes written.
// AudioUnitGetPropertyInfo gives the size to allocate first.
OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                      void* inProcUserData);
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc, void* inProcUserData);
OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue);
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames);
OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inParameterEvent,
                                     UInt32 inNumParamEvents);
// Asks the unit for inNumberFrames frames of output bus inOutputBusNumber into ioData. The buffer
// count and sizes of ioData must match the stream format of that bus.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                         UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData);
OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData);
OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData);

// inOffsetSampleFrame places the event that many frames into the next render. The status and data
// bytes are passed widened to UInt32.
OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent inUnit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                              UInt32 inOffsetSampleFrame);
OSStatus MusicDeviceSysEx(MusicDeviceComponent inUnit, const UInt8* inData, UInt32 inLength);

} // extern "C"

// The AudioUnit... and MusicDevice... calls: each looks its selector up through the instance's
// interface and calls the method, cast to the selector's method type, with the interface as
// self and the remaining arguments unchanged and in order. A NULL handle gives
// badComponentInstance; a selector that Lookup answers with NULL (or an interface without
// Lookup) gives badComponentSelector. The calls take no lock and allocate nothing, so
// AudioUnitRender may run on an audio thread.

#include "audio_component.hpp"

#include "export.hpp"

namespace loom::standin {
namespace {

// Method is the proc-pointer type for the selector. Args are deduced from the caller's argument
// expressions and taken by value, so each use compiles only if they convert to Method's parameters
// after the leading self.
template <class Method, class... Args>
OSStatus call(AudioComponentInstance instance, int selector, Args... args) noexcept {
    // A NULL handle and a record whose interface is NULL get the same answer, before anything on
    // the interface is read.
    if (instance == nullptr || instance->interface == nullptr) return badComponentInstance;
    AudioComponentPlugInInterface* const interface = instance->interface;
    // Checked on its own so that an interface with Lookup unset fails as an unknown selector
    // instead of being called through a NULL pointer.
    if (interface->Lookup == nullptr) return badComponentSelector;
    // Lookup takes an SInt16, so the int selector is narrowed here. The lookup runs again on every
    // call and nothing is cached between calls.
    const AudioComponentMethod method = interface->Lookup(static_cast<SInt16>(selector));
    if (method == nullptr) return badComponentSelector;
    // Once the method is found, whatever status it returns, errors included, reaches the caller
    // unchanged. This layer makes up no status of its own after that point.
    return reinterpret_cast<Method>(method)(interface, args...);
}

} // namespace
} // namespace loom::standin

using loom::standin::call;

extern "C" {

// Only self is passed, so the selector alone tells this call apart from AudioUnitUninitialize.
OSStatus AudioUnitInitialize(AudioUnit inUnit) {
    return call<AudioUnitInitializeProc>(inUnit, kAudioUnitInitializeSelect);
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit) {
    return call<AudioUnitUninitializeProc>(inUnit, kAudioUnitUninitializeSelect);
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement) {
    return call<AudioUnitResetProc>(inUnit, kAudioUnitResetSelect, inScope, inElement);
}

// Both out pointers are handed over as given, NULL included. Whether NULL is accepted is left to
// the unit.
OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable) {
    return call<AudioUnitGetPropertyInfoProc>(inUnit, kAudioUnitGetPropertyInfoSelect, inID, inScope, inElement,
                                              outDataSize, outWritable);
}

// ioDataSize goes through as a pointer, so any size the unit stores there reaches the caller
// directly.
OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize) {
    return call<AudioUnitGetPropertyProc>(inUnit, kAudioUnitGetPropertySelect, inID, inScope, inElement, outData,
                                          ioDataSize);
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    return call<AudioUnitSetPropertyProc>(inUnit, kAudioUnitSetPropertySelect, inID, inScope, inElement, inData,
                                          inDataSize);
}

OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                      void* inProcUserData) {
    return call<AudioUnitAddPropertyListenerProc>(inUnit, kAudioUnitAddPropertyListenerSelect, inID, inProc,
                                                  inProcUserData);
}

// Both the proc and its user data are passed, so the unit receives the same pair that was given to
// AudioUnitAddPropertyListener.
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc, void* inProcUserData) {
    return call<AudioUnitRemovePropertyListenerWithUserDataProc>(
        inUnit, kAudioUnitRemovePropertyListenerWithUserDataSelect, inID, inProc, inProcUserData);
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue) {
    return call<AudioUnitGetParameterProc>(inUnit, kAudioUnitGetParameterSelect, inID, inScope, inElement, outValue);
}

// inBufferOffsetInFrames comes last, after the value, in the same place as in the public
// signature.
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames) {
    return call<AudioUnitSetParameterProc>(inUnit, kAudioUnitSetParameterSelect, inID, inScope, inElement, inValue,
                                           inBufferOffsetInFrames);
}

// The event array and its count are passed as they are. No event is read or checked here.
OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inParameterEvent,
                                     UInt32 inNumParamEvents) {
    return call<AudioUnitScheduleParametersProc>(inUnit, kAudioUnitScheduleParametersSelect, inParameterEvent,
                                                 inNumParamEvents);
}

// Five arguments follow self, in the order of the public signature. ioData is handed over as the
// same pointer, and no buffer is copied.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                         UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) {
    return call<AudioUnitRenderProc>(inUnit, kAudioUnitRenderSelect, ioActionFlags, inTimeStamp, inOutputBusNumber,
                                     inNumberFrames, ioData);
}

// This layer keeps no list of render notifications, so matching the proc and user-data pair on
// removal is up to the unit.
OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData) {
    return call<AudioUnitAddRenderNotifyProc>(inUnit, kAudioUnitAddRenderNotifySelect, inProc, inProcUserData);
}

OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData) {
    return call<AudioUnitRemoveRenderNotifyProc>(inUnit, kAudioUnitRemoveRenderNotifySelect, inProc, inProcUserData);
}

// The MIDI status and data values are passed as full UInt32 words, without masking them to bytes.
OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent inUnit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                              UInt32 inOffsetSampleFrame) {
    return call<MusicDeviceMIDIEventProc>(inUnit, kMusicDeviceMIDIEventSelect, inStatus, inData1, inData2,
                                          inOffsetSampleFrame);
}

// inData and inLength are forwarded as given. The length is not compared with the bytes here.
OSStatus MusicDeviceSysEx(MusicDeviceComponent inUnit, const UInt8* inData, UInt32 inLength) {
    return call<MusicDeviceSysExProc>(inUnit, kMusicDeviceSysExSelect, inData, inLength);
}

} // extern "C"

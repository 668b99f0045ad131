#pragma once
// The records behind the AudioToolbox handles of the stand-in.

#include "export.hpp"

// An AudioComponent: one registration, kept for the life of the process.
struct OpaqueAudioComponent {
    AudioComponentDescription description = {};
    CFStringRef name = nullptr; // held (retained) by the registry; may be NULL
    UInt32 version = 0;
    AudioComponentFactoryFunction factory = nullptr;
};

// An AudioComponentInstance (AudioUnit): the stand-in's own handle of an opened instance,
// distinct from the interface that the factory returned. Allocated by
// AudioComponentInstanceNew, freed by AudioComponentInstanceDispose.
struct ComponentInstanceRecord {
    AudioComponentPlugInInterface* interface = nullptr;
};

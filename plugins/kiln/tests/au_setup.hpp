#pragma once
// What a host sets on a unit before initializing it, shared by Kiln's Audio Unit tests and its
// benchmark.

#include "loom/au/sdk.hpp"

namespace kiln::test {

// Both stream formats (`channels` of 32-bit float, non-interleaved, at `rate`), the maximum
// frames per slice and the input render callback; the first failing status, or noErr.
inline OSStatus configure_unit(AudioUnit unit, UInt32 channels, Float64 rate, UInt32 max_frames,
                               AURenderCallbackStruct input) {
    const AudioStreamBasicDescription format = {.mSampleRate = rate,
                                                .mFormatID = kAudioFormatLinearPCM,
                                                .mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                                                                kAudioFormatFlagIsNonInterleaved,
                                                .mBytesPerPacket = 4,
                                                .mFramesPerPacket = 1,
                                                .mBytesPerFrame = 4,
                                                .mChannelsPerFrame = channels,
                                                .mBitsPerChannel = 32,
                                                .mReserved = 0};
    for (const AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        if (const OSStatus status =
                AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
            status != noErr)
            return status;
    if (const OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                                     kAudioUnitScope_Global, 0, &max_frames, sizeof max_frames);
        status != noErr)
        return status;
    return AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &input,
                                sizeof input);
}

} // namespace kiln::test

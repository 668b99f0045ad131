#pragma once
// A plug-in's Audio Unit module opened as a Linux host opens it, through the platform stand-in:
// the factory registered once, units opened at 44100 Hz and initialized, slices rendered from a
// render callback. Shared by Kiln's Audio Unit tests and the suite every plug-in runs.

#include "au_setup.hpp"
#include "loom/au/sdk.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kiln::test {

// An effect of ours with this subtype: 'aufx', `subtype`, 'Vell'.
inline AudioComponentDescription effect_description(std::uint32_t subtype) {
    return {.componentType = 0x61756678, // 'aufx'
            .componentSubType = subtype,
            .componentManufacturer = 0x56656C6C, // 'Vell'
            .componentFlags = 0,
            .componentFlagsMask = 0};
}

// The module's factory `factory`, loaded once and kept, registered with the stand-in as the
// effect `subtype`; null when the module or the factory cannot be found.
inline AudioComponent register_module(const char* path, const char* factory, std::uint32_t subtype) {
    static std::map<std::string, AudioComponent> components;
    auto [at, added] = components.try_emplace(path, nullptr);
    if (added) {
        void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return nullptr;
        auto* function = reinterpret_cast<AudioComponentFactoryFunction>(dlsym(module, factory));
        if (function == nullptr) return nullptr;
        const AudioComponentDescription description = effect_description(subtype);
        at->second = AudioComponentRegister(&description, nullptr, 256, function);
    }
    return at->second;
}

// The input a render callback hands to the unit.
struct Source {
    const std::vector<std::vector<float>>* channels = nullptr;

    static OSStatus render(void* ref_con, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                           AudioBufferList* data) {
        const Source& source = *static_cast<const Source*>(ref_con);
        for (UInt32 k = 0; k < data->mNumberBuffers; ++k)
            std::memcpy(data->mBuffers[k].mData, (*source.channels)[k].data(), frames * sizeof(float));
        return noErr;
    }
};

// A unit of `component`, opened through the stand-in at 44100 Hz and initialized, with its input
// from `source`.
class Unit {
public:
    Unit(AudioComponent component, std::uint32_t channels, std::uint32_t max_frames = 1156) {
        EXPECT_NE(component, nullptr);
        EXPECT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
        const AURenderCallbackStruct callback = {.inputProc = Source::render, .inputProcRefCon = &source};
        EXPECT_EQ(configure_unit(unit, channels, 44100.0, max_frames, callback), noErr);
        EXPECT_EQ(AudioUnitInitialize(unit), noErr);
    }
    ~Unit() { AudioComponentInstanceDispose(unit); }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    // Renders `input` into new output buffers.
    std::vector<std::vector<float>> render(const std::vector<std::vector<float>>& input) {
        source.channels = &input;
        const auto frames = static_cast<UInt32>(input.front().size());
        std::vector<std::vector<float>> out(input.size(), std::vector<float>(frames, 99.0f));
        std::vector<std::uint8_t> storage(offsetof(AudioBufferList, mBuffers) + input.size() * sizeof(AudioBuffer));
        auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
        list->mNumberBuffers = static_cast<UInt32>(input.size());
        for (std::size_t k = 0; k < input.size(); ++k)
            list->mBuffers[k] = AudioBuffer{.mNumberChannels = 1, .mDataByteSize = frames * 4, .mData = out[k].data()};
        AudioTimeStamp stamp = {};
        stamp.mSampleTime = sample_time;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        sample_time += frames;
        AudioUnitRenderActionFlags flags = 0;
        EXPECT_EQ(AudioUnitRender(unit, &flags, &stamp, 0, frames, list), noErr);
        return out;
    }

    AudioUnit unit = nullptr;
    Source source;
    double sample_time = 0.0;
};

} // namespace kiln::test

#pragma once
// An Audio Unit v2 host for the command line: loads a unit's module, registers its factory
// as a component, opens an instance and asks it for its parameters, channel configurations,
// stream formats, latency, tail and class info, configures it, initializes it and renders
// slices of audio that it pulls through a render callback. Every call runs on the one thread
// of the tool, which is both the host's main thread and its audio thread.
//
// On macOS a host links AudioToolbox and CoreFoundation; here the unit brings the platform
// with it (the stand-in library is its dependency), so the host links nothing of it: it finds
// every AudioToolbox and CoreFoundation function with dlsym on the unit's own handle and calls
// it through a pointer. Only the declarations of loom/au/sdk.hpp are used, for the records,
// types and constants.

#include "loom/au/sdk.hpp"
#include "loom/core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace loom::tool {

// The platform functions the host calls, found in the unit's module.
struct AuPlatform {
    decltype(&AudioComponentRegister) component_register = nullptr;
    decltype(&AudioComponentInstanceNew) instance_new = nullptr;
    decltype(&AudioComponentInstanceDispose) instance_dispose = nullptr;
    decltype(&AudioUnitInitialize) initialize = nullptr;
    decltype(&AudioUnitUninitialize) uninitialize = nullptr;
    decltype(&AudioUnitGetPropertyInfo) get_property_info = nullptr;
    decltype(&AudioUnitGetProperty) get_property = nullptr;
    decltype(&AudioUnitSetProperty) set_property = nullptr;
    decltype(&AudioUnitSetParameter) set_parameter = nullptr;
    decltype(&AudioUnitRender) render = nullptr;

    decltype(&CFRelease) release = nullptr;
    decltype(&CFGetTypeID) type_id = nullptr;
    decltype(&CFStringGetTypeID) string_type = nullptr;
    decltype(&CFStringCreateWithCString) string_create = nullptr;
    decltype(&CFStringGetLength) string_length = nullptr;
    decltype(&CFStringGetMaximumSizeForEncoding) string_max_size = nullptr;
    decltype(&CFStringGetCString) string_text = nullptr;
    decltype(&CFDictionaryGetTypeID) dictionary_type = nullptr;
    decltype(&CFDictionaryGetCount) dictionary_count = nullptr;
    decltype(&CFDictionaryGetValue) dictionary_value = nullptr;
    decltype(&CFDataGetTypeID) data_type = nullptr;
    decltype(&CFDataGetLength) data_length = nullptr;
    decltype(&CFArrayGetTypeID) array_type = nullptr;
    decltype(&CFArrayGetCount) array_count = nullptr;
    decltype(&CFArrayGetValueAtIndex) array_value = nullptr;

    // The UTF-8 text of a borrowed string; nothing for null or an object of another type.
    std::optional<std::string> text(CFTypeRef object) const;
};

// A unit's module with its factory registered as a component of this process. The
// registration and the library stay until the process ends; instances must go before their
// module object.
class AuModule {
public:
    // Loads the module, finds `factory` and the platform functions in it and registers the
    // factory as an effect ('aufx'), its subtype the first four characters of the factory's
    // name before "Factory" (padded with blanks), its manufacturer 'Loom' and its name that
    // part of the factory's name. Fails with a message such as "cannot load 'x.so': ...",
    // "'x.so' has the Audio Unit factory XFactory but not the Audio Unit platform: it cannot
    // find AudioComponentRegister nor 24 more of its functions".
    static Result<std::unique_ptr<AuModule>> load(const std::string& path, const std::string& factory);
    AuModule(const AuModule&) = delete;
    AuModule& operator=(const AuModule&) = delete;

    const std::string& path() const noexcept { return file; }
    const std::string& factory() const noexcept { return factory_name; }
    // The name the factory was registered under.
    const std::string& name() const noexcept { return component_name; }
    // The description the factory was registered with.
    const AudioComponentDescription& description() const noexcept { return registered; }
    const AuPlatform& platform() const noexcept { return api; }
    AudioComponent component() const noexcept { return registration; }

private:
    AuModule() = default;

    std::string file;
    std::string factory_name;
    std::string component_name;
    AudioComponentDescription registered{};
    AuPlatform api;
    AudioComponent registration = nullptr;
};

// One parameter as the unit describes it (kAudioUnitProperty_ParameterInfo).
struct AuParam {
    AudioUnitParameterID id = 0;
    std::string name; // the CF name when the unit gives one, else the fixed-size name
    AudioUnitParameterUnit unit = kAudioUnitParameterUnit_Generic;
    std::string unit_name; // the unit's own unit text, for kAudioUnitParameterUnit_CustomUnit
    float min = 0.0f;
    float max = 0.0f;
    float default_value = 0.0f;
    AudioUnitParameterOptions flags = 0;
    std::vector<std::string> value_strings; // kAudioUnitProperty_ParameterValueStrings, when given
};

// What the unit's class info dictionary holds (kAudioUnitProperty_ClassInfo).
struct AuClassInfo {
    std::size_t entries = 0;               // how many entries the dictionary has
    std::vector<std::string> keys;         // the preset keys found, in the SDK's order of them
    std::optional<std::size_t> data_bytes; // the size of "data", when it is a data object
};

// An opened instance; uninitialized (when initialized) and disposed with the object.
class AuUnit {
public:
    static Result<std::unique_ptr<AuUnit>> create(const AuModule& module);
    ~AuUnit();
    AuUnit(const AuUnit&) = delete;
    AuUnit& operator=(const AuUnit&) = delete;

    // The parameters of the global scope, in the unit's order; those whose info the unit
    // refuses are left out.
    std::vector<AuParam> params() const;
    // The display text of `value` for parameter `id`, when the unit gives one.
    std::optional<std::string> value_to_text(AudioUnitParameterID id, float value) const;
    // The value of a display text for parameter `id`, when the unit can read it.
    std::optional<float> text_to_value(AudioUnitParameterID id, const std::string& text) const;

    // The supported channel configurations, or nothing when the unit does not say.
    std::optional<std::vector<AUChannelInfo>> channel_infos() const;
    // The stream format of element 0 of the input or output scope, when there is one.
    std::optional<AudioStreamBasicDescription> stream_format(AudioUnitScope scope) const;
    // The number of elements of a scope, when the unit says.
    std::optional<std::uint32_t> element_count(AudioUnitScope scope) const;
    std::optional<std::uint32_t> max_frames() const;
    // Latency and tail in seconds, when the unit says.
    std::optional<double> latency_seconds() const;
    std::optional<double> tail_seconds() const;
    std::optional<AuClassInfo> class_info() const;

    // Sets the sample rate, `channels` channels on element 0 of input and output, the most
    // frames per slice, and the render callback that feeds `render`'s input. Only while
    // uninitialized. Fails with a message such as "the Audio Unit cannot process 3 channels
    // (status -10868, kAudioUnitErr_FormatNotSupported)".
    Result<void> configure(double sample_rate, std::uint32_t channels, std::uint32_t max_frames);
    Result<void> initialize();
    void uninitialize() noexcept;
    bool is_initialized() const noexcept { return initialized; }

    // Sets parameter `id` (global scope, element 0) at once.
    Result<void> set_parameter(AudioUnitParameterID id, float value);

    // Renders one slice of `frames` frames into `out` (one pointer per configured channel),
    // the unit pulling `in` (one pointer per channel) through the render callback;
    // `sample_time` is the slice's first frame counted from the start. Only while initialized.
    Result<void> render(std::span<const float* const> in, std::span<float* const> out, std::uint32_t frames,
                        std::int64_t sample_time);

private:
    explicit AuUnit(const AuModule& module) : api(module.platform()) {}

    template <class T>
    std::optional<T> property(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) const;
    template <class T>
    OSStatus set(AudioUnitPropertyID id, AudioUnitScope scope, const T& value);

    static OSStatus feed_input(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
                               UInt32 frames, AudioBufferList* data);

    const AuPlatform& api; // the module's, which outlives the unit
    AudioComponentInstance unit = nullptr;
    bool initialized = false;
    // The buffer list handed to the unit: its header and one AudioBuffer per configured
    // channel (a byte array, in which the records are created).
    std::unique_ptr<std::byte[]> list_storage;
    std::uint32_t list_buffers = 0;
    std::span<const float* const> feed; // the input of the slice being rendered
};

// "status -10868: kAudioUnitErr_FormatNotSupported", or "status -1" for a status the tool
// has no name for.
std::string status_text(OSStatus status);

// A four-character code as its characters ("aufx"), or in hexadecimal when a byte is not a
// printable ASCII character.
std::string four_char_code(std::uint32_t code);

} // namespace loom::tool

/*
 * Hosts an Audio Unit effect from a module that exports a factory function. `load` opens the
 * module, resolves the factory and, by name, the Audio Unit and CoreFoundation functions into an
 * `AuPlatform` table, then registers the factory under a description derived from its name.
 * `AuUnit` makes every call through that table: it creates an instance, reads parameters, channel
 * layouts, formats and class info as properties, and renders. The order it needs is `configure`
 * while uninitialized, then `initialize`, then `render`. During each render call the input is
 * passed to the `feed_input` callback through the `feed` member, and `Owned` releases the
 * CoreFoundation objects the calls hand over.
 */
#include "loom/tool/au_host.hpp"

#include "loom/tool/format.hpp"
#include "loom/tool/module_format.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace loom::tool {

namespace {

// Every registration uses this manufacturer, with the subtype taken from the factory name.
constexpr std::uint32_t MANUFACTURER = 0x4C6F6F6D; // 'Loom'
constexpr std::string_view FACTORY_SUFFIX = "Factory";
// Packed, non-interleaved 32-bit float: one buffer per channel, which `render` and `feed_input`
// rely on.
constexpr AudioFormatFlags CANONICAL_FLAGS =
    kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;

// The platform function `name` from `library` into `slot`; its name goes to `missing` when
// the module has none.
template <class F>
void find(void* library, const char* name, F& slot, std::vector<std::string>& missing) {
    // Looks the name up in the module's own library handle, so the platform functions must be
    // reachable from it.
    void* symbol = dlsym(library, name);
    if (symbol == nullptr)
        missing.emplace_back(name);
    else
        slot = reinterpret_cast<F>(symbol);
}

// Fills every slot it can and collects every missing name instead of stopping at the first one, so
// the load error can give a count.
std::vector<std::string> find_platform(void* library, AuPlatform& api) {
    std::vector<std::string> missing;
    find(library, "AudioComponentRegister", api.component_register, missing);
    find(library, "AudioComponentInstanceNew", api.instance_new, missing);
    find(library, "AudioComponentInstanceDispose", api.instance_dispose, missing);
    find(library, "AudioUnitInitialize", api.initialize, missing);
    find(library, "AudioUnitUninitialize", api.uninitialize, missing);
    find(library, "AudioUnitGetPropertyInfo", api.get_property_info, missing);
    find(library, "AudioUnitGetProperty", api.get_property, missing);
    find(library, "AudioUnitSetProperty", api.set_property, missing);
    find(library, "AudioUnitSetParameter", api.set_parameter, missing);
    find(library, "AudioUnitRender", api.render, missing);
    find(library, "CFRelease", api.release, missing);
    find(library, "CFGetTypeID", api.type_id, missing);
    find(library, "CFStringGetTypeID", api.string_type, missing);
    find(library, "CFStringCreateWithCString", api.string_create, missing);
    find(library, "CFStringGetLength", api.string_length, missing);
    find(library, "CFStringGetMaximumSizeForEncoding", api.string_max_size, missing);
    find(library, "CFStringGetCString", api.string_text, missing);
    find(library, "CFDictionaryGetTypeID", api.dictionary_type, missing);
    find(library, "CFDictionaryGetCount", api.dictionary_count, missing);
    find(library, "CFDictionaryGetValue", api.dictionary_value, missing);
    find(library, "CFDataGetTypeID", api.data_type, missing);
    find(library, "CFDataGetLength", api.data_length, missing);
    find(library, "CFArrayGetTypeID", api.array_type, missing);
    find(library, "CFArrayGetCount", api.array_count, missing);
    find(library, "CFArrayGetValueAtIndex", api.array_value, missing);
    return missing;
}

// An owned (+1) CoreFoundation reference, released with the object.
class Owned {
public:
    // Adopts the reference without retaining it; a null reference is allowed and skipped at
    // destruction. The table is held by reference, so the platform must outlive the guard.
    Owned(const AuPlatform& platform, CFTypeRef object) noexcept : api(platform), ref(object) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (ref != nullptr) api.release(ref);
    }
    CFTypeRef get() const noexcept { return ref; }

private:
    const AuPlatform& api;
    CFTypeRef ref = nullptr;
};

// The part of a factory's name before "Factory" ("Kiln" for KilnFactory), or the whole name
// when nothing comes before it.
std::string factory_stem(const std::string& factory) {
    // The length test keeps a name that is only "Factory" whole rather than returning an empty
    // stem.
    if (factory.size() > FACTORY_SUFFIX.size() && factory.ends_with(FACTORY_SUFFIX))
        return factory.substr(0, factory.size() - FACTORY_SUFFIX.size());
    return factory;
}

// A four-character code of the first four characters of `text`, padded with blanks.
std::uint32_t code_of(std::string_view text) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
    return code;
}

// The records of an AudioBufferList that starts at `list`.
AudioBuffer* buffers_of(AudioBufferList* list) noexcept {
    // Addresses the variable-length mBuffers array by the struct offset, so entries past its
    // declared size can be written through a plain pointer.
    return reinterpret_cast<AudioBuffer*>(reinterpret_cast<std::byte*>(list) + offsetof(AudioBufferList, mBuffers));
}

std::string channels_text(std::uint32_t channels) {
    // "1 channel", "2 channels", "0 channels".
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

} // namespace

std::optional<std::string> AuPlatform::text(CFTypeRef object) const {
    // A null object or one that is not a CFString gives nullopt.
    if (object == nullptr || type_id(object) != string_type()) return std::nullopt;
    const auto string = static_cast<CFStringRef>(object);
    const CFIndex most = string_max_size(string_length(string), kCFStringEncodingUTF8);
    if (most < 0) return std::nullopt;
    // Holds the largest UTF-8 size plus a terminator; the result ends at the first NUL.
    std::vector<char> buffer(static_cast<std::size_t>(most) + 1, '\0');
    if (!string_text(string, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8))
        return std::nullopt;
    return std::string(buffer.data());
}

Result<std::unique_ptr<AuModule>> AuModule::load(const std::string& path, const std::string& factory) {
    auto library = open_module(path);
    // Passes `open_module`'s error on unchanged.
    if (!library) return fail(std::move(library).error());
    std::unique_ptr<AuModule> m(new AuModule());
    m->file = path;
    m->factory_name = factory;
    void* symbol = dlsym(*library, factory.c_str());
    if (symbol == nullptr) return fail("'" + path + "' has no function " + factory);
    const auto make = reinterpret_cast<AudioComponentFactoryFunction>(symbol);
    // Only the first missing name is quoted, then a count: with three missing, "cannot find X nor
    // 2 more of its functions".
    if (const std::vector<std::string> missing = find_platform(*library, m->api); !missing.empty())
        return fail("'" + path + "' has the Audio Unit factory " + factory +
                    " but not the Audio Unit platform: it cannot find " + missing[0] +
                    (missing.size() == 1 ? std::string()
                                         : " nor " + std::to_string(missing.size() - 1) + " more of its functions"));

    m->component_name = factory_stem(factory);
    // Registered as an effect whose subtype is the stem's first four characters: KilnFactory gives
    // "Kiln".
    m->registered = AudioComponentDescription{.componentType = kAudioUnitType_Effect,
                                              .componentSubType = code_of(m->component_name),
                                              .componentManufacturer = MANUFACTURER,
                                              .componentFlags = 0,
                                              .componentFlagsMask = 0};
    // The name string is released when `load` returns, whether or not registration succeeded.
    const Owned name(m->api, m->api.string_create(nullptr, m->component_name.c_str(), kCFStringEncodingUTF8));
    m->registration = m->api.component_register(&m->registered, static_cast<CFStringRef>(name.get()), 0, make);
    // A null registration is the only failure this checks.
    if (m->registration == nullptr) return fail("'" + path + "': registering its factory " + factory + " failed");
    return m;
}

Result<std::unique_ptr<AuUnit>> AuUnit::create(const AuModule& module) {
    std::unique_ptr<AuUnit> u(new AuUnit(module));
    const OSStatus status = module.platform().instance_new(module.component(), &u->unit);
    if (status != noErr || u->unit == nullptr) {
        // Cleared so the destructor does not dispose an instance that was never made.
        u->unit = nullptr;
        return fail("the factory " + module.factory() + " of '" + module.path() + "' made no instance (" +
                    status_text(status) + ")");
    }
    return u;
}

AuUnit::~AuUnit() {
    if (unit == nullptr) return;
    // Uninitializes first; that call does nothing when the unit was never initialized.
    uninitialize();
    api.instance_dispose(unit);
}

template <class T>
std::optional<T> AuUnit::property(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) const {
    T value{};
    UInt32 size = sizeof(T);
    // Fails on an error or when the answer is not exactly the size of T, so a partial write never
    // counts as a value.
    if (api.get_property(unit, id, scope, element, &value, &size) != noErr || size != sizeof(T)) return std::nullopt;
    return value;
}

template <class T>
OSStatus AuUnit::set(AudioUnitPropertyID id, AudioUnitScope scope, const T& value) {
    // Always writes element 0 of the scope.
    return api.set_property(unit, id, scope, 0, &value, sizeof(T));
}

std::vector<AuParam> AuUnit::params() const {
    std::vector<AuParam> out;
    UInt32 size = 0;
    if (api.get_property_info(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr) !=
        noErr)
        return out;
    // The count comes from the property's byte size; the second call may return fewer bytes, so
    // the list is cut to what it filled.
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    size = static_cast<UInt32>(ids.size() * sizeof(AudioUnitParameterID));
    if (ids.empty() ||
        api.get_property(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size) != noErr)
        return out;
    ids.resize(size / sizeof(AudioUnitParameterID));

    for (const AudioUnitParameterID id : ids) {
        const std::optional<AudioUnitParameterInfo> info =
            property<AudioUnitParameterInfo>(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id);
        // Parameters whose info cannot be read are skipped, so the result may be shorter than the
        // id list.
        if (!info) continue;
        AuParam& p = out.emplace_back();
        p.id = id;
        // The fixed-size name field may lack a terminator, so strnlen bounds it; a CF name, when
        // flagged and readable, replaces it.
        p.name = std::string(info->name, strnlen(info->name, sizeof info->name));
        if ((info->flags & kAudioUnitParameterFlag_HasCFNameString) != 0)
            if (const std::optional<std::string> name = api.text(info->cfNameString)) p.name = *name;
        p.unit = info->unit;
        if (info->unit == kAudioUnitParameterUnit_CustomUnit) p.unit_name = api.text(info->unitName).value_or("");
        p.min = info->minValue;
        p.max = info->maxValue;
        p.default_value = info->defaultValue;
        p.flags = info->flags;
        // The unit handed over its strings; otherwise they stay the unit's.
        if ((info->flags & kAudioUnitParameterFlag_CFNameRelease) != 0) {
            if (info->cfNameString != nullptr) api.release(info->cfNameString);
            if (info->unitName != nullptr) api.release(info->unitName);
        }
        // The value-strings array is owned and released; a non-array answer is ignored, and
        // entries that are not strings become empty texts.
        if (const auto strings =
                property<CFArrayRef>(kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id);
            strings && *strings != nullptr) {
            const Owned owned(api, *strings);
            if (api.type_id(*strings) == api.array_type()) {
                const CFIndex count = api.array_count(*strings);
                for (CFIndex i = 0; i < count; ++i)
                    p.value_strings.push_back(api.text(api.array_value(*strings, i)).value_or(""));
            }
        }
    }
    return out;
}

std::optional<std::string> AuUnit::value_to_text(AudioUnitParameterID id, float value) const {
    // The unit returns a new string in outString, which `Owned` releases; a null string means no
    // text.
    AudioUnitParameterStringFromValue request{.inParamID = id, .inValue = &value, .outString = nullptr};
    UInt32 size = sizeof request;
    if (api.get_property(unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0, &request,
                         &size) != noErr ||
        request.outString == nullptr)
        return std::nullopt;
    const Owned text(api, request.outString);
    return api.text(text.get());
}

std::optional<float> AuUnit::text_to_value(AudioUnitParameterID id, const std::string& text) const {
    // The query string is owned and released after the property call.
    const CFStringRef string = api.string_create(nullptr, text.c_str(), kCFStringEncodingUTF8);
    if (string == nullptr) return std::nullopt;
    const Owned owned(api, string);
    AudioUnitParameterValueFromString request{.inParamID = id, .inString = string, .outValue = 0.0f};
    UInt32 size = sizeof request;
    if (api.get_property(unit, kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, 0, &request,
                         &size) != noErr)
        return std::nullopt;
    return request.outValue;
}

// Gives nullopt when the unit cannot answer, and an empty vector when it answers with no layouts;
// callers can tell the two apart.
std::optional<std::vector<AUChannelInfo>> AuUnit::channel_infos() const {
    UInt32 size = 0;
    if (api.get_property_info(unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, &size,
                              nullptr) != noErr)
        return std::nullopt;
    std::vector<AUChannelInfo> infos(size / sizeof(AUChannelInfo));
    if (infos.empty()) return infos;
    size = static_cast<UInt32>(infos.size() * sizeof(AUChannelInfo));
    if (api.get_property(unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, infos.data(),
                         &size) != noErr)
        return std::nullopt;
    infos.resize(size / sizeof(AUChannelInfo));
    return infos;
}

std::optional<AudioStreamBasicDescription> AuUnit::stream_format(AudioUnitScope scope) const {
    return property<AudioStreamBasicDescription>(kAudioUnitProperty_StreamFormat, scope, 0);
}

std::optional<std::uint32_t> AuUnit::element_count(AudioUnitScope scope) const {
    return property<UInt32>(kAudioUnitProperty_ElementCount, scope, 0);
}

std::optional<std::uint32_t> AuUnit::max_frames() const {
    return property<UInt32>(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0);
}

std::optional<double> AuUnit::latency_seconds() const {
    return property<Float64>(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
}

std::optional<double> AuUnit::tail_seconds() const {
    return property<Float64>(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0);
}

std::optional<AuClassInfo> AuUnit::class_info() const {
    const std::optional<CFPropertyListRef> list =
        property<CFPropertyListRef>(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0);
    if (!list || *list == nullptr) return std::nullopt;
    const Owned owned(api, *list);
    // Anything but a dictionary gives nullopt, and the list is still released.
    if (api.type_id(*list) != api.dictionary_type()) return std::nullopt;
    const auto dictionary = static_cast<CFDictionaryRef>(*list);
    AuClassInfo info;
    // A negative count is clamped to 0.
    info.entries = static_cast<std::size_t>(std::max<CFIndex>(api.dictionary_count(dictionary), 0));
    // The keys a unit's class info may hold, in the order units usually add them.
    static constexpr const char* KEYS[] = {
        kAUPresetVersionKey, kAUPresetTypeKey,          kAUPresetSubtypeKey,     kAUPresetManufacturerKey,
        kAUPresetNameKey,    kAUPresetDataKey,          kAUPresetNumberKey,      kAUPresetRenderQualityKey,
        kAUPresetCPULoadKey, kAUPresetExternalFileRefs, kAUPresetElementNameKey, kAUPresetPartKey,
    };
    for (const char* key : KEYS) {
        // Each key is a fresh CFString, released after its lookup.
        const Owned name(api, api.string_create(nullptr, key, kCFStringEncodingUTF8));
        const void* value = api.dictionary_value(dictionary, name.get());
        if (value == nullptr) continue;
        info.keys.emplace_back(key);
        // A byte count is only taken for the data key, and only when its value really is CFData.
        if (std::string_view(key) == kAUPresetDataKey && api.type_id(value) == api.data_type())
            info.data_bytes =
                static_cast<std::size_t>(std::max<CFIndex>(api.data_length(static_cast<CFDataRef>(value)), 0));
    }
    return info;
}

// Applies, in order, the sample rate, the same float format on input and output, the slice size
// and the input callback. The first refusal returns its status text and leaves the earlier
// settings applied.
Result<void> AuUnit::configure(double sample_rate, std::uint32_t channels, std::uint32_t max_frames) {
    if (initialized) return fail("the Audio Unit cannot be configured while it is initialized");
    // An unreadable count is nullopt, which is not equal to 0, so only a unit that reports zero
    // input elements is refused.
    if (element_count(kAudioUnitScope_Input) == 0u) return fail("the Audio Unit takes no audio input");
    const std::string rate = format_number(sample_rate) + " Hz";
    if (const OSStatus s = set(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, Float64{sample_rate}); s != noErr)
        return fail("the Audio Unit refused the sample rate " + rate + " (" + status_text(s) + ")");
    const AudioStreamBasicDescription format{.mSampleRate = sample_rate,
                                             .mFormatID = kAudioFormatLinearPCM,
                                             .mFormatFlags = CANONICAL_FLAGS,
                                             .mBytesPerPacket = sizeof(float),
                                             .mFramesPerPacket = 1,
                                             .mBytesPerFrame = sizeof(float),
                                             .mChannelsPerFrame = channels,
                                             .mBitsPerChannel = 32,
                                             .mReserved = 0};
    for (const AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        if (const OSStatus s = set(kAudioUnitProperty_StreamFormat, scope, format); s != noErr)
            return fail("the Audio Unit cannot process " + channels_text(channels) + " at " + rate + " (" +
                        status_text(s) + ")");
    if (const OSStatus s = set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, UInt32{max_frames});
        s != noErr)
        return fail("the Audio Unit refused slices of " + std::to_string(max_frames) + " frames (" + status_text(s) +
                    ")");
    const AURenderCallbackStruct callback{.inputProc = feed_input, .inputProcRefCon = this};
    if (const OSStatus s = set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, callback); s != noErr)
        return fail("the Audio Unit refused the render callback (" + status_text(s) + ")");

    // The buffer list is sized for `channels` buffers but never less than the struct itself, so 0
    // channels still gives a whole header.
    list_buffers = channels;
    const std::size_t bytes =
        std::max(sizeof(AudioBufferList), offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * channels);
    list_storage = std::make_unique<std::byte[]>(bytes);
    return {};
}

// Calling it again while initialized succeeds without calling the unit.
Result<void> AuUnit::initialize() {
    if (initialized) return {};
    if (const OSStatus s = api.initialize(unit); s != noErr)
        return fail("the Audio Unit failed to initialize (" + status_text(s) + ")");
    initialized = true;
    return {};
}

void AuUnit::uninitialize() noexcept {
    if (!initialized) return;
    api.uninitialize(unit);
    initialized = false;
}

Result<void> AuUnit::set_parameter(AudioUnitParameterID id, float value) {
    if (const OSStatus s = api.set_parameter(unit, id, kAudioUnitScope_Global, 0, value, 0); s != noErr)
        return fail("the Audio Unit refused " + format_number(value) + " for its parameter " + std::to_string(id) +
                    " (" + status_text(s) + ")");
    return {};
}

Result<void> AuUnit::render(std::span<const float* const> in, std::span<float* const> out, std::uint32_t frames,
                            std::int64_t sample_time) {
    // Needs `initialize`, a prior `configure`, and exactly as many outputs as the channels
    // configured.
    if (!initialized || list_storage == nullptr || out.size() != list_buffers)
        return fail("the Audio Unit is not ready to render " + channels_text(static_cast<std::uint32_t>(out.size())));
    auto* list = reinterpret_cast<AudioBufferList*>(list_storage.get());
    list->mNumberBuffers = list_buffers;
    AudioBuffer* buffers = buffers_of(list);
    // Each output channel is its own mono buffer: 512 frames give 2048 bytes.
    for (std::size_t c = 0; c < out.size(); ++c)
        buffers[c] = AudioBuffer{
            .mNumberChannels = 1, .mDataByteSize = static_cast<UInt32>(frames * sizeof(float)), .mData = out[c]};

    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp time{};
    time.mSampleTime = static_cast<Float64>(sample_time);
    time.mFlags = kAudioTimeStampSampleTimeValid;
    // `feed` is set only for this render call, so `feed_input` sees the caller's input only while
    // the unit renders; clearing it afterwards leaves no dangling pointers.
    feed = in;
    const OSStatus status = api.render(unit, &flags, &time, 0, frames, list);
    feed = {};
    if (status != noErr)
        return fail("the Audio Unit reported " + status_text(status) + " while rendering frame " +
                    std::to_string(sample_time));
    // The output is where the list points; a unit may have pointed it at buffers of its own.
    for (std::size_t c = 0; c < out.size(); ++c)
        if (buffers[c].mData != nullptr && buffers[c].mData != out[c])
            std::memmove(out[c], buffers[c].mData, std::size_t{frames} * sizeof(float));
    return {};
}

// The unit calls this during `render` with the `AuUnit` as `self`. Each buffer gets at most
// min(frames, its capacity) samples; buffers past the input's channels, or with a null input, are
// zero-filled, and a buffer without memory fails the render.
OSStatus AuUnit::feed_input(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                            AudioBufferList* data) {
    if (self == nullptr || data == nullptr) return kAudio_ParamError;
    const std::span<const float* const> input = static_cast<AuUnit*>(self)->feed;
    AudioBuffer* buffers = buffers_of(data);
    for (UInt32 c = 0; c < data->mNumberBuffers; ++c) {
        if (buffers[c].mData == nullptr) return kAudio_ParamError;
        const std::size_t n = std::min<std::size_t>(frames, buffers[c].mDataByteSize / sizeof(float));
        if (c < input.size() && input[c] != nullptr)
            std::memmove(buffers[c].mData, input[c], n * sizeof(float));
        else
            std::memset(buffers[c].mData, 0, n * sizeof(float));
    }
    return noErr;
}

std::string status_text(OSStatus status) {
    static constexpr std::pair<OSStatus, const char*> NAMES[] = {
        {kAudio_ParamError, "kAudio_ParamError"},
        {kAudioUnitErr_InvalidProperty, "kAudioUnitErr_InvalidProperty"},
        {kAudioUnitErr_InvalidParameter, "kAudioUnitErr_InvalidParameter"},
        {kAudioUnitErr_InvalidElement, "kAudioUnitErr_InvalidElement"},
        {kAudioUnitErr_NoConnection, "kAudioUnitErr_NoConnection"},
        {kAudioUnitErr_FailedInitialization, "kAudioUnitErr_FailedInitialization"},
        {kAudioUnitErr_TooManyFramesToProcess, "kAudioUnitErr_TooManyFramesToProcess"},
        {kAudioUnitErr_FormatNotSupported, "kAudioUnitErr_FormatNotSupported"},
        {kAudioUnitErr_Uninitialized, "kAudioUnitErr_Uninitialized"},
        {kAudioUnitErr_InvalidScope, "kAudioUnitErr_InvalidScope"},
        {kAudioUnitErr_PropertyNotWritable, "kAudioUnitErr_PropertyNotWritable"},
        {kAudioUnitErr_CannotDoInCurrentContext, "kAudioUnitErr_CannotDoInCurrentContext"},
        {kAudioUnitErr_InvalidPropertyValue, "kAudioUnitErr_InvalidPropertyValue"},
        {kAudioUnitErr_Initialized, "kAudioUnitErr_Initialized"},
        {badComponentInstance, "badComponentInstance"},
        {badComponentSelector, "badComponentSelector"},
    };
    // An unknown code gives only "status " and its number; a known one gets its name after a
    // colon.
    std::string out = "status " + std::to_string(status);
    for (const auto& [code, name] : NAMES)
        if (code == status) return out + ": " + name;
    return out;
}

std::string four_char_code(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>((code >> shift) & 0xffu);
        // One byte outside printable ASCII makes the whole code print as eight hex digits, so 1
        // gives "0x00000001", while "Kiln" prints as itself.
        if (c < 0x20 || c > 0x7e) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", code);
            return hex;
        }
        text += c;
    }
    return text;
}

} // namespace loom::tool

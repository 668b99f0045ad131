// The process-wide component registry and instance life cycle.
//
// AudioComponentRegister adds a component and keeps it (and a reference to its name) for the
// life of the process; a NULL description or factory registers nothing and gives NULL.
// AudioComponentFindNext goes through the components in registration order, starting after
// `inComponent` (NULL: from the first); a 0 in the type, subtype or manufacturer of the
// description matches anything, and the flags bits selected by componentFlagsMask must be
// equal. A NULL description matches every component; an `inComponent` that is not registered
// finds nothing.
//
// AudioComponentInstanceNew calls the factory with the registered description, then
// Open(interface, handle) with a new handle of its own. Status codes:
// - kAudio_ParamError (-50): NULL or unregistered component, or NULL out pointer;
// - kAudioUnitErr_FailedInitialization (-10875): the factory returned NULL;
// - whatever Open returns when it is not noErr; Close is then called to let the unit free
//   what the factory allocated, and the handle is freed. No instance is handed out.
// AudioComponentInstanceDispose calls Close(interface), frees the handle and returns what Close
// returned; a NULL handle gives badComponentInstance.
//
// The registry is guarded by a mutex and never destroyed, so handles stay valid during exit.

#include "audio_component.hpp"

#include "cf_object.hpp"
#include "export.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace loom::standin {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<OpaqueAudioComponent>> components;
};

Registry& registry() noexcept {
    static Registry* const instance = new Registry;
    return *instance;
}

bool matches(const OpaqueAudioComponent& component, const AudioComponentDescription* wanted) noexcept {
    if (wanted == nullptr) return true;
    const AudioComponentDescription& have = component.description;
    const auto field = [](OSType want, OSType got) { return want == 0 || want == got; };
    return field(wanted->componentType, have.componentType) && field(wanted->componentSubType, have.componentSubType) &&
           field(wanted->componentManufacturer, have.componentManufacturer) &&
           (have.componentFlags & wanted->componentFlagsMask) == (wanted->componentFlags & wanted->componentFlagsMask);
}

AudioComponent add(const AudioComponentDescription& description, CFStringRef name, UInt32 version,
                   AudioComponentFactoryFunction factory) noexcept {
    auto component = std::make_unique<OpaqueAudioComponent>(OpaqueAudioComponent{description, name, version, factory});
    if (name) retain(object_of(name, "AudioComponentRegister"));
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.components.push_back(std::move(component));
    return r.components.back().get();
}

AudioComponent find_next(AudioComponent after, const AudioComponentDescription* wanted) noexcept {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    auto it = r.components.begin();
    if (after) {
        it =
            std::find_if(r.components.begin(), r.components.end(), [after](const auto& c) { return c.get() == after; });
        if (it == r.components.end()) return nullptr;
        ++it;
    }
    for (; it != r.components.end(); ++it)
        if (matches(**it, wanted)) return it->get();
    return nullptr;
}

// A copy of a registered component's record, if `component` is registered.
bool registered(AudioComponent component, OpaqueAudioComponent& out) noexcept {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    for (const auto& c : r.components) {
        if (c.get() == component) {
            out = *c;
            return true;
        }
    }
    return false;
}

OSStatus instance_new(AudioComponent component, AudioComponentInstance* out) noexcept {
    if (out == nullptr) return kAudio_ParamError;
    *out = nullptr;
    OpaqueAudioComponent found;
    if (component == nullptr || !registered(component, found)) return kAudio_ParamError;
    AudioComponentPlugInInterface* const interface = found.factory(&found.description);
    if (interface == nullptr) return kAudioUnitErr_FailedInitialization;
    auto handle = std::make_unique<ComponentInstanceRecord>(ComponentInstanceRecord{interface});
    const OSStatus status = interface->Open ? interface->Open(interface, handle.get()) : OSStatus{noErr};
    if (status != noErr) {
        if (interface->Close) interface->Close(interface);
        return status;
    }
    *out = handle.release();
    return noErr;
}

OSStatus instance_dispose(AudioComponentInstance instance) noexcept {
    if (instance == nullptr) return badComponentInstance;
    const std::unique_ptr<ComponentInstanceRecord> handle(instance);
    AudioComponentPlugInInterface* const interface = handle->interface;
    return interface && interface->Close ? interface->Close(interface) : OSStatus{noErr};
}

} // namespace
} // namespace loom::standin

using namespace loom::standin;

extern "C" {

AudioComponent AudioComponentRegister(const AudioComponentDescription* inDesc, CFStringRef inName, UInt32 inVersion,
                                      AudioComponentFactoryFunction inFactory) {
    if (inDesc == nullptr || inFactory == nullptr) return nullptr;
    return add(*inDesc, inName, inVersion, inFactory);
}

AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc) {
    return find_next(inComponent, inDesc);
}

OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc) {
    OpaqueAudioComponent found;
    if (outDesc == nullptr || inComponent == nullptr || !registered(inComponent, found)) return kAudio_ParamError;
    *outDesc = found.description;
    return noErr;
}

OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance) {
    return instance_new(inComponent, outInstance);
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance) { return instance_dispose(inInstance); }

} // extern "C"

// Property listeners: registration, removal, and the calls that follow a property change.

#include "loom/au/instance.hpp"

#include <mutex>
#include <vector>

namespace loom::au {

OSStatus add_property_listener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                               void* ref_con) noexcept {
    Instance& unit = *Instance::from(self);
    const std::lock_guard lock(unit.listeners.mutex);
    unit.listeners.value.push_back(Listener{.proc = proc, .ref_con = ref_con, .property = id});
    return noErr;
}

OSStatus remove_property_listener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc) noexcept {
    Instance& unit = *Instance::from(self);
    const std::lock_guard lock(unit.listeners.mutex);
    std::erase_if(unit.listeners.value,
                  [&](const Listener& listener) { return listener.property == id && listener.proc == proc; });
    return noErr;
}

OSStatus remove_property_listener_with_user_data(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                                 void* ref_con) noexcept {
    Instance& unit = *Instance::from(self);
    const std::lock_guard lock(unit.listeners.mutex);
    std::erase_if(unit.listeners.value, [&](const Listener& listener) {
        return listener.property == id && listener.proc == proc && listener.ref_con == ref_con;
    });
    return noErr;
}

void Instance::notify(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element) {
    // Called outside the lock, from a copy: a listener may add or remove listeners, itself
    // included, and every listener registered when the change happened hears of it once. A
    // null procedure is kept on the list (a host may remove it) but never called.
    std::vector<Listener> calls;
    {
        const std::lock_guard lock(listeners.mutex);
        for (const Listener& listener : listeners.value)
            if (listener.property == property && listener.proc != nullptr) calls.push_back(listener);
    }
    for (const Listener& listener : calls) listener.proc(listener.ref_con, component, property, scope, element);
}

} // namespace loom::au

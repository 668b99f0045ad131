// The selector table: the plain function that serves each selector the unit implements.

#include "loom/au/instance.hpp"

namespace loom::au {

namespace {

// Every method is an ordinary function of its selector's exact type; hosts call it through
// that type, so it is only cast to the generic method type for the table.
template <class Method>
AudioComponentMethod method(Method m) noexcept {
    return reinterpret_cast<AudioComponentMethod>(m);
}

} // namespace

AudioComponentMethod au_lookup(SInt16 selector) noexcept {
    switch (selector) {
    case kAudioUnitInitializeSelect: return method<AudioUnitInitializeProc>(initialize);
    case kAudioUnitUninitializeSelect: return method<AudioUnitUninitializeProc>(uninitialize);
    case kAudioUnitGetPropertyInfoSelect: return method<AudioUnitGetPropertyInfoProc>(get_property_info);
    case kAudioUnitGetPropertySelect: return method<AudioUnitGetPropertyProc>(get_property);
    case kAudioUnitSetPropertySelect: return method<AudioUnitSetPropertyProc>(set_property);
    case kAudioUnitGetParameterSelect: return method<AudioUnitGetParameterProc>(get_parameter);
    case kAudioUnitSetParameterSelect: return method<AudioUnitSetParameterProc>(set_parameter);
    case kAudioUnitResetSelect: return method<AudioUnitResetProc>(reset);
    case kAudioUnitAddPropertyListenerSelect: return method<AudioUnitAddPropertyListenerProc>(add_property_listener);
    case kAudioUnitRemovePropertyListenerSelect:
        return method<AudioUnitRemovePropertyListenerProc>(remove_property_listener);
    case kAudioUnitRenderSelect: return method<AudioUnitRenderProc>(render);
    case kAudioUnitAddRenderNotifySelect: return method<AudioUnitAddRenderNotifyProc>(add_render_notify);
    case kAudioUnitRemoveRenderNotifySelect: return method<AudioUnitRemoveRenderNotifyProc>(remove_render_notify);
    case kAudioUnitScheduleParametersSelect: return method<AudioUnitScheduleParametersProc>(schedule_parameters);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return method<AudioUnitRemovePropertyListenerWithUserDataProc>(remove_property_listener_with_user_data);
    case kMusicDeviceMIDIEventSelect: return method<MusicDeviceMIDIEventProc>(midi_event);
    case kMusicDeviceSysExSelect: return method<MusicDeviceSysExProc>(sysex);
    default: return nullptr;
    }
}

} // namespace loom::au

// Class info: the unit's saved state as hosts keep it, a dictionary of the component's
// identity, the preset name and the parameter state bytes.

#include "properties.hpp"

#include "loom/core/state.hpp"

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace loom::au {

namespace {

// The identity entries, in the order they are added and checked, with the member of the
// component description each must equal.
struct IdentityKey {
    std::string_view key;
    OSType AudioComponentDescription::*member;
};
constexpr std::array<IdentityKey, 3> IDENTITY = {{
    {kAUPresetTypeKey, &AudioComponentDescription::componentType},
    {kAUPresetSubtypeKey, &AudioComponentDescription::componentSubType},
    {kAUPresetManufacturerKey, &AudioComponentDescription::componentManufacturer},
}};

// Four-character codes travel as signed 32-bit numbers.
std::int32_t as_signed(OSType code) noexcept { return static_cast<std::int32_t>(code); }

} // namespace

sys::Owned class_info(const Instance& unit) {
    const CFMutableDictionaryRef dictionary = sys::make_dictionary();
    sys::Owned owner(dictionary);
    // Each value is made here and retained by the dictionary; ours goes right after.
    const auto add = [dictionary](std::string_view key, CFTypeRef made) {
        const sys::Owned value(made);
        sys::set_entry(dictionary, key, value.get());
    };
    add(kAUPresetVersionKey, sys::make_int32(0));
    for (const IdentityKey& identity : IDENTITY)
        add(identity.key, sys::make_int32(as_signed(unit.description.*identity.member)));
    std::string name;
    {
        const std::lock_guard lock(unit.preset_name.mutex);
        name = unit.preset_name.value;
    }
    add(kAUPresetNameKey, sys::make_string(name));
    add(kAUPresetDataKey, sys::make_data(state::save(unit.param_set)));
    return owner;
}

OSStatus apply_class_info(Instance& unit, CFPropertyListRef list) noexcept {
    if (!sys::is_dictionary(list)) return kAudioUnitErr_InvalidPropertyValue;
    const auto dictionary = static_cast<CFDictionaryRef>(list);
    for (const IdentityKey& identity : IDENTITY) {
        const std::optional<std::int32_t> code = sys::int32_from_cf(sys::entry(dictionary, identity.key));
        if (!code || *code != as_signed(unit.description.*identity.member)) return kAudioUnitErr_InvalidPropertyValue;
    }
    if (std::optional<std::string> name = sys::string_from_cf(sys::entry(dictionary, kAUPresetNameKey))) {
        const std::lock_guard lock(unit.preset_name.mutex);
        unit.preset_name.value = std::move(*name);
    }
    const CFTypeRef data = sys::entry(dictionary, kAUPresetDataKey);
    if (data == nullptr) return noErr;
    const std::optional<std::span<const std::uint8_t>> bytes = sys::bytes_from_cf(data);
    if (!bytes || !state::load(unit.param_set, *bytes)) return kAudioUnitErr_InvalidPropertyValue;
    return noErr;
}

} // namespace loom::au

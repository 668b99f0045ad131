#pragma once
// What the property, class info and parameter code of the Audio Unit wrapper share: the
// property table's answer for one property, the stream format check, the channel
// configurations, class info, and the contents of the six parameter properties.

#include "loom/au/instance.hpp"
#include "loom/au/sys.hpp"

#include <cstdint>
#include <expected>
#include <vector>

namespace loom::au {

// Size in bytes and writability of a property the unit has in a scope and element.
struct PropertySize {
    UInt32 size = 0;
    bool writable = false;
};

// [any-thread] The property table's answer, or the status that refuses the property. The
// checks run in order: property id, scope, element, then the property's own check (an
// input-scope property of an instrument, a parameter id, a parameter with value strings).
std::expected<PropertySize, OSStatus> property_info(const Instance& unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                                    AudioUnitElement element) noexcept;

// An acceptable stream format's channel count and sample rate.
struct AcceptedFormat {
    std::uint32_t channels = 0;
    double sample_rate = 0.0;
};

// [any-thread] Non-interleaved, packed 32-bit float linear PCM, one frame per packet, a channel
// count within the unit's bounds and a finite rate above 0; else kAudioUnitErr_FormatNotSupported.
std::expected<AcceptedFormat, OSStatus> accept_format(const Instance& unit,
                                                      const AudioStreamBasicDescription& format) noexcept;

// [any-thread] The channel configurations: (0, n) for n from the minimum to min(maximum, 16) on
// an instrument; the single (-1, -1) for an effect taking any count from 1 to 64; else (n, n)
// for every n within the bounds.
std::vector<AUChannelInfo> channel_infos(const Instance& unit);

// [main-thread] A new class info dictionary (+1): version 0, type, subtype, manufacturer, the
// preset name and the parameter state bytes under "data".
sys::Owned class_info(const Instance& unit);

// [main-thread] Restores the preset name and the parameter values from a borrowed class info
// dictionary. One of another component is refused before anything changes; the name is taken
// before "data" is looked at. kAudioUnitErr_InvalidPropertyValue for anything unusable.
OSStatus apply_class_info(Instance& unit, CFPropertyListRef list) noexcept;

// [main-thread] The number of parameter ids the unit offers now.
std::uint32_t parameter_count(const Instance& unit) noexcept;

// [main-thread] Writes the value of one of the six parameter properties (list, info, value
// strings, string from value, ID name, value from string) into `data`, which holds at least
// `size` bytes, the size `property_info` gave; the in/out records are read from `data` first.
// A status other than 0 leaves `data` as it was.
OSStatus write_parameter_property(const Instance& unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, void* data, UInt32 size) noexcept;

} // namespace loom::au

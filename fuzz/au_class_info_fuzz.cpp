// Fuzz target: restoring Audio Unit class info. A Kiln unit is given parameter values and a
// preset name, then up to four property lists built from the input through
// kAudioUnitProperty_ClassInfo: class info dictionaries with keys left out, values of the
// wrong kind, numbers of every CFNumberType and out of range, names refused as invalid UTF-8
// or longer than 1023 bytes, parameter states cut short, padded, huge or wrong; also lists that
// are not dictionaries, and null. Each restore must return what the dictionary calls for
// (worked out from the dictionary, independently of the unit), leave the parameters and the
// name as they should be, and leave class info that reads back whole and restores into a
// second unit. Every CoreFoundation object is released; the leak check catches any the unit
// keeps.
//
// Layout: the description (1 byte: below 128 Kiln's codes, else three raw 32-bit codes); for
// each of Kiln's four parameters a byte (odd: set it to the raw float that follows); a byte
// (odd: set the present preset to a raw number and a name); then property lists until the
// input ends (at most four).
#include "au_host.hpp"

namespace {

using loom::fuzz::expect;
using loom::fuzz::Reader;
namespace au = loom::fuzz::au;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    AudioComponentDescription description = au::KILN;
    if (in.byte() >= 128) {
        description.componentType = in.u32();
        description.componentSubType = in.u32();
        description.componentManufacturer = in.u32();
    }
    au::Objects objects;
    au::Builder build(in, objects, description);
    const au::Unit unit(description, nullptr);
    loom::ParamSet shadow = au::shadow_params();
    std::string preset_name = "Untitled";

    for (std::size_t i = 0; i < au::PARAM_COUNT; ++i) {
        if (in.byte() % 2 == 0) continue;
        const float value = in.any_float();
        const OSStatus status =
            unit.set_parameter(static_cast<AudioUnitParameterID>(i * 128), kAudioUnitScope_Global, 0, value, 0);
        au::expect_status(status, std::isfinite(value) ? 0 : kAudioUnitErr_InvalidParameter, "set_parameter");
        if (status == 0) shadow.at(i).set(value);
    }
    if (in.byte() % 2 == 1) {
        const AUPreset preset = {.presetNumber = static_cast<SInt32>(in.u32()),
                                 .presetName =
                                     in.byte() % 2 == 0 ? build.name() : static_cast<CFStringRef>(build.any())};
        au::expect_status(
            unit.set_property(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, sizeof preset), 0,
            "setting the present preset");
        if (const std::optional<std::string> name = au::host_text(preset.presetName)) preset_name = *name;
    }
    au::check_params(unit, shadow);

    for (int round = 0; round < 4 && !in.empty(); ++round) {
        const CFPropertyListRef list = build.property_list();
        const OSStatus expected = au::restore_class_info(list, description, preset_name, shadow);
        const OSStatus status =
            unit.set_property(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &list, sizeof list);
        au::expect_status(status, expected, "restoring class info");
        au::check_params(unit, shadow);
        expect(au::preset_name_of(unit) == preset_name, "restoring class info left another preset name");
        au::check_class_info(unit, description, preset_name, shadow);
    }
    return 0;
}

#pragma once
// The plug-ins of plugins/, one row each, for the tests every one of them passes: what the
// row names is all those tests know of a plug-in.

#include "kiln/identity.hpp"
#include "kiln/kiln.hpp"
#include "reel/identity.hpp"
#include "reel/reel.hpp"

#include "loom/core/identity.hpp"
#include "loom/core/inner.hpp"
#include "loom/core/param.hpp"

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace loom::test {

struct PluginRow {
    const char* name;
    const Identity* identity;
    std::span<const ParamInfo> params; // the parameter table
    const char* clap_path;             // the CLAP module
    const char* au_path;               // the Audio Unit module
    const char* vst3_path;             // the VST 3 bundle
    const char* lv2_path;              // the LV2 module in its bundle
    const char* factory;               // its factory function
    std::uint32_t subtype;             // the subtype code a host registers it with
    std::unique_ptr<Inner> (*make)();  // the plug-in object, held as the wrappers hold it
};

inline const PluginRow PLUGINS[] = {
    {"Kiln", &kiln::IDENTITY, kiln::PARAMS, KILN_CLAP_PATH, KILN_AU_PATH, KILN_VST3_PATH, KILN_LV2_PATH, "KilnFactory",
     0x4B696C6E, // 'Kiln'
     make_inner<kiln::Kiln>},
    {"Reel", &reel::IDENTITY, reel::PARAMS, REEL_CLAP_PATH, REEL_AU_PATH, REEL_VST3_PATH, REEL_LV2_PATH, "ReelFactory",
     0x5265656C, // 'Reel'
     make_inner<reel::Reel>},
};

inline void PrintTo(const PluginRow& row, std::ostream* out) { *out << row.name; }

// A value of parameter `info` that moves with `n`: whole steps for a Choice or Toggle, else a
// point of its range that wanders irregularly.
inline float wandering_value(const ParamInfo& info, std::size_t index, std::size_t n) {
    if (info.kind == ParamKind::Choice || info.kind == ParamKind::Toggle)
        return static_cast<float>((n + index) % (static_cast<std::size_t>(info.max) + 1));
    const double f = static_cast<double>((n * 37 + index * 61) % 100) / 99.0;
    return static_cast<float>(static_cast<double>(info.min) + f * static_cast<double>(info.max - info.min));
}

} // namespace loom::test

#pragma once
// moduleinfo.json, the description of a VST 3 module that lets a host list its classes without
// loading it: written from the module's own factory, so that it matches the factory exactly.

#include "loom/vst3/abi.hpp"

#include <string>
#include <string_view>

namespace loom::vst3 {

// [main-thread] The JSON text for the module `name` whose factory is `factory`; the module's
// version is its first class's.
std::string module_info_json(IPluginFactory& factory, std::string_view name);

} // namespace loom::vst3

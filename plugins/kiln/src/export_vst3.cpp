// Kiln's VST 3 export unit: `GetPluginFactory`, `ModuleEntry` and `ModuleExit` over the Kiln
// type and its identity texts.

#include "kiln/identity.hpp"
#include "kiln/kiln.hpp"

#include "loom/vst3/export.hpp"

LOOM_VST3_EXPORT(kiln::Kiln, kiln::IDENTITY);

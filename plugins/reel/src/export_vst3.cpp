// Reel's VST 3 export unit: `GetPluginFactory`, `ModuleEntry` and `ModuleExit` over the Reel
// type and its identity texts.

#include "reel/identity.hpp"
#include "reel/reel.hpp"

#include "loom/vst3/export.hpp"

LOOM_VST3_EXPORT(reel::Reel, reel::IDENTITY);

// Tiny's VST 3 export unit: `GetPluginFactory`, `ModuleEntry` and `ModuleExit`.

#include "tiny.hpp"

#include "loom/vst3/export.hpp"

LOOM_VST3_EXPORT(tiny::Tiny, tiny::IDENTITY);

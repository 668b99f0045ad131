// The test plug-in's VST 3 export unit.

#include "test_plugin.hpp"

#include "loom/vst3/export.hpp"

LOOM_VST3_EXPORT(loom::test::GainPlugin, loom::test::TEST_IDENTITY);

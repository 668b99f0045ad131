// Tiny's LV2 export unit: `lv2_descriptor`, and the registry its bundle writer reads.

#include "tiny.hpp"

#include "loom/lv2/export.hpp"

LOOM_LV2_EXPORT(tiny::Tiny, tiny::IDENTITY);

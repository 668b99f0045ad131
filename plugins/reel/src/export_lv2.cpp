// Reel's LV2 export unit: `lv2_descriptor` over the Reel type and its identity texts.

#include "reel/identity.hpp"
#include "reel/reel.hpp"

#include "loom/lv2/export.hpp"

LOOM_LV2_EXPORT(reel::Reel, reel::IDENTITY);

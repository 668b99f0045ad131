// Kiln's LV2 export unit: `lv2_descriptor` over the Kiln type and its identity texts.

#include "kiln/identity.hpp"
#include "kiln/kiln.hpp"

#include "loom/lv2/export.hpp"

LOOM_LV2_EXPORT(kiln::Kiln, kiln::IDENTITY);

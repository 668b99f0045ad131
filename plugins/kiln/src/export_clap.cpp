// Kiln's CLAP export unit: `clap_entry` over the Kiln type and its identity texts.

#include "kiln/identity.hpp"
#include "kiln/kiln.hpp"

#include "loom/clap/export.hpp"

LOOM_CLAP_EXPORT(kiln::Kiln, kiln::IDENTITY);

// Reel's CLAP export unit: `clap_entry` over the Reel type and its identity texts.

#include "reel/identity.hpp"
#include "reel/reel.hpp"

#include "loom/clap/export.hpp"

LOOM_CLAP_EXPORT(reel::Reel, reel::IDENTITY);

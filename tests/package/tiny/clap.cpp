// Tiny's CLAP export unit: `clap_entry`.

#include "tiny.hpp"

#include "loom/clap/export.hpp"

LOOM_CLAP_EXPORT(tiny::Tiny, tiny::IDENTITY);

// Tiny's Audio Unit export unit: the factory function `TinyFactory`.

#include "tiny.hpp"

#include "loom/au/export.hpp"

LOOM_AU_EXPORT(tiny::Tiny, TinyFactory);

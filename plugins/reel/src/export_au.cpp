// Reel's Audio Unit export unit: the factory function `ReelFactory` over the Reel type. The
// component's type, subtype and manufacturer codes come from the host's registration (the
// bundle's Info.plist on macOS).

#include "reel/reel.hpp"

#include "loom/au/export.hpp"

LOOM_AU_EXPORT(reel::Reel, ReelFactory);

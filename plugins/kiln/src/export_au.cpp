// Kiln's Audio Unit export unit: the factory function `KilnFactory` over the Kiln type. The
// component's type, subtype and manufacturer codes come from the host's registration (the
// bundle's Info.plist on macOS).

#include "kiln/kiln.hpp"

#include "loom/au/export.hpp"

LOOM_AU_EXPORT(kiln::Kiln, KilnFactory);

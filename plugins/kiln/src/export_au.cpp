// Kiln's Audio Unit export unit: the factory function that the host's component manager calls,
// forwarding to the generic wrapper. The component's type, subtype and manufacturer codes come
// from the host's registration (the bundle's Info.plist on macOS).

#include "kiln/kiln.hpp"

#include "loom/au/wrapper.hpp"

extern "C" [[gnu::visibility("default")]] AudioComponentPlugInInterface*
KilnFactory(const AudioComponentDescription* description) {
    return loom::au::factory<kiln::Kiln>(description);
}

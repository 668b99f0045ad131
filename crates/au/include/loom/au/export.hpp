#pragma once
// A plug-in library's Audio Unit export, written once: the factory function that the host's
// component manager calls, with C linkage, forwarding to the generic wrapper. A plug-in's export
// unit (built with `loom_add_au_plugin`, whose FACTORY names the same function) is one line:
//
//   LOOM_AU_EXPORT(kiln::Kiln, KilnFactory);
//
// The component's type, subtype and manufacturer codes come from the host's registration (the
// bundle's Info.plist on macOS), not from the library.

#include "loom/au/sdk.hpp"
#include "loom/au/wrapper.hpp"

// Defines the factory function `factory_name`, the library's only export, building units of
// plug-in type `plugin_type`: the address of a new unit's interface, or null for a null
// description. Once per library, at namespace scope.
#define LOOM_AU_EXPORT(plugin_type, factory_name)                                                                      \
    extern "C" [[gnu::visibility("default")]] AudioComponentPlugInInterface* factory_name(                             \
        const AudioComponentDescription* description) noexcept {                                                       \
        return ::loom::au::factory<plugin_type>(description);                                                          \
    }                                                                                                                  \
    static_assert(true, "a semicolon after LOOM_AU_EXPORT(...)")

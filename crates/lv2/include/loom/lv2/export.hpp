#pragma once
// A plug-in library's LV2 export, written once: `Export<ThePlugin, IDENTITY>` holds the registry
// of the plug-in's identity texts, object factory and layout. A plug-in's export unit (built with
// `loom_add_lv2_plugin`) is one line:
//
//   LOOM_LV2_EXPORT(kiln::Kiln, kiln::IDENTITY);
//
// which defines the library's only exported symbol, `lv2_descriptor`, with C linkage, and
// `bundle_registry` for the bundle writer that the same sources are linked into at build time.

#include "loom/core/identity.hpp"
#include "loom/core/inner.hpp"
#include "loom/core/plugin.hpp"
#include "loom/lv2/registry.hpp"

#include <lv2/core/lv2.h>

#include <cstdint>

namespace loom::lv2 {

// The LV2 statics of one plug-in library offering plug-in type `P`, described by `ID`.
template <Plugin P, const Identity& ID>
struct Export {
    // The variants and descriptors built from `ID` and `P::layout`, once, on first use; they
    // live until the library unloads.
    static constinit inline Registry REGISTRY{ID, make_inner<P>, P::layout};
};

} // namespace loom::lv2

// Defines `lv2_descriptor`, the library's only export, and `loom::lv2::bundle_registry` for
// plug-in type `plugin_type` described by the `loom::Identity` `identity` (an object of static
// storage). Once per library, at namespace scope.
#define LOOM_LV2_EXPORT(plugin_type, identity)                                                                         \
    ::loom::lv2::Registry& ::loom::lv2::bundle_registry() {                                                            \
        return ::loom::lv2::Export<plugin_type, identity>::REGISTRY;                                                   \
    }                                                                                                                  \
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {                                      \
        return ::loom::lv2::descriptor(::loom::lv2::Export<plugin_type, identity>::REGISTRY, index);                   \
    }                                                                                                                  \
    static_assert(true, "a semicolon after LOOM_LV2_EXPORT(...)")

#pragma once
// A plug-in library's CLAP export, written once: `Export<ThePlugin, IDENTITY>` holds the
// registry of the plug-in's identity texts, the factory and the entry record, and the six
// functions behind them that forward to the generic wrapper. A plug-in's export unit (built
// with `loom_add_clap_plugin`) is one line:
//
//   LOOM_CLAP_EXPORT(kiln::Kiln, kiln::IDENTITY);
//
// which defines the library's only exported symbol, `clap_entry`, with C linkage.

#include "loom/clap/abi.hpp"
#include "loom/clap/descriptor.hpp"
#include "loom/clap/wrapper.hpp"
#include "loom/core/identity.hpp"
#include "loom/core/inner.hpp"
#include "loom/core/plugin.hpp"

#include <cstdint>

namespace loom::clap {

// The CLAP statics of one plug-in library offering the one plug-in `P`, described by `ID`.
template <Plugin P, const Identity& ID>
struct Export {
    // The descriptor built from `ID`, once, on first use; it lives until the library unloads.
    static constinit inline Registry REGISTRY{ID};

    // [any-thread] `clap_plugin_entry.init`: builds the descriptor if needed; true. The path
    // is not used.
    static bool entry_init(const char* /*plugin_path*/) noexcept { return loom::clap::entry_init(REGISTRY); }
    // [any-thread] `clap_plugin_entry.deinit`: nothing; the descriptor stays built.
    static void entry_deinit() noexcept {}
    // [any-thread] `get_plugin_count`: 1.
    static std::uint32_t factory_count(const clap_plugin_factory_t* /*factory*/) noexcept { return 1; }
    // [any-thread] `get_plugin_descriptor`: the descriptor for index 0, else null.
    static const clap_plugin_descriptor_t* factory_descriptor(const clap_plugin_factory_t* /*factory*/,
                                                              std::uint32_t index) noexcept {
        return loom::clap::factory_descriptor(REGISTRY, index);
    }
    // [main-thread] `create_plugin`: a new instance of a default-constructed `P`, or null.
    static const clap_plugin_t* factory_create(const clap_plugin_factory_t* /*factory*/, const clap_host_t* host,
                                               const char* plugin_id) noexcept {
        return loom::clap::factory_create(REGISTRY, host, plugin_id, make_inner<P>);
    }

    static constexpr clap_plugin_factory_t FACTORY = {factory_count, factory_descriptor, factory_create};

    // [any-thread] `clap_plugin_entry.get_factory`: `FACTORY` for "clap.plugin-factory", else null.
    static const void* entry_get_factory(const char* factory_id) noexcept {
        return loom::clap::entry_get_factory(factory_id, FACTORY);
    }

    // What the library exports as `clap_entry`: CLAP 1.2.10 and the three functions above.
    static constexpr clap_plugin_entry_t ENTRY = {CLAP_VERSION, entry_init, entry_deinit, entry_get_factory};
};

} // namespace loom::clap

// Defines `clap_entry`, the library's only export, for plug-in type `plugin_type` described by
// the `loom::Identity` `identity` (an object of static storage). Once per library, at namespace
// scope.
#define LOOM_CLAP_EXPORT(plugin_type, identity)                                                                        \
    extern "C" [[gnu::visibility("default")]] const ::loom::clap::clap_plugin_entry_t clap_entry =                     \
        ::loom::clap::Export<plugin_type, identity>::ENTRY

#pragma once
// The plug-ins one LV2 library offers and their `LV2_Descriptor`s, built once per library from
// the plug-in's identity texts and bus layout. Not the instance (instance.hpp) nor the Turtle
// data (turtle.hpp), which read the same variants.
//
// An export unit (one per plug-in library, built with `loom_add_lv2_plugin`) holds a constinit
// `Registry` over the plug-in's `Identity`, `make_inner<ThePlugin>` and `ThePlugin::layout`,
// exports `lv2_descriptor` forwarding to `descriptor` below, and defines `bundle_registry` for
// the bundle writer that runs at build time: LOOM_LV2_EXPORT (export.hpp) writes all of it, and
// crates/lv2/tests/test_plugin_export.cpp spells it out.

#include "loom/core/identity.hpp"
#include "loom/core/inner.hpp"
#include "loom/core/plugin.hpp"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loom::lv2 {

// One plug-in URI of the library: the plug-in at a fixed channel count.
struct Variant {
    std::string uri = {};       // the plug-in's URI
    std::string name = {};      // doap:name: the identity's name, " (mono)" added for the mono variant
    std::uint32_t channels = 2; // audio inputs and outputs, 1..64
};

struct Registry;

// One `LV2_Descriptor` handed to hosts, with what `instantiate` needs to find its way back.
// `raw` is the first member: the descriptor address hosts pass to `instantiate` is this record's.
struct Descriptor {
    LV2_Descriptor raw = {};
    Registry* registry = nullptr;
    std::uint32_t channels = 2;
};

// Everything built from the registry on first use; never changed, moved or freed until the
// library is unloaded, since hosts keep the descriptor and URI addresses.
struct Descriptors {
    std::string state_key = {}; // the state property's key: the base URI followed by "#state"
    std::vector<Variant> variants = {};
    std::vector<Descriptor> list = {}; // one per variant, in the same order
};

// Binds one plug-in type to its identity; one static per plug-in library.
struct Registry {
    const Identity& identity;
    std::unique_ptr<Inner> (*make)() = nullptr; // a new default-constructed plug-in object
    Layout (*layout)() = nullptr;               // the plug-in type's bus layout
    std::once_flag once = {};
    std::optional<Descriptors> built = {};

    constexpr Registry(const Identity& i, std::unique_ptr<Inner> (*m)(), Layout (*l)()) noexcept
        : identity(i), make(m), layout(l) {}
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // [any-thread] The variants and their descriptors, built on the first call; racing callers
    // wait for the one that builds and get the same record.
    const Descriptors& descriptors();
};

// [any-thread] The URI every variant of a plug-in derives from: the identity's `url` without
// a final "/", then "/plugins/" and the last dot-separated part of its `id`
// ("https://velloran-labs.com" and "velloran-labs.kiln" give
// "https://velloran-labs.com/plugins/kiln"); "urn:loom:" and the `id` when `url` is empty.
// Bytes other than letters, digits and "-._~" in the `id` part are percent-encoded.
std::string base_uri(const Identity& identity);

// [any-thread] The plug-ins a library offers for a layout: the default channel count of its
// first input bus under the base URI, then, when that bus also takes 1 channel and the default
// is not 1, a mono variant under the base URI followed by "#mono".
std::vector<Variant> variants(const Identity& identity, const Layout& layout);

// [any-thread] `lv2_descriptor`: the descriptor of variant `index`; null past the last.
const LV2_Descriptor* descriptor(Registry& registry, std::uint32_t index) noexcept;

// [build] Defined by each export unit: its registry, for the bundle writer.
Registry& bundle_registry();

} // namespace loom::lv2

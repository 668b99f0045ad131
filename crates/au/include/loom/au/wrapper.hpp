#pragma once
// The Audio Unit wrapper's entry: the factory that a plug-in's export unit forwards to. An
// export unit (one per plug-in library, built with `loom_add_au_plugin`) defines its factory
// function with C linkage and has it return `factory<ThePlugin>(description)`: `LOOM_AU_EXPORT`
// in loom/au/export.hpp does exactly that.

#include "loom/au/sdk.hpp"
#include "loom/core/inner.hpp"
#include "loom/core/plugin.hpp"

#include <memory>

namespace loom::au {

// [main-thread] A new, uninitialized unit of the object `make` builds; the address of its
// interface, which is also the `self` of every selector function. Null for a null description,
// and then nothing is built.
AudioComponentPlugInInterface* factory(const AudioComponentDescription* description,
                                       std::unique_ptr<Inner> (*make)()) noexcept;

template <Plugin P>
AudioComponentPlugInInterface* factory(const AudioComponentDescription* description) noexcept {
    return factory(description, make_inner<P>);
}

} // namespace loom::au

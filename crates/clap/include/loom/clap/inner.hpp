#pragma once
// The CLAP wrapper holds plug-in objects through the framework's `Inner` view
// (loom/core/inner.hpp) and calls its first six operations; these names bring the view, its
// `Adapter` and `make_inner` into the wrapper's namespace for export units and tests.

#include "loom/core/inner.hpp"

namespace loom::clap {

using loom::Adapter;
using loom::Inner;
using loom::make_inner;

} // namespace loom::clap

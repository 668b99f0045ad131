#pragma once
// loom info for a VST 3 module: its factory, and for each audio module class its description,
// parameters, buses, latency, tail and state, laid out as for a CLAP plug-in (info.cpp).

#include "loom/tool/commands.hpp"

#include <string>

namespace loom::tool {

// Prints what the VST 3 module at `path` (a bundle folder or its shared object) offers; gives
// the exit code (an error is one line on the error stream).
int describe_vst3(const std::string& path, Console& console);

} // namespace loom::tool

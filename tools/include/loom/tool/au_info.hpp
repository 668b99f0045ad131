#pragma once
// loom info for an Audio Unit: the registration loom made for it, its parameters, channel
// configurations, stream formats, latency, tail and class info, laid out as for a CLAP
// plug-in (info.cpp).

#include "loom/tool/commands.hpp"

#include <string>

namespace loom::tool {

// Prints what the Audio Unit of module `path`, made by its factory function `factory`,
// offers; gives the exit code (an error is one line on the error stream).
int describe_audio_unit(const std::string& path, const std::string& factory, Console& console);

} // namespace loom::tool

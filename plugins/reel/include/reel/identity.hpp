#pragma once
// Reel's identity texts, the same for every format it ships in.

#include "loom/core/identity.hpp"

#include <string_view>

namespace reel {

// What Reel is, in CLAP feature words.
inline constexpr std::string_view FEATURES[] = {"audio-effect", "delay", "stereo"};

inline constexpr loom::Identity IDENTITY = {
    .id = "velloran-labs.reel",
    .name = "Reel",
    .vendor = "Velloran Labs",
    .url = "https://velloran-labs.com",
    .version = "0.1.0",
    .description = "A stereo tape echo: repeats that drift with wow and flutter, darken, saturate and compress, "
                   "straight or ping-pong.",
    .features = FEATURES};

} // namespace reel

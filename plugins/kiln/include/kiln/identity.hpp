#pragma once
// Kiln's identity texts, the same for every format it ships in.

#include "loom/core/identity.hpp"

#include <string_view>

namespace kiln {

// What Kiln is, in CLAP feature words.
inline constexpr std::string_view FEATURES[] = {"audio-effect", "distortion"};

inline constexpr loom::Identity IDENTITY = {
    .id = "velloran-labs.kiln",
    .name = "Kiln",
    .vendor = "Velloran Labs",
    .url = "https://velloran-labs.com",
    .version = "0.1.0",
    .description = "Pushes the signal into a soft or hard clipper, then rolls off the highs with a one-pole low-pass.",
    .features = FEATURES};

} // namespace kiln

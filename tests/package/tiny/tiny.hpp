#pragma once
// Tiny, a level control, written as a plug-in developer outside loom's tree writes one: a
// parameter table, a description and a layout made into a plug-in by loom's graph plug-in, and
// its identity texts. Its one parameter, Level, drives a gain block: each sample comes out
// multiplied by 10^(level / 20).

#include "loom/blocks/graph_plugin.hpp"
#include "loom/core/identity.hpp"
#include "loom/core/param.hpp"
#include "loom/core/plugin.hpp"

#include <array>
#include <string_view>

namespace tiny {

inline constexpr std::array<loom::ParamInfo, 1> PARAMS = {{
    {.id = "level",
     .name = "Level",
     .description = "How much louder or quieter the sound comes out.",
     .unit = "dB",
     .min = -48.0f,
     .max = 12.0f,
     .default_value = 0.0f,
     .kind = loom::ParamKind::Float},
}};

struct Design {
    static constexpr const std::array<loom::ParamInfo, 1>& PARAMS = tiny::PARAMS;
    static constexpr std::string_view GRAPH = R"({"block":"gain","args":{"gain_db":"level"}})";
    // One input bus "Main" of 1 to 64 channels, one output bus "Main" of any count.
    static loom::Layout layout() {
        return {.inputs = {{.name = "Main", .channels = loom::Range{1, 64}}},
                .outputs = {{.name = "Main", .channels = loom::Any{}}}};
    }
};

using Tiny = loom::GraphPlugin<Design>;

inline constexpr std::string_view FEATURES[] = {"audio-effect", "utility"};

inline constexpr loom::Identity IDENTITY = {.id = "outside.tiny",
                                            .name = "Tiny",
                                            .vendor = "Outside",
                                            .url = "https://outside.invalid",
                                            .version = "1.0.0",
                                            .description = "Turns the level up or down.",
                                            .features = FEATURES};

} // namespace tiny

#pragma once
// A reproducible test input: white noise in [-1, 1) per channel from a linear congruential
// generator, the same for every format's tests.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiln::test {

inline std::vector<std::vector<float>> noise(std::size_t channels, std::size_t frames, std::uint32_t seed) {
    std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
    for (auto& channel : out)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        }
    return out;
}

} // namespace kiln::test

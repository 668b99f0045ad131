#pragma once
// Channels side by side. In a recursive filter every output sample waits for the one before
// it, so one channel run alone leaves the processor waiting out the latency of each step of
// its recurrence. Run in one loop, the recurrences of several channels are independent chains
// the processor overlaps. Each channel keeps its own arithmetic in its own order, so its
// samples are bit for bit those it gets when it runs alone.

#include <array>
#include <cstddef>

namespace loom {

// The samples of `width` channels, one pointer per channel.
template <std::size_t Width>
using Lanes = std::array<float*, Width>;

// [audio-thread] Calls `kernel.template operator()<W>(first)` on groups of channels that
// cover channels `first` .. `count` − 1 in order: groups of `Width` channels while that many
// are left, then of half as many, down to single channels. For example 7 channels with a width
// of 4 run as 0-3, 4-5 and 6.
template <std::size_t Width, class Kernel>
void side_by_side(std::size_t first, std::size_t count, Kernel& kernel) noexcept {
    static_assert(Width >= 1 && (Width & (Width - 1)) == 0, "a width is a power of two");
    for (; first + Width <= count; first += Width) kernel.template operator()<Width>(first);
    if constexpr (Width > 1) side_by_side<Width / 2>(first, count, kernel);
}

} // namespace loom

#pragma once
// Block memory at the end of a frame: the one rule every block with memory applies after each
// `process` call, to filter states, envelopes, detector and feedback memories and rings.
//
// A NaN or an infinity in the input that reaches a recursive memory stays there and turns
// every later output sample into NaN. So when a call returns, memory that is not finite is
// cleared to what `reset` leaves (0), one channel at a time; the channel starts again from
// rest and the block, its other channels and its settings carry on. Finite memory is left as
// it is, so on finite input the rule changes no sample.
//
// Values that belong together (the memories of every section of one filter channel, or one
// channel's envelope and detector memories) are cleared together. A ring is checked only where
// the call wrote: every older sample was checked when it was written, so no call scans a
// whole ring.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <span>

namespace loom {

// Memory below this magnitude is set to 0 by `settle`, out of denormal range.
inline constexpr float SILENT = 1e-20f;

// [audio-thread] One channel's memory values: when any of them is not finite they are all set
// to 0 and the result is true; otherwise nothing changes and the result is false.
inline bool clear_if_not_finite(std::span<float> memory) noexcept {
    bool finite = true;
    for (const float m : memory) finite = finite && std::isfinite(m);
    if (finite) return false;
    std::fill(memory.begin(), memory.end(), 0.0f);
    return true;
}

// [audio-thread] As above, for one channel's memory values held in separate places.
template <std::same_as<float>... Values>
bool clear_if_not_finite(Values&... memory) noexcept {
    if ((std::isfinite(memory) && ...)) return false;
    ((memory = 0.0f), ...);
    return true;
}

// [audio-thread] `clear_if_not_finite`, then every value below `SILENT` in magnitude set to 0.
inline void settle(std::span<float> memory) noexcept {
    if (clear_if_not_finite(memory)) return;
    for (float& m : memory)
        if (std::fabs(m) < SILENT) m = 0.0f;
}

// [audio-thread] A ring into which a call wrote `count` samples, the last one just before
// position `end`: those of them that are not finite are set to 0. A count of the ring's size
// or more checks the whole ring once.
inline void clear_written(std::span<float> ring, std::size_t end, std::size_t count) noexcept {
    const std::size_t size = ring.size();
    if (size == 0) return;
    count = std::min(count, size);
    std::size_t q = (end % size + size - count) % size;
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(ring[q])) ring[q] = 0.0f;
        if (++q == size) q = 0;
    }
}

} // namespace loom

/*
 * Turns a channel description (a fixed count, a range, or any) into a min–max range clamped to 1
 * through MAX_CHANNELS, picks a default count from such a range, and takes the input range from a
 * layout's first input bus.
 */
#include "loom/core/plugin.hpp"

namespace loom {

namespace {

std::uint32_t limit(std::uint32_t n) noexcept { return n < 1 ? 1 : (n > MAX_CHANNELS ? MAX_CHANNELS : n); }

struct RangeOf {
    ChannelRange operator()(Fixed f) const noexcept { return {limit(f.n), limit(f.n)}; }
    ChannelRange operator()(Range r) const noexcept {
        const std::uint32_t min = limit(r.min);
        // A maximum below the clamped minimum is raised to it: Range{4, 2} gives {4, 4}.
        return {min, r.max < min ? min : (r.max > MAX_CHANNELS ? MAX_CHANNELS : r.max)};
    }
    ChannelRange operator()(Any) const noexcept { return {1, MAX_CHANNELS}; }
};

} // namespace

ChannelRange channel_range(const Channels& channels) noexcept { return std::visit(RangeOf{}, channels); }

// Stereo is chosen whenever the range holds 2; otherwise the minimum, so {3, 8} gives 3 and {1, 1}
// gives 1.
std::uint32_t default_channels(ChannelRange range) noexcept { return range.min <= 2 && range.max >= 2 ? 2 : range.min; }

ChannelRange input_range(const Layout& layout) noexcept {
    return layout.inputs.empty() ? ChannelRange{1, MAX_CHANNELS} : channel_range(layout.inputs.front().channels);
}

} // namespace loom

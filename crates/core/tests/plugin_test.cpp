/*
 * Checks how a channel-count rule (Fixed, Range or Any) becomes a range clamped to 1–64 with a
 * default count. Also checks the compile-time Plugin concept, where a type that offers
 * is_instrument and midi counts as an instrument and plugin_midi passes events only to such a
 * type.
 */
#include "loom/core/plugin.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using loom::ChannelRange;

// Every bound is clamped into 1–64. A reversed range takes its first value for both ends, so {3,
// 2} gives {3, 3}. In every row the default is 2 clamped into the range: {1, 64} gives 2 and {4,
// 8} gives 4.
TEST(ChannelRange, LimitsEveryRuleToOneToSixtyFour) {
    struct Row {
        const char* name;
        loom::Channels rule;
        ChannelRange range;
        std::uint32_t default_count;
    };
    const Row rows[] = {
        {"FixedZero", loom::Fixed{0}, {1, 1}, 1},
        {"FixedTwo", loom::Fixed{2}, {2, 2}, 2},
        {"FixedSix", loom::Fixed{6}, {6, 6}, 6},
        {"FixedHundred", loom::Fixed{100}, {64, 64}, 64},
        {"RangeReversed", loom::Range{3, 2}, {3, 3}, 3},
        {"RangeWide", loom::Range{0, 200}, {1, 64}, 2},
        {"RangeMono", loom::Range{1, 1}, {1, 1}, 1},
        {"RangeAboveTwo", loom::Range{4, 8}, {4, 8}, 4},
        {"RangeMinAboveLimit", loom::Range{70, 80}, {64, 64}, 64},
        {"Any", loom::Any{}, {1, 64}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ChannelRange r = loom::channel_range(row.rule);
        EXPECT_EQ(r, row.range);
        EXPECT_EQ(loom::default_channels(r), row.default_count);
    }
}

// The smallest plug-in: it offers only the required operations.
struct Minimal {
    static loom::Layout layout() { return {}; }
    loom::ParamSet params() const { return set; }
    void prepare(const loom::PrepareContext&) {}
    void process(loom::Buffers, const loom::ProcessContext&) {}
    std::uint32_t latency_samples() const { return 0; }
    std::uint32_t tail_samples() const { return 0; }
    // An empty table with capacity 1 is enough to meet the concept.
    loom::ParamSet set = loom::ParamSet::with_channels({}, 1);
};

struct Instrument : Minimal {
    static constexpr bool is_instrument() { return true; }
    // Storing status plus frame shows that plugin_midi passes the first and last arguments
    // through.
    void midi(std::uint8_t status, std::uint8_t, std::uint8_t, std::uint32_t frame) { last = status + frame; }
    int last = 0;
};

// Both types meet the concept; only the one declaring is_instrument is detected as an instrument.
static_assert(loom::Plugin<Minimal>);
static_assert(loom::Plugin<Instrument>);
static_assert(!loom::plugin_is_instrument<Minimal>());
static_assert(loom::plugin_is_instrument<Instrument>());

TEST(Plugin, MidiIsIgnoredUnlessThePluginTakesIt) {
    Minimal minimal;
    // Minimal has no midi member, so this call must compile and do nothing.
    loom::plugin_midi(minimal, 0x90, 60, 100, 3); // compiles and does nothing
    Instrument instrument;
    loom::plugin_midi(instrument, 0x90, 60, 100, 3);
    EXPECT_EQ(instrument.last, 0x90 + 3);
}

} // namespace

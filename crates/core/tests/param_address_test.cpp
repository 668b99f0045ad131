// Host-facing parameter addresses: decoding and encoding ids, the expanded id list, display
// names, reading and writing values by address, and the bypass switch.

#include "loom/core/param_address.hpp"

#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace {

using loom::ParamAddress;
using loom::ParamInfo;
using loom::ParamKind;
using loom::ParamSet;

// Index 0 a whole parameter, index 1 a per-channel one, index 2 the bypass.
constexpr ParamInfo TABLE[] = {
    {.id = "mix", .name = "Mix", .min = 0, .max = 1, .default_value = 1},
    {.id = "gain", .name = "Gain", .unit = "dB", .min = -24, .max = 24, .default_value = 0, .per_channel = true},
    {.id = "bypass", .name = "Bypass", .min = 0, .max = 1, .kind = ParamKind::Toggle},
};

// A set of up to 8 channels, running 2.
class ParamAddresses : public ::testing::Test {
protected:
    // The set is built with room for 8 channels, and the constructor then sets 2 running channels.
    // This gap lets a decode row name a channel that has a cell but lies past the running count,
    // such as id 135.
    ParamAddresses() { set.set_channels(CHANNELS); }

    static constexpr std::uint32_t CHANNELS = 2;
    // A capacity of 8 gives the per-channel gain 8 cells, while CHANNELS limits which of those
    // cells the id functions expose.
    ParamSet set = ParamSet::with_channels(TABLE, 8);
};

// An empty address means the id must decode to nothing.
struct DecodeCase {
    const char* name;
    std::uint32_t id;
    std::optional<ParamAddress> address;
};

// Gives googletest a readable name for a row when it prints a failing case.
void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.name; }

// The rows fit an id of index times 128 plus channel. For example, 129 is index 1, channel 1, and
// 256 is index 2, channel 0. Ids 1 and 127 are rejected because a whole parameter only takes
// channel 0. Id 130 is channel 2, which equals the running count of 2. Id 384 is index 3, one past
// the three-entry table.
const DecodeCase DECODES[] = {
    {"WholeParameter", 0, ParamAddress{0, 0}},
    {"ChannelOfAWholeParameter", 1, std::nullopt},
    {"LastChannelBitsOfAWholeParameter", 127, std::nullopt},
    {"FirstChannel", 128, ParamAddress{1, 0}},
    {"SecondChannel", 129, ParamAddress{1, 1}},
    {"ChannelAtTheCount", 130, std::nullopt},
    {"ChannelBelowTheCellsButAboveTheCount", 135, std::nullopt},
    {"Toggle", 256, ParamAddress{2, 0}},
    {"IndexPastTheEnd", 384, std::nullopt},
    {"LargestId", 0xFFFFFFFF, std::nullopt},
};

class DecodeParamId : public ParamAddresses, public ::testing::WithParamInterface<DecodeCase> {};

// Each accepted id is also encoded back from its decoded address, so decode and encode must be
// exact inverses on every id that decodes.
TEST_P(DecodeParamId, NamesAParameterAndChannelOrNothing) {
    const DecodeCase& row = GetParam();
    const std::optional<ParamAddress> got = loom::decode_param_id(set, CHANNELS, row.id);
    ASSERT_EQ(got.has_value(), row.address.has_value());
    // A rejected id has no address to compare, so the row ends after the presence check.
    if (!got) return;
    EXPECT_EQ(got->index, row.address->index);
    EXPECT_EQ(got->channel, row.address->channel);
    EXPECT_EQ(loom::encode_param_id(got->index, got->channel), row.id);
}

INSTANTIATE_TEST_SUITE_P(All, DecodeParamId, ::testing::ValuesIn(DECODES), loom::test::RowName{});

// A per-channel parameter expands into one id per running channel at its own table position,
// between mix (0) and bypass (256). The count always equals the list's length.
TEST_F(ParamAddresses, ExpandsPerChannelParametersInPlace) {
    EXPECT_EQ(loom::param_ids(set, CHANNELS), (std::vector<std::uint32_t>{0, 128, 129, 256}));
    EXPECT_EQ(loom::param_id_count(set, CHANNELS), 4u);
    EXPECT_EQ(loom::param_ids(set, 1), (std::vector<std::uint32_t>{0, 128, 256}));
    EXPECT_EQ(loom::param_id_count(set, 1), 3u);

    // The position-th address is the position-th id of the list.
    const std::vector<std::uint32_t> ids = loom::param_ids(set, CHANNELS);
    // Checks that param_address_at gives, for each position, the address whose encoded id sits at
    // that position in param_ids.
    for (std::uint32_t position = 0; position < ids.size(); ++position) {
        SCOPED_TRACE(position);
        const std::optional<ParamAddress> address = loom::param_address_at(set, CHANNELS, position);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(loom::encode_param_id(address->index, address->channel), ids[position]);
    }
    // Position 4 equals the count of 4 and is rejected. The largest position is rejected as well,
    // not wrapped into range.
    EXPECT_FALSE(loom::param_address_at(set, CHANNELS, 4).has_value());
    EXPECT_FALSE(loom::param_address_at(set, CHANNELS, 0xFFFFFFFF).has_value());
}

// Per-channel names add the channel plus one, so channel 9 shows as "Gain 10". Whole parameters
// and the toggle show their name alone.
TEST_F(ParamAddresses, DisplayNameNumbersChannelsFromOne) {
    struct Row {
        const char* name;
        ParamAddress address;
        std::string_view display;
    };
    const Row rows[] = {{"Whole", {0, 0}, "Mix"},
                        {"FirstChannel", {1, 0}, "Gain 1"},
                        {"SecondChannel", {1, 1}, "Gain 2"},
                        {"TenthChannel", {1, 9}, "Gain 10"},
                        {"Toggle", {2, 0}, "Bypass"}};
    for (const Row& row : rows) EXPECT_EQ(loom::param_display_name(set, row.address), row.display) << row.name;
}

// Gain's default is 0, so reading 0 on channel 0 shows that a write to {1, 1} touched only that
// cell. The direct get_ch(1) read confirms which cell the address maps to.
TEST_F(ParamAddresses, ChannelAddressesReadAndWriteOneCell) {
    loom::set_param_value(set, {1, 1}, 6.0f);
    EXPECT_EQ(loom::param_value(set, {1, 1}), 6.0f);
    EXPECT_EQ(loom::param_value(set, {1, 0}), 0.0f); // the other channel is untouched
    EXPECT_EQ(set.at(1).get_ch(1), 6.0f);

    // A written value of 30 is above gain's max of 24, so it is stored as 24. Channel 1 keeps its
    // 6.
    loom::set_param_value(set, {1, 0}, 30.0f); // the value rule applies
    EXPECT_EQ(loom::param_value(set, {1, 0}), 24.0f);
    EXPECT_EQ(loom::param_value(set, {1, 1}), 6.0f);
}

TEST_F(ParamAddresses, WholeAddressesReadAndWriteTheParameter) {
    loom::set_param_value(set, {0, 0}, 0.25f);
    EXPECT_EQ(loom::param_value(set, {0, 0}), 0.25f);
    EXPECT_EQ(set.at(0).get(), 0.25f);
    // Toggle values round, so 0.6 becomes 1.
    loom::set_param_value(set, {2, 0}, 0.6f); // a toggle rounds
    EXPECT_EQ(loom::param_value(set, {2, 0}), 1.0f);
}

// A parameter is the bypass only when its kind is Toggle and its id is exactly "bypass". The match
// is case-sensitive and not a prefix match, and the display name does not count.
TEST(IsBypass, OnlyAToggleWithTheIdBypass) {
    struct Row {
        const char* name;
        ParamInfo info;
        bool bypass;
    };
    const Row rows[] = {
        {"Toggle", {.id = "bypass", .kind = ParamKind::Toggle}, true},
        {"FloatWithTheId", {.id = "bypass", .kind = ParamKind::Float}, false},
        {"ChoiceWithTheId", {.id = "bypass", .kind = ParamKind::Choice}, false},
        {"CapitalisedId", {.id = "Bypass", .kind = ParamKind::Toggle}, false},
        {"LongerId", {.id = "bypass2", .kind = ParamKind::Toggle}, false},
        {"NamedBypass", {.id = "off", .name = "bypass", .kind = ParamKind::Toggle}, false},
    };
    for (const Row& row : rows) EXPECT_EQ(loom::is_bypass(row.info), row.bypass) << row.name;
}

} // namespace

// The parameters extension: the host's list with per-channel parameters expanded, texts cut
// at character boundaries, values, display texts read back, and flush.

#include "test_module.hpp"
#include "local_instance.hpp"
#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace loom::test;
using loom::ParamInfo;
using loom::ParamKind;
using loom::ParamSet;

// One expected entry of the host's parameter list; expect_list compares each field with what
// get_info writes for the same index.
struct InfoRow {
    lc::clap_id id;
    const char* name;
    const char* module;
    std::uint32_t flags;
    double min, max, default_value;
};

// Checks that count matches the expected rows, that each index yields those fields, and that an
// out-of-range index or a null info pointer both make get_info return false.
void expect_list(const Instance& instance, const std::vector<InfoRow>& expected) {
    const lc::clap_plugin_params_t& params = instance.params();
    ASSERT_EQ(params.count(instance.plugin()), expected.size());
    for (std::uint32_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        lc::clap_param_info_t info;
        // Filling info with 0x55 bytes first means a field the wrapper leaves unwritten fails its
        // check; for example, the cookie must really be set to null rather than left over from a
        // zeroed struct.
        std::memset(static_cast<void*>(&info), 0x55, sizeof info);
        ASSERT_TRUE(params.get_info(instance.plugin(), i, &info));
        EXPECT_EQ(info.id, expected[i].id);
        EXPECT_STREQ(info.name, expected[i].name);
        EXPECT_STREQ(info.module, expected[i].module);
        EXPECT_EQ(info.flags, expected[i].flags);
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_EQ(info.min_value, expected[i].min);
        EXPECT_EQ(info.max_value, expected[i].max);
        EXPECT_EQ(info.default_value, expected[i].default_value);
    }
    lc::clap_param_info_t info{};
    // An index equal to the count is the first one past the end of the list.
    EXPECT_FALSE(params.get_info(instance.plugin(), static_cast<std::uint32_t>(expected.size()), &info));
    EXPECT_FALSE(params.get_info(instance.plugin(), 0, nullptr));
}

// Ids step by 128 per declared parameter, and a per-channel parameter adds its channel index, so
// Gain is 0 and 1 and Offset is 128 and 129 for the two default channels.
TEST(ClapParams, ListsPerChannelParametersOncePerChannel) {
    FakeHost host;
    const Instance instance(host);
    expect_list(instance, {{0, "Gain 1", "Out/Channel 1", 0x20, -60, 12, 0},
                           {1, "Gain 2", "Out/Channel 2", 0x20, -60, 12, 0},
                           {128, "Offset 1", "Channel 1", 0x20, -1, 1, 0},
                           {129, "Offset 2", "Channel 2", 0x20, -1, 1, 0},
                           {256, "Latency", "Delay", 0x10021, 0, 2, 0},
                           {384, "Invert", "", 0x21, 0, 1, 0},
                           {512, "Bypass", "", 0x31, 0, 1, 0},
                           {640, "Peak", "Meters", 0x8, 0, 16, 0}});
}

TEST(ClapParams, ListFollowsTheChannelCount) {
    FakeHost host;
    const Instance instance(host);
    // Reconfiguring to one channel must send the host exactly one full rescan before the list
    // shrinks.
    ASSERT_TRUE(instance.configure(1));
    EXPECT_EQ(host.rescans, std::vector<lc::clap_param_rescan_flags>{lc::CLAP_PARAM_RESCAN_ALL});
    expect_list(instance, {{0, "Gain 1", "Out/Channel 1", 0x20, -60, 12, 0},
                           {128, "Offset 1", "Channel 1", 0x20, -1, 1, 0},
                           {256, "Latency", "Delay", 0x10021, 0, 2, 0},
                           {384, "Invert", "", 0x21, 0, 1, 0},
                           {512, "Bypass", "", 0x31, 0, 1, 0},
                           {640, "Peak", "Meters", 0x8, 0, 16, 0}});
    ASSERT_TRUE(instance.configure(6));
    // With six channels the list has 6 Gain entries, 6 Offset entries and the 4 others, which
    // makes 16.
    EXPECT_EQ(instance.params().count(instance.plugin()), 16u);
    lc::clap_param_info_t info{};
    ASSERT_TRUE(instance.params().get_info(instance.plugin(), 5, &info));
    EXPECT_EQ(info.id, 5u);
    EXPECT_STREQ(info.name, "Gain 6");
    EXPECT_STREQ(info.module, "Out/Channel 6");
    // Indexes 0 to 5 are Gain 1 to 6 and 6 to 11 are Offset 1 to 6, so index 11 is Offset 6 with
    // id 128 + 5 = 133.
    ASSERT_TRUE(instance.params().get_info(instance.plugin(), 11, &info));
    EXPECT_EQ(info.id, 133u);
    EXPECT_STREQ(info.module, "Channel 6");
}

// Parameters whose texts do not fit CLAP's fixed arrays.
const std::string LONG_ASCII(300, 'a');
// The euro sign takes three UTF-8 bytes, so the text is 256 bytes long and the character would
// overlap the last byte of CLAP's 256-byte name array, which is kept for the terminator.
const std::string NAME_SPLIT_AT_255 = std::string(253, 'b') + "\u20AC"; // bytes 253 to 255
// 253 ASCII bytes plus the two-byte é make exactly the 255 bytes a name can hold before its
// terminator.
const std::string NAME_OF_255 = std::string(253, 'c') + "\u00E9";       // exactly 255 bytes
// 1022 + 2 = 1024 bytes, one more than the 1023 a module path holds, so the é must be dropped
// whole.
const std::string GROUP_SPLIT_AT_1023 = std::string(1022, 'g') + "\u00E9";
// Ü and ß are two bytes each, so "Straße" is 7 bytes and needs an 8-byte buffer.
const std::string_view FANCY_CHOICES[] = {"\u00DCber", "Stra\u00DFe"};

// clang-format off
const ParamInfo LONG_TEXTS[] = {
    {.id = "a", .name = LONG_ASCII, .description = "", .unit = "", .group = LONG_ASCII},
    {.id = "b", .name = NAME_SPLIT_AT_255, .description = "", .unit = "", .group = GROUP_SPLIT_AT_1023},
    {.id = "c", .name = NAME_OF_255, .description = "", .unit = "", .group = "", .per_channel = true},
    {.id = "d", .name = "Fancy", .description = "", .unit = {}, .group = {}, .choices = FANCY_CHOICES,
     .min = 0.0f, .max = 1.0f, .kind = ParamKind::Choice},
};
// clang-format on

struct LongTexts {
    // The fixed two-channel input is what makes the per-channel parameter "c" appear twice in the
    // list, at indexes 2 and 3.
    static loom::Layout layout() { return {.inputs = {{"In", loom::Fixed{2}}}, .outputs = {}}; }
    ParamSet params() const { return set; }
    void prepare(const loom::PrepareContext&) {}
    void process(loom::Buffers, const loom::ProcessContext&) noexcept {}
    std::uint32_t latency_samples() const { return 0; }
    std::uint32_t tail_samples() const { return 0; }

    ParamSet set = ParamSet::with_channels(LONG_TEXTS, 8);
};

TEST(ClapParams, CutsTextsAtCharacterBoundaries) {
    FakeHost host;
    const LocalInstance<LongTexts> local(host);
    const lc::clap_plugin_params_t& params = local.params();
    lc::clap_param_info_t info{};

    ASSERT_TRUE(params.get_info(local.plugin(), 0, &info));
    // 300 ASCII bytes cut to the 255 a name can hold.
    EXPECT_EQ(std::string(info.name), std::string(255, 'a'));
    EXPECT_EQ(std::string(info.module), LONG_ASCII); // fits in 1023 bytes

    ASSERT_TRUE(params.get_info(local.plugin(), 1, &info));
    EXPECT_EQ(std::string(info.name), std::string(253, 'b')); // the euro sign would not fit
    EXPECT_EQ(std::string(info.module), std::string(1022, 'g'));

    // Per-channel: the 255-byte name plus " 1" is cut back to the whole name.
    ASSERT_TRUE(params.get_info(local.plugin(), 2, &info));
    // The 255-byte name plus " 1" would be 257 bytes; cutting back to 255 lands exactly after the
    // é, so the bare name is kept.
    EXPECT_EQ(std::string(info.name), NAME_OF_255);
    EXPECT_STREQ(info.module, "Channel 1");
    ASSERT_TRUE(params.get_info(local.plugin(), 3, &info));
    // "c" is the third declared parameter, so its base id is 2 × 128, and channel 2 adds 1.
    EXPECT_EQ(info.id, 2u * 128u + 1u);
    ASSERT_TRUE(params.get_info(local.plugin(), 4, &info)); // a group without an address
    EXPECT_STREQ(info.name, "Fancy");
    EXPECT_STREQ(info.module, "");

    // Display texts are cut the same way: "Straße" in 6 bytes keeps "Stra".
    char text[8];
    // Id 3 × 128 is "d", the fourth declared parameter. Size 6 leaves 5 text bytes; "Stra" is 4,
    // and the two-byte ß would need 6, so it is dropped.
    ASSERT_TRUE(params.value_to_text(local.plugin(), 3 * 128, 1.0, text, 6));
    EXPECT_STREQ(text, "Stra");
    ASSERT_TRUE(params.value_to_text(local.plugin(), 3 * 128, 1.0, text, 8));
    EXPECT_STREQ(text, "Stra\u00DFe");
    // Size 2 leaves one byte, and "Über" starts with a two-byte character, so nothing fits and
    // only the terminator is written.
    ASSERT_TRUE(params.value_to_text(local.plugin(), 3 * 128, 0.0, text, 2));
    EXPECT_STREQ(text, "");
}

TEST(ClapParams, GetsValuesOfValidIdsOnly) {
    FakeHost host;
    const Instance instance(host);
    EventList events;
    // Values are set through flush, so the reads below see what the event list applied; id 0 is
    // not sent and keeps its default of 0.
    events.value(1, -7.5);
    events.value(256, 2.0);
    instance.params().flush(instance.plugin(), events.list(), nullptr);

    const lc::clap_plugin_params_t& params = instance.params();
    double v = -1.0;
    ASSERT_TRUE(params.get_value(instance.plugin(), 1, &v));
    EXPECT_EQ(v, -7.5);
    ASSERT_TRUE(params.get_value(instance.plugin(), 0, &v));
    EXPECT_EQ(v, 0.0);
    ASSERT_TRUE(params.get_value(instance.plugin(), 256, &v));
    EXPECT_EQ(v, 2.0);

    v = 42.0;
    // 257 is not listed because Latency is not per-channel; 2 would be a third Gain, but there are
    // only two channels; 768 lies past the last base id 640. A refused id must leave v untouched.
    for (const lc::clap_id id : {257u, 2u, 6u * 128u, lc::CLAP_INVALID_ID}) {
        EXPECT_FALSE(params.get_value(instance.plugin(), id, &v)) << id;
        EXPECT_EQ(v, 42.0) << id;
    }
    EXPECT_FALSE(params.get_value(instance.plugin(), 0, nullptr));
}

// The name only labels the generated test case through PrintTo; id, value and the expected text
// drive the check.
struct TextRow {
    const char* name;
    lc::clap_id id;
    double value;
    const char* text;
};

void PrintTo(const TextRow& row, std::ostream* out) { *out << row.name; }

// Floats are shown with two decimals and their unit. 0.125 rounds to 0.12, not 0.13. 1e300 shows
// as inf, as the row name says, because it lies beyond single precision. Choice values round to
// the nearest index and are clamped to the first or last choice. Toggles switch between 0.49 and
// 0.5.
const TextRow DISPLAY_TEXTS[] = {
    {"FloatWithUnit", 0, -6.0, "-6.00 dB"},
    {"FloatOfAnotherChannel", 1, 3.14159, "3.14 dB"},
    {"FloatTieToEven", 0, 0.125, "0.12 dB"},
    {"FloatWithoutUnit", 128, 0.5, "0.50"},
    {"FloatOutsideRangeShownAsIs", 128, 7.0, "7.00"},
    {"FloatNaN", 128, std::numeric_limits<double>::quiet_NaN(), "NaN"},
    {"FloatBeyondSinglePrecision", 0, 1e300, "inf dB"},
    {"Choice", 256, 1.0, "Short"},
    {"ChoiceRounded", 256, 1.5, "Long"},
    {"ChoiceBeyondTheLast", 256, 9.0, "Long"},
    {"ChoiceNegative", 256, -1.0, "None"},
    {"ToggleOn", 384, 0.5, "On"},
    {"ToggleOff", 512, 0.49, "Off"},
    {"ReadOnly", 640, 1.0, "1.00"},
};

class ClapValueToText : public ::testing::TestWithParam<TextRow> {};

TEST_P(ClapValueToText, WritesTheDisplayText) {
    FakeHost host;
    const Instance instance(host);
    char buffer[64];
    // Filling the buffer with 'x' makes EXPECT_STREQ fail unless the wrapper writes its own
    // terminator.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_TRUE(
        instance.params().value_to_text(instance.plugin(), GetParam().id, GetParam().value, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(All, ClapValueToText, ::testing::ValuesIn(DISPLAY_TEXTS), RowName{});

TEST(ClapValueToText, FitsTheBufferItIsGiven) {
    FakeHost host;
    const Instance instance(host);
    const lc::clap_plugin_params_t& params = instance.params();
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Size 0 still succeeds but must not touch the buffer; size 1 writes only the terminator.
    ASSERT_TRUE(params.value_to_text(instance.plugin(), 0, -6.0, buffer, 0));
    EXPECT_EQ(buffer[0], 'x'); // size 0: nothing written
    ASSERT_TRUE(params.value_to_text(instance.plugin(), 0, -6.0, buffer, 1));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    // "-6.00 dB" cut to three bytes plus the terminator.
    ASSERT_TRUE(params.value_to_text(instance.plugin(), 0, -6.0, buffer, 4));
    EXPECT_STREQ(buffer, "-6.");
    EXPECT_FALSE(params.value_to_text(instance.plugin(), 0, -6.0, nullptr, 8));
    // Ids 2 and 257 are not in the default list, so a valid buffer is still refused.
    EXPECT_FALSE(params.value_to_text(instance.plugin(), 2, -6.0, buffer, 8));
    EXPECT_FALSE(params.value_to_text(instance.plugin(), 257, 1.0, buffer, 8));
}

struct ReadRow {
    const char* name;
    lc::clap_id id;
    const char* text;
    // When the text is refused, the output double must keep its previous value.
    std::optional<double> value; // nothing: the text is refused
};

void PrintTo(const ReadRow& row, std::ostream* out) { *out << row.name; }

constexpr double INF = std::numeric_limits<double>::infinity();

// Toggles take on, off, true, false, 1 or 0 in any case, with surrounding whitespace including
// Unicode spaces. Choices take a name in any case or any number, unclamped. Floats read the
// leading number and ignore what follows as a unit. Words such as "inf", hexadecimal, malformed
// numbers and invalid UTF-8 are refused. Exponents that overflow become ±infinity, and ones that
// underflow become 0.
const ReadRow TEXTS_READ[] = {
    {"ToggleOnPadded", 384, " ON ", 1.0},
    {"ToggleFalse", 384, "False", 0.0},
    {"ToggleOne", 512, "1", 1.0},
    {"ToggleZeroInUnicodeSpace", 512, "\u30000\u2028", 0.0},
    {"ToggleTrue", 512, "tRuE", 1.0},
    {"ToggleOffDisplayText", 512, "Off", 0.0},
    {"ToggleYes", 384, "yes", std::nullopt},
    {"ToggleEmpty", 384, "", std::nullopt},
    {"ToggleOnePointZero", 384, "1.0", std::nullopt},
    {"ChoiceName", 256, "long", 2.0},
    {"ChoiceNameInCapitals", 256, " SHORT\t", 1.0},
    {"ChoiceNumber", 256, "1", 1.0},
    {"ChoiceNumberBeyondTheChoices", 256, "3", 3.0},
    {"ChoiceFraction", 256, "-0.5", -0.5},
    {"ChoiceUnknownWord", 256, "medium", std::nullopt},
    {"ChoiceNumberWithUnit", 256, "1 x", std::nullopt},
    {"FloatWithUnit", 0, "-6.5 dB", -6.5},
    {"FloatWithUnitAttached", 0, "12kHz", 12.0},
    {"FloatPercent", 128, "50 %", 50.0},
    {"FloatExponentAndUnit", 1, "1e3Hz", 1000.0},
    {"FloatUnitThenPercent", 1, "6dB%", 6.0},
    {"FloatPlusSign", 0, "  +3.25  ", 3.25},
    {"FloatLeadingPoint", 0, ".5", 0.5},
    {"FloatTrailingPoint", 0, "5.", 5.0},
    {"FloatOnlyTheFirstWord", 0, "7 8", 7.0},
    {"FloatOnlyUnit", 0, "dB", std::nullopt},
    {"FloatInfinityLosesItsLetters", 0, "inf", std::nullopt},
    {"FloatEmpty", 0, "   ", std::nullopt},
    {"FloatDoubleSign", 0, "--1", std::nullopt},
    {"FloatTwoPoints", 0, "1.2.3", std::nullopt},
    {"FloatHexadecimal", 0, "0x10", std::nullopt},
    {"FloatLonePoint", 0, ".", std::nullopt},
    {"FloatExponentWithoutDigits", 0, "1e+", std::nullopt},
    {"FloatOverflow", 0, "1e999", INF},
    {"FloatNegativeOverflow", 0, "-1e999", -INF},
    {"FloatUnderflow", 0, "1e-999", 0.0},
    {"FloatInvalidUtf8", 0, "6\xff", std::nullopt},
    {"ReadOnlyWithUnit", 640, "3 dB", 3.0},
    {"ChoiceInfinityWord", 256, "-Infinity", -INF},
};

class ClapTextToValue : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ClapTextToValue, ReadsTheText) {
    FakeHost host;
    const Instance instance(host);
    const ReadRow& row = GetParam();
    // 4242 is the sentinel checked on refusal, so a failed read that still wrote to out is caught.
    double out = 4242.0;
    const bool ok = instance.params().text_to_value(instance.plugin(), row.id, row.text, &out);
    ASSERT_EQ(ok, row.value.has_value());
    EXPECT_EQ(out, row.value ? *row.value : 4242.0);
}

INSTANTIATE_TEST_SUITE_P(All, ClapTextToValue, ::testing::ValuesIn(TEXTS_READ), RowName{});

// Unlike the float rows, where "inf" is refused, a choice parameter accepts "NaN" as a number.
TEST(ClapTextToValue, NanIsANumberForChoices) {
    FakeHost host;
    const Instance instance(host);
    double out = 0.0;
    ASSERT_TRUE(instance.params().text_to_value(instance.plugin(), 256, "NaN", &out));
    EXPECT_TRUE(std::isnan(out));
}

TEST(ClapTextToValue, RefusesNullsAndInvalidIds) {
    FakeHost host;
    const Instance instance(host);
    const lc::clap_plugin_params_t& params = instance.params();
    double out = 1.0;
    EXPECT_FALSE(params.text_to_value(instance.plugin(), 0, nullptr, &out));
    EXPECT_FALSE(params.text_to_value(instance.plugin(), 0, "1", nullptr));
    EXPECT_FALSE(params.text_to_value(instance.plugin(), 2, "1", &out));
    // 385 would be a second Invert, but Invert is not per-channel, so it is refused like the null
    // arguments; out must stay at 1.0 throughout.
    EXPECT_FALSE(params.text_to_value(instance.plugin(), 385, "1", &out));
    EXPECT_EQ(out, 1.0);
}

TEST(ClapParamsFlush, AppliesEventsWhileInactive) {
    FakeHost host;
    const Instance instance(host);
    EventList events;
    events.value(0, 3.0);
    events.value(384, 1.0);
    events.value(640, 9.0); // read-only
    // While the instance is not activated, flush applies the events directly. The read-only meter
    // at 640 ignores its event and stays 0, Gain 2 stays at its default, and the host is not asked
    // for a callback.
    instance.params().flush(instance.plugin(), events.list(), nullptr);
    EXPECT_EQ(instance.value(0), 3.0);
    EXPECT_EQ(instance.value(1), 0.0);
    EXPECT_EQ(instance.value(384), 1.0);
    EXPECT_EQ(instance.value(640), 0.0);
    EXPECT_EQ(host.callback_requests, 0);
}

} // namespace

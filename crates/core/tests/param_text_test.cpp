// Parameter texts: cutting texts to a byte budget, reading numbers, and reading display texts
// back into values as doubles and as 32-bit floats.

#include "loom/core/param_text.hpp"

#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>

namespace {

using loom::ParamInfo;
using loom::ParamKind;
using namespace std::string_view_literals;

constexpr double INF = std::numeric_limits<double>::infinity();

// utf8_prefix returns the longest prefix within the byte limit that does not split a character.
// For "a", a two-byte character and "b" with a limit of 2, the character would need bytes 1 and 2,
// so only "a" fits. A byte that cannot start a sequence counts as one character.
TEST(Utf8Prefix, CutsBetweenCharacters) {
    struct Row {
        const char* name;
        std::string_view text;
        std::size_t limit;
        std::string_view prefix;
    };
    const Row rows[] = {
        {"Fits", "abc", 5, "abc"},
        {"FitsExactly", "abc", 3, "abc"},
        {"Ascii", "abcdef", 3, "abc"},
        {"TwoByteCharacterSpansTheLimit", "a\u00e9b", 2, "a"},
        {"TwoByteCharacterEndsAtTheLimit", "a\u00e9b", 3, "a\u00e9"},
        {"ThreeByteCharacterSpansTheLimit", "\u20acx", 2, ""},
        {"FourByteCharacterSpansTheLimit", "a\U0001F600", 4, "a"},
        {"StrayByteCountsAsOne", "\xff\xfe", 1, "\xff"},
        {"ZeroLimit", "abc", 0, ""},
        {"Empty", "", 0, ""},
    };
    for (const Row& row : rows) EXPECT_EQ(loom::utf8_prefix(row.text, row.limit), row.prefix) << row.name;
}

// The whole text must be one decimal number: an optional sign, digits with an optional point (but
// not a lone point), an optional exponent with digits, or an infinity or NaN word. Hexadecimal,
// spaces and a second sign are refused. Overflow gives a signed infinity and underflow gives zero.
TEST(ParseNumber, ReadsTheWholeTextAsADecimalNumber) {
    struct Row {
        const char* name;
        std::string_view text;
        std::optional<double> value;
    };
    const Row rows[] = {
        {"Integer", "12", 12.0},
        {"Signs", "+3.25", 3.25},
        {"LeadingPoint", "-.5", -0.5},
        {"TrailingPoint", "5.", 5.0},
        {"Exponent", "1E3", 1000.0},
        {"Infinity", "-Infinity", -INF},
        {"Overflow", "1e999", INF},
        {"NegativeOverflow", "-1e999", -INF},
        {"Underflow", "1e-999", 0.0},
        {"Empty", "", std::nullopt},
        {"LonePoint", ".", std::nullopt},
        {"Hexadecimal", "0x10", std::nullopt},
        {"ExponentWithoutDigits", "1e+", std::nullopt},
        {"DoubleSign", "--1", std::nullopt},
        {"Space", "1 ", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(loom::parse_number(row.text), row.value) << row.name;
    // Underflow keeps the sign, so this gives negative zero.
    EXPECT_TRUE(std::signbit(*loom::parse_number("-1e-999")));
    // The NaN word is matched without regard to case.
    EXPECT_TRUE(std::isnan(*loom::parse_number("nAn")));
}

constexpr std::string_view SOFT_HARD[] = {"Soft", "Hard"};
constexpr ParamInfo MODE{.id = "mode", .choices = SOFT_HARD, .min = 0, .max = 1, .kind = ParamKind::Choice};
constexpr ParamInfo BYPASS{.id = "bypass", .min = 0, .max = 1, .kind = ParamKind::Toggle};
constexpr ParamInfo DRIVE{.id = "drive", .unit = "dB", .min = 0, .max = 24, .default_value = 6};
constexpr ParamInfo METER{.id = "meter", .unit = "dB", .min = -96, .max = 0, .kind = ParamKind::ReadOnly};

// info is a reference, so every row must point at a constant that outlives the table, such as
// those above.
struct TextCase {
    const char* name;
    const ParamInfo& info;
    std::string_view text;
    std::optional<double> value; // as a float: this value rounded to float
};

void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }

// Choices trim Unicode white space and match names ignoring ASCII case. A choice also takes a
// plain number without rounding or range checks, so 1.7 stays 1.7. Toggles take words such as ON
// or False but reject 2 and empty text. Floats read only the first word. A trailing unit of
// letters, including alphabetic marks, or a percent sign is dropped, while a non-alphabetic mark
// stays attached and fails the read. A no-break space ends the word but a zero-width space does
// not. The letters of "inf" are taken as a unit, leaving no number. Invalid UTF-8 anywhere refuses
// the text.
const TextCase TEXTS[] = {
    {"ChoiceNamePadded", MODE, " hard ", 1.0},
    {"ChoiceNameInCapitals", MODE, "SOFT", 0.0},
    {"ChoiceNumberUnchecked", MODE, "1.7", 1.7},
    {"ChoiceUnknownWord", MODE, "medium", std::nullopt},
    {"ChoiceNameInUnicodeSpace", MODE, "\u3000Hard\u2028", 1.0},
    {"ToggleOn", BYPASS, "ON", 1.0},
    {"ToggleFalse", BYPASS, "False", 0.0},
    {"ToggleOtherNumber", BYPASS, "2", std::nullopt},
    {"ToggleEmpty", BYPASS, "", std::nullopt},
    {"FloatWithUnit", DRIVE, "12.5 dB", 12.5},
    {"FloatWithUnitAttached", DRIVE, "12.5dB", 12.5},
    {"FloatPercent", DRIVE, "-3%", -3.0},
    {"FloatPercentAfterSpace", DRIVE, "50 %", 50.0},
    {"FloatOnlyUnit", DRIVE, "dB", std::nullopt},
    {"FloatExponentAndUnit", DRIVE, "1e3Hz", 1000.0},
    {"FloatCyrillicUnit", DRIVE, "12.5 \u0434\u0411", 12.5},
    {"FloatCyrillicUnitAttached", DRIVE, "12.5\u0434\u0411", 12.5},
    {"FloatGreekUnitAttached", DRIVE, "5\u03bcs", 5.0},
    {"FloatIdeographAttached", DRIVE, "6\u5206", 6.0},
    {"FloatAlphabeticMarkAttached", DRIVE, "7\u0915\u093f", 7.0},    // Devanagari KI
    {"FloatNonAlphabeticMarkStays", DRIVE, "5\u0301", std::nullopt}, // combining acute
    {"FloatNoBreakSpaceEndsTheWord", DRIVE, "12\u00a0dB", 12.0},
    {"FloatZeroWidthSpaceDoesNot", DRIVE, "12\u200bdB", std::nullopt},
    {"FloatOnlyTheFirstWord", DRIVE, "7 8", 7.0},
    {"FloatInfinityLosesItsLetters", DRIVE, "inf", std::nullopt},
    {"FloatArabicIndicDigit", DRIVE, "\u0663", std::nullopt},
    {"FloatOverflow", DRIVE, "-1e999dB", -INF},
    {"FloatEmpty", DRIVE, " \t ", std::nullopt},
    {"FloatInvalidUtf8", DRIVE, "12.5\xff", std::nullopt},
    {"FloatInvalidUtf8InTheUnit", DRIVE,
     "12.5 d\xc0\xaf"
     "B",
     std::nullopt},
    {"ReadOnlyWithUnit", METER, "-6 dB", -6.0},
};

class TextToValue : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextToValue, ReadsTheText) {
    const TextCase& row = GetParam();
    EXPECT_EQ(loom::text_to_value(row.info, row.text), row.value);
}

// The expected float is the row's double rounded to float. The next test shows a text where that
// double route would give a different answer from text_to_float.
TEST_P(TextToValue, ReadsTheTextAsFloat) {
    const TextCase& row = GetParam();
    const std::optional<float> expected =
        row.value ? std::optional<float>(static_cast<float>(*row.value)) : std::nullopt;
    EXPECT_EQ(loom::text_to_float(row.info, row.text), expected);
}

INSTANTIATE_TEST_SUITE_P(All, TextToValue, ::testing::ValuesIn(TEXTS), loom::test::RowName{});

TEST(TextToFloat, RoundsOnceFromTheDecimalText) {
    // Just above the midpoint of 1 and the next float: as a double it becomes the midpoint,
    // which then rounds to even (1); read directly it rounds up.
    constexpr std::string_view ABOVE_MIDPOINT = "1.000000059604644775390625000000001";
    // text_to_float must round straight from the decimal text, not through a double.
    EXPECT_EQ(loom::text_to_float(DRIVE, ABOVE_MIDPOINT), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(static_cast<float>(*loom::text_to_value(DRIVE, ABOVE_MIDPOINT)), 1.0f);
}

// Values past float's largest finite value become a signed infinity, even after a unit. Values
// below the smallest subnormal become zero, and the signbit check shows the sign is kept.
TEST(TextToFloat, LimitsAreThoseOfTheFloat) {
    constexpr float FINF = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        std::string_view text;
        float value;
        bool negative;
    };
    const Row rows[] = {
        {"Largest", "3.4028234e38", std::numeric_limits<float>::max(), false},
        {"RoundsToInfinity", "3.4028236e38", FINF, false},
        {"Overflow", "1e39 dB", FINF, false},
        {"NegativeOverflow", "-1e39", -FINF, true},
        {"Subnormal", "1e-45", std::numeric_limits<float>::denorm_min(), false},
        {"Underflow", "1e-50", 0.0f, false},
        {"NegativeUnderflow", "-1e-50", 0.0f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<float> got = loom::text_to_float(DRIVE, row.text);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, row.value);
        EXPECT_EQ(std::signbit(*got), row.negative);
    }
    // A choice reads "NaN" as a number, and no range check turns it into a name or a default.
    EXPECT_TRUE(std::isnan(*loom::text_to_float(MODE, "NaN")));
}

} // namespace

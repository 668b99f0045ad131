// The Unicode properties against the character database: a row per code point, each value
// as DerivedCoreProperties.txt (Alphabetic) and PropList.txt (White_Space) of Unicode 15 give it.

#include "loom/core/unicode.hpp"

#include "loom/core/text.hpp"

#include <gtest/gtest.h>

namespace {

// One expected row: `name` labels failures, `code` is the code point asked about, and the two
// flags are the answers every checked function must give.
struct Row {
    const char* name;
    char32_t code;
    bool alphabetic;
    bool white_space;
};

// Rows sit on the edges of ranges, such as ModifierReversedGlottalStop (alphabetic) beside
// ModifierLeftArrowhead (not). They include an unassigned, a private-use and the last code point,
// plus 0x110000, one past it, which must give false for both properties.
constexpr Row ROWS[] = {
    {"Nul", 0x0000, false, false},
    {"Tab", 0x0009, false, true},
    {"CarriageReturn", 0x000D, false, true},
    {"ShiftOut", 0x000E, false, false},
    {"UnitSeparator", 0x001F, false, false},
    {"Space", 0x0020, false, true},
    {"PercentSign", 0x0025, false, false},
    {"DigitZero", 0x0030, false, false},
    {"LatinCapitalA", 0x0041, true, false},
    {"LatinSmallZ", 0x007A, true, false},
    {"NextLine", 0x0085, false, true},
    {"NoBreakSpace", 0x00A0, false, true},
    {"FeminineOrdinal", 0x00AA, true, false},
    {"MicroSign", 0x00B5, true, false},
    {"MultiplicationSign", 0x00D7, false, false},
    {"ModifierPrime", 0x02B9, true, false},
    {"ModifierReversedGlottalStop", 0x02C1, true, false},
    {"ModifierLeftArrowhead", 0x02C2, false, false},
    {"CombiningAcute", 0x0301, false, false},
    {"CombiningYpogegrammeni", 0x0345, true, false}, // a mark that is Other_Alphabetic
    {"Unassigned", 0x0378, false, false},
    {"GreekAnoTeleia", 0x0387, false, false},
    {"GreekCapitalOmega", 0x03A9, true, false},
    {"GreekSmallAlpha", 0x03B1, true, false},
    {"CyrillicCapitalBe", 0x0411, true, false},
    {"CyrillicSmallDe", 0x0434, true, false},
    {"HebrewPointRafe", 0x05BF, true, false},
    {"HebrewAlef", 0x05D0, true, false},
    {"ArabicBeh", 0x0628, true, false},
    {"ArabicIndicDigitThree", 0x0663, false, false},
    {"DevanagariVowelSignI", 0x093F, true, false},
    {"DevanagariVirama", 0x094D, false, false},
    {"OghamSpaceMark", 0x1680, false, true},
    {"MongolianVowelSeparator", 0x180E, false, false},
    {"EnQuad", 0x2000, false, true},
    {"HairSpace", 0x200A, false, true},
    {"ZeroWidthSpace", 0x200B, false, false},
    {"LineSeparator", 0x2028, false, true},
    {"ParagraphSeparator", 0x2029, false, true},
    {"NarrowNoBreakSpace", 0x202F, false, true},
    {"MediumMathematicalSpace", 0x205F, false, true},
    {"RomanNumeralTwelve", 0x216B, true, false},
    {"CircledCapitalA", 0x24B6, true, false},
    {"IdeographicSpace", 0x3000, false, true},
    {"CjkMiddle", 0x4E2D, true, false},
    {"HangulGa", 0xAC00, true, false},
    {"PrivateUse", 0xE000, false, false},
    {"ByteOrderMark", 0xFEFF, false, false},
    {"DeseretCapitalLongI", 0x10400, true, false},
    {"MathematicalBoldCapitalA", 0x1D400, true, false},
    {"GrinningFace", 0x1F600, false, false},
    {"CjkExtensionB", 0x20000, true, false},
    {"LastCodePoint", 0x10FFFF, false, false},
    {"BeyondUnicode", 0x110000, false, false},
};

// One table-driven test: every row is checked against all three calls, and the row's name tells
// failures apart.
TEST(Unicode, PropertiesFollowTheCharacterDatabase) {
    for (const Row& row : ROWS) {
        // SCOPED_TRACE adds the row's name to any failure in this iteration. EXPECT_EQ rather than
        // ASSERT lets the loop go on, so one run reports every wrong row.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(loom::unicode::is_alphabetic(row.code), row.alphabetic);
        EXPECT_EQ(loom::unicode::is_white_space(row.code), row.white_space);
        // `loom::text::is_white_space` is held to the same column as
        // `loom::unicode::is_white_space`, so the two must agree on every row.
        EXPECT_EQ(loom::text::is_white_space(row.code), row.white_space);
    }
}

} // namespace

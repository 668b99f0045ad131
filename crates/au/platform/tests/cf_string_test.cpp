// CFString: UTF-8 text, refused when ill-formed, measured in UTF-16 units, copied out with a
// terminating NUL only when it fits.

#include "owned.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>

namespace {

using loom::test::cf_string;
using loom::test::owned;

CFStringRef from_bytes(std::string_view bytes, CFStringEncoding encoding = kCFStringEncodingUTF8) {
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                   static_cast<CFIndex>(bytes.size()), encoding, false);
}

struct LengthCase {
    const char* name;
    const char* text;
    CFIndex utf16_units;
};

constexpr LengthCase LENGTHS[] = {
    {"Empty", "", 0},
    {"Ascii", "abc", 3},
    {"TwoByteForms", "дБ", 2},
    {"ThreeByteForms", "€→", 2},
    {"OutsideTheBasicPlane", "😀", 2},
    {"Mixed", "a😀дБ", 5},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", 1},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", 2},
};

TEST(CfString, CountsUtf16Units) {
    for (const LengthCase& row : LENGTHS) {
        SCOPED_TRACE(row.name);
        const auto made = cf_string(row.text);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(CFGetTypeID(made.get()), CFStringGetTypeID());
        EXPECT_EQ(CFStringGetLength(made.get()), row.utf16_units);
        const auto from_counted = owned(from_bytes(row.text));
        ASSERT_NE(from_counted, nullptr);
        EXPECT_EQ(CFStringGetLength(from_counted.get()), row.utf16_units);
    }
}

struct BadCase {
    const char* name;
    const char* bytes;
};

constexpr BadCase ILL_FORMED[] = {
    {"LoneContinuation", "a\x80"},
    {"TruncatedTwoByte", "\xC3"},
    {"TruncatedFourByte", "\xF0\x9F\x98"},
    {"OverlongTwoByte", "\xC0\xAF"},
    {"OverlongC1", "\xC1\xBF"},
    {"OverlongThreeByte", "\xE0\x80\xAF"},
    {"OverlongFourByte", "\xF0\x80\x80\xAF"},
    {"Surrogate", "\xED\xA0\x80"},
    {"AboveHighestCodePoint", "\xF4\x90\x80\x80"},
    {"LeadF5", "\xF5\x80\x80\x80"},
    {"ByteFF", "\xFF"},
    {"MissingContinuation", "\xE2\x82x"},
};

TEST(CfString, RefusesIllFormedUtf8) {
    for (const BadCase& row : ILL_FORMED) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CFStringCreateWithCString(nullptr, row.bytes, kCFStringEncodingUTF8), nullptr);
        EXPECT_EQ(from_bytes(row.bytes), nullptr);
    }
}

TEST(CfString, TakesExactlyTheCountedBytes) {
    const auto made = owned(from_bytes(std::string_view("Drive and more", 5)));
    char buffer[16] = {};
    ASSERT_TRUE(CFStringGetCString(made.get(), buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "Drive");
    // Cutting inside a multi-byte form leaves ill-formed text.
    EXPECT_EQ(from_bytes(std::string_view("дБ", 3)), nullptr);
}

TEST(CfString, RefusesBadArguments) {
    const UInt8 bytes[] = {'a'};
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, bytes, -1, kCFStringEncodingUTF8, false), nullptr);
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, nullptr, 1, kCFStringEncodingUTF8, false), nullptr);
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
    const auto empty = owned(CFStringCreateWithBytes(nullptr, nullptr, 0, kCFStringEncodingUTF8, false));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(CFStringGetLength(empty.get()), 0);
}

TEST(CfString, AsciiEncodingTakesOnlyAscii) {
    const auto ascii = owned(from_bytes("Tone", kCFStringEncodingASCII));
    ASSERT_NE(ascii, nullptr);
    EXPECT_EQ(CFStringGetLength(ascii.get()), 4);
    EXPECT_EQ(from_bytes("\xC3\xA9", kCFStringEncodingASCII), nullptr);
    EXPECT_EQ(from_bytes("x", kCFStringEncodingMacRoman), nullptr); // only UTF-8 and ASCII are made

    const auto accented = cf_string("é");
    char buffer[8] = {};
    EXPECT_FALSE(CFStringGetCString(accented.get(), buffer, sizeof buffer, kCFStringEncodingASCII));
    EXPECT_TRUE(CFStringGetCString(ascii.get(), buffer, sizeof buffer, kCFStringEncodingASCII));
    EXPECT_STREQ(buffer, "Tone");
}

struct CopyCase {
    const char* name;
    const char* text;
    CFIndex buffer_size;
    bool fits;
};

// clang-format off
constexpr CopyCase COPIES[] = {
    {"AsciiExactFit", "abc", 4, true},
    {"AsciiOneShort", "abc", 3, false},
    {"MultiByteExactFit", "дБ", 5, true}, // 4 bytes of UTF-8 and the NUL
    {"MultiByteOneShort", "дБ", 4, false},
    {"EmptyInOneByte", "", 1, true},
    {"EmptyInNoBytes", "", 0, false},
};
// clang-format on

TEST(CfString, CopiesWithNulOnlyWhenItFits) {
    for (const CopyCase& row : COPIES) {
        SCOPED_TRACE(row.name);
        const auto made = cf_string(row.text);
        // The buffer sits inside a larger one filled with a marker: nothing past it is touched.
        std::array<char, 16> storage;
        storage.fill('#');
        const Boolean result =
            CFStringGetCString(made.get(), storage.data() + 1, row.buffer_size, kCFStringEncodingUTF8);
        EXPECT_EQ(result, row.fits ? 1 : 0);
        const std::size_t size = static_cast<std::size_t>(row.buffer_size);
        EXPECT_EQ(storage[0], '#');
        for (std::size_t i = size + 1; i < storage.size(); ++i) EXPECT_EQ(storage[i], '#') << i;
        if (row.fits) {
            EXPECT_STREQ(storage.data() + 1, row.text);
        } else {
            for (std::size_t i = 1; i <= size; ++i) EXPECT_EQ(storage[i], '#') << i; // untouched
        }
    }
}

TEST(CfString, MaximumSizeForUtf8IsThreeBytesPerUnit) {
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(0, kCFStringEncodingUTF8), 0);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(5, kCFStringEncodingUTF8), 15);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(5, kCFStringEncodingASCII), 5);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(-1, kCFStringEncodingUTF8), kCFNotFound);
    // Enough for every string of that length: "😀" is 2 units and 4 bytes.
    const auto emoji = cf_string("😀");
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(emoji.get()), kCFStringEncodingUTF8);
    EXPECT_GE(size, 4);
}

} // namespace

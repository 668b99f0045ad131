// CFNumber: values kept as made, converted on reading, refused (false) when the asked type
// cannot hold the value exactly.

#include "owned.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using loom::test::owned;
using loom::test::Owned;

// Values travel through the tests as long double, which holds every 64-bit integer and every
// double exactly.
using Wide = long double;

std::size_t size_of(CFNumberType type) {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: return 1;
    case kCFNumberSInt16Type:
    case kCFNumberShortType: return 2;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: return 4;
    default: return 8;
    }
}

bool is_float(CFNumberType type) {
    return type == kCFNumberFloat32Type || type == kCFNumberFloatType || type == kCFNumberFloat64Type ||
           type == kCFNumberDoubleType || type == kCFNumberCGFloatType;
}

// The value in the C type of `type`, in its bytes.
struct Cell {
    alignas(8) unsigned char bytes[8] = {};
};

Cell cell_of(CFNumberType type, Wide value) {
    Cell cell;
    const auto put = [&](auto typed) { std::memcpy(cell.bytes, &typed, sizeof typed); };
    if (is_float(type)) {
        if (size_of(type) == 4)
            put(static_cast<float>(value));
        else
            put(static_cast<double>(value));
        return cell;
    }
    switch (size_of(type)) {
    case 1: put(static_cast<SInt8>(value)); break;
    case 2: put(static_cast<SInt16>(value)); break;
    case 4: put(static_cast<SInt32>(value)); break;
    default: put(static_cast<SInt64>(value)); break;
    }
    return cell;
}

Wide value_of(CFNumberType type, const Cell& cell) {
    const auto get = [&](auto typed) {
        std::memcpy(&typed, cell.bytes, sizeof typed);
        return static_cast<Wide>(typed);
    };
    if (is_float(type)) return size_of(type) == 4 ? get(float{}) : get(double{});
    switch (size_of(type)) {
    case 1: return get(SInt8{});
    case 2: return get(SInt16{});
    case 4: return get(SInt32{});
    default: return get(SInt64{});
    }
}

Owned<CFNumberRef> make(CFNumberType type, Wide value) {
    const Cell cell = cell_of(type, value);
    return owned(CFNumberCreate(nullptr, type, cell.bytes));
}

constexpr Wide INT64_MAX_W = static_cast<Wide>(std::numeric_limits<SInt64>::max());
constexpr Wide INT64_MIN_W = static_cast<Wide>(std::numeric_limits<SInt64>::min());
constexpr Wide TWO_POW_53 = 9007199254740992.0L;

struct RoundTrip {
    const char* name;
    CFNumberType type;
    Wide value;
};

constexpr RoundTrip ROUND_TRIPS[] = {
    {"SInt8", kCFNumberSInt8Type, -128},
    {"SInt16", kCFNumberSInt16Type, 32767},
    {"SInt32", kCFNumberSInt32Type, -2147483648.0L},
    {"SInt64", kCFNumberSInt64Type, INT64_MAX_W},
    {"Float32", kCFNumberFloat32Type, static_cast<Wide>(0.1f)},
    {"Float64", kCFNumberFloat64Type, static_cast<Wide>(0.1)},
    {"Char", kCFNumberCharType, 65},
    {"Short", kCFNumberShortType, -2},
    {"Int", kCFNumberIntType, 44100},
    {"Long", kCFNumberLongType, INT64_MIN_W},
    {"LongLong", kCFNumberLongLongType, -1},
    {"Float", kCFNumberFloatType, -24.5L},
    {"Double", kCFNumberDoubleType, 16000.25L},
    {"CFIndex", kCFNumberCFIndexType, 1156},
    {"NSInteger", kCFNumberNSIntegerType, -7},
    {"CGFloat", kCFNumberCGFloatType, static_cast<Wide>(1e300)},
};

TEST(CfNumber, GivesBackWhatItWasMadeFrom) {
    for (const RoundTrip& row : ROUND_TRIPS) {
        SCOPED_TRACE(row.name);
        const auto number = make(row.type, row.value);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(CFGetTypeID(number.get()), CFNumberGetTypeID());
        Cell out;
        EXPECT_EQ(CFNumberGetValue(number.get(), row.type, out.bytes), 1);
        EXPECT_EQ(value_of(row.type, out), row.value);
    }
}

struct Conversion {
    const char* name;
    CFNumberType made;
    Wide in;
    CFNumberType asked;
    bool exact;
    Wide out; // what is written, exact or not
};

const Wide NaN = std::numeric_limits<Wide>::quiet_NaN();
const Wide INF = std::numeric_limits<Wide>::infinity();

const Conversion CONVERSIONS[] = {
    {"WideIntegerInRange", kCFNumberSInt64Type, -5, kCFNumberSInt32Type, true, -5},
    {"WideIntegerAboveSInt32", kCFNumberSInt64Type, 3000000000.0L, kCFNumberSInt32Type, false, 2147483647},
    {"WideIntegerBelowSInt32", kCFNumberSInt64Type, -3000000000.0L, kCFNumberSInt32Type, false, -2147483648.0L},
    {"IntAboveSInt8", kCFNumberSInt32Type, 300, kCFNumberSInt8Type, false, 127},
    {"IntToWider", kCFNumberSInt16Type, -300, kCFNumberSInt64Type, true, -300},
    {"WholeDoubleToInt", kCFNumberFloat64Type, -3, kCFNumberSInt32Type, true, -3},
    {"FractionToInt", kCFNumberFloat64Type, 2.5L, kCFNumberSInt32Type, false, 2},
    {"NegativeFractionToInt", kCFNumberFloat32Type, -2.5L, kCFNumberSInt16Type, false, -2},
    {"NaNToInt", kCFNumberFloat64Type, NaN, kCFNumberSInt32Type, false, 0},
    {"InfinityToInt", kCFNumberFloat64Type, INF, kCFNumberSInt32Type, false, 2147483647},
    {"HugeDoubleToSInt64", kCFNumberFloat64Type, 1e20L, kCFNumberSInt64Type, false, INT64_MAX_W},
    {"TwoPow63ToSInt64", kCFNumberFloat64Type, 9223372036854775808.0L, kCFNumberSInt64Type, false, INT64_MAX_W},
    {"MinusTwoPow63ToSInt64", kCFNumberFloat64Type, INT64_MIN_W, kCFNumberSInt64Type, true, INT64_MIN_W},
    {"DoubleNotAFloat", kCFNumberFloat64Type, static_cast<Wide>(0.1), kCFNumberFloat32Type, false,
     static_cast<Wide>(0.1f)},
    {"DoubleThatIsAFloat", kCFNumberFloat64Type, 0.5L, kCFNumberFloat32Type, true, 0.5L},
    {"DoubleBeyondFloat", kCFNumberFloat64Type, 1e300L, kCFNumberFloat32Type, false, INF},
    {"NegativeDoubleBeyondFloat", kCFNumberFloat64Type, -1e300L, kCFNumberFloat32Type, false, -INF},
    {"InfinityToFloat", kCFNumberFloat64Type, -INF, kCFNumberFloat32Type, true, -INF},
    {"NaNToDouble", kCFNumberFloat32Type, NaN, kCFNumberFloat64Type, true, NaN},
    {"FloatToDouble", kCFNumberFloat32Type, static_cast<Wide>(0.1f), kCFNumberFloat64Type, true,
     static_cast<Wide>(0.1f)},
    {"IntegerToDouble", kCFNumberSInt32Type, 7, kCFNumberFloat64Type, true, 7},
    {"TwoPow53ToDouble", kCFNumberSInt64Type, TWO_POW_53, kCFNumberFloat64Type, true, TWO_POW_53},
    {"TwoPow53PlusOneToDouble", kCFNumberSInt64Type, TWO_POW_53 + 1, kCFNumberFloat64Type, false, TWO_POW_53},
    {"TwoPow24PlusOneToFloat", kCFNumberSInt32Type, 16777217, kCFNumberFloat32Type, false, 16777216},
    {"SInt64MaxToFloat", kCFNumberSInt64Type, INT64_MAX_W, kCFNumberFloat32Type, false, 9223372036854775808.0L},
    {"SInt32AsCFIndex", kCFNumberSInt32Type, -1, kCFNumberCFIndexType, true, -1},
};

TEST(CfNumber, ConvertsAndSaysWhetherExactly) {
    for (const Conversion& row : CONVERSIONS) {
        SCOPED_TRACE(row.name);
        const auto number = make(row.made, row.in);
        ASSERT_NE(number, nullptr);
        Cell out;
        EXPECT_EQ(CFNumberGetValue(number.get(), row.asked, out.bytes), row.exact ? 1 : 0);
        const Wide written = value_of(row.asked, out);
        if (std::isnan(row.out)) {
            EXPECT_TRUE(std::isnan(written));
        } else {
            EXPECT_EQ(written, row.out);
        }
    }
}

TEST(CfNumber, RefusesUnknownTypesAndNullPointers) {
    const SInt32 value = 1;
    EXPECT_EQ(CFNumberCreate(nullptr, static_cast<CFNumberType>(0), &value), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, static_cast<CFNumberType>(17), &value), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
    const auto number = make(kCFNumberSInt32Type, 5);
    SInt32 out = 99;
    EXPECT_EQ(CFNumberGetValue(number.get(), static_cast<CFNumberType>(17), &out), 0);
    EXPECT_EQ(out, 99);
    EXPECT_EQ(CFNumberGetValue(number.get(), kCFNumberSInt32Type, nullptr), 0);
}

} // namespace

// Argument values made safe for a block: the rounding of choices is std::round's, bit for bit.
#include "arg_value.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace {

using loom::round_half_away;

// Every float whose bits differ from one of `centre` by at most `spread`, both signs.
template <class F>
void around(float centre, std::uint32_t spread, F check) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(std::fabs(centre));
    for (std::uint32_t d = 0; d <= 2 * spread; ++d) {
        const std::uint32_t b = bits + d - spread;
        check(std::bit_cast<float>(b));
        check(std::bit_cast<float>(b | 0x80000000u));
    }
}

TEST(RoundHalfAway, IsTheLibraryRoundingBitForBit) {
#if defined(_WIN32)
    // The reference is wrong there: msvcrt's roundf (Wine's at least) rounds 0.49999997 up to 1.
    GTEST_SKIP() << "the C library's roundf is no reference on Windows";
#endif
    std::uint64_t checked = 0;
    const auto same = [&](float v) {
        ++checked;
        const float want = std::round(v);
        const float got = round_half_away(v);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << v;
            return;
        }
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << std::hexfloat << v;
    };
    // Every half and whole number a choice can have, and the floats next to them.
    for (int k = 0; k <= 2048; ++k) {
        around(static_cast<float>(k) * 0.5f, 64, same);
    }
    // Zero and the smallest numbers, the largest fractions below a half, the start of the range
    // where every float is whole, the largest floats, infinities and NaN.
    for (const float v :
         {0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 0.49999997f, 0.5f,
          1.4999999f, 4194303.5f, 8388607.5f, 8388608.0f, 16777216.0f, std::numeric_limits<float>::max(),
          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        around(v, 4, same);
    EXPECT_GT(checked, 500000u);
}

TEST(SafeValue, NaNRangeAndChoices) {
    constexpr std::string_view NAMES[] = {"a", "b", "c", "d"};
    const loom::ArgInfo number{.name = "n", .unit = "", .doc = "", .min = -2.0f, .max = 2.0f, .default_value = 0.5f};
    const loom::ArgInfo choice{
        .name = "c", .unit = "", .choices = NAMES, .doc = "", .min = 0.0f, .max = 3.0f, .default_value = 1.0f};
    struct Row {
        const loom::ArgInfo& info;
        float in, out;
    };
    const Row rows[] = {
        {number, std::numeric_limits<float>::quiet_NaN(), 0.5f},
        {number, 7.0f, 2.0f},
        {number, -std::numeric_limits<float>::infinity(), -2.0f},
        {number, 1.25f, 1.25f},
        {choice, std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {choice, 1.5f, 2.0f},
        {choice, 1.4999999f, 1.0f},
        {choice, 2.5f, 3.0f},
        {choice, 9.0f, 3.0f},
        {choice, -4.0f, 0.0f},
    };
    for (const Row& row : rows) EXPECT_EQ(loom::safe_value(row.in, row.info), row.out) << row.in;
}

} // namespace

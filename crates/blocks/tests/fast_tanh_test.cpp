#include "blocks/fast_tanh.hpp"

#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using loom::tanh_in_place;
using loom::tanh_of;

constexpr std::uint32_t SIGN = 0x80000000u;

// |y − tanh(x)| in units of the float spacing at tanh(x) (2^−149 below the normal range),
// against tanh in double precision.
double ulp_error(float x, float y) {
    const double reference = std::tanh(static_cast<double>(x));
    const double magnitude = std::fabs(reference);
    int exponent = 0;
    static_cast<void>(std::frexp(magnitude, &exponent));
    const double ulp = magnitude < 0x1p-126 ? 0x1p-149 : std::ldexp(1.0, exponent - 24);
    return std::fabs(static_cast<double>(y) - reference) / ulp;
}

// Checks each of `inputs` on both paths: within 2 ulp, exactly ±1 where tanh rounds to ±1,
// −x giving the sign-flipped bits of x, and tanh_of giving the bits of tanh_in_place.
void expect_accurate(const std::vector<float>& inputs) {
    std::vector<float> outputs = inputs;
    tanh_in_place(outputs.data(), outputs.size());
    std::vector<float> negated(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) negated[i] = -inputs[i];
    tanh_in_place(negated.data(), negated.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const float x = inputs[i];
        const float y = outputs[i];
        ASSERT_LE(ulp_error(x, y), 2.0) << std::hexfloat << x << " gives " << y;
        if (static_cast<float>(std::tanh(static_cast<double>(x))) == std::copysign(1.0f, x)) {
            ASSERT_EQ(y, std::copysign(1.0f, x)) << std::hexfloat << x;
        }
        ASSERT_EQ(std::bit_cast<std::uint32_t>(negated[i]), std::bit_cast<std::uint32_t>(y) ^ SIGN)
            << std::hexfloat << x;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(tanh_of(x)), std::bit_cast<std::uint32_t>(y)) << std::hexfloat << x;
    }
}

// The floats from `first` on, `count` of them in a row.
std::vector<float> run_of(float first, std::uint32_t count) {
    std::vector<float> values(count);
    for (std::uint32_t i = 0; i < count; ++i) values[i] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(first) + i);
    return values;
}

// The smallest float whose tanh rounds to 1: tanh(x) ≥ 1 − 2^−25 (the tie rounds to 1, the
// even neighbour), that is x ≥ atanh(1 − 2^−25) = ln(2^26 − 1)/2.
float saturation_start() {
    const double boundary = 0.5 * std::log(0x1p26 - 1.0);
    float start = static_cast<float>(boundary);
    if (static_cast<double>(start) < boundary) start = std::nextafter(start, 10.0f);
    return start;
}

TEST(FastTanh, SampledOverEveryExponentAndBothSigns) {
    // 1024 mantissas spread over each of the 255 exponents of the finite floats, subnormals
    // included; expect_accurate adds the negatives.
    std::vector<float> inputs;
    for (std::uint32_t exponent = 0; exponent < 255; ++exponent)
        for (std::uint32_t i = 0; i < 1024; ++i) inputs.push_back(std::bit_cast<float>((exponent << 23) | (i * 8193u)));
    expect_accurate(inputs);
}

TEST(FastTanh, EveryFloatAroundTheSwitchBetweenItsTwoHalves) {
    expect_accurate(run_of(std::nextafter(0.75f, 0.0f) - 4096 * 0x1p-24f, 8192));
}

TEST(FastTanh, ExactlyOneFromWhereTanhRoundsToOne) {
    const float start = saturation_start();
    EXPECT_NEAR(start, 9.0109134f, 1e-6f);
    // Below the start the correctly rounded value is the float under 1.
    const float below = std::nextafter(start, 0.0f);
    EXPECT_LE(ulp_error(below, tanh_of(below)), 2.0);
    for (const float x : run_of(start, 1 << 16)) {
        ASSERT_EQ(tanh_of(x), 1.0f) << std::hexfloat << x;
        ASSERT_EQ(tanh_of(-x), -1.0f) << std::hexfloat << x;
    }
    expect_accurate(run_of(below - 4096 * 0x1p-20f, 8192));
}

struct SpecialCase {
    const char* name;
    float input;
    float output; // compared bit for bit; NaN rows only need a NaN
};

const SpecialCase SPECIAL_CASES[] = {
    {"PlusZero", 0.0f, 0.0f},
    {"MinusZero", -0.0f, -0.0f},
    {"SmallestSubnormal", 0x1p-149f, 0x1p-149f},
    {"NegativeSmallestSubnormal", -0x1p-149f, -0x1p-149f},
    {"LargestSubnormal", 0x1.fffffcp-127f, 0x1.fffffcp-127f},
    {"SmallestNormal", 0x1p-126f, 0x1p-126f},
    // tanh x = x·(1 − x²/3 + …) rounds to x while x²/3 is under 2^−25, half the relative
    // spacing of the floats just below a power of two.
    {"TinyIsItself", 0x1.234566p-13f, 0x1.234566p-13f},
    {"NegativeTinyIsItself", -0x1p-12f, -0x1p-12f},
    {"Twenty", 20.0f, 1.0f},
    {"Largest", std::numeric_limits<float>::max(), 1.0f},
    {"NegativeLargest", -std::numeric_limits<float>::max(), -1.0f},
    {"Infinity", std::numeric_limits<float>::infinity(), 1.0f},
    {"NegativeInfinity", -std::numeric_limits<float>::infinity(), -1.0f},
    {"NaN", std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()},
    {"NegativeNaN", -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()},
    {"SignallingNaN", std::numeric_limits<float>::signaling_NaN(), std::numeric_limits<float>::quiet_NaN()},
};

class FastTanhSpecial : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(FastTanhSpecial, GivesTheValueOfTanh) {
    const SpecialCase& row = GetParam();
    float span[] = {row.input};
    tanh_in_place(span, 1);
    for (const float y : {tanh_of(row.input), span[0]}) {
        if (std::isnan(row.output)) {
            EXPECT_TRUE(std::isnan(y)) << y;
        } else {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(row.output))
                << std::hexfloat << y << " for " << row.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, FastTanhSpecial, ::testing::ValuesIn(SPECIAL_CASES), loom::test::RowName{});

} // namespace

// The 32-bit kernels behind the shaper's averaged tanh and tube: e^(−x) and its complement,
// log(1 + z), and the means of tanh and of the tube between two inputs, each against 80-bit
// references over its range.

#include "blocks/log_cosh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// log cosh x in 80 bits, written so that no large terms cancel.
long double log_cosh(long double x) {
    const long double a = std::fabs(x);
    return a + std::log1p(std::exp(-2.0L * a)) - std::log(2.0L);
}

TEST(LogCosh, ExpMinusAndItsComplementAreWithinTwoUlp) {
    double worst_value = 0.0, worst_complement = 0.0;
    for (float x = 0.0f; x <= 80.0f; x = x < 1e-3f ? x + 1.37e-6f : x * 1.0007f + 1e-7f) {
        const loom::ExpMinus e = loom::exp_minus(x);
        const long double value = std::exp(-static_cast<long double>(x));
        const long double complement = -std::expm1(-static_cast<long double>(x));
        worst_value = std::max(worst_value, static_cast<double>(std::fabs(e.value - value) / value));
        if (x > 0.0f)
            worst_complement =
                std::max(worst_complement, static_cast<double>(std::fabs(e.complement - complement) / complement));
    }
    EXPECT_LE(worst_value, 2.4e-7); // 2 ulp
    EXPECT_LE(worst_complement, 2.4e-7);
}

TEST(LogCosh, Log1pNearIsWithinThreeUlp) {
    double worst = 0.0;
    for (float z = -0.64f; z <= 1.0f; z += 3.1e-5f) {
        if (z == 0.0f) continue;
        const long double exact = std::log1p(static_cast<long double>(z));
        worst = std::max(worst, static_cast<double>(std::fabs(loom::log1p_near(z) - exact) / std::fabs(exact)));
    }
    for (float z = 1e-30f; z < 1e-2f; z *= 1.7f) { // tiny arguments of both signs keep their precision
        for (const float signed_z : {z, -z}) {
            const long double exact = std::log1p(static_cast<long double>(signed_z));
            worst =
                std::max(worst, static_cast<double>(std::fabs(loom::log1p_near(signed_z) - exact) / std::fabs(exact)));
        }
    }
    EXPECT_LE(worst, 3.6e-7); // 3 ulp
}

// The means of tanh between a and b: from steps of 10⁻⁵ (where the block's rule takes over)
// up to steps across the whole range, at the centre and deep in saturation on either side.
TEST(LogCosh, MeansOfTanhAreWithin5e7) {
    const float starts[] = {-60.0f, -9.0f, -2.5f, -1.0f, -0.3f, -1e-3f, 0.0f, 2e-4f, 0.2f, 0.9f, 3.0f, 12.0f, 45.0f};
    const float steps[] = {1e-5f, 3e-5f, 1e-4f, 1e-3f, 0.01f, 0.1f, 0.3f, 0.49f, 0.51f, 0.8f, 2.0f, 7.0f, 90.0f};
    double worst = 0.0;
    for (const float a : starts)
        for (const float step : steps)
            for (const float sign : {1.0f, -1.0f}) {
                const float u[] = {a, a + sign * step};
                float mean = 0.0f;
                loom::tanh_means(u, 1, &mean);
                const long double d = static_cast<long double>(u[1]) - static_cast<long double>(u[0]);
                const long double exact = (log_cosh(u[1]) - log_cosh(u[0])) / d;
                const double error = static_cast<double>(std::fabs(mean - exact));
                EXPECT_LE(error, 5e-7) << a << " to " << u[1];
                worst = std::max(worst, error);
            }
    // A run of the longest length gives each pair what it gives alone.
    std::vector<float> u(loom::MEANS_RUN + 1);
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = 6.0f * std::sin(0.3f * static_cast<float>(i));
    std::vector<float> means(loom::MEANS_RUN);
    loom::tanh_means(u.data(), loom::MEANS_RUN, means.data());
    for (std::size_t i = 0; i < loom::MEANS_RUN; ++i) {
        float alone = 0.0f;
        loom::tanh_means(u.data() + i, 1, &alone);
        EXPECT_EQ(means[i], alone) << i;
    }
}

// The tube's means: its antiderivative in 80 bits, 0 at 0.
long double tube_area(long double x) {
    if (x >= 0.0L) return x + std::expm1(-x);
    return -0.8L * x + 0.64L * std::expm1(1.25L * x);
}

TEST(LogCosh, MeansOfTheTubeAreWithin4e7) {
    const float starts[] = {-60.0f, -9.0f, -2.5f, -1.0f, -0.3f, -1e-3f, 0.0f, 2e-4f, 0.2f, 0.9f, 3.0f, 12.0f, 70.0f};
    const float steps[] = {1e-5f, 3e-5f, 1e-3f, 0.01f, 0.1f, 0.3f, 0.8f, 2.0f, 7.0f, 90.0f};
    for (const float a : starts)
        for (const float step : steps)
            for (const float sign : {1.0f, -1.0f}) {
                const float u[] = {a, a + sign * step};
                float mean = 0.0f;
                loom::tube_means(u, 1, &mean);
                const long double d = static_cast<long double>(u[1]) - static_cast<long double>(u[0]);
                const long double exact = (tube_area(u[1]) - tube_area(u[0])) / d;
                EXPECT_NEAR(mean, static_cast<double>(exact), 4e-7) << a << " to " << u[1];
            }
}

TEST(LogCosh, SineIsWithinTwoUlpPlusItsArgumentsRounding) {
    for (float y = -1000.0f; y <= 1000.0f; y += 0.0137f) {
        const long double exact = std::sin(static_cast<long double>(y));
        const double error = static_cast<double>(std::fabs(loom::sine(y) - exact));
        EXPECT_LE(error, 2.4e-7 * std::fabs(static_cast<double>(exact)) + 6e-8 * std::max(1.0f, std::fabs(y) / 100.0f))
            << y;
    }
}

// fold's means: sin(c x) with the curve's 32-bit c, its antiderivative (1 − cos(c x)) / c.
TEST(LogCosh, MeansOfFoldAreWithin4e7PlusTheRoundingOfTheMidpoint) {
    const long double c = static_cast<long double>(1.5707964f);
    const auto area = [&](long double x) { return (1.0L - std::cos(c * x)) / c; };
    const float starts[] = {-60.0f, -9.0f, -2.5f, -1.0f, -0.3f, -1e-3f, 0.0f, 2e-4f, 0.2f, 0.9f, 3.0f, 12.0f, 70.0f};
    const float steps[] = {1e-5f, 3e-5f, 1e-3f, 0.01f, 0.1f, 0.3f, 0.8f, 2.0f, 7.0f, 90.0f};
    for (const float a : starts)
        for (const float step : steps)
            for (const float sign : {1.0f, -1.0f}) {
                const float u[] = {a, a + sign * step};
                float mean = 0.0f;
                loom::fold_means(u, 1, &mean);
                const long double d = static_cast<long double>(u[1]) - static_cast<long double>(u[0]);
                const long double exact = (area(u[1]) - area(u[0])) / d;
                const double rounding = 1.2e-7 * std::fabs(static_cast<double>(a + u[1])) * 1.6;
                EXPECT_NEAR(mean, static_cast<double>(exact), 4e-7 + rounding) << a << " to " << u[1];
            }
}

} // namespace

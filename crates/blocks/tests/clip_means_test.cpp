// The hard clip's and softclip's means between two inputs, against the exact means in 80 bits.

#include "blocks/clip_means.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The antiderivatives, 0 at 0, of the clip and of softclip.
long double area(long double x) {
    const long double a = std::fabs(x);
    return a <= 1.0L ? 0.5L * x * x : a - 0.5L;
}
long double soft_area(long double x) {
    const long double a = std::fabs(x);
    return a < 1.0L ? 0.75L * x * x - 0.125L * x * x * x * x : a - 0.375L;
}

// Within the knees, across one or both, and beyond them, in either direction, for steps from
// 10⁻⁵ (where the block's own rule takes over) to the whole range.
TEST(ClipMeans, WithinAFewUlpOfTheExactMean) {
    const float starts[] = {-40.0f, -1.5f, -1.0f, -0.99f, -0.3f, 0.0f, 1e-4f, 0.5f, 0.999f, 1.0f, 1.2f, 9.0f};
    const float steps[] = {1e-5f, 1e-3f, 0.02f, 0.3f, 1.0f, 2.5f, 30.0f, 100.0f};
    for (const float a : starts)
        for (const float step : steps)
            for (const float sign : {1.0f, -1.0f}) {
                const float u[] = {a, a + sign * step};
                const long double d = static_cast<long double>(u[1]) - static_cast<long double>(u[0]);
                float mean = 0.0f;
                loom::hard_means(u, 1, &mean);
                EXPECT_NEAR(mean, static_cast<double>((area(u[1]) - area(u[0])) / d), 3e-7)
                    << "hard " << a << " to " << u[1];
                loom::softclip_means(u, 1, &mean);
                EXPECT_NEAR(mean, static_cast<double>((soft_area(u[1]) - soft_area(u[0])) / d), 3e-7)
                    << "softclip " << a << " to " << u[1];
            }
    // Two inputs within the knees give their midpoint; beyond one knee, the knee's value.
    const float inside[] = {0.25f, -0.75f};
    float mean = 0.0f;
    loom::hard_means(inside, 1, &mean);
    EXPECT_EQ(mean, -0.25f);
    const float beyond[] = {3.0f, 7.0f};
    loom::hard_means(beyond, 1, &mean);
    EXPECT_EQ(mean, 1.0f);
}

} // namespace

// The hard clip's means between two inputs, against the exact means in 80 bits.

#include "blocks/clip_means.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The clip's antiderivative, 0 at 0.
long double area(long double x) {
    const long double a = std::fabs(x);
    return a <= 1.0L ? 0.5L * x * x : a - 0.5L;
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
                float mean = 0.0f;
                loom::hard_means(u, 1, &mean);
                const long double exact =
                    (area(u[1]) - area(u[0])) / (static_cast<long double>(u[1]) - static_cast<long double>(u[0]));
                EXPECT_NEAR(mean, static_cast<double>(exact), 3e-7) << a << " to " << u[1];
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

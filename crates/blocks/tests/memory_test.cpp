/*
 * Checks three guards that keep a block's stored values usable. The first clears a whole group to
 * zero when any value in it is NaN or infinite, and reports whether it did. The second, settle,
 * does that too and also flushes finite values smaller in magnitude than 1e-20 to zero. The third
 * applies the clearing only to the span of a ring buffer that a call has just written.
 * clear_if_not_finite is run in both its array form and its three-reference form against one
 * table, so the two must agree on every row.
 */
#include "blocks/memory.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

TEST(BlockMemory, OneValueNotFiniteClearsTheChannel) {
    struct Row {
        std::array<float, 3> in, out;
        bool cleared;
    };
    const Row rows[] = {
        {{0.5f, -2.0f, 1e-25f}, {0.5f, -2.0f, 1e-25f}, false},
        {{0.5f, NaN, 3.0f}, {0.0f, 0.0f, 0.0f}, true},
        {{INF, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, true},
        {{1.0f, 1.0f, -INF}, {0.0f, 0.0f, 0.0f}, true},
    };
    for (const Row& row : rows) {
        std::array<float, 3> held = row.in;
        EXPECT_EQ(loom::clear_if_not_finite(held), row.cleared);
        EXPECT_EQ(held, row.out);
        // The scalar form writes back through its references, so the zeroed values must show up in
        // a, b and c just as in the array.
        float a = row.in[0], b = row.in[1], c = row.in[2];
        EXPECT_EQ(loom::clear_if_not_finite(a, b, c), row.cleared);
        EXPECT_EQ((std::array<float, 3>{a, b, c}), row.out);
    }
}

TEST(BlockMemory, SettleAlsoFlushesBelowTheSilentLevel) {
    // The largest float below 1e-20, so the row pins the limit exactly: this value and its
    // negative are flushed, while 1e-20 itself stays.
    const float below = std::nextafter(1e-20f, 0.0f);
    std::array<float, 5> finite = {below, -below, 1e-20f, -0.25f, 1e-30f};
    loom::settle(finite);
    EXPECT_EQ(finite, (std::array<float, 5>{0.0f, 0.0f, 1e-20f, -0.25f, 0.0f}));
    // One NaN clears every value, the finite 0.25 included, so the clear is checked before or
    // instead of the flush.
    std::array<float, 3> bad = {0.25f, NaN, below};
    loom::settle(bad);
    EXPECT_EQ(bad, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
}

// Only the samples a call wrote are looked at: the `count` positions before `end`, wrapping.
TEST(BlockMemory, RingChecksOnlyTheSamplesWritten) {
    struct Row {
        std::size_t end, count;
        std::vector<float> out;
    };
    const std::vector<float> ring = {NaN, 1.0f, INF, 2.0f, NaN, -INF};
    const Row rows[] = {
        {4, 2, {NaN, 1.0f, 0.0f, 2.0f, NaN, -INF}},    // positions 2 and 3
        {1, 3, {0.0f, 1.0f, INF, 2.0f, 0.0f, 0.0f}},   // 4, 5 and 0, across the end
        {0, 1, {NaN, 1.0f, INF, 2.0f, NaN, 0.0f}},     // 5
        {3, 6, {0.0f, 1.0f, 0.0f, 2.0f, 0.0f, 0.0f}},  // all
        {3, 40, {0.0f, 1.0f, 0.0f, 2.0f, 0.0f, 0.0f}}, // more than the ring: all, once
        {2, 0, {NaN, 1.0f, INF, 2.0f, NaN, -INF}},     // none
    };
    for (const Row& row : rows) {
        std::vector<float> held = ring;
        loom::clear_written(held, row.end, row.count);
        for (std::size_t i = 0; i < held.size(); ++i) {
            // A NaN never compares equal, so positions left holding NaN are checked with isnan
            // instead of EXPECT_EQ.
            if (std::isnan(row.out[i]))
                EXPECT_TRUE(std::isnan(held[i])) << row.end << " " << row.count << " at " << i;
            else
                EXPECT_EQ(held[i], row.out[i]) << row.end << " " << row.count << " at " << i;
        }
    }
    std::vector<float> none;
    // An empty ring with a nonzero count must stay empty, with no wrap arithmetic done over a size
    // of zero.
    loom::clear_written(none, 0, 5);
    EXPECT_TRUE(none.empty());
}

} // namespace

// Threads ask one graph for its tail at the same time, as `Graph::tail_for` allows, while
// another thread moves the parameter the tail follows: every answer is the tail of a value the
// parameter held. Run under ThreadSanitizer by the `tsan` preset (label `concurrency`), which
// also sees that the scratch slots are touched by one caller at a time.
#include "loom/blocks/graph.hpp"

#include "probe_block.hpp"
#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using loom::Graph;
using loom::ParamInfo;
using loom::ParamSet;

constexpr std::size_t ASKS = 20000;

// The probe's tail is `tail_ms` at the rate: 10 ms and 20 ms at 48 kHz.
constexpr float SHORT_MS = 10.0f;
constexpr float LONG_MS = 20.0f;
constexpr std::uint32_t SHORT_TAIL = 480;
constexpr std::uint32_t LONG_TAIL = 960;

// A graph of `slots` parameters p0, p1, ...: a probe whose tail follows the last one. With
// more slots than the stack holds, a caller that finds the scratch slots in use copies them
// to the heap.
struct SlotCase {
    const char* name;
    std::size_t slots;
};

class GraphTailConcurrency : public ::testing::TestWithParam<SlotCase> {};

TEST_P(GraphTailConcurrency, CallersOnSeveralThreadsEachGetAValidTail) {
    const std::size_t slots = GetParam().slots;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < slots; ++i) ids.push_back("p" + std::to_string(i));
    std::vector<ParamInfo> table;
    std::vector<std::string_view> names;
    for (const std::string& id : ids) {
        table.push_back(ParamInfo{.id = id, .min = 0.0f, .max = 1000.0f});
        names.push_back(id);
    }
    ParamSet params = ParamSet::with_channels(table, 1);
    const std::string text = R"~({"block":"probe","args":{"tail_ms":")~" + ids.back() + R"~("}})~";
    const loom::Result<loom::GraphSpec> description = loom::GraphSpec::from_str(text);
    ASSERT_TRUE(description);
    loom::Result<Graph> built = Graph::from_spec(*description, names, loom::test::TEST_BLOCKS);
    ASSERT_TRUE(built) << built.error();
    Graph& graph = *built;
    graph.prepare({.max_frames = 64, .sample_rate = 48000.0f, .channels = 1});
    params.at(slots - 1).set(SHORT_MS);

    std::latch start(3);
    std::atomic<bool> asking{true};
    std::atomic<std::size_t> faults{0};
    const auto ask = [&] {
        start.arrive_and_wait();
        for (std::size_t i = 0; i < ASKS; ++i) {
            const std::uint32_t tail = graph.tail_for(params);
            if (tail != SHORT_TAIL && tail != LONG_TAIL) faults.fetch_add(1, std::memory_order_relaxed);
        }
    };
    std::thread first(ask);
    std::thread second(ask);
    std::thread mover([&] {
        start.arrive_and_wait();
        for (std::size_t i = 0; asking.load(std::memory_order_relaxed); ++i)
            params.at(slots - 1).set(i % 2 == 0 ? LONG_MS : SHORT_MS);
    });
    first.join();
    second.join();
    asking.store(false, std::memory_order_relaxed);
    mover.join();

    EXPECT_EQ(faults.load(), 0u);
    params.at(slots - 1).set(LONG_MS);
    EXPECT_EQ(graph.tail_for(params), LONG_TAIL);
}

const SlotCase SLOT_CASES[] = {{"OneSlot", 1}, {"MoreSlotsThanTheStackHolds", 300}};

INSTANTIATE_TEST_SUITE_P(All, GraphTailConcurrency, ::testing::ValuesIn(SLOT_CASES), loom::test::RowName{});

} // namespace

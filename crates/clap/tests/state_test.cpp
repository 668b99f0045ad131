// The state extension: the parameter state bytes written to and read from host streams.
// A save that fails part-way says so; a load that is refused changes nothing.

#include "test_module.hpp"
#include "loom/core/state.hpp"
#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <ostream>
#include <optional>
#include <vector>

namespace {

using namespace loom::test;

// Writes the value lowest byte first, so the expected bytes match a little-endian state on any
// host.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Writes the float's IEEE bit pattern, so the exact value round-trips, -0.0 included.
void put_f32(std::vector<std::uint8_t>& out, float v) { put_u32(out, std::bit_cast<std::uint32_t>(v)); }

// The state of a fresh test plug-in: "LOOM", version 1, six records: two per-channel
// parameters of 64 cells, then four of one cell, all at their defaults of 0.
std::vector<std::uint8_t> fresh_state() {
    std::vector<std::uint8_t> out = {'L', 'O', 'O', 'M'};
    put_u32(out, 1);
    put_u32(out, 6);
    // Each record is a cell count followed by that many floats.
    for (int per_channel = 0; per_channel < 2; ++per_channel) {
        put_u32(out, 64);
        for (int c = 0; c < 64; ++c) put_f32(out, 0.0f);
    }
    for (int single = 0; single < 4; ++single) {
        put_u32(out, 1);
        put_f32(out, 0.0f);
    }
    return out;
}

// A state whose values differ from the defaults: gain -3 dB on channel c is -3 × (c + 1).
std::vector<std::uint8_t> changed_state() {
    std::vector<std::uint8_t> out = {'L', 'O', 'O', 'M'};
    put_u32(out, 1);
    put_u32(out, 6);
    put_u32(out, 64);
    for (int c = 0; c < 64; ++c) put_f32(out, -3.0f * static_cast<float>(c + 1));
    put_u32(out, 2);
    put_f32(out, 0.25f);
    put_f32(out, -0.25f);
    // Sets latency choice 2, invert and bypass on, and the meter to 7, which a load must not
    // restore.
    for (const float v : {2.0f, 1.0f, 1.0f, 7.0f}) {
        put_u32(out, 1);
        put_f32(out, v);
    }
    return out;
}

struct Values {
    double gain0, gain1, offset0, offset1, latency, invert, bypass, peak;
    bool operator==(const Values&) const = default;
};

// Reads by CLAP id, index × 128 + channel: 0 and 1 are gain, 128 and 129 offset, then latency,
// invert, bypass and peak.
Values values_of(const Instance& instance) {
    return {instance.value(0),   instance.value(1),   instance.value(128), instance.value(129),
            instance.value(256), instance.value(384), instance.value(512), instance.value(640)};
}

constexpr Values DEFAULTS = {0, 0, 0, 0, 0, 0, 0, 0};
constexpr Values CHANGED = {-3, -6, 0.25, -0.25, 2, 1, 1, 0}; // the meter is not restored

TEST(ClapStateSave, WritesTheParameterState) {
    FakeHost host;
    const Instance instance(host);
    OutStream out;
    ASSERT_TRUE(instance.state().save(instance.plugin(), &out.stream));
    EXPECT_EQ(out.bytes, fresh_state());
    // 564 is 12 header bytes, plus 2 × (4 + 64 × 4), plus 4 × (4 + 4).
    EXPECT_EQ(out.bytes.size(), 564u);
}

TEST(ClapStateSave, WritesByteByByteToAStreamThatTakesOneAtATime) {
    FakeHost host;
    const Instance instance(host);
    OutStream out;
    // With one byte per call, save must keep calling until every byte is taken, which gives 564
    // calls.
    out.per_call = 1;
    ASSERT_TRUE(instance.state().save(instance.plugin(), &out.stream));
    EXPECT_EQ(out.bytes, fresh_state());
    EXPECT_EQ(out.calls, 564);
}

TEST(ClapStateSave, FailsWhenTheStreamStopsTakingBytes) {
    FakeHost host;
    const Instance instance(host);
    struct Row {
        const char* name;
        std::size_t fail_after;
        std::int64_t result;
    };
    // After fail_after bytes the stream answers -1 or 0, and both count as failure. 563 is one
    // byte short of the whole state, so even the last write failing refuses the save.
    const Row rows[] = {
        {"ErrorAtOnce", 0, -1}, {"ZeroAtOnce", 0, 0}, {"ErrorPartWay", 100, -1}, {"ZeroPartWay", 563, 0}};
    for (const Row& row : rows) {
        OutStream out;
        out.per_call = 64;
        out.fail_after = row.fail_after;
        out.fail_result = row.result;
        EXPECT_FALSE(instance.state().save(instance.plugin(), &out.stream)) << row.name;
        EXPECT_EQ(out.bytes.size(), row.fail_after) << row.name; // what was written stays written
    }
}

TEST(ClapStateSave, FailsWhenTheStreamClaimsMoreThanItWasGiven) {
    FakeHost host;
    const Instance instance(host);
    OutStream out;
    out.per_call = 100;
    // The stream reports 1000 bytes more than it was handed, and save treats that as failure
    // rather than skipping ahead.
    out.extra = 1000;
    EXPECT_FALSE(instance.state().save(instance.plugin(), &out.stream));
    EXPECT_FALSE(instance.state().save(instance.plugin(), nullptr));
}

TEST(ClapStateLoad, RestoresEveryHostSettableValue) {
    FakeHost host;
    const Instance instance(host);
    InStream in(changed_state());
    ASSERT_TRUE(instance.state().load(instance.plugin(), &in.stream));
    EXPECT_EQ(values_of(instance), CHANGED);
    // A load announces its changes with exactly one values rescan.
    EXPECT_EQ(host.rescans, std::vector<lc::clap_param_rescan_flags>{lc::CLAP_PARAM_RESCAN_VALUES});
}

TEST(ClapStateLoad, RoundTripsBetweenInstances) {
    FakeHost host;
    const Instance source(host);
    InStream in(changed_state());
    ASSERT_TRUE(source.state().load(source.plugin(), &in.stream));
    OutStream out;
    // Chunks of 7 do not divide 316, so the last write is a partial one.
    out.per_call = 7;
    ASSERT_TRUE(source.state().save(source.plugin(), &out.stream));

    const Instance target(host);
    ASSERT_TRUE(target.activate()); // loading works the same while active
    InStream back(out.bytes);
    ASSERT_TRUE(target.state().load(target.plugin(), &back.stream));
    EXPECT_EQ(values_of(target), CHANGED);
}

TEST(ClapStateLoad, ReadsInChunksUntilTheEnd) {
    // A state of 8292 bytes whose seventh record (beyond the six parameters) ends on the very
    // last byte: the load succeeds only when every byte was handed on.
    std::vector<std::uint8_t> bytes = changed_state();
    // Byte 8 is the low byte of the record count, after magic and version; it goes from 6 to 7.
    bytes[8] = 7;
    // (8292 − 316 − 4) / 4 gives 1993 cells, so the added record ends exactly at 8292.
    const std::uint32_t cells = (8292 - static_cast<std::uint32_t>(bytes.size()) - 4) / 4;
    put_u32(bytes, cells);
    for (std::uint32_t i = 0; i < cells; ++i) put_f32(bytes, 1.0f);
    ASSERT_EQ(bytes.size(), 8292u);

    FakeHost host;
    const Instance instance(host);
    InStream in(bytes);
    ASSERT_TRUE(instance.state().load(instance.plugin(), &in.stream));
    EXPECT_EQ(in.asked, (std::vector<std::uint64_t>{4096, 4096, 4096, 4096})); // 4096, 4096, 100, then 0
    EXPECT_EQ(values_of(instance), CHANGED);

    // One byte short, the last record is incomplete. The refusal leaves the other instance at its
    // defaults, so nothing is applied before the whole stream has been read.
    bytes.pop_back();
    const Instance other(host);
    InStream cut(bytes);
    EXPECT_FALSE(other.state().load(other.plugin(), &cut.stream));
    EXPECT_EQ(values_of(other), DEFAULTS);
}

struct RefusedLoad {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // The read call that fails, counting from 0; empty means no read fails.
    std::optional<int> fail_at_call;
    // Bytes the stream claims beyond those it really gives.
    std::int64_t extra;
};

void PrintTo(const RefusedLoad& row, std::ostream* out) { *out << row.name; }

std::vector<std::uint8_t> with_magic(const char* magic) {
    std::vector<std::uint8_t> bytes = changed_state();
    std::copy(magic, magic + 4, bytes.begin());
    return bytes;
}

// Takes the state by value and returns it one byte shorter.
std::vector<std::uint8_t> without_last_byte(std::vector<std::uint8_t> bytes) {
    bytes.pop_back();
    return bytes;
}

// The whole 316-byte state fits in one read of up to 4096 bytes. A failure at call 1 therefore
// hits the read that should report the end.
const RefusedLoad REFUSED_LOADS[] = {
    {"EmptyStream", {}, std::nullopt, 0},
    {"OtherMagic", with_magic("MOOL"), std::nullopt, 0},
    {"ReadErrorAtOnce", changed_state(), 0, 0},
    {"ReadErrorAfterTheState", changed_state(), 1, 0},
    {"StreamClaimsMoreThanAsked", changed_state(), std::nullopt, 5000},
    {"RecordCutShort", without_last_byte(changed_state()), std::nullopt, 0},
};

class ClapStateLoadRefuses : public ::testing::TestWithParam<RefusedLoad> {};

// A refused load must leave every value at its default and send the host no rescan.
TEST_P(ClapStateLoadRefuses, AndChangesNothing) {
    FakeHost host;
    const Instance instance(host);
    InStream in(GetParam().bytes);
    in.fail_at_call = GetParam().fail_at_call;
    in.extra = GetParam().extra;
    EXPECT_FALSE(instance.state().load(instance.plugin(), &in.stream));
    EXPECT_EQ(values_of(instance), DEFAULTS);
    EXPECT_TRUE(host.rescans.empty());
}

INSTANTIATE_TEST_SUITE_P(All, ClapStateLoadRefuses, ::testing::ValuesIn(REFUSED_LOADS), loom::test::RowName{});

// A stream that never ends: the changed state, then bytes for as long as it is read.
struct EndlessStream {
    // ctx points back at this object, so the object must stay in place while the stream is in use.
    lc::clap_istream_t stream = {};
    std::vector<std::uint8_t> state = changed_state();
    // Total bytes handed out so far, read by the test to bound how far load kept reading.
    std::uint64_t given = 0;

    EndlessStream() {
        stream.ctx = this;
        stream.read = [](const lc::clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
            auto& self = *static_cast<EndlessStream*>(s->ctx);
            auto* out = static_cast<std::uint8_t*>(buffer);
            // Each call fills the whole request and never returns 0, so the stream never signals
            // its end.
            for (std::uint64_t i = 0; i < size; ++i, ++self.given)
                out[i] = self.given < self.state.size() ? self.state[self.given] : 0x5A;
            return static_cast<std::int64_t>(size);
        };
    }
};

TEST(ClapStateLoad, RefusesAStreamThatNeverEndsAfterTheStatedBound) {
    FakeHost host;
    const Instance instance(host);
    EndlessStream endless;
    // The load gives up once it has read past the stated bound without reaching an end, and
    // applies nothing.
    EXPECT_FALSE(instance.state().load(instance.plugin(), &endless.stream));
    EXPECT_EQ(values_of(instance), DEFAULTS);
    EXPECT_TRUE(host.rescans.empty());
    // Read up to the bound and one chunk more at most, then given up.
    EXPECT_GT(endless.given, loom::state::MAX_BYTES);
    EXPECT_LE(endless.given, loom::state::MAX_BYTES + 4096);
}

TEST(ClapStateLoad, AcceptsTheOtherMagicAndHostsWithoutParams) {
    FakeHost host;
    host.offer_params = false;
    const Instance instance(host);
    // The state carries the other accepted magic in place of the usual one.
    InStream in(with_magic("WEFT"));
    ASSERT_TRUE(instance.state().load(instance.plugin(), &in.stream));
    EXPECT_EQ(values_of(instance), CHANGED);
    // Values change, but a host without params has nothing to rescan.
    EXPECT_TRUE(host.rescans.empty());
    EXPECT_FALSE(instance.state().load(instance.plugin(), nullptr));
}

} // namespace

// State: the component's bytes are the parameter state of every format, the controller follows
// them, and hostile streams are refused without changing anything.

#include "instance.hpp"

#include "loom/core/state.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace loom::vst3;
using loom::test::GainPlugin;
using loom::test::Instance;

// A stream that hands out the same byte forever.
class EndlessStream final : public host::Object<IBStream> {
public:
    // Every request is filled completely and reported as fully read, so a reader that keeps asking
    // never reaches an end of stream.
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        std::memset(buffer, 'L', static_cast<std::size_t>(numBytes));
        if (numBytesRead != nullptr) *numBytesRead = numBytes;
        return kResultOk;
    }
    tresult write(void*, int32, int32*) override { return kResultFalse; }
    tresult seek(int64, int32, int64*) override { return kResultFalse; }
    tresult tell(int64*) override { return kResultFalse; }
};

// A stream that fails every call, or claims more bytes than it was asked for.
class BrokenStream final : public host::Object<IBStream> {
public:
    explicit BrokenStream(bool overclaims) : overclaim(overclaims) {}
    tresult read(void*, int32 numBytes, int32* numBytesRead) override {
        // With overclaim, the stream reports success and one byte more than the buffer asked for.
        // Without it, the stream reports zero bytes and an error.
        if (numBytesRead != nullptr) *numBytesRead = overclaim ? numBytes + 1 : 0;
        return overclaim ? kResultOk : kInternalError;
    }
    // Every write fails, which is why getState into this stream returns kResultFalse below.
    tresult write(void*, int32, int32* numBytesWritten) override {
        if (numBytesWritten != nullptr) *numBytesWritten = 0;
        return kInternalError;
    }
    tresult seek(int64, int32, int64*) override { return kResultFalse; }
    tresult tell(int64*) override { return kResultFalse; }
    bool overclaim;
};

// Returns the component state written into a fresh memory stream. A failed getState is only
// reported through gtest; the helper still returns whatever bytes were written.
std::vector<std::uint8_t> saved(IComponent* component) {
    host::MemoryStream stream;
    EXPECT_EQ(component->getState(&stream), kResultOk);
    return stream.bytes;
}

// Sets gain channel 1 to 0.25, latency to Long and bypass on. The component's state must match,
// byte for byte, what state::save produces for the plug-in's parameters.
TEST(State, CarriesExactlyTheParameterStateBytes) {
    Instance a;
    a.controller->setParamNormalized(1, 0.25);
    a.controller->setParamNormalized(256, 1.0);
    a.controller->setParamNormalized(512, 1.0);
    const std::vector<std::uint8_t> bytes = saved(a.component);
    EXPECT_EQ(bytes, loom::state::save(a.object().parameters()));

    // Loaded as a host does: the component, then the controller, with the same bytes.
    Instance b;
    host::MemoryStream stream(bytes);
    ASSERT_EQ(b.component->setState(&stream), kResultOk);
    // Reading moved the stream's position, so it is rewound for the controller to read the same
    // bytes from the start.
    stream.position = 0;
    ASSERT_EQ(b.controller->setComponentState(&stream), kResultOk);
    for (const ParamID id : {0u, 1u, 128u, 256u, 384u, 512u})
        EXPECT_EQ(b.controller->getParamNormalized(id), a.controller->getParamNormalized(id)) << id;
    // Saving the loaded instance reproduces the same bytes, so a load-and-save round trip loses
    // nothing.
    EXPECT_EQ(saved(b.component), bytes);
    EXPECT_EQ(b.controller->getParamNormalized(512), 1.0); // the bypass, as the validator checks it
}

// The controller keeps no state of its own. getState writes nothing, setState of an empty stream
// leaves bypass on, and null streams are refused with kInvalidArgument.
TEST(State, ControllerStateIsEmptyAndSeparate) {
    Instance p;
    p.controller->setParamNormalized(512, 1.0);
    host::MemoryStream controller_state;
    ASSERT_EQ(p.controller->getState(&controller_state), kResultOk);
    EXPECT_TRUE(controller_state.bytes.empty());
    // The controller's state methods are not the component's: loading an empty controller
    // state changes nothing, and the component state still holds the values.
    host::MemoryStream empty;
    ASSERT_EQ(p.controller->setState(&empty), kResultOk);
    EXPECT_EQ(p.controller->getParamNormalized(512), 1.0);
    EXPECT_EQ(saved(p.component), loom::state::save(p.object().parameters()));
    EXPECT_EQ(p.component->getState(nullptr), kInvalidArgument);
    EXPECT_EQ(p.controller->getState(nullptr), kInvalidArgument);
}

TEST(State, RefusesHostileStreamsAndChangesNothing) {
    Instance source;
    source.controller->setParamNormalized(0, 0.0);
    const std::vector<std::uint8_t> good = saved(source.component);
    // cut lacks the final byte, so its last record is incomplete. oversized pads the good state
    // with zeros to one byte past MAX_BYTES.
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<std::uint8_t> version2 = good;
    // Byte 4 is the first byte after the four-byte header; writing 2 there gives the state the
    // version the row is named after.
    version2[4] = 2;
    std::vector<std::uint8_t> oversized = good;
    oversized.resize(loom::state::MAX_BYTES + 1);

    struct Row {
        const char* name;
        IBStream* stream;
    };
    // short holds the header and only three bytes after it; garbage starts with another four-byte
    // tag.
    host::MemoryStream empty, short_stream({'L', 'O', 'O', 'M', 1, 0, 0}),
        garbage({'R', 'I', 'F', 'F', 1, 2, 3, 4, 5, 6, 7, 8});
    host::MemoryStream cut_stream(cut), version_stream(version2), big(oversized);
    EndlessStream endless;
    BrokenStream failing(false), overclaiming(true);
    const Row rows[] = {
        {"empty", &empty},
        {"short", &short_stream},
        {"garbage", &garbage},
        {"cut in a record", &cut_stream},
        {"version 2", &version_stream},
        {"oversized", &big},
        {"endless", &endless},
        {"failing", &failing},
        {"overclaiming", &overclaiming},
    };
    // Each row gets a fresh instance with invert on, so any change made by a refused load would
    // show in the saved bytes. Both the component and the controller must answer kResultFalse.
    for (const Row& row : rows) {
        Instance p;
        p.controller->setParamNormalized(384, 1.0);
        const std::vector<std::uint8_t> before = saved(p.component);
        EXPECT_EQ(p.component->setState(row.stream), kResultFalse) << row.name;
        // This rewinds the memory streams for the controller. The endless and broken streams
        // cannot seek and simply refuse.
        row.stream->seek(0, IBStream::kIBSeekSet, nullptr);
        EXPECT_EQ(p.controller->setComponentState(row.stream), kResultFalse) << row.name;
        EXPECT_EQ(saved(p.component), before) << row.name;
    }
    Instance p;
    EXPECT_EQ(p.component->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(p.component->getState(&failing), kResultFalse);
}

} // namespace

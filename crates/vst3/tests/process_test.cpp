// process: parameter changes, flushes, buffers of every shape, meters, latency and tail, the
// floating-point mode, and no allocation.

#include "instance.hpp"

#include "loom/test/allocation_counter.hpp"
#include "loom/test/fp_mode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace loom::vst3;
using loom::test::Block;
using loom::test::GainPlugin;
using loom::test::Instance;

// Converts decibels to a linear gain with the same float expression the plug-in uses, so EXPECT_EQ
// can compare exactly. 0.11512925 is ln(10)/20, which makes exp(dB × ln 10 / 20) equal 10^(dB/20).
// For example, db(12) is about 3.98 and db(-24) about 0.063.
float db(float gain_db) { return std::exp(gain_db * 0.11512925f); }

// Host ids are index × 128 + channel, so 0 and 1 are the two gain channels, 128 is tone, 384
// invert, 512 bypass and 640 the peak meter. Normalized values map linearly onto each range. For
// gain's -60..12 dB, 1.0 is +12 dB, 0.5 is -24 dB and 60/72 is 0 dB.
TEST(Process, AppliesEachPointAtItsOffset) {
    Instance p;
    p.start(2);
    host::ParamChanges changes;
    changes.add(0, 0, 1.0);            // gain 1: +12 dB from frame 0, ...
    changes.add(0, 40, 0.5);           // ... -24 dB from frame 40
    changes.add(1, 10, 60.0 / 72.0);   // gain 2: 0 dB from frame 10 (the default before)
    changes.add(384, 5, 1.0);          // invert from frame 5
    changes.add(512, 200, 0.0);        // past the block: at its last frame
    changes.add(640, 0, 1.0);          // read-only: ignored
    changes.add(129, 0, 1.0);          // no such id
    changes.add(128, 0, std::nan("")); // not a number: ignored
    // Two channels of 64 frames each; the expectations below treat every input sample as 0.5.
    Block block(2, 64);
    block.data.inputParameterChanges = &changes;
    ASSERT_EQ(p.processor->process(block.data), kResultOk);
    for (std::size_t i = 0; i < 64; ++i) {
        const float sign = i < 5 ? 1.0f : -1.0f;
        // Channel 0 flips sign at frame 5 and drops from +12 dB to -24 dB at frame 40. So frame 3
        // is 0.5 × db(12) and frame 50 is -0.5 × db(-24).
        EXPECT_EQ(block.out[0][i], 0.5f * sign * db(i < 40 ? 12.0f : -24.0f)) << i;
        // Channel 1 stays at 0 dB throughout. Its point at frame 10 sets the value it already had,
        // but it still splits the block into another piece.
        EXPECT_EQ(block.out[1][i], 0.5f * sign) << i;
    }
    // The plug-in ran once per piece: 0-4, 5-9, 10-39, 40-62, 63.
    EXPECT_EQ(p.plugin().process_calls, 5u);
    // The last piece is the single frame 63, where the bypass point that lay beyond the block was
    // placed.
    EXPECT_EQ(p.plugin().last_frames, 1u);
    EXPECT_EQ(p.controller->getParamNormalized(0), 0.5);
    // The NaN point left tone at its default. 1000 Hz on a logarithmic 20..20000 Hz range
    // normalizes to log(1000/20) / log(20000/20), which is log 50 / log 1000.
    EXPECT_EQ(p.controller->getParamNormalized(128), std::log(50.0) / std::log(1000.0));
    // No output channel is flagged as silent.
    EXPECT_EQ(block.out_bus.silenceFlags, 0u);
}

TEST(Process, TakesPointsOutOfOrderAtOnce) {
    Instance p;
    p.start(1);
    host::ParamChanges changes;
    changes.add(0, 30, 0.5); // -24 dB at frame 30, ...
    changes.add(0, 10, 1.0); // ... then points before it, in queue order: +12 dB ...
    changes.add(0, -7, 0.0); // ... and -60 dB, both taken at frame 30 with the first
    Block block(1, 48);
    block.data.inputParameterChanges = &changes;
    ASSERT_EQ(p.processor->process(block.data), kResultOk);
    // Before frame 30 the gain keeps its default of 0 dB. From frame 30 on, the queue's last
    // value, 0.0, is in effect, and 0.0 maps to -60 dB.
    for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(block.out[0][i], 0.5f * db(i < 30 ? 0.0f : -60.0f)) << i;
    // The last one holds.
    EXPECT_EQ(p.controller->getParamNormalized(0), 0.0);
}

// A flush is a zero-initialized ProcessData: no buffers and zero samples. Its parameter changes
// are still stored, but the plug-in's process is never called.
TEST(Process, FlushesParametersWithoutAudio) {
    Instance p;
    p.start(2);
    host::ParamChanges changes;
    changes.add(512, 0, 1.0);
    ProcessData flush{};
    flush.symbolicSampleSize = kSample32;
    flush.inputParameterChanges = &changes;
    ASSERT_EQ(p.processor->process(flush), kResultOk);
    EXPECT_EQ(p.controller->getParamNormalized(512), 1.0);
    EXPECT_EQ(p.plugin().process_calls, 0u);
}

// Each row uses a fresh two-channel instance with three-channel buffers of 32 frames. Outputs
// start at 9.0, so 9.0 afterwards means the plug-in never ran. 0.0 means it ran on silence in
// place of the missing input.
TEST(Process, TakesBuffersOfEveryShape) {
    struct Row {
        const char* name;
        int32 inputs;       // main input buses given
        int32 outputs;      // output buses given
        int32 out_channels; // channels of the output bus
        bool null_input;    // the input channel pointers are null
        bool null_output;   // the output channel list is null
        bool in_place;      // input and output share memory
        tresult result;
        float expected;    // every output sample afterwards
        std::size_t calls; // process calls of the plug-in
    };
    const Row rows[] = {
        {"separate", 1, 1, 2, false, false, false, kResultOk, 0.5f, 1},
        {"in place", 1, 1, 2, false, false, true, kResultOk, 0.5f, 1},
        {"no input bus", 0, 1, 2, false, false, false, kResultOk, 0.0f, 1},
        {"null input channels", 1, 1, 2, true, false, false, kResultOk, 0.0f, 1},
        {"no output bus", 1, 0, 2, false, false, false, kResultOk, 9.0f, 0},
        {"inactive output bus", 1, 1, 0, false, true, false, kResultOk, 9.0f, 0},
        {"three channels on two", 1, 1, 3, false, false, false, kInvalidArgument, 9.0f, 0},
    };
    for (const Row& row : rows) {
        Instance p;
        p.start(2);
        Block block(3, 32);
        for (auto& c : block.out) std::fill(c.begin(), c.end(), 9.0f);
        block.in_bus.numChannels = 2;
        // An out_channels of 0 with a null pointer list models an inactive bus. 3 is more than the
        // two channels the instance was started with, so that row is refused.
        block.out_bus.numChannels = row.out_channels;
        block.data.numInputs = row.inputs;
        block.data.numOutputs = row.outputs;
        std::vector<float*> nulls(3, nullptr);
        if (row.null_input) block.in_bus.channelBuffers32 = nulls.data();
        if (row.null_output) block.out_bus.channelBuffers32 = nullptr;
        if (row.in_place) {
            // Copying the input over the output gives it the same samples. Both pointer lists then
            // point at the output memory, so the plug-in reads and writes one buffer.
            block.out = block.in;
            for (std::size_t k = 0; k < 3; ++k) block.in_ptrs[k] = block.out_ptrs[k] = block.out[k].data();
        }
        EXPECT_EQ(p.processor->process(block.data), row.result) << row.name;
        // Only the two channels the bus carries in the accepted rows are checked.
        for (std::size_t k = 0; k < 2; ++k)
            for (const float x : block.out[k]) ASSERT_EQ(x, row.expected) << row.name << ", channel " << k;
        EXPECT_EQ(p.plugin().process_calls, row.calls) << row.name;
    }
}

// The 64-bit request is refused with kInvalidArgument. The invert change it carried is still
// stored, and the plug-in does not run.
TEST(Process, RefusesSixtyFourBitBuffersAfterApplyingChanges) {
    Instance p;
    p.start(2);
    host::ParamChanges changes;
    changes.add(384, 0, 1.0);
    Block block(2, 16);
    block.data.symbolicSampleSize = kSample64;
    block.data.inputParameterChanges = &changes;
    EXPECT_EQ(p.processor->process(block.data), kInvalidArgument);
    EXPECT_EQ(p.controller->getParamNormalized(384), 1.0);
    EXPECT_EQ(p.plugin().process_calls, 0u);
}

// The instance is started at 44100 Hz. Position and tempo reach the plug-in only when their state
// bits are set. With state 0 the tempo is absent and playing is false. With no context at all,
// even the position is absent.
TEST(Process, PassesTheHostsTimeAndTempo) {
    Instance p;
    p.start(2, 44100.0);
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
    context.projectTimeSamples = 96000;
    context.tempo = 132.5;
    Block block(2, 16);
    block.data.processContext = &context;
    ASSERT_EQ(p.processor->process(block.data), kResultOk);
    const loom::ProcessContext& seen = p.plugin().last_context;
    EXPECT_EQ(seen.position, 96000.0);
    EXPECT_EQ(seen.tempo, 132.5);
    EXPECT_TRUE(seen.playing);
    EXPECT_EQ(seen.sample_rate, 44100.0f);
    context.state = 0;
    ASSERT_EQ(p.processor->process(block.data), kResultOk);
    EXPECT_FALSE(p.plugin().last_context.tempo.has_value());
    EXPECT_FALSE(p.plugin().last_context.playing);
    block.data.processContext = nullptr;
    ASSERT_EQ(p.processor->process(block.data), kResultOk);
    EXPECT_FALSE(p.plugin().last_context.position.has_value());
    // The requirements the component declares match the two things checked above: tempo and
    // transport state.
    auto* requirements = loom::test::query<IProcessContextRequirements>(p.component);
    ASSERT_NE(requirements, nullptr);
    EXPECT_EQ(requirements->getProcessContextRequirements(),
              IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState);
    requirements->release();
}

// With input 0.25 and gain at 0 dB, the peak is 0.25. The meter's 0..16 range normalizes that to
// 0.25/16 = 0.015625. The meter is the only output change, and an equal value is not sent twice,
// though the controller still reports it.
TEST(Process, SendsMeterValuesThatChanged) {
    Instance p;
    p.start(2);
    host::ParamChanges out;
    Block block(2, 16, 0.25f);
    block.data.outputParameterChanges = &out;
    ASSERT_EQ(p.processor->process(block.data), kResultOk);
    const host::ParamQueue* peak = out.find(640);
    ASSERT_NE(peak, nullptr);
    ASSERT_EQ(peak->points.size(), 1u);
    EXPECT_EQ(peak->points[0].value, 0.25 / 16.0);
    EXPECT_EQ(out.getParameterCount(), 1); // nothing but the meter
    out.clear();
    ASSERT_EQ(p.processor->process(block.data), kResultOk);
    EXPECT_EQ(out.getParameterCount(), 0); // the same value is not sent again
    EXPECT_EQ(p.controller->getParamNormalized(640), 0.25 / 16.0);
}

// Choice 2 (Long) means 64 samples of latency. The tail, twice the latency, changes at once
// because the plug-in rereads the choice on every process call. getLatencySamples stays at 0 until
// the component is deactivated and activated again.
TEST(Process, AnnouncesALatencyChangeAndReportsItOnceReactivated) {
    Instance p;
    host::Handler handler;
    ASSERT_EQ(p.controller->setComponentHandler(&handler), kResultOk);
    p.start(2);
    EXPECT_EQ(p.processor->getLatencySamples(), 0u);
    EXPECT_EQ(p.processor->getTailSamples(), 0u);
    host::ParamChanges changes;
    changes.add(256, 0, 1.0); // Long
    Block block(2, 16);
    block.data.inputParameterChanges = &changes;
    ASSERT_EQ(p.processor->process(block.data), kResultOk);
    EXPECT_TRUE(handler.restarts.empty()); // never from the audio thread
    EXPECT_EQ(p.processor->getTailSamples(), 128u);
    // The next call from the main thread tells the host, once.
    p.controller->getParamNormalized(0);
    p.controller->getParamNormalized(0);
    ASSERT_EQ(handler.restarts.size(), 1u);
    EXPECT_EQ(handler.restarts[0], kLatencyChanged);
    // The host restarts the component and reads the new latency.
    ASSERT_EQ(p.processor->setProcessing(0), kResultOk);
    ASSERT_EQ(p.component->setActive(0), kResultOk);
    ASSERT_EQ(p.component->setActive(1), kResultOk);
    EXPECT_EQ(p.processor->getLatencySamples(), 64u);
    p.controller->getParamNormalized(0);
    EXPECT_EQ(handler.restarts.size(), 1u);
    ASSERT_EQ(p.component->terminate(), kResultOk);
    // After terminate, the handler holds only the test's own reference.
    EXPECT_EQ(handler.references, 1u); // released at terminate
}

// The input is the smallest denormal. At 0 dB it would pass through unchanged, so all-zero output
// shows denormals were flushed during the call. The comparison after the call shows the
// floating-point mode was put back.
TEST(Process, FlushesDenormalsForTheCallOnly) {
    Instance p;
    p.start(1);
    Block block(1, 8, std::numeric_limits<float>::denorm_min());
    const std::uint64_t before = loom::test::fp_mode();
    ASSERT_EQ(p.processor->process(block.data), kResultOk);
    for (const float x : block.out[0]) EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(loom::test::fp_mode(), before);
}

TEST(Process, AllocatesNothing) {
    Instance p;
    p.start(2);
    host::ParamChanges in, out;
    in.add(0, 3, 0.25);
    in.add(256, 0, 1.0);
    in.add(512, 0, 1.0);
    Block block(2, 256);
    block.data.inputParameterChanges = &in;
    block.data.outputParameterChanges = &out;
    ProcessContext context{};
    block.data.processContext = &context;
    // Counting starts only here, after the instance, queues and block exist. The four rounds reuse
    // the same queues and also toggle processing off and on, so all of those calls must allocate
    // nothing.
    const loom::test::AllocationCounter allocations;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.processor->process(block.data), kResultOk);
        EXPECT_EQ(p.processor->setProcessing(0), kResultOk);
        EXPECT_EQ(p.processor->setProcessing(1), kResultOk);
        out.clear();
    }
    EXPECT_EQ(allocations.count(), 0u);
}

} // namespace

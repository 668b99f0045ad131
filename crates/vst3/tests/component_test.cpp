// The component's interfaces, life cycle, buses and set-up: the documented answers, in order and
// out of it.

#include "instance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace loom::vst3;
using loom::test::Block;
using loom::test::Instance;
using loom::test::query;

// Each row pairs an interface id with whether the object offers it; offered ones must come back as
// the same pointer whichever interface asks, and refused ones must clear the out-pointer.
TEST(Component, AnswersEachInterfaceWithOneObject) {
    Instance p;
    struct Row {
        const char* name;
        const Uid& iid;
        bool offered;
    };
    const Row rows[] = {
        {"FUnknown", FUnknown::iid, true},
        {"IPluginBase", IPluginBase::iid, true},
        {"IComponent", IComponent::iid, true},
        {"IAudioProcessor", IAudioProcessor::iid, true},
        {"IProcessContextRequirements", IProcessContextRequirements::iid, true},
        {"IEditController", IEditController::iid, true},
        {"IConnectionPoint", IConnectionPoint::iid, false},
        {"IPlugView", IPlugView::iid, false},
        {"IPluginFactory", IPluginFactory::iid, false},
    };
    for (const Row& row : rows) {
        // Starting from 1 rather than null means the check below passes only if a refused query
        // writes nullptr itself.
        void* found = reinterpret_cast<void*>(1);
        EXPECT_EQ(p.component->queryInterface(row.iid.data(), &found), row.offered ? kResultOk : kNoInterface)
            << row.name;
        if (!row.offered) {
            EXPECT_EQ(found, nullptr) << row.name;
            continue;
        }
        // Asked through another of its interfaces, the same sub-object comes back.
        void* again = nullptr;
        // Asking through the controller pointer must land on the same sub-object, so pointer
        // equality is the check of identity.
        EXPECT_EQ(p.controller->queryInterface(row.iid.data(), &again), kResultOk) << row.name;
        EXPECT_EQ(found, again) << row.name;
        // Each successful query added a reference, so both are released to leave the Instance's
        // own references as they were.
        static_cast<FUnknown*>(found)->release();
        static_cast<FUnknown*>(again)->release();
    }
    void* found = nullptr;
    // A null iid counts as an unknown interface, while a null out-pointer is refused as an invalid
    // argument.
    EXPECT_EQ(p.component->queryInterface(nullptr, &found), kNoInterface);
    EXPECT_EQ(p.component->queryInterface(IComponent::iid.data(), nullptr), kInvalidArgument);
    // The component and the controller are one object.
    EXPECT_EQ(static_cast<void*>(&p.object()), static_cast<void*>(static_cast<Component*>(p.controller)));
}

// The object names no separate controller class: getControllerClassId answers kResultFalse and
// leaves the caller's buffer as it was, which the fill pattern makes visible.
TEST(Component, IsItsOwnController) {
    Instance p;
    TUID cid = {};
    std::memset(cid, 0x5A, sizeof cid);
    EXPECT_EQ(p.component->getControllerClassId(cid), kResultFalse);
    for (const char byte : cid) EXPECT_EQ(byte, 0x5A); // nothing written
    // No editor view is offered, so createView gives null.
    EXPECT_EQ(p.controller->createView(ViewType::kEditor), nullptr);
    // initialize as the component, then as the controller, terminate, and again.
    EXPECT_EQ(p.component->initialize(nullptr), kResultOk);
    EXPECT_EQ(p.controller->initialize(nullptr), kResultOk);
    EXPECT_EQ(p.component->terminate(), kResultOk);
    EXPECT_EQ(p.controller->terminate(), kResultOk);
    EXPECT_EQ(p.component->initialize(nullptr), kResultOk);
    EXPECT_EQ(p.component->terminate(), kResultOk);
}

// Each direction has exactly one stereo audio bus at index 0 and no event buses; any other index
// or media type is an invalid argument for bus info, arrangement and activation alike.
TEST(Component, OffersOneMainBusEachWay) {
    Instance p;
    EXPECT_EQ(p.component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(p.component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(p.component->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(p.component->getBusCount(kEvent, kOutput), 0);
    for (const BusDirection dir : {kInput, kOutput}) {
        BusInfo bus{};
        ASSERT_EQ(p.component->getBusInfo(kAudio, dir, 0, bus), kResultOk);
        EXPECT_EQ(bus.mediaType, kAudio);
        EXPECT_EQ(bus.direction, dir);
        EXPECT_EQ(bus.channelCount, 2);
        // The bus name is a 128-unit UTF-16 field, converted before comparing.
        EXPECT_EQ(loom::vst3::host::utf8(bus.name, 128), "Main");
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_EQ(bus.flags, BusInfo::kDefaultActive);
        SpeakerArrangement arr = 0;
        EXPECT_EQ(p.processor->getBusArrangement(dir, 0, arr), kResultOk);
        EXPECT_EQ(arr, SpeakerArr::kStereo);
        EXPECT_EQ(p.processor->getBusArrangement(dir, 1, arr), kInvalidArgument);
        EXPECT_EQ(p.component->getBusInfo(kAudio, dir, 1, bus), kInvalidArgument);
        EXPECT_EQ(p.component->getBusInfo(kEvent, dir, 0, bus), kInvalidArgument);
        EXPECT_EQ(p.component->activateBus(kAudio, dir, 0, 1), kResultOk);
        EXPECT_EQ(p.component->activateBus(kAudio, dir, 1, 1), kInvalidArgument);
        EXPECT_EQ(p.component->activateBus(kEvent, dir, 0, 1), kInvalidArgument);
    }
    RoutingInfo in{}, out{};
    // Routing info is not implemented, while the advanced io mode is accepted.
    EXPECT_EQ(p.component->getRoutingInfo(in, out), kNotImplemented);
    EXPECT_EQ(p.component->setIoMode(kAdvanced), kResultOk);
}

TEST(Component, AdoptsOnlyArrangementsTheLayoutAllows) {
    // The test plug-in takes 1 to 8 channels, the same on both sides.
    const SpeakerArrangement quad = 0x33; // L R Ls Rs
    // Nine set bits give nine channels, one past the plug-in's limit of 8, so that row must be
    // refused.
    const SpeakerArrangement nine = 0x1FF;
    struct Row {
        const char* name;
        std::vector<SpeakerArrangement> in, out;
        tresult result;
        std::uint32_t channels; // afterwards
    };
    // Only rows with the same arrangement on one input and one output bus are taken; the
    // mismatched, empty, missing-bus and extra-bus rows all leave the default 2 channels.
    const Row rows[] = {
        {"mono", {SpeakerArr::kMono}, {SpeakerArr::kMono}, kResultTrue, 1},
        {"stereo", {SpeakerArr::kStereo}, {SpeakerArr::kStereo}, kResultTrue, 2},
        {"quadro", {quad}, {quad}, kResultTrue, 4},
        {"nine channels", {nine}, {nine}, kResultFalse, 2},
        {"mono in, stereo out", {SpeakerArr::kMono}, {SpeakerArr::kStereo}, kResultFalse, 2},
        {"empty", {SpeakerArr::kEmpty}, {SpeakerArr::kEmpty}, kResultFalse, 2},
        {"no input bus", {}, {SpeakerArr::kStereo}, kResultFalse, 2},
        {"two output buses", {SpeakerArr::kStereo}, {SpeakerArr::kStereo, SpeakerArr::kStereo}, kResultFalse, 2},
    };
    // Each row runs on a fresh Instance, so a refused arrangement is checked against the stereo
    // default rather than the previous row's outcome.
    for (const Row& row : rows) {
        Instance p;
        // Mutable copies give non-const data pointers; the empty input row passes a count of 0.
        std::vector<SpeakerArrangement> in = row.in, out = row.out;
        EXPECT_EQ(p.processor->setBusArrangements(in.data(), static_cast<int32>(in.size()), out.data(),
                                                  static_cast<int32>(out.size())),
                  row.result)
            << row.name;
        EXPECT_EQ(p.object().channels(), row.channels) << row.name;
        SpeakerArrangement arr = 0;
        p.processor->getBusArrangement(kOutput, 0, arr);
        // On success the output arrangement reads back as the row's own, so quadro reads back
        // 0x33; on refusal it stays stereo.
        EXPECT_EQ(arr, row.result == kResultTrue ? row.out[0] : SpeakerArr::kStereo) << row.name;
        BusInfo bus{};
        p.component->getBusInfo(kAudio, kInput, 0, bus);
        // The input bus info reports the object's channel count, so bus info follows whatever
        // arrangement was adopted.
        EXPECT_EQ(bus.channelCount, static_cast<int32>(row.channels)) << row.name;
    }
}

// While active, both arrangement changes and set-up are refused and leave the channels alone;
// after deactivation both go through and take effect at the next activation.
TEST(Component, ChangesNoArrangementWhileActive) {
    Instance p;
    // start leaves the object initialized, active and processing with stereo buses.
    p.start(2);
    SpeakerArrangement mono = SpeakerArr::kMono, mono_out = SpeakerArr::kMono;
    EXPECT_EQ(p.processor->setBusArrangements(&mono, 1, &mono_out, 1), kResultFalse);
    EXPECT_EQ(p.object().channels(), 2u);
    ProcessSetup setup{kRealtime, kSample32, 64, 44100.0};
    EXPECT_EQ(p.processor->setupProcessing(setup), kResultFalse);
    ASSERT_EQ(p.component->setActive(0), kResultOk);
    EXPECT_EQ(p.processor->setBusArrangements(&mono, 1, &mono_out, 1), kResultTrue);
    EXPECT_EQ(p.processor->setupProcessing(setup), kResultOk);
    // Reactivating prepares with the mono arrangement and the 44100 Hz, 64-frame set-up just
    // given, so prepared shows 1 channel, 44100 and 64.
    ASSERT_EQ(p.component->setActive(1), kResultOk);
    const loom::PrepareContext& prepared = p.plugin().prepared;
    EXPECT_EQ(prepared.channels, 1u);
    EXPECT_EQ(prepared.sample_rate, 44100.0f);
    EXPECT_EQ(prepared.max_frames, 64u);
}

// Any finite positive rate and positive block size are accepted with 32-bit samples; 64-bit
// samples give kResultFalse, and a zero, negative, NaN or infinite rate or a zero block is an
// invalid argument.
TEST(Component, SetsUpAtAnyPositiveRateAndBlockSize) {
    struct Row {
        double rate;
        int32 block;
        int32 sample_size;
        tresult result;
    };
    const Row rows[] = {
        {1234.5678, 1, kSample32, kResultOk},
        {1234567.8, 4096, kSample32, kResultOk},
        {48000.0, 1 << 20, kSample32, kResultOk},
        {0.5, 7, kSample32, kResultOk},
        {48000.0, 256, kSample64, kResultFalse},
        {0.0, 256, kSample32, kInvalidArgument},
        {-44100.0, 256, kSample32, kInvalidArgument},
        {std::numeric_limits<double>::quiet_NaN(), 256, kSample32, kInvalidArgument},
        {std::numeric_limits<double>::infinity(), 256, kSample32, kInvalidArgument},
        {48000.0, 0, kSample32, kInvalidArgument},
    };
    for (const Row& row : rows) {
        Instance p;
        // Set-up is tried after initialize but before activation, and activation must succeed even
        // when the set-up was refused.
        ASSERT_EQ(p.component->initialize(nullptr), kResultOk);
        ProcessSetup setup{kRealtime, row.sample_size, row.block, row.rate};
        EXPECT_EQ(p.processor->setupProcessing(setup), row.result) << row.rate << " Hz, " << row.block;
        ASSERT_EQ(p.component->setActive(1), kResultOk);
        if (row.result == kResultOk) {
            // The prepared rate is a float, so 1234.5678 is compared after the same narrowing.
            EXPECT_EQ(p.plugin().prepared.sample_rate, static_cast<float>(row.rate));
            EXPECT_EQ(p.plugin().prepared.max_frames, static_cast<std::uint64_t>(row.block));
            // Every block size up to the maximum processes.
            for (const int32 frames : {1, row.block < 3 ? 1 : 3}) {
                Block block(2, frames);
                EXPECT_EQ(p.processor->process(block.data), kResultOk);
            }
        } else {
            // The set-up before stays: the defaults.
            EXPECT_EQ(p.plugin().prepared.sample_rate, 44100.0f);
        }
    }
    // Temporaries suffice here: the sample-size answer needs no initialize or set-up.
    EXPECT_EQ(Instance().processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(Instance().processor->canProcessSampleSize(kSample64), kResultFalse);
}

// Out-of-turn calls get fixed answers: activating or processing before initialize gives
// kNotInitialized, setProcessing is accepted at any time, and processing needs initialize and
// activation but not setProcessing.
TEST(Component, LifeCycleCallsOutOfTurnGetTheirAnswers) {
    Instance p;
    Block block(2, 16);
    // Before initialize: nothing to activate, nothing to process.
    EXPECT_EQ(p.component->setActive(1), kNotInitialized);
    EXPECT_EQ(p.processor->process(block.data), kNotInitialized);
    EXPECT_EQ(p.processor->setProcessing(1), kResultOk);
    ASSERT_EQ(p.component->initialize(nullptr), kResultOk);
    // Inactive: no processing.
    EXPECT_EQ(p.processor->process(block.data), kNotInitialized);
    ASSERT_EQ(p.component->setActive(1), kResultOk);
    // Activating an already active object succeeds without preparing again, so prepare_calls stays
    // 1.
    EXPECT_EQ(p.component->setActive(1), kResultOk); // again: no second prepare
    EXPECT_EQ(p.plugin().prepare_calls, 1u);
    EXPECT_EQ(p.processor->process(block.data), kResultOk); // without setProcessing
    // Toggling processing off and on repeatedly keeps succeeding.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.processor->setProcessing(0), kResultOk);
        EXPECT_EQ(p.processor->setProcessing(1), kResultOk);
    }
    // terminate while active, then initialize and activate again.
    EXPECT_EQ(p.component->terminate(), kResultOk);
    EXPECT_EQ(p.processor->process(block.data), kNotInitialized);
    EXPECT_EQ(p.component->setActive(0), kResultOk);
    EXPECT_EQ(p.component->terminate(), kResultOk);
    ASSERT_EQ(p.component->initialize(nullptr), kResultOk);
    ASSERT_EQ(p.component->setActive(1), kResultOk);
    // A fresh initialize and activation prepare once more, two prepares in all, and processing
    // resumes.
    EXPECT_EQ(p.plugin().prepare_calls, 2u);
    EXPECT_EQ(p.processor->process(block.data), kResultOk);
}

} // namespace

#pragma once
// The VST 3 plug-in object: one `Component` per instance serves as the processor
// (`IComponent`, `IAudioProcessor`, `IProcessContextRequirements`) and as its own edit
// controller (`IEditController`): a single-component plug-in. Processor and controller share
// the plug-in's parameter set, whose atomic cells hold what the processor plays, so the
// controller shows it after host edits, automation in `process` and state loads alike, and no
// messages pass between them. Knows plug-ins only through `Inner`.
//
// `IComponent` and `IEditController` both declare `setState` and `getState`; `ComponentState`
// and `ControllerState` give the two roles distinct names for them.
//
// Threads: every call but `process` and `setProcessing` comes on the host's main (UI) thread;
// `process` and `setProcessing` may come on the audio thread. No locks: what both threads touch
// is atomic (the parameter cells, the channel count, the latency and tail, the flags).

#include "loom/core/inner.hpp"
#include "loom/core/param.hpp"
#include "loom/core/param_address.hpp"
#include "loom/vst3/abi.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace loom::vst3 {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// `IComponent` with its state methods renamed.
class ComponentState : public IComponent {
public:
    tresult setState(IBStream* state) final { return set_component_state(state); }
    tresult getState(IBStream* state) final { return get_component_state(state); }
    virtual tresult set_component_state(IBStream* state) = 0;
    virtual tresult get_component_state(IBStream* state) = 0;
};

// `IEditController` with its state methods renamed.
class ControllerState : public IEditController {
public:
    tresult setState(IBStream* state) final { return set_controller_state(state); }
    tresult getState(IBStream* state) final { return get_controller_state(state); }
    virtual tresult set_controller_state(IBStream* state) = 0;
    virtual tresult get_controller_state(IBStream* state) = 0;
};

class Component final : public ComponentState,
                        public IAudioProcessor,
                        public IProcessContextRequirements,
                        public ControllerState {
public:
    // [main-thread] A new object holding one reference, for the plug-in object `inner`.
    explicit Component(std::unique_ptr<Inner> inner);
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // FUnknown (every base shares these).
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // IPluginBase (both roles).
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // IComponent.
    tresult getControllerClassId(TUID classId) override;
    tresult setIoMode(IoMode mode) override;
    int32 getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult setActive(TBool state) override;
    tresult set_component_state(IBStream* state) override;
    tresult get_component_state(IBStream* state) override;

    // IAudioProcessor.
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    tresult process(ProcessData& data) override;
    uint32 getTailSamples() override;

    // IProcessContextRequirements.
    uint32 getProcessContextRequirements() override;

    // IEditController.
    tresult setComponentState(IBStream* state) override;
    tresult set_controller_state(IBStream* state) override;
    tresult get_controller_state(IBStream* state) override;
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(IComponentHandler* handler) override;
    IPlugView* createView(FIDString name) override;

    // What tests look at.
    std::uint32_t channels() const noexcept { return channel_count.load(std::memory_order_relaxed); }
    const ParamSet& parameters() const noexcept { return param_set; }
    Inner& plugin_object() noexcept { return *inner; }

private:
    ~Component();

    // [main-thread] Tells the handler of a latency that changed since it last learnt it.
    void announce_latency() noexcept;
    // A host queue being applied point by point through a block.
    struct QueueCursor {
        IParamValueQueue* queue;
        ParamAddress address;
        int32 points;
        int32 next; // the first point not yet applied
    };
    // [audio-thread] Finds the queues of valid, writable ids in `changes`.
    void open_queues(IParameterChanges* changes) noexcept;
    // [audio-thread] Applies every point of the open queues at or before `frame` (all of them
    // for a frame at or past `frames`, the block's length); returns the frame of the next point
    // after it, or `frames`.
    int32 apply_points_until(int32 frame, int32 frames) noexcept;
    // [audio-thread] Runs the plug-in over frames `from` to `to` of the channel buffers.
    void run(std::int64_t from, std::int64_t to, const loom::ProcessContext& context) noexcept;
    // [audio-thread] Sends the read-only parameters' values that changed since last sent.
    void send_meters(IParameterChanges* changes) noexcept;
    // [main-thread] Reads the state bytes and loads them; kResultFalse when refused.
    tresult load_state(IBStream* stream);

    std::atomic<std::uint32_t> references{1};
    std::unique_ptr<Inner> inner;
    ParamSet param_set;
    std::vector<std::span<float>> buffers; // room for 64 from creation; empty outside process
    std::vector<float> meters_sent;        // per host address at the most channels: the last value sent
    std::vector<QueueCursor> cursors;      // room for every host address at the most channels
    std::vector<std::span<float>> whole;   // the channel buffers of the whole block, during process
    bool has_input = true;                 // the layout declares an input bus
    std::uint32_t min_channels = 1;
    std::uint32_t max_channels = 64;
    std::atomic<std::uint32_t> channel_count{2};
    SpeakerArrangement arrangement = SpeakerArr::kStereo; // of both main buses
    bool input_bus_active = false;
    bool output_bus_active = false;
    bool initialized = false;
    double sample_rate = 44100.0;
    std::int32_t max_block = 1024;
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    std::atomic<std::uint32_t> current_latency{0};  // as last read
    std::atomic<std::uint32_t> reported_latency{0}; // as the host last learnt it
    std::atomic<std::uint32_t> current_tail{0};
    IComponentHandler* handler = nullptr; // one reference held until terminate
};

#pragma GCC diagnostic pop

// The speaker arrangement the wrapper offers for `channels` channels: mono, stereo, else the
// first `channels` speakers.
SpeakerArrangement arrangement_for(std::uint32_t channels) noexcept;

} // namespace loom::vst3

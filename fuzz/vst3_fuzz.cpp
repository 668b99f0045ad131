// Fuzz target: the VST 3 component of Kiln fed hostile state streams and parameter queues. The
// first byte picks the attack:
//  - even: the rest is a state stream, handed out in reads of a size the second byte picks
//    (1 to 256 bytes, or a stream that claims more than it gives). A refused state changes
//    nothing; an accepted one leaves every value valid and saves to bytes that load back to it.
//  - odd: blocks of hostile processing: each block has a frame count (0 to 1155), a channel
//    count on the buffers (0 to 3, the instance runs 2), null or in-place buffers, and queues of
//    points with any id, offset and value (NaN, infinities, beyond 0..1). Every call returns,
//    every parameter stays valid and in 0..1 for the controller, and a block of finite input that
//    processed comes out finite.
#include "fuzz.hpp"

#include "kiln/kiln.hpp"
#include "loom/core/inner.hpp"
#include "loom/core/state.hpp"
#include "loom/vst3/component.hpp"
#include "loom/vst3/host.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

namespace v3 = loom::vst3;
using loom::fuzz::expect;

// A stream that hands out its bytes `chunk` at a time, or claims one byte more than it gives.
class StingyStream final : public v3::host::Object<v3::IBStream> {
public:
    StingyStream(const std::uint8_t* data, std::size_t size, std::size_t chunk_size, bool lies)
        : bytes(data, data + size), chunk(chunk_size), overclaim(lies) {}
    v3::tresult read(void* buffer, v3::int32 numBytes, v3::int32* numBytesRead) override {
        const std::size_t n = std::min({chunk, bytes.size() - at, static_cast<std::size_t>(numBytes)});
        if (n > 0) std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        if (numBytesRead != nullptr) *numBytesRead = static_cast<v3::int32>(n + (overclaim && n > 0 ? 1 : 0));
        return v3::kResultOk;
    }
    v3::tresult write(void*, v3::int32, v3::int32*) override { return v3::kResultFalse; }
    v3::tresult seek(v3::int64, v3::int32, v3::int64*) override { return v3::kResultFalse; }
    v3::tresult tell(v3::int64*) override { return v3::kResultFalse; }

private:
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    std::size_t chunk;
    bool overclaim;
};

std::vector<std::uint8_t> saved(v3::IComponent* component) {
    v3::host::MemoryStream stream;
    expect(component->getState(&stream) == v3::kResultOk, "the state could not be saved");
    return stream.bytes;
}

// Every value obeys the value rule and reads as 0..1 through the controller.
void check_values(v3::Component& object, v3::IEditController* controller) {
    const loom::ParamSet& params = object.parameters();
    for (std::size_t i = 0; i < params.size(); ++i) {
        const float v = params.at(i).get();
        expect(std::bit_cast<std::uint32_t>(params.at(i).info().apply_rule(v)) == std::bit_cast<std::uint32_t>(v),
               "a value breaks the value rule");
        const double n = controller->getParamNormalized(static_cast<v3::ParamID>(i * 128));
        expect(n >= 0.0 && n <= 1.0, "a normalised value lies outside 0..1");
    }
}

void state_attack(loom::fuzz::Reader& in, const std::uint8_t* data, std::size_t size, v3::Component& object,
                  v3::IComponent* component, v3::IEditController* controller) {
    const std::uint8_t how = in.byte();
    // Move every value off its default first, so that a refused load that wrote would show.
    for (std::size_t i = 0; i < object.parameters().size(); ++i)
        controller->setParamNormalized(static_cast<v3::ParamID>(i * 128), 0.37);
    const std::vector<std::uint8_t> before = saved(component);
    const std::size_t skip = std::min<std::size_t>(size, 2);
    StingyStream stream(data + skip, size - skip, 1 + how % 256, how >= 250);
    const v3::tresult result = component->setState(&stream);
    expect(result == v3::kResultOk || result == v3::kResultFalse, "setState gave another result");
    const std::vector<std::uint8_t> after = saved(component);
    if (result != v3::kResultOk) {
        expect(after == before, "a refused state changed values");
    } else {
        check_values(object, controller);
        v3::host::MemoryStream again(after);
        expect(controller->setComponentState(&again) == v3::kResultOk, "saved bytes did not load back");
        expect(saved(component) == after, "saved bytes loaded back to other values");
    }
}

void process_attack(loom::fuzz::Reader& in, v3::Component& object, v3::IAudioProcessor* processor,
                    v3::IEditController* controller) {
    v3::host::ParamChanges changes(16, 8);
    std::vector<std::vector<float>> channels(3, std::vector<float>(1156));
    std::vector<float*> pointers(3), nulls(3, nullptr);
    for (int block = 0; block < 8 && !in.empty(); ++block) {
        const std::uint8_t shape = in.byte();
        const auto frames = static_cast<v3::int32>((in.byte() | (in.byte() << 8)) % 1156);
        const std::uint32_t buffer_channels = shape % 4;
        changes.clear();
        const std::uint8_t queues = in.byte() % 12;
        for (std::uint8_t q = 0; q < queues; ++q) {
            const std::uint8_t pick = in.byte();
            const v3::ParamID id = pick < 200 ? (pick % 5) * 128 + (pick / 5) % 3 : in.u32();
            const std::uint8_t points = 1 + in.byte() % 6;
            v3::int32 index = 0;
            v3::IParamValueQueue* queue = changes.addParameterData(id, index);
            if (queue == nullptr) break;
            for (std::uint8_t k = 0; k < points; ++k) {
                const auto offset = static_cast<v3::int32>(in.u32());
                const double value = (in.byte() & 1) != 0 ? in.any_double() : in.byte() / 255.0;
                queue->addPoint(offset, value, index);
            }
        }
        for (std::size_t k = 0; k < 3; ++k) {
            for (float& x : channels[k]) x = in.any_float();
            pointers[k] = channels[k].data();
        }
        v3::AudioBusBuffers input{}, output{};
        input.numChannels = output.numChannels = static_cast<v3::int32>(buffer_channels);
        input.channelBuffers32 = (shape & 0x10) != 0 ? nulls.data() : pointers.data();
        output.channelBuffers32 = (shape & 0x20) != 0 ? nullptr : pointers.data(); // in place
        v3::ProcessData data{};
        data.symbolicSampleSize = (shape & 0x40) != 0 ? v3::kSample64 : v3::kSample32;
        data.numSamples = frames;
        data.numInputs = (shape & 0x80) != 0 ? 0 : 1;
        data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputParameterChanges = &changes;
        const std::vector<std::vector<float>> before = channels;
        const v3::tresult result = processor->process(data);
        expect(result == v3::kResultOk || result == v3::kInvalidArgument, "process gave another result");
        check_values(object, controller);
        // Finite input comes out finite (the input went in place, or, without an input bus or
        // with null input channels, silence did).
        bool finite = true;
        for (std::size_t k = 0; k < 2; ++k)
            for (v3::int32 i = 0; i < frames; ++i)
                finite = finite && std::isfinite(before[k][static_cast<std::size_t>(i)]);
        const bool processed = result == v3::kResultOk && frames > 0 && buffer_channels == 2 && (shape & 0x20) == 0 &&
                               data.symbolicSampleSize == v3::kSample32 && (finite || (shape & 0x90) != 0);
        if (processed)
            for (std::size_t k = 0; k < 2; ++k)
                for (v3::int32 i = 0; i < frames; ++i)
                    expect(std::isfinite(channels[k][static_cast<std::size_t>(i)]), "a processed sample is not finite");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    loom::fuzz::Reader in(data, size);
    auto* object = new v3::Component(loom::make_inner<kiln::Kiln>());
    v3::IComponent* component = object;
    auto* processor = v3::host::query<v3::IAudioProcessor>(component);
    auto* controller = v3::host::query<v3::IEditController>(component);
    component->initialize(nullptr);
    v3::ProcessSetup setup{v3::kRealtime, v3::kSample32, 1156, 48000.0};
    processor->setupProcessing(setup);
    component->setActive(1);
    processor->setProcessing(1);

    if ((in.byte() & 1) == 0)
        state_attack(in, data, size, *object, component, controller);
    else
        process_attack(in, *object, processor, controller);

    component->setActive(0);
    component->terminate();
    controller->release();
    processor->release();
    component->release();
    return 0;
}

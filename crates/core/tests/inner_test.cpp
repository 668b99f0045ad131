// The type-erased plug-in view: every operation of `Inner` reaches the plug-in object, and the
// optional ones keep their defaults for a plug-in that does not offer them.

#include "loom/core/inner.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace {

constexpr loom::ParamInfo LEVEL[] = {{.id = "level", .name = "Level", .min = 0, .max = 2, .default_value = 1}};

// An effect with the required operations only; it records what it is told.
struct Effect {
    static loom::Layout layout() { return {.inputs = {{"Main", loom::Fixed{2}}}, .outputs = {{"Main", loom::Any{}}}}; }
    loom::ParamSet params() const { return set; }
    void prepare(const loom::PrepareContext& context) { prepared = context; }
    void process(loom::Buffers buffers, const loom::ProcessContext& context) {
        for (std::span<float> channel : buffers)
            for (float& x : channel) x *= set.at(0).get();
        tempo = context.tempo;
    }
    std::uint32_t latency_samples() const { return 12; }
    std::uint32_t tail_samples() const { return 34; }

    loom::ParamSet set = loom::ParamSet::with_channels(LEVEL, 1);
    loom::PrepareContext prepared = {};
    std::optional<double> tempo = {};
};

// An instrument: it says so and takes MIDI.
struct Synth : Effect {
    static constexpr bool is_instrument() { return true; }
    void midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t frame) {
        last = {status, data1, data2, frame};
    }
    std::array<std::uint32_t, 4> last = {};
};

TEST(Adapter, ForwardsTheRequiredOperations) {
    const std::unique_ptr<loom::Inner> inner = loom::make_inner<Effect>();
    auto* adapter = dynamic_cast<loom::Adapter<Effect>*>(inner.get());
    ASSERT_NE(adapter, nullptr);

    const loom::Layout layout = inner->layout();
    ASSERT_EQ(layout.inputs.size(), 1u);
    EXPECT_EQ(layout.inputs[0].name, "Main");
    EXPECT_EQ(loom::channel_range(layout.inputs[0].channels), (loom::ChannelRange{2, 2}));
    ASSERT_EQ(layout.outputs.size(), 1u);

    // The view's parameter set is the plug-in's own.
    loom::ParamSet params = inner->params();
    params.at(0).set(2.0f);
    EXPECT_EQ(adapter->plugin.set.at(0).get(), 2.0f);

    inner->prepare({.max_frames = 64, .sample_rate = 44100.0f, .channels = 1});
    EXPECT_EQ(adapter->plugin.prepared.max_frames, 64u);
    EXPECT_EQ(adapter->plugin.prepared.sample_rate, 44100.0f);
    EXPECT_EQ(adapter->plugin.prepared.channels, 1u);

    std::array<float, 3> samples = {1.0f, -0.5f, 0.25f};
    const std::array<std::span<float>, 1> buffers = {samples};
    inner->process(buffers, {.tempo = 120.0});
    EXPECT_EQ(samples, (std::array<float, 3>{2.0f, -1.0f, 0.5f}));
    EXPECT_EQ(adapter->plugin.tempo, 120.0);

    EXPECT_EQ(inner->latency(), 12u);
    EXPECT_EQ(inner->tail(), 34u);
}

TEST(Adapter, OptionalOperationsDefaultToAnEffect) {
    const std::unique_ptr<loom::Inner> inner = loom::make_inner<Effect>();
    EXPECT_FALSE(inner->is_instrument());
    inner->midi(0x90, 60, 100, 7); // an effect takes no MIDI: nothing happens
}

// An effect that clears its state in place.
struct Resettable : Effect {
    void reset() noexcept { ++resets; }
    int resets = 0;
};

TEST(Adapter, ResetClearsInPlaceOrPreparesAgainWithTheLastContext) {
    const std::unique_ptr<loom::Inner> own = loom::make_inner<Resettable>();
    auto& resettable = dynamic_cast<loom::Adapter<Resettable>&>(*own).plugin;
    own->prepare({.max_frames = 64, .sample_rate = 44100.0f, .channels = 1});
    resettable.prepared = {};
    own->reset();
    EXPECT_EQ(resettable.resets, 1);
    EXPECT_EQ(resettable.prepared.max_frames, 0u); // not prepared again

    // Without a reset of its own, the plug-in is prepared again as it was last.
    const std::unique_ptr<loom::Inner> fallback = loom::make_inner<Effect>();
    auto& effect = dynamic_cast<loom::Adapter<Effect>&>(*fallback).plugin;
    fallback->prepare({.max_frames = 256, .sample_rate = 96000.0f, .channels = 2});
    effect.prepared = {};
    fallback->reset();
    EXPECT_EQ(effect.prepared.max_frames, 256u);
    EXPECT_EQ(effect.prepared.sample_rate, 96000.0f);
    EXPECT_EQ(effect.prepared.channels, 2u);
}

TEST(Adapter, ForwardsTheInstrumentOperations) {
    const std::unique_ptr<loom::Inner> inner = loom::make_inner<Synth>();
    EXPECT_TRUE(inner->is_instrument());
    inner->midi(0x90, 60, 100, 7);
    EXPECT_EQ(dynamic_cast<loom::Adapter<Synth>&>(*inner).plugin.last,
              (std::array<std::uint32_t, 4>{0x90, 60, 100, 7}));
}

} // namespace

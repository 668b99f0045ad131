#pragma once
// `Inner`: the format wrappers' type-erased view of a plug-in object, one operation per entry
// of the plug-in contract, and `Adapter`, the one template that implements it for any
// `Plugin` type. A wrapper owns the plug-in object through this view. The CLAP wrapper calls
// all but `is_instrument` and `midi`; the Audio Unit wrapper all nine.

#include "loom/core/param.hpp"
#include "loom/core/plugin.hpp"

#include <cstdint>
#include <memory>

namespace loom {

class Inner {
public:
    virtual ~Inner() = default;

    // [main-thread] The plug-in's bus layout, copied from static data.
    virtual Layout layout() const = 0;
    // [main-thread] A new shared reference to the set the plug-in reads.
    virtual ParamSet params() const = 0;
    // [main-thread, never during process] Sizes the plug-in and clears its processing state.
    virtual void prepare(const PrepareContext& context) = 0;
    // [audio-thread] Processes the channel buffers in place.
    virtual void process(Buffers buffers, const ProcessContext& context) noexcept = 0;
    // [any-thread] Latency in samples.
    virtual std::uint32_t latency() const noexcept = 0;
    // [any-thread] Tail in samples.
    virtual std::uint32_t tail() const noexcept = 0;
    // [any-thread] Whether the plug-in makes its sound from MIDI; a constant of its type.
    virtual bool is_instrument() const noexcept = 0;
    // [audio-thread, just before the process call the message belongs to] One short MIDI
    // message; `offset` is its frame within that call, already limited to the call's last frame.
    virtual void midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t offset) noexcept = 0;
    // [audio-thread or main-thread, after a `prepare`, never during process] Clears the
    // processing state in place, as the last `prepare` left it; allocates nothing when the
    // plug-in type has a `reset` of its own (see `plugin_reset`).
    virtual void reset() noexcept = 0;
};

// A plug-in object of type `P` behind `Inner`.
template <Plugin P>
class Adapter final : public Inner {
public:
    Layout layout() const override { return P::layout(); }
    ParamSet params() const override { return plugin.params(); }
    void prepare(const PrepareContext& context) override {
        plugin.prepare(context);
        prepared = context;
    }
    void process(Buffers buffers, const ProcessContext& context) noexcept override { plugin.process(buffers, context); }
    std::uint32_t latency() const noexcept override { return plugin.latency_samples(); }
    std::uint32_t tail() const noexcept override { return plugin.tail_samples(); }
    bool is_instrument() const noexcept override { return plugin_is_instrument<P>(); }
    void midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t offset) noexcept override {
        plugin_midi(plugin, status, data1, data2, offset);
    }
    void reset() noexcept override { plugin_reset(plugin, prepared); }

    P plugin; // built by its default construction

private:
    PrepareContext prepared; // what the last `prepare` was told
};

// [main-thread] A default-constructed `P` behind `Inner`: what a factory hands to a wrapper.
template <Plugin P>
std::unique_ptr<Inner> make_inner() {
    return std::make_unique<Adapter<P>>();
}

} // namespace loom

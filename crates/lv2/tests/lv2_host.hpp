#pragma once
// An instance of one of the wrapper's descriptors with every port connected to buffers of its
// own, found by the port list the instance holds.

#include "loom/core/fatal.hpp"
#include "loom/lv2/instance.hpp"
#include "lv2_features.hpp"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace loom::test {

// One instance of a descriptor with every port connected: audio buffers of `frames` samples
// per channel, and one float per port index for the control and latency ports (`control`).
class Lv2Instance {
public:
    Lv2Instance(const LV2_Descriptor* descriptor, const LV2_Feature* const* features, double rate = 48000.0,
                std::size_t frames = 4096)
        : d(descriptor) {
        handle = d->instantiate(d, rate, "/nowhere/", features);
        if (handle == nullptr) fatal("instantiate failed");
        const lv2::Instance* w = lv2::Instance::from(handle);
        control.assign(w->port_list.size(), 0.0f);
        for (const lv2::Port& p : w->port_list) {
            if (p.kind == lv2::PortKind::AudioIn) in.emplace_back(frames, 0.0f);
            if (p.kind == lv2::PortKind::AudioOut) out.emplace_back(frames, 0.0f);
            if (p.kind == lv2::PortKind::ControlIn) control[p.index] = p.default_value;
        }
        connect_all();
    }
    ~Lv2Instance() {
        if (active) d->deactivate(handle);
        d->cleanup(handle);
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    // Connects the audio ports to `in` and `out` and every other port to its `control` float.
    void connect_all() {
        std::size_t k_in = 0, k_out = 0;
        for (const lv2::Port& p : wrapper().port_list) {
            if (p.kind == lv2::PortKind::AudioIn)
                d->connect_port(handle, p.index, in[k_in++].data());
            else if (p.kind == lv2::PortKind::AudioOut)
                d->connect_port(handle, p.index, out[k_out++].data());
            else
                d->connect_port(handle, p.index, &control[p.index]);
        }
    }
    void activate() {
        d->activate(handle);
        active = true;
    }
    void deactivate() {
        d->deactivate(handle);
        active = false;
    }
    void run(std::uint32_t frames) { d->run(handle, frames); }

    // The port index of a symbol; a fatal stop when there is none.
    std::uint32_t port(const std::string& symbol) const {
        for (const lv2::Port& p : wrapper().port_list)
            if (p.symbol == symbol) return p.index;
        fatal("no port " + symbol);
    }
    float& control_of(const std::string& symbol) { return control[port(symbol)]; }

    lv2::Instance& wrapper() const { return *lv2::Instance::from(handle); }
    LV2_Handle get() const { return handle; }
    const LV2_Descriptor& descriptor() const { return *d; }

    std::vector<std::vector<float>> in, out;
    std::vector<float> control;

private:
    const LV2_Descriptor* d = nullptr;
    LV2_Handle handle = nullptr;
    bool active = false;
};

} // namespace loom::test

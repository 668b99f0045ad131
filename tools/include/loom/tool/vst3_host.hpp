#pragma once
// The loom tool as a VST 3 host: a module loaded from its .vst3 bundle (or its shared object),
// its classes, and one plug-in object set up, processed and asked about only through the VST 3
// interfaces (loom/vst3/abi.hpp, with the host objects of loom/vst3/host.hpp). A plug-in whose
// component is not its own controller gets its controller class created and connected to it.

#include "loom/core/result.hpp"
#include "loom/tool/clap_host.hpp"
#include "loom/vst3/abi.hpp"
#include "loom/vst3/host.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace loom::tool {

namespace v3 = loom::vst3;

// One factory class.
struct Vst3Class {
    v3::Uid cid = {};
    std::string category;
    std::string name;
    std::string vendor;
    std::string version;
    std::string sdk_version;
    std::string sub_categories;
    std::uint32_t flags = 0;
};

// One parameter as the controller describes it.
struct Vst3Param {
    v3::ParamID id = 0;
    std::string title;
    std::string units;
    std::int32_t steps = 0;
    double default_normalized = 0.0;
    std::int32_t flags = 0;
};

class Vst3Module {
public:
    // Loads the bundle or shared object and reads its factory: fails with "cannot load 'x':"
    // and the reason, or what the module lacks.
    static Result<std::unique_ptr<Vst3Module>> load(const std::string& path);

    v3::IPluginFactory& factory() const noexcept { return *module.factory; }
    const v3::PFactoryInfo& info() const noexcept { return factory_info; }
    const std::vector<Vst3Class>& classes() const noexcept { return listed; }

private:
    explicit Vst3Module(const std::string& path) : module(path) {}
    v3::host::Module module;
    v3::PFactoryInfo factory_info{};
    std::vector<Vst3Class> listed;
};

class Vst3Plugin {
public:
    // Creates the processor of audio module class `index` (the first when none is given) as a
    // component, initialises it and finds its controller.
    static Result<std::unique_ptr<Vst3Plugin>> create(const Vst3Module& module,
                                                      std::optional<std::size_t> index = std::nullopt);
    ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    const Vst3Class& description() const noexcept { return described; }
    // Whether the component is its own controller.
    bool single_component() const noexcept { return single; }

    std::vector<Vst3Param> params() const;
    std::optional<std::string> value_to_text(v3::ParamID id, double normalized) const;
    std::optional<double> text_to_normalized(v3::ParamID id, const std::string& text) const;
    double to_plain(v3::ParamID id, double normalized) const;
    double to_normalized(v3::ParamID id, double plain) const;

    // The audio buses of one direction: name, channels, arrangement.
    struct Bus {
        std::string name;
        std::int32_t channels = 0;
        v3::SpeakerArrangement arrangement = 0;
        bool main = false;
    };
    std::vector<Bus> buses(bool input) const;
    // Asks for `channels` on the main buses of both directions; only while inactive.
    Result<void> set_channels(std::uint32_t channels);

    // Sets up 32-bit processing at `sample_rate` for blocks of at most `max_frames`, activates
    // the buses and the component and starts processing.
    Result<void> activate(double sample_rate, std::uint32_t max_frames);
    void deactivate() noexcept;
    std::uint32_t latency() const;
    std::uint32_t tail() const;
    // The component state's size in bytes, when it saves one.
    std::optional<std::size_t> state_size() const;

    // Processes one block: `changes` (plain values) go in as points at offset 0; `position`
    // is the block's first frame counted from the start.
    Result<void> process(std::span<float*> in, std::span<float*> out, std::uint32_t frames,
                         std::span<const ParamChange> changes, std::int64_t position);

private:
    Vst3Plugin() = default;
    Vst3Class described;
    v3::IComponent* component = nullptr;
    v3::IAudioProcessor* processor = nullptr;
    v3::IEditController* controller = nullptr;
    v3::IConnectionPoint* component_point = nullptr;
    v3::IConnectionPoint* controller_point = nullptr;
    bool single = false;
    bool controller_initialized = false;
    bool active = false;
    std::uint32_t channel_count = 0;
    v3::host::ParamChanges changes_in;
};

} // namespace loom::tool

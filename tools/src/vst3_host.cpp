/*
 * Hosts a VST 3 plug-in through its SDK interfaces. Vst3Module::load opens the module and lists
 * the classes its factory describes. Vst3Plugin::create makes a component from one of them and
 * finds its processor and edit controller: either the same object, or a separate one that it
 * connects and loads with the component's state. Callers may call set_channels, then activate,
 * then process once per block; the destructor deactivates and releases the plug-in's interfaces
 * through drop.
 */
#include "loom/tool/vst3_host.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace loom::tool {

namespace {

// Copies a fixed-size char field from a class-info struct, stopping at the first NUL, or at the
// field's size when it has none.
std::string field(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

// Releases the reference and nulls the pointer, so dropping twice or dropping a null pointer does
// nothing.
template <class I>
void drop(I*& pointer) noexcept {
    if (pointer != nullptr) pointer->release();
    pointer = nullptr;
}

// One bit per channel: 2 channels give 0b11, 5 give 0b11111. At 64 or more all bits are set
// instead of shifting a 64-bit value by 64, which the language leaves undefined; 1 uses the named
// mono arrangement.
v3::SpeakerArrangement arrangement_for(std::uint32_t channels) noexcept {
    if (channels == 1) return v3::SpeakerArr::kMono;
    if (channels >= 64) return ~v3::SpeakerArrangement{0};
    return (v3::SpeakerArrangement{1} << channels) - 1;
}

} // namespace

Result<std::unique_ptr<Vst3Module>> Vst3Module::load(const std::string& path) {
    struct stat st {};
    // A missing or unreadable path is reported with the system's reason before the module is
    // opened.
    if (::stat(path.c_str(), &st) != 0) return fail("cannot load '" + path + "': " + std::strerror(errno));
    std::unique_ptr<Vst3Module> m(new Vst3Module(path));
    if (m->module.factory == nullptr) return fail("cannot load '" + path + "': " + m->module.error);
    v3::IPluginFactory& f = *m->module.factory;
    f.getFactoryInfo(&m->factory_info);
    // The newer factory interfaces are optional; each query yields null when one is unsupported,
    // and otherwise a reference that is released after the loop.
    v3::IPluginFactory2* f2 = v3::host::query<v3::IPluginFactory2>(&f);
    v3::IPluginFactory3* f3 = v3::host::query<v3::IPluginFactory3>(&f);
    for (v3::int32 i = 0; i < f.countClasses(); ++i) {
        Vst3Class c;
        v3::PClassInfoW w{};
        v3::PClassInfo2 c2{};
        v3::PClassInfo c1{};
        // Each class is read through the richest interface that answers: Unicode info, then
        // PClassInfo2, then the basic PClassInfo, which fills only cid, category and name. A class
        // none answers for is skipped, so positions in listed can differ from factory indices.
        if (f3 != nullptr && f3->getClassInfoUnicode(i, &w) == v3::kResultOk) {
            std::memcpy(c.cid.data(), w.cid, 16);
            c.category = field(w.category, sizeof w.category);
            c.name = v3::host::utf8(w.name, 64);
            c.vendor = v3::host::utf8(w.vendor, 64);
            c.version = v3::host::utf8(w.version, 64);
            c.sdk_version = v3::host::utf8(w.sdkVersion, 64);
            c.sub_categories = field(w.subCategories, sizeof w.subCategories);
            c.flags = w.classFlags;
        } else if (f2 != nullptr && f2->getClassInfo2(i, &c2) == v3::kResultOk) {
            std::memcpy(c.cid.data(), c2.cid, 16);
            c.category = field(c2.category, sizeof c2.category);
            c.name = field(c2.name, sizeof c2.name);
            c.vendor = field(c2.vendor, sizeof c2.vendor);
            c.version = field(c2.version, sizeof c2.version);
            c.sdk_version = field(c2.sdkVersion, sizeof c2.sdkVersion);
            c.sub_categories = field(c2.subCategories, sizeof c2.subCategories);
            c.flags = c2.classFlags;
        } else if (f.getClassInfo(i, &c1) == v3::kResultOk) {
            std::memcpy(c.cid.data(), c1.cid, 16);
            c.category = field(c1.category, sizeof c1.category);
            c.name = field(c1.name, sizeof c1.name);
        } else {
            continue;
        }
        m->listed.push_back(std::move(c));
    }
    drop(f2);
    drop(f3);
    return m;
}

// With an index, that entry of the listed classes is used and an out-of-range index fails. Without
// one, the first class in the audio-effect category is taken.
Result<std::unique_ptr<Vst3Plugin>> Vst3Plugin::create(const Vst3Module& module, std::optional<std::size_t> index) {
    const std::vector<Vst3Class>& classes = module.classes();
    const Vst3Class* chosen = nullptr;
    if (index) {
        if (*index < classes.size()) chosen = &classes[*index];
    } else {
        for (const Vst3Class& c : classes)
            if (c.category == v3::kVstAudioEffectClass) {
                chosen = &c;
                break;
            }
    }
    if (chosen == nullptr) return fail("the module offers no audio module class");
    // Held in a unique_ptr from here on, so each early failure below destroys the half-built
    // plug-in and its destructor releases whatever was obtained.
    std::unique_ptr<Vst3Plugin> p(new Vst3Plugin());
    p->described = *chosen;
    void* object = nullptr;
    if (module.factory().createInstance(chosen->cid.data(), v3::IComponent::iid.data(), &object) != v3::kResultOk ||
        object == nullptr)
        return fail("the module cannot create " + chosen->name + " as a component");
    p->component = static_cast<v3::IComponent*>(object);
    if (p->component->initialize(nullptr) != v3::kResultOk) return fail(chosen->name + " refused to initialize");
    p->processor = v3::host::query<v3::IAudioProcessor>(p->component);
    if (p->processor == nullptr) return fail(chosen->name + " is no audio processor");
    p->controller = v3::host::query<v3::IEditController>(p->component);
    // When the component is its own controller, controller_initialized stays false, so the
    // destructor terminates the object only once, through the component.
    p->single = p->controller != nullptr;
    if (!p->single) {
        // A controller class of its own, connected to the component directly.
        v3::TUID cid = {};
        if (p->component->getControllerClassId(cid) == v3::kResultOk) {
            void* made = nullptr;
            if (module.factory().createInstance(cid, v3::IEditController::iid.data(), &made) == v3::kResultOk)
                p->controller = static_cast<v3::IEditController*>(made);
        }
        if (p->controller == nullptr) return fail(chosen->name + " has no edit controller");
        if (p->controller->initialize(nullptr) != v3::kResultOk)
            return fail(chosen->name + "'s controller refused to initialize");
        p->controller_initialized = true;
        p->component_point = v3::host::query<v3::IConnectionPoint>(p->component);
        p->controller_point = v3::host::query<v3::IConnectionPoint>(p->controller);
        // The two are connected in both directions, and only when both expose a connection point.
        if (p->component_point != nullptr && p->controller_point != nullptr) {
            p->component_point->connect(p->controller_point);
            p->controller_point->connect(p->component_point);
        }
        // The component's saved state is handed to the controller so its parameter values match;
        // the stream is rewound to 0 so the controller reads it from the start.
        v3::host::MemoryStream state;
        if (p->component->getState(&state) == v3::kResultOk) {
            state.position = 0;
            p->controller->setComponentState(&state);
        }
    }
    v3::SpeakerArrangement arr = 0;
    // The channel count is the number of set bits in output bus 0's arrangement, so a two-bit
    // stereo arrangement gives 2.
    if (p->processor->getBusArrangement(v3::kOutput, 0, arr) == v3::kResultOk)
        p->channel_count = static_cast<std::uint32_t>(std::popcount(arr));
    return p;
}

// Tears down in reverse: stop processing, disconnect, release the connection points, terminate a
// separately initialized controller, release it and the processor, then terminate and release the
// component.
Vst3Plugin::~Vst3Plugin() {
    deactivate();
    if (component_point != nullptr && controller_point != nullptr) {
        component_point->disconnect(controller_point);
        controller_point->disconnect(component_point);
    }
    drop(component_point);
    drop(controller_point);
    if (controller != nullptr && controller_initialized) controller->terminate();
    drop(controller);
    drop(processor);
    if (component != nullptr) component->terminate();
    drop(component);
}

std::vector<Vst3Param> Vst3Plugin::params() const {
    std::vector<Vst3Param> out;
    const v3::int32 count = controller->getParameterCount();
    for (v3::int32 i = 0; i < count; ++i) {
        v3::ParameterInfo info{};
        // A parameter whose info cannot be read is left out, so positions in the result need not
        // match controller indices.
        if (controller->getParameterInfo(i, info) != v3::kResultOk) continue;
        out.push_back({.id = info.id,
                       .title = v3::host::utf8(info.title, 128),
                       .units = v3::host::utf8(info.units, 128),
                       .steps = info.stepCount,
                       .default_normalized = info.defaultNormalizedValue,
                       .flags = info.flags});
    }
    return out;
}

std::optional<std::string> Vst3Plugin::value_to_text(v3::ParamID id, double normalized) const {
    v3::String128 text{};
    if (controller->getParamStringByValue(id, normalized, text) != v3::kResultOk) return std::nullopt;
    return v3::host::utf8(text, 128);
}

std::optional<double> Vst3Plugin::text_to_normalized(v3::ParamID id, const std::string& text) const {
    // UTF-8 to UTF-16, as far as the text is valid.
    std::u16string units;
    // Each lead byte gives the sequence length and its payload bits, and each continuation byte
    // adds 6 bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. A sequence running past the end makes
    // the whole conversion fail.
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = b;
        std::size_t n = 1;
        if (b >= 0xF0)
            c = b & 0x07, n = 4;
        else if (b >= 0xE0)
            c = b & 0x0F, n = 3;
        else if (b >= 0xC0)
            c = b & 0x1F, n = 2;
        if (i + n > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // Code points past 16 bits become a surrogate pair: for U+1F600, subtracting 0x10000
        // leaves 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
        i += n;
    }
    double value = 0.0;
    if (controller->getParamValueByString(id, units.data(), value) != v3::kResultOk) return std::nullopt;
    return value;
}

double Vst3Plugin::to_plain(v3::ParamID id, double normalized) const {
    return controller->normalizedParamToPlain(id, normalized);
}

double Vst3Plugin::to_normalized(v3::ParamID id, double plain) const {
    return controller->plainParamToNormalized(id, plain);
}

// Lists the audio buses in one direction with name, channel count, arrangement and whether each is
// a main bus; a bus whose arrangement query fails gets arrangement 0.
std::vector<Vst3Plugin::Bus> Vst3Plugin::buses(bool input) const {
    std::vector<Bus> out;
    const v3::BusDirection dir = input ? v3::kInput : v3::kOutput;
    const v3::int32 count = component->getBusCount(v3::kAudio, dir);
    for (v3::int32 i = 0; i < count; ++i) {
        v3::BusInfo info{};
        if (component->getBusInfo(v3::kAudio, dir, i, info) != v3::kResultOk) continue;
        v3::SpeakerArrangement arr = 0;
        processor->getBusArrangement(dir, i, arr);
        out.push_back({v3::host::utf8(info.name, 128), info.channelCount, arr, info.busType == v3::kMain});
    }
    return out;
}

Result<void> Vst3Plugin::set_channels(std::uint32_t channels) {
    // Asks for the same arrangement on every input and output audio bus. channel_count changes
    // only when the processor answers kResultTrue, and an unchanged count skips the request.
    if (channels == channel_count) return {};
    const std::size_t ins = buses(true).size();
    const std::size_t outs = buses(false).size();
    std::vector<v3::SpeakerArrangement> in(ins, arrangement_for(channels)), out(outs, arrangement_for(channels));
    if (processor->setBusArrangements(in.data(), static_cast<v3::int32>(ins), out.data(),
                                      static_cast<v3::int32>(outs)) != v3::kResultTrue)
        return fail("the plug-in does not take " + std::to_string(channels) +
                    (channels == 1 ? " channel" : " channels"));
    channel_count = channels;
    return {};
}

Result<void> Vst3Plugin::activate(double sample_rate, std::uint32_t max_frames) {
    // The processing set-up (offline, 32-bit samples, at most max_frames per block) comes before
    // activating the buses and the component, and setProcessing comes last; active records this
    // for deactivate.
    v3::ProcessSetup setup{v3::kOffline, v3::kSample32, static_cast<v3::int32>(max_frames), sample_rate};
    if (processor->setupProcessing(setup) != v3::kResultOk) return fail("the plug-in refused the processing set-up");
    for (const v3::BusDirection dir : {v3::kInput, v3::kOutput})
        for (v3::int32 i = 0; i < component->getBusCount(v3::kAudio, dir); ++i)
            component->activateBus(v3::kAudio, dir, i, 1);
    if (component->setActive(1) != v3::kResultOk) return fail("the plug-in refused to activate");
    processor->setProcessing(1);
    active = true;
    return {};
}

void Vst3Plugin::deactivate() noexcept {
    // Does nothing unless activate succeeded, so the destructor can call it in every case.
    if (!active) return;
    processor->setProcessing(0);
    component->setActive(0);
    active = false;
}

std::uint32_t Vst3Plugin::latency() const { return processor->getLatencySamples(); }

std::uint32_t Vst3Plugin::tail() const { return processor->getTailSamples(); }

std::optional<std::size_t> Vst3Plugin::state_size() const {
    v3::host::MemoryStream state;
    if (component->getState(&state) != v3::kResultOk) return std::nullopt;
    return state.bytes.size();
}

Result<void> Vst3Plugin::process(std::span<float*> in, std::span<float*> out, std::uint32_t frames,
                                 std::span<const ParamChange> changes, std::int64_t position) {
    // Cleared first so a previous block's changes are not sent again. Each change is converted
    // from a plain value to normalized and placed at sample offset 0 of this block.
    changes_in.clear();
    for (const ParamChange& c : changes) changes_in.add(c.id, 0, to_normalized(c.id, c.value));
    v3::AudioBusBuffers in_bus{}, out_bus{};
    in_bus.numChannels = static_cast<v3::int32>(in.size());
    in_bus.channelBuffers32 = in.data();
    out_bus.numChannels = static_cast<v3::int32>(out.size());
    out_bus.channelBuffers32 = out.data();
    v3::ProcessContext context{};
    context.projectTimeSamples = position;
    v3::ProcessData data{};
    data.processMode = v3::kOffline;
    data.symbolicSampleSize = v3::kSample32;
    data.numSamples = static_cast<v3::int32>(frames);
    // Only one input bus and one output bus are passed; a plug-in with no input bus gets none.
    data.numInputs = buses(true).empty() ? 0 : 1;
    data.numOutputs = 1;
    data.inputs = &in_bus;
    data.outputs = &out_bus;
    data.inputParameterChanges = &changes_in;
    data.processContext = &context;
    if (processor->process(data) != v3::kResultOk)
        return fail("the plug-in reported an error while processing frame " + std::to_string(position));
    return {};
}

} // namespace loom::tool

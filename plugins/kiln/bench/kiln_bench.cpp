// Kiln's cost per channel-sample against two plain loops of the same math: stereo, 48 kHz, a
// realistic signal, drive and tone automated every host block. The fused loop is the fixed
// reference (the C library's tanhf, channels one after the other); the best loop is the same
// math as fast as plain code runs it (the vectorising tanh, gain and curve in a vector pass, the
// channels' one-pole recurrences side by side).
#include "kiln/kiln.hpp"

#include "au_setup.hpp"
#include "blocks/fast_tanh.hpp"
#include "loom/au/sdk.hpp"
#include "loom/clap/abi.hpp"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <numbers>
#include <vector>

namespace {

constexpr float RATE = 48000.0f;
constexpr std::size_t CHANNELS = 2;
constexpr std::size_t SIGNAL = 1 << 16;

// A bass note and a chord with some noise: never silent, never constant.
const std::vector<float>& signal() {
    static const std::vector<float> s = [] {
        std::vector<float> out(SIGNAL);
        std::uint32_t noise = 1;
        for (std::size_t i = 0; i < SIGNAL; ++i) {
            const double t = static_cast<double>(i) / RATE;
            noise = noise * 1664525u + 1013904223u;
            out[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 55.0 * t) +
                                        0.2 * std::sin(2 * std::numbers::pi * 220.0 * t) +
                                        0.2 * std::sin(2 * std::numbers::pi * 277.2 * t) +
                                        0.05 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5));
        }
        return out;
    }();
    return s;
}

// Automation: drive and tone move every host block.
float drive_at(std::size_t block) { return static_cast<float>(block % 25); }
float tone_at(std::size_t block) { return 400.0f + static_cast<float>((block * 733) % 12000); }

// The fused loop, the fixed reference: the same samples as Kiln in one pass per channel (gain
// glide, curve with the library's tanhf, one-pole low-pass), the channels one after the other,
// with the coefficients updated once per 32-sample period. No bypass (fully wet).
struct Fused {
    float gain_from = 0, gain_to = 0, log_freq = 0, coefficient = 0;
    float smoothing = 1.0f - std::exp(-32.0f / (RATE * 0.005f));
    float memory[CHANNELS] = {};
    bool started = false;
    std::size_t position = 0;

    template <bool Hard>
    void process(float* const* audio, std::size_t frames, float drive, float tone) {
        for (std::size_t start = 0; start < frames;) {
            const std::size_t chunk = std::min(frames - start, 32 - position);
            if (position == 0) {
                const float g = std::exp(drive * 0.11512925f) * 1.4142135f * std::cos(0.7853982f);
                gain_from = started ? gain_to : g;
                gain_to = g;
                log_freq = started ? log_freq + smoothing * (std::log2(tone) - log_freq) : std::log2(tone);
                const float fc = std::clamp(std::exp2(log_freq), 1.0f, 0.49f * RATE);
                coefficient = 1.0f - std::exp((fc * -6.2831855f) / RATE);
                started = true;
            }
            for (std::size_t ch = 0; ch < CHANNELS; ++ch) {
                float* x = audio[ch] + start;
                float y = memory[ch];
                for (std::size_t j = 0; j < chunk; ++j) {
                    const float u = static_cast<float>(position + 1 + j) / 32.0f;
                    const float v = x[j] * (gain_from + (gain_to - gain_from) * u);
                    const float shaped = Hard ? std::clamp(v, -1.0f, 1.0f) : std::tanh(v);
                    y += coefficient * (shaped - y);
                    x[j] = y;
                }
                memory[ch] = std::fabs(y) < 1e-20f ? 0.0f : y;
            }
            position = (position + chunk) % 32;
            start += chunk;
        }
    }
};

// Gain glide and curve over one channel's piece of a period, in place: the first sample at
// period position `first` − 1. One loop per instruction set (AVX2 where the processor has it,
// chosen when the program loads, as the library's tanh_in_place is), each vectorised.
template <bool Hard>
#if defined(__x86_64__) && defined(__ELF__)
__attribute__((target_clones("avx2", "default")))
#endif
void gain_and_curve(float* x, std::size_t n, float from, float to, std::int32_t first) {
    for (std::size_t j = 0; j < n; ++j) {
        // Through a signed integer, which converts to float in vector registers.
        const float u = static_cast<float>(first + static_cast<std::int32_t>(j)) / 32.0f;
        const float v = x[j] * (from + (to - from) * u);
        x[j] = Hard ? std::clamp(v, -1.0f, 1.0f) : loom::tanh_of(v);
    }
}

// The best plain loop of the same math: per channel one vector pass of gain and curve (the
// vectorising tanh, inline, in AVX2 where there is AVX2), then both channels' one-pole
// recurrences in one loop, so that the two dependency chains overlap.
struct Best {
    float gain_from = 0, gain_to = 0, log_freq = 0, coefficient = 0;
    float smoothing = 1.0f - std::exp(-32.0f / (RATE * 0.005f));
    float memory[CHANNELS] = {};
    bool started = false;
    std::size_t position = 0;

    // The control of Fused.
    void control(float drive, float tone) {
        const float g = std::exp(drive * 0.11512925f) * 1.4142135f * std::cos(0.7853982f);
        gain_from = started ? gain_to : g;
        gain_to = g;
        log_freq = started ? log_freq + smoothing * (std::log2(tone) - log_freq) : std::log2(tone);
        const float fc = std::clamp(std::exp2(log_freq), 1.0f, 0.49f * RATE);
        coefficient = 1.0f - std::exp((fc * -6.2831855f) / RATE);
        started = true;
    }

    template <bool Hard>
    void process(float* const* audio, std::size_t frames, float drive, float tone) {
        static_assert(CHANNELS == 2);
        for (std::size_t start = 0; start < frames;) {
            const std::size_t chunk = std::min(frames - start, 32 - position);
            if (position == 0) control(drive, tone);
            // Locals, which the stores to the audio cannot alias.
            const float from = gain_from, to = gain_to, a = coefficient;
            const auto first = static_cast<std::int32_t>(position) + 1;
            for (std::size_t ch = 0; ch < CHANNELS; ++ch)
                gain_and_curve<Hard>(audio[ch] + start, chunk, from, to, first);
            float* x0 = audio[0] + start;
            float* x1 = audio[1] + start;
            float y0 = memory[0], y1 = memory[1];
            for (std::size_t j = 0; j < chunk; ++j) {
                const float in0 = x0[j], in1 = x1[j];
                y0 += a * (in0 - y0);
                y1 += a * (in1 - y1);
                x0[j] = y0;
                x1[j] = y1;
            }
            memory[0] = std::fabs(y0) < 1e-20f ? 0.0f : y0;
            memory[1] = std::fabs(y1) < 1e-20f ? 0.0f : y1;
            position = (position + chunk) % 32;
            start += chunk;
        }
    }
};

struct Audio {
    explicit Audio(std::size_t frames) : data(CHANNELS, std::vector<float>(frames)) {
        for (std::size_t ch = 0; ch < CHANNELS; ++ch) {
            spans.emplace_back(data[ch]);
            pointers.push_back(data[ch].data());
        }
    }
    void fill(std::size_t block) {
        const std::size_t frames = data[0].size();
        const std::size_t at = (block * frames) % (SIGNAL - frames);
        for (std::size_t ch = 0; ch < CHANNELS; ++ch)
            std::copy_n(signal().begin() + static_cast<std::ptrdiff_t>(at + ch * 7), frames, data[ch].begin());
    }
    std::vector<std::vector<float>> data;
    std::vector<std::span<float>> spans;
    std::vector<float*> pointers;
};

void report(benchmark::State& state, std::size_t frames) {
    state.counters["ns_per_channel_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * frames * CHANNELS),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One of the plain loops, `Loop` (Fused or Best), on the same signal and automation as Kiln.
template <class Loop, bool Hard>
void PlainLoop(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    Audio audio(frames);
    Loop loop;
    std::size_t block = 0;
    for (auto _ : state) {
        audio.fill(block);
        loop.template process<Hard>(audio.pointers.data(), frames, drive_at(block), tone_at(block));
        benchmark::DoNotOptimize(audio.data[0].data());
        ++block;
    }
    report(state, frames);
}

// The Kiln object driven directly: the parameter values, then process. With `Contract`, also
// latency and tail after every call, as a wrapper reads them for its host: the wrappers' own
// cost is what they add to that.
template <bool Hard, bool Contract>
void KilnDirect(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    Audio audio(frames);
    kiln::Kiln plugin;
    loom::ParamSet params = plugin.params();
    params.set_channels(CHANNELS);
    plugin.prepare({.max_frames = frames, .sample_rate = RATE, .channels = CHANNELS});
    params.at(1).set(Hard ? 1.0f : 0.0f);
    std::size_t block = 0;
    for (auto _ : state) {
        audio.fill(block);
        params.at(0).set(drive_at(block));
        params.at(2).set(tone_at(block));
        plugin.process(audio.spans, loom::ProcessContext{});
        if constexpr (Contract) {
            benchmark::DoNotOptimize(plugin.latency_samples());
            benchmark::DoNotOptimize(plugin.tail_samples());
        }
        benchmark::DoNotOptimize(audio.data[0].data());
        ++block;
    }
    report(state, frames);
}

namespace lc = loom::clap;

// The smallest host that runs kiln.clap: it asks for nothing and answers nothing.
struct ClapKiln {
    lc::clap_host_t host{.clap_version = lc::CLAP_VERSION,
                         .name = "bench",
                         .vendor = "loom",
                         .url = "",
                         .version = "1",
                         .get_extension = [](const lc::clap_host_t*, const char*) -> const void* { return nullptr; },
                         .request_restart = [](const lc::clap_host_t*) {},
                         .request_process = [](const lc::clap_host_t*) {},
                         .request_callback = [](const lc::clap_host_t*) {}};
    const lc::clap_plugin_t* plugin = nullptr;

    ClapKiln(double rate, std::uint32_t max_frames) {
        void* module = dlopen(KILN_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return;
        const auto* entry = static_cast<const lc::clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
        entry->init(KILN_CLAP_PATH);
        const auto* factory =
            static_cast<const lc::clap_plugin_factory_t*>(entry->get_factory(lc::CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin(factory, &host, "velloran-labs.kiln");
        plugin->init(plugin);
        plugin->activate(plugin, rate, 1, max_frames);
        plugin->start_processing(plugin);
    }
    ~ClapKiln() {
        if (plugin == nullptr) return;
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        plugin->destroy(plugin);
    }
};

// Parameter value events for one block, as a host sends automation.
struct Events {
    lc::clap_event_param_value_t values[3] = {};
    lc::clap_input_events_t list{
        .ctx = this,
        .size = [](const lc::clap_input_events_t*) -> std::uint32_t { return 3; },
        .get = [](const lc::clap_input_events_t* l, std::uint32_t i) -> const lc::clap_event_header_t* {
            return &static_cast<Events*>(l->ctx)->values[i].header;
        }};
    Events() {
        for (auto& v : values) {
            v.header = {.size = sizeof(lc::clap_event_param_value_t),
                        .time = 0,
                        .space_id = lc::CLAP_CORE_EVENT_SPACE_ID,
                        .type = lc::CLAP_EVENT_PARAM_VALUE,
                        .flags = 0};
            v.note_id = v.port_index = v.channel = v.key = -1;
        }
    }
    void set(lc::clap_id mode_id, double mode, double drive, double tone) {
        values[0].param_id = 0, values[0].value = drive;
        values[1].param_id = mode_id, values[1].value = mode;
        values[2].param_id = 256, values[2].value = tone;
    }
};

template <bool Hard>
void KilnClap(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    Audio audio(frames);
    ClapKiln kiln(RATE, static_cast<std::uint32_t>(frames));
    if (kiln.plugin == nullptr) {
        state.SkipWithError("cannot load kiln.clap");
        return;
    }
    Events events;
    lc::clap_audio_buffer_t buffer{.data32 = audio.pointers.data(),
                                   .data64 = nullptr,
                                   .channel_count = CHANNELS,
                                   .latency = 0,
                                   .constant_mask = 0};
    lc::clap_process_t process{.steady_time = -1,
                               .frames_count = static_cast<std::uint32_t>(frames),
                               .transport = nullptr,
                               .audio_inputs = &buffer,
                               .audio_outputs = &buffer,
                               .audio_inputs_count = 1,
                               .audio_outputs_count = 1,
                               .in_events = &events.list,
                               .out_events = nullptr};
    std::size_t block = 0;
    for (auto _ : state) {
        audio.fill(block);
        events.set(128, Hard ? 1.0 : 0.0, drive_at(block), tone_at(block));
        kiln.plugin->process(kiln.plugin, &process);
        benchmark::DoNotOptimize(audio.data[0].data());
        ++block;
    }
    report(state, frames);
}

// The smallest host that runs libkiln_au.so through the platform stand-in: the host's buffers
// already hold the input, and the render callback leaves them as they are.
struct AuKiln {
    AudioUnit unit = nullptr;

    AuKiln(double rate, std::uint32_t max_frames) {
        void* module = dlopen(KILN_AU_PATH, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return;
        auto* factory = reinterpret_cast<AudioComponentFactoryFunction>(dlsym(module, "KilnFactory"));
        const AudioComponentDescription description = {0x61756678, 0x4B696C6E, 0x56656C6C, 0, 0};
        const AudioComponent component = AudioComponentRegister(&description, nullptr, 256, factory);
        if (component == nullptr || AudioComponentInstanceNew(component, &unit) != noErr) return;
        const AURenderCallbackStruct input = {.inputProc = [](void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                                              UInt32, UInt32,
                                                              AudioBufferList*) -> OSStatus { return noErr; },
                                              .inputProcRefCon = nullptr};
        if (kiln::test::configure_unit(unit, CHANNELS, rate, max_frames, input) != noErr ||
            AudioUnitInitialize(unit) != noErr) {
            AudioComponentInstanceDispose(unit);
            unit = nullptr;
        }
    }
    ~AuKiln() {
        if (unit != nullptr) AudioComponentInstanceDispose(unit);
    }
};

template <bool Hard>
void KilnAu(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    Audio audio(frames);
    AuKiln kiln(RATE, static_cast<std::uint32_t>(frames));
    if (kiln.unit == nullptr) {
        state.SkipWithError("cannot load libkiln_au.so");
        return;
    }
    struct {
        UInt32 count = CHANNELS;
        AudioBuffer buffers[CHANNELS] = {};
    } list;
    static_assert(offsetof(decltype(list), buffers) == offsetof(AudioBufferList, mBuffers));
    AudioUnitSetParameter(kiln.unit, 128, kAudioUnitScope_Global, 0, Hard ? 1.0f : 0.0f, 0);
    AudioTimeStamp stamp = {};
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    std::size_t block = 0;
    for (auto _ : state) {
        audio.fill(block);
        for (std::size_t ch = 0; ch < CHANNELS; ++ch)
            list.buffers[ch] = AudioBuffer{1, static_cast<UInt32>(frames * 4), audio.pointers[ch]};
        AudioUnitSetParameter(kiln.unit, 0, kAudioUnitScope_Global, 0, drive_at(block), 0);
        AudioUnitSetParameter(kiln.unit, 256, kAudioUnitScope_Global, 0, tone_at(block), 0);
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(kiln.unit, &flags, &stamp, 0, static_cast<UInt32>(frames),
                        reinterpret_cast<AudioBufferList*>(&list));
        stamp.mSampleTime += static_cast<double>(frames);
        benchmark::DoNotOptimize(audio.data[0].data());
        ++block;
    }
    report(state, frames);
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(32)->Arg(512); }

BENCHMARK(PlainLoop<Fused, false>)->Name("Soft/FusedFloor")->Apply(Sizes);
BENCHMARK(PlainLoop<Best, false>)->Name("Soft/BestLoop")->Apply(Sizes);
BENCHMARK(KilnDirect<false, false>)->Name("Soft/KilnGraph")->Apply(Sizes);
BENCHMARK(KilnDirect<false, true>)->Name("Soft/KilnObject")->Apply(Sizes);
BENCHMARK(KilnClap<false>)->Name("Soft/KilnClap")->Apply(Sizes);
BENCHMARK(KilnAu<false>)->Name("Soft/KilnAu")->Apply(Sizes);
BENCHMARK(PlainLoop<Fused, true>)->Name("Hard/FusedFloor")->Apply(Sizes);
BENCHMARK(PlainLoop<Best, true>)->Name("Hard/BestLoop")->Apply(Sizes);
BENCHMARK(KilnDirect<true, false>)->Name("Hard/KilnGraph")->Apply(Sizes);
BENCHMARK(KilnDirect<true, true>)->Name("Hard/KilnObject")->Apply(Sizes);
BENCHMARK(KilnClap<true>)->Name("Hard/KilnClap")->Apply(Sizes);
BENCHMARK(KilnAu<true>)->Name("Hard/KilnAu")->Apply(Sizes);

void BuildKiln(benchmark::State& state) {
    for (auto _ : state) {
        kiln::Kiln plugin;
        benchmark::DoNotOptimize(&plugin);
    }
}
BENCHMARK(BuildKiln);

// Prints the usual table, then for each curve and block size the two loops and every Kiln row
// (its graph alone, the object read as the wrappers read it, kiln.clap, libkiln_au.so) as
// ratios to both loops; at 32 frames also each figure against its own at 512 frames.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("ns_per_channel_sample");
            if (it == run.counters.end() || run.error_occurred) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") continue;
            figures[run.run_name.str()] = it->second.value;
        }
    }

    void print_ratios() const {
        static constexpr const char* ROWS[][2] = {{"FusedFloor", "fused loop"}, {"BestLoop", "best loop"},
                                                  {"KilnGraph", "Kiln graph"},  {"KilnObject", "Kiln object"},
                                                  {"KilnClap", "kiln.clap"},    {"KilnAu", "libkiln_au.so"}};
        std::printf("\nns per channel-sample (the median when repeated), and ratios to the fused loop (tanhf,\n"
                    "channels one after the other) and the best loop (vectorising tanh, channels side by side):\n");
        std::printf("%-5s %6s  %-14s %8s %9s %9s %11s\n", "curve", "frames", "row", "ns", "/fused", "/best",
                    "/512 frames");
        for (const char* curve : {"Soft", "Hard"})
            for (const char* frames : {"512", "32"}) {
                const double fused = find(curve, "FusedFloor", frames);
                const double best = find(curve, "BestLoop", frames);
                for (const auto& [kind, label] : ROWS) {
                    const double ns = find(curve, kind, frames);
                    if (ns <= 0) continue;
                    std::printf("%-5s %6s  %-14s %8.3f %9s %9s %11s\n", curve, frames, label, ns,
                                ratio(ns, fused).c_str(), ratio(ns, best).c_str(),
                                std::string(frames) == "512" ? "" : ratio(ns, find(curve, kind, "512")).c_str());
                }
            }
        std::printf("targets for kiln.clap: Soft /fused <= 0.35 and /best <= 1.2; Hard /fused <= 1.0 and /best <= "
                    "1.0;\nat 32 frames, /512 frames <= 1.3\n");
    }

private:
    double find(const char* curve, const char* kind, const char* frames) const {
        const auto it = figures.find(std::string(curve) + "/" + kind + "/" + frames);
        return it == figures.end() ? 0.0 : it->second * 1e9; // the counter is in seconds
    }

    static std::string ratio(double ns, double base) {
        if (base <= 0) return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.3fx", ns / base);
        return text;
    }

    std::map<std::string, double> figures;
};

// The exhaustive check of the vectorising tanh writes its findings (the worst error in ulp, the
// day it ran) to a file beside its source; its lines are printed as they are.
void print_tanh_accuracy() {
    std::printf("\nexhaustive check of the vectorising tanh (%s):\n", LOOM_TANH_ACCURACY_FILE);
    std::ifstream file(LOOM_TANH_ACCURACY_FILE);
    if (!file) {
        std::printf("  not run\n");
        return;
    }
    for (std::string line; std::getline(file, line);) std::printf("  %s\n", line.c_str());
}

// Heap bytes a prepared stereo Kiln holds: live bytes counted by this program's operator new
// and delete (below) across building and preparing one.
std::atomic<std::size_t> live_bytes{0};

void print_memory() {
    const std::size_t before = live_bytes.load();
    auto plugin = std::make_unique<kiln::Kiln>();
    loom::ParamSet params = plugin->params();
    params.set_channels(CHANNELS);
    plugin->prepare({.max_frames = 512, .sample_rate = RATE, .channels = CHANNELS});
    std::printf("heap held by a prepared stereo Kiln: %zu bytes\n", live_bytes.load() - before);
    std::error_code error;
    const auto size = std::filesystem::file_size(KILN_CLAP_PATH, error);
    if (!error) std::printf("size of kiln.clap: %ju bytes\n", static_cast<std::uintmax_t>(size));
    const auto au_size = std::filesystem::file_size(KILN_AU_PATH, error);
    if (!error) std::printf("size of libkiln_au.so: %ju bytes\n", static_cast<std::uintmax_t>(au_size));
}

} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    live_bytes += malloc_usable_size(p);
    return p;
}
static void release(void* p) noexcept {
    if (p != nullptr) live_bytes -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    print_tanh_accuracy();
    print_memory();
    benchmark::Shutdown();
    return 0;
}

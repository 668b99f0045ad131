#pragma once
// A compiled graph of blocks and its run time. `Graph::from_str` / `Graph::from_spec` check a
// description against the parameter names and build the nodes; `prepare` sizes every frame
// and ring; `reset` clears them in place; `process` runs host buffers through the root node in
// control periods of 32 samples: at each period start it reads the parameters, advances the
// modulators and evaluates every bound argument, and the blocks glide to the new values
// across the period.
//
// Threads: `prepare` runs on a main thread; `reset` on the audio thread or a main thread,
// never while `process` runs; `process` on the audio thread; `latency_samples` and `tail_for`
// on any thread, never while `prepare` or `process` runs. Memory is allocated only when the
// graph is built and in `prepare`; `reset`, `process`, `latency_samples` and `tail_for` (see
// there) allocate nothing and never wait.

#include "loom/blocks/block.hpp"
#include "loom/blocks/expr.hpp"
#include "loom/blocks/frame.hpp"
#include "loom/blocks/graph_spec.hpp"
#include "loom/core/param.hpp"
#include "loom/core/plugin.hpp"
#include "loom/core/result.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace loom {

// A block argument fixed when the graph is built.
struct Const {
    float value = 0.0f;
};

// One compiled binding: a constant, or an expression evaluated at every period start.
using Arg = std::variant<Const, Expr>;

// The waves of a modulator, in their numeric order.
enum class Shape : std::uint8_t { Sine = 0, Triangle = 1, Saw = 2, Square = 3, Random = 4 };

// One low-frequency modulator; its output fills one value slot per period.
struct Modulator {
    Arg rate;                // cycles per second
    float phase = 0.0f;      // 0 <= phase < 1
    float held = 0.0f;       // the random shape's value for the current cycle
    std::uint32_t state = 0; // the random shape's xorshift state
    Shape shape = Shape::Sine;
};

// [any-thread] Restarts modulator `index` (counting from 0) from its seed: phase 0 and the
// xorshift state ((index + 1) × 0x9E3779B9) | 1 advanced one step, `held` its value in -1..1.
void seed(Modulator& modulator, std::uint32_t index) noexcept;

struct Node;
struct Branch;
struct MixNode;

// An argument bound to an expression: its position in the block's list, and the value slot
// the expression reads when it is nothing but a parameter or modulator name (then read directly
// instead of evaluated), else `NO_SLOT`.
struct LiveArg {
    static constexpr std::uint32_t NO_SLOT = UINT32_MAX;
    std::uint32_t arg = 0;
    std::uint32_t slot = NO_SLOT;
};

// A block and its bindings.
struct BlockNode {
    std::vector<Arg> args; // one per ArgInfo, in the block's order
    // The current period's argument values. Those of constants are made safe once, when the
    // graph is built; those of `live` arguments are evaluated at every period start.
    std::vector<float> values;
    std::vector<LiveArg> live;                                   // the arguments bound to expressions, in order
    std::vector<std::pair<std::uint32_t, std::uint32_t>> meters; // (meter index, parameter index)
    std::unique_ptr<Block> block;
    const BlockInfo* info = nullptr;
};

// Nodes run one after the other on the same frame.
struct Chain {
    std::vector<Node> nodes;
};

// Branches run side by side on copies of the input, lined up in latency and summed.
struct Parallel {
    std::vector<Branch> branches;
    Frame input{1};
    Frame sum{1};
};

// A node's kind: a block, a chain, a parallel, or a mix wrapper.
struct Node {
    std::variant<BlockNode, Chain, Parallel, std::unique_ptr<MixNode>> kind;
};

// One branch of a `Parallel`.
struct Branch {
    std::vector<std::vector<float>> delay_lines; // per channel, lines the branch up with the slowest
    Frame frame{1};
    Node node;
    std::optional<Expr> gain; // dB; absent is 0 dB
    std::uint32_t position = 0;
    float gain_from = 1.0f;
    float gain_to = 1.0f;
    bool started = false;
};

// Blends a node's output with its dry input, delayed by the node's latency.
struct MixNode {
    Frame dry{1};
    std::vector<std::vector<float>> delay_lines;    // per channel, delays the dry signal
    std::optional<std::vector<std::uint64_t>> only; // channels outside the list stay dry
    std::optional<Expr> bypass;
    std::optional<Expr> mix; // wet amount 0..1; absent is fully wet
    Node node;
    std::uint32_t position = 0;
    float mix_from = 1.0f;
    float mix_to = 1.0f;
    bool started = false;
};

class Graph {
public:
    // [build] Reads the description and compiles it against the parameter names, in
    // parameter order. The message is the reader's or the compiler's.
    static Result<Graph> from_str(std::string_view text, std::span<const std::string_view> params);
    static Result<Graph> from_spec(const GraphSpec& description, std::span<const std::string_view> params);
    // [build] As `from_spec`, with the blocks of `catalogue` in place of the built-in `ALL`;
    // the unknown-block message lists their names in its order. For tools and tests that
    // bring blocks of their own.
    static Result<Graph> from_spec(const GraphSpec& description, std::span<const std::string_view> params,
                                   std::span<const BlockInfo* const> catalogue);

    // [main-thread] Sizes every frame and ring for the rate, held to 8000 ..
    // `MAX_SAMPLE_RATE` Hz (NaN is 8000), and the channel count, held to 1 .. `MAX_CHANNELS`,
    // then clears everything as `reset` does.
    void prepare(const PrepareContext& context);

    // [audio-thread or main-thread, never while `process` runs] What `prepare` does at the
    // present rate and channel count, without sizing or allocating: zeroes every ring and
    // frame in place, resets every block, restarts branch gain and mix glides (`started`
    // false, factors 1.0, ring positions 0) and every modulator from its seed, and puts the
    // period position at 0. The slot values and the tempo stay, as `prepare` leaves them.
    void reset() noexcept;

    // [audio-thread] Processes the buffers in place: at most the prepared channel count of
    // them (missing channels are fed silence), in periods of 32 samples carried across calls.
    // Writes the bound meters into `params` afterwards.
    void process(ParamSet& params, Buffers buffers, const ProcessContext& context) noexcept;

    // [any-thread, never during prepare or process] Samples of delay the graph adds at
    // present. Sums along a chain stop at 0xFFFFFFFF instead of wrapping.
    std::uint32_t latency_samples() const noexcept;

    // [any-thread, never during prepare or process] Samples of output that may follow silence,
    // for the parameters' current values. Sums along a chain stop at 0xFFFFFFFF. Worked out at
    // every call (wrappers ask after every buffer): the bound arguments of every block,
    // evaluated as at a period start, then each block's tail. Callers on several threads at
    // once are safe: one of them uses the graph's scratch slots, the others do not wait for it
    // but copy the slots to the stack (or, with more than 256 value slots, to a heap buffer:
    // the only case that allocates).
    std::uint32_t tail_for(const ParamSet& params) const noexcept;

    // Read access for tools and tests.
    const Node& root_node() const noexcept { return root; }
    std::span<const float> slot_values() const noexcept { return values; }
    std::span<const Modulator> modulator_list() const noexcept { return modulators; }
    std::uint32_t period_position() const noexcept { return position; }
    float current_tempo() const noexcept { return tempo; }

private:
    Graph() = default;

    void control(const ParamSet& params) noexcept;

    std::vector<Modulator> modulators;
    std::vector<float> values;
    Frame frame{1};
    Node root;
    std::uint32_t param_count = 0;
    std::uint32_t channels = 1;
    std::uint32_t position = 0;
    float sample_rate = 48000.0f;
    float tempo = 120.0f;

    // Where `tail_for` puts the slots of the question it is asked (the parameters' values and
    // the modulators' last outputs), sized with the slots when the graph is built. Held by one
    // caller at a time, through `in_use`; behind a pointer so that the graph moves while the
    // flag stays put.
    struct TailScratch {
        std::vector<float> slots;
        std::atomic<bool> in_use{false};
    };
    std::uint32_t tail_with(std::span<float> slots, const ParamSet& params) const noexcept;
    std::uint32_t tail_without_scratch(const ParamSet& params) const noexcept;

    std::unique_ptr<TailScratch> tail_scratch; // written by the const `tail_for`
};

} // namespace loom

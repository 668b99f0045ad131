// Every float through tanh_in_place against tanh in double precision: the worst error in ulp
// and its input, written to a file the benchmark table prints. Takes a minute or more, so it is
// no test; run it by hand after a change to fast_tanh.hpp:
//   cmake --build build --target tanh_exhaustive && build/crates/blocks/tanh_exhaustive [file]
// The file defaults to tanh_accuracy.txt beside this source. Exits 1 when a check fails.
//
// For each of the 2^31 non-negative bit patterns x (zero, subnormals, normals, infinity, NaNs):
// - finite x: |ours − tanh(x)| in ulp of the float at tanh(x), ulp 2^−149 below 2^−126;
//   at most 2, and exactly 1 wherever tanh(x) rounds to 1; +0 gives +0;
// - infinity gives 1, NaN gives NaN;
// - −x gives the same bits with the sign flipped (NaNs included);
// - tanh_of (inline, this file's own instruction set) gives the same bits as tanh_in_place.
#include "blocks/fast_tanh.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t PATTERNS = std::uint64_t{1} << 31; // 0x00000000 … 0x7fffffff
constexpr std::uint32_t CHUNK = 1u << 16;
constexpr std::uint32_t SIGN = 0x80000000u;
constexpr std::uint32_t INFINITY_BITS = 0x7f800000u;
constexpr double LIMIT_ULP = 2.0;

// The instruction set tanh_in_place runs on here, as its copies are chosen.
std::string path_taken() {
#if defined(__x86_64__) && defined(__ELF__)
    return __builtin_cpu_supports("avx2") ? "x86-64, AVX2 copy" : "x86-64, SSE2 copy";
#elif defined(__x86_64__)
    return "x86-64, SSE2";
#elif defined(__aarch64__)
    return "Arm64, NEON";
#else
    return "portable";
#endif
}

// The spacing of floats at `value`: 2^(e − 23) for |value| in [2^e, 2^(e+1)), 2^−149 below
// the normal range.
double ulp_at(double value) {
    const double magnitude = std::fabs(value);
    if (magnitude < 0x1p-126) return 0x1p-149;
    int exponent = 0;
    static_cast<void>(std::frexp(magnitude, &exponent)); // magnitude = f·2^exponent, f in [0.5, 1)
    return std::ldexp(1.0, exponent - 24);
}

// A failed check: how many inputs failed it, and the first.
struct Fault {
    std::uint64_t count = 0;
    std::uint32_t first = 0;

    void add(std::uint32_t x) {
        if (count++ == 0) first = x;
    }
    void merge(const Fault& other) {
        if (other.count == 0) return;
        if (count == 0 || other.first < first) first = other.first;
        count += other.count;
    }
};

struct Tally {
    double worst = 0.0;
    std::uint32_t worst_at = 0;
    double sum = 0.0;
    std::uint64_t finite = 0;
    std::uint64_t correctly_rounded = 0;
    Fault over_limit, not_saturated, special, asymmetric, scalar_differs;

    void merge(const Tally& other) {
        if (other.worst > worst || (other.worst == worst && other.worst_at < worst_at)) {
            worst = other.worst;
            worst_at = other.worst_at;
        }
        sum += other.sum;
        finite += other.finite;
        correctly_rounded += other.correctly_rounded;
        over_limit.merge(other.over_limit);
        not_saturated.merge(other.not_saturated);
        special.merge(other.special);
        asymmetric.merge(other.asymmetric);
        scalar_differs.merge(other.scalar_differs);
    }
};

void check_chunk(std::uint32_t start, Tally& tally, std::vector<float>& positive, std::vector<float>& negative) {
    for (std::uint32_t i = 0; i < CHUNK; ++i) {
        positive[i] = std::bit_cast<float>(start + i);
        negative[i] = std::bit_cast<float>((start + i) | SIGN);
    }
    loom::tanh_in_place(positive.data(), CHUNK);
    loom::tanh_in_place(negative.data(), CHUNK);
    for (std::uint32_t i = 0; i < CHUNK; ++i) {
        const std::uint32_t bits = start + i;
        const float x = std::bit_cast<float>(bits);
        const float y = positive[i];
        const std::uint32_t y_bits = std::bit_cast<std::uint32_t>(y);
        if (std::bit_cast<std::uint32_t>(negative[i]) != (y_bits ^ SIGN)) tally.asymmetric.add(bits);
        if (std::bit_cast<std::uint32_t>(loom::tanh_of(x)) != y_bits) tally.scalar_differs.add(bits);
        if (bits > INFINITY_BITS) {
            if (!std::isnan(y)) tally.special.add(bits);
            continue;
        }
        if (bits == INFINITY_BITS) {
            if (y != 1.0f) tally.special.add(bits);
            continue;
        }
        if (bits == 0 && y_bits != 0) tally.special.add(bits);
        const double reference = std::tanh(static_cast<double>(x));
        const double error = std::fabs(static_cast<double>(y) - reference) / ulp_at(reference);
        if (!(error <= LIMIT_ULP)) tally.over_limit.add(bits);
        if (static_cast<float>(reference) == 1.0f && y != 1.0f) tally.not_saturated.add(bits);
        if (y == static_cast<float>(reference)) ++tally.correctly_rounded;
        if (error > tally.worst) {
            tally.worst = error;
            tally.worst_at = bits;
        }
        tally.sum += error;
        ++tally.finite;
    }
}

Tally check_all() {
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> next{0};
    std::vector<Tally> tallies(workers);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&next, &tally = tallies[w]] {
            std::vector<float> positive(CHUNK), negative(CHUNK);
            for (std::uint64_t start; (start = next.fetch_add(CHUNK, std::memory_order_relaxed)) < PATTERNS;)
                check_chunk(static_cast<std::uint32_t>(start), tally, positive, negative);
        });
    }
    for (std::thread& thread : threads) thread.join();
    Tally all;
    for (const Tally& tally : tallies) all.merge(tally);
    return all;
}

std::string float_text(std::uint32_t bits) {
    char text[64];
    const float x = std::bit_cast<float>(bits);
    std::snprintf(text, sizeof text, "%a (%.9g)", static_cast<double>(x), static_cast<double>(x));
    return text;
}

std::string today() {
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

// One line per failed check, or none.
std::string fault_lines(const Tally& tally) {
    std::string lines;
    const auto line = [&lines](const char* what, const Fault& fault) {
        if (fault.count == 0) return;
        lines += std::string("FAILED: ") + what + ": " + std::to_string(fault.count) + " inputs, first " +
                 float_text(fault.first) + "\n";
    };
    line("more than 2 ulp", tally.over_limit);
    line("not exactly 1 where tanh rounds to 1", tally.not_saturated);
    line("wrong result for +0, infinity or NaN", tally.special);
    line("-x not the sign-flipped result of x", tally.asymmetric);
    line("tanh_of differs from tanh_in_place", tally.scalar_differs);
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    const std::string file = argc > 1 ? argv[1] : LOOM_TANH_ACCURACY_FILE;
    const auto began = std::chrono::steady_clock::now();
    const Tally tally = check_all();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "worst: %.4f ulp at x = %s\nmean: %.4f ulp\ncorrectly rounded: %.2f %%\n",
                  tally.worst, float_text(tally.worst_at).c_str(), tally.sum / static_cast<double>(tally.finite),
                  100.0 * static_cast<double>(tally.correctly_rounded) / static_cast<double>(tally.finite));
    const std::string faults = fault_lines(tally);
    const std::string report = "tanh_of over every float, both signs, against tanh in double precision\n" +
                               std::string(numbers) + "path: " + path_taken() + "\nchecked: " + today() + "\n" +
                               (faults.empty() ? std::string("result: every check passed\n") : faults);
    std::fputs(report.c_str(), stdout);
    std::printf("(%.1f s)\n", seconds);

    std::FILE* out = std::fopen(file.c_str(), "w");
    bool written = out != nullptr && std::fputs(report.c_str(), out) >= 0;
    if (out != nullptr) written = std::fclose(out) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    return faults.empty() ? 0 : 1;
}

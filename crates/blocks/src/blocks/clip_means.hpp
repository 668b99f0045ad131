#pragma once
// The hard clip and softclip averaged between successive inputs, in 32-bit floats without branches, so that
// loops over samples vectorise.
//
// The mean of x limited to −1..1 over lo..hi is I / (hi − lo) with
//   I = (ch − cl)(ch + cl)/2 + (max(hi, 1) − max(lo, 1)) − (min(hi, −1) − min(lo, −1)),
// cl and ch being lo and hi limited to −1..1: the part between the knees in factored form, and
// the lengths of the span beyond each knee. Within the knees this is (lo + hi)/2 and beyond one
// knee exactly ±1, with no difference of nearly equal antiderivatives to lose precision to; it
// stays within a few ulp of the mean for any distance between the inputs.

#include <cstddef>

namespace loom {

// The largest run `hard_means` takes.
inline constexpr std::size_t CLIP_RUN = 64;

// [any-thread] For i = 0 .. n − 1 (n ≤ CLIP_RUN), `mean`[i] = the mean of the hard clip between
// u[i] and u[i + 1] (n + 1 inputs). Where the two are equal the result is not a number; the
// caller replaces it (and, by its own rule, the means of inputs that close) with the clip at
// the midpoint.
void hard_means(const float* u, std::size_t n, float* mean) noexcept;

// [any-thread] The same for softclip, 1.5 (x − x³/3) within −1..1 and ±1 beyond: between the
// knees the integral is 1.5 (ch − cl)(ch + cl)(1/2 − (ch² + cl²)/12), again in factored form.
void softclip_means(const float* u, std::size_t n, float* mean) noexcept;

} // namespace loom

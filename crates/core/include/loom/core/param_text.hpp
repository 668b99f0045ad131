#pragma once
// Parameter texts for hosts, the same in every wrapper: display texts cut to a byte budget at a
// character boundary, and display texts read back into values.

#include "loom/core/param.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace loom {

// [any-thread] The longest start of `text` of at most `limit` bytes that ends between two
// UTF-8 characters (a byte that starts no character counts as one).
std::string_view utf8_prefix(std::string_view text, std::size_t limit) noexcept;

// [any-thread] A decimal number: optional sign, digits with an optional decimal point (at least
// one digit), optional exponent after "e" or "E"; or "inf", "infinity", "nan" in any case.
// The whole text must be the number; nothing for anything else. Beyond the double range a
// number is ±infinity, below it ±0.
std::optional<double> parse_number(std::string_view text) noexcept;

// [main-thread] The value a display text stands for, unchecked against the parameter's range,
// after Unicode white space is trimmed from both ends: a choice name (ASCII case ignored) or a
// number for a Choice; on/off, true/false, 1/0 (ASCII case ignored) for a Toggle; otherwise
// the first word (words end at Unicode white space) without the alphabetic characters of any
// script and "%" signs that end it, as a number: "6dB", "6 дБ" and "50 %" are 6, 6 and 50.
// Nothing for invalid UTF-8 or a text it cannot read.
std::optional<double> text_to_value(const ParamInfo& info, std::string_view text) noexcept;

// [main-thread] `text_to_value`, but the number read directly as a 32-bit float, rounded once:
// beyond the float range it is ±infinity, below it ±0.
std::optional<float> text_to_float(const ParamInfo& info, std::string_view text) noexcept;

} // namespace loom

#include "loom/core/param_text.hpp"

#include "loom/core/text.hpp"
#include "loom/core/unicode.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace loom {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Digits from `at` on; returns how many.
std::size_t digits(std::string_view s, std::size_t at) noexcept {
    std::size_t n = 0;
    while (at + n < s.size() && is_digit(s[at + n])) ++n;
    return n;
}

// The decimal exponent of the first non-zero digit of a well-formed unsigned number text,
// for telling an overflow (0 or more) from an underflow (below 0). Saturates far outside
// the double range.
std::int64_t leading_exponent(std::string_view s) noexcept {
    constexpr std::int64_t FAR = 1'000'000'000;
    std::int64_t before_point = 0; // digits before the decimal point
    std::int64_t first = -1;       // index among all digits of the first non-zero one
    std::int64_t index = 0;
    std::size_t at = 0;
    bool after_point = false;
    for (; at < s.size() && s[at] != 'e' && s[at] != 'E'; ++at) {
        if (s[at] == '.') {
            after_point = true;
            continue;
        }
        if (first < 0 && s[at] != '0') first = index;
        ++index;
        if (!after_point) ++before_point;
    }
    if (first < 0) return -FAR; // all zeros: the value is 0
    std::int64_t exponent = 0;
    if (at < s.size()) {
        ++at;
        bool negative = false;
        if (s[at] == '+' || s[at] == '-') negative = s[at++] == '-';
        for (; at < s.size() && exponent < FAR; ++at) exponent = exponent * 10 + (s[at] - '0');
        if (negative) exponent = -exponent;
    }
    return before_point - first - 1 + exponent;
}

// `parse_number` read as `T` (double or float) by one correctly rounded conversion.
template <class T>
std::optional<T> read_number(std::string_view text) noexcept {
    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    constexpr T INF = std::numeric_limits<T>::infinity();
    if (text::equal_ignoring_ascii_case(body, "inf") || text::equal_ignoring_ascii_case(body, "infinity"))
        return negative ? -INF : INF;
    if (text::equal_ignoring_ascii_case(body, "nan")) return std::numeric_limits<T>::quiet_NaN();

    // number = digits ["." digits] [exponent], with at least one digit before the exponent
    std::size_t at = digits(body, 0);
    std::size_t mantissa_digits = at;
    if (at < body.size() && body[at] == '.') {
        const std::size_t fraction = digits(body, at + 1);
        mantissa_digits += fraction;
        at += 1 + fraction;
    }
    if (mantissa_digits == 0) return std::nullopt;
    if (at < body.size() && (body[at] == 'e' || body[at] == 'E')) {
        std::size_t e = at + 1;
        if (e < body.size() && (body[e] == '+' || body[e] == '-')) ++e;
        const std::size_t exponent_digits = digits(body, e);
        if (exponent_digits == 0) return std::nullopt;
        at = e + exponent_digits;
    }
    if (at != body.size()) return std::nullopt;

    T value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error == std::errc::result_out_of_range)
        value = leading_exponent(body) >= 0 ? INF : T{0}; // beyond the range of T either way
    else if (error != std::errc() || end != body.data() + body.size())
        return std::nullopt;
    return negative ? -value : value;
}

// Where the last character of a non-empty, well-formed UTF-8 text starts.
std::size_t last_character(std::string_view s) noexcept {
    std::size_t at = s.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

// The number part of a trimmed, well-formed text: its first word without the alphabetic
// characters and percent signs that end it ("6dB" and "6дБ" give "6").
std::string_view number_part(std::string_view t) noexcept {
    std::size_t end = 0;
    while (end < t.size()) {
        const text::Decoded d = text::decode_utf8(t, end);
        if (text::is_white_space(d.code)) break;
        end += d.length;
    }
    std::string_view word = t.substr(0, end);
    while (!word.empty()) {
        const std::size_t last = last_character(word);
        const char32_t c = text::decode_utf8(word, last).code;
        if (c != U'%' && !unicode::is_alphabetic(c)) break;
        word = word.substr(0, last);
    }
    return word;
}

template <class T>
std::optional<T> read_value(const ParamInfo& info, std::string_view text) noexcept {
    if (!text::is_valid_utf8(text)) return std::nullopt;
    const std::string_view t = text::trim(text);
    switch (info.kind) {
    case ParamKind::Choice:
        for (std::size_t i = 0; i < info.choices.size(); ++i)
            if (text::equal_ignoring_ascii_case(t, info.choices[i])) return static_cast<T>(i);
        return read_number<T>(t);
    case ParamKind::Toggle:
        for (const std::string_view off : {"0", "off", "false"})
            if (text::equal_ignoring_ascii_case(t, off)) return T{0};
        for (const std::string_view on : {"1", "on", "true"})
            if (text::equal_ignoring_ascii_case(t, on)) return T{1};
        return std::nullopt;
    case ParamKind::Float:
    case ParamKind::ReadOnly: break;
    }
    return read_number<T>(number_part(t));
}

} // namespace

std::string_view utf8_prefix(std::string_view text, std::size_t limit) noexcept {
    if (text.size() <= limit) return text;
    std::size_t at = 0;
    for (;;) {
        const text::Decoded d = text::decode_utf8(text, at);
        if (d.length == 0 || at + d.length > limit) break;
        at += d.length;
    }
    return text.substr(0, at);
}

std::optional<double> parse_number(std::string_view text) noexcept { return read_number<double>(text); }

std::optional<double> text_to_value(const ParamInfo& info, std::string_view text) noexcept {
    return read_value<double>(info, text);
}

std::optional<float> text_to_float(const ParamInfo& info, std::string_view text) noexcept {
    return read_value<float>(info, text);
}

} // namespace loom

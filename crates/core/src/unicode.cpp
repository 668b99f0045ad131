#include "loom/core/unicode.hpp"

#include "unicode_tables.hpp"

#include <algorithm>

namespace loom::unicode {

namespace {

// Binary search for the first range that ends at or after `c`.
bool in(std::span<const CodeRange> ranges, char32_t c) noexcept {
    const auto it = std::ranges::lower_bound(ranges, c, {}, &CodeRange::last);
    return it != ranges.end() && it->first <= c;
}

} // namespace

bool is_alphabetic(char32_t c) noexcept { return in(ALPHABETIC, c); }

bool is_white_space(char32_t c) noexcept { return in(WHITE_SPACE, c); }

} // namespace loom::unicode

#pragma once
// The Unicode property tables behind loom/core/unicode.hpp. The build writes their definitions
// from the Unicode character database (tools/unicode_tables.cpp); each is sorted by code point,
// its ranges neither overlapping nor touching.

#include <span>

namespace loom::unicode {

struct CodeRange {
    char32_t first = 0;
    char32_t last = 0; // inclusive
};

extern const std::span<const CodeRange> ALPHABETIC;  // DerivedCoreProperties.txt, Alphabetic
extern const std::span<const CodeRange> WHITE_SPACE; // PropList.txt, White_Space

} // namespace loom::unicode

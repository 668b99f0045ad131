#pragma once
// Unicode character properties, from tables the build generates out of the Unicode character
// database: Alphabetic (DerivedCoreProperties.txt) and White_Space (PropList.txt).

namespace loom::unicode {

// [any-thread] The Alphabetic property: letters of every script, letter numbers and the marks
// that are part of words (Uppercase + Lowercase + Lt + Lm + Lo + Nl + Other_Alphabetic).
bool is_alphabetic(char32_t c) noexcept;

// [any-thread] The White_Space property: the spaces, tabs and line and paragraph separators.
bool is_white_space(char32_t c) noexcept;

} // namespace loom::unicode

#pragma once
// Validation of UTF-8 text as CFString stores it.

#include "export.hpp"

#include <optional>
#include <string_view>

namespace loom::standin {

// The number of UTF-16 code units of `text` when it is well-formed UTF-8 (shortest forms only,
// no surrogate code points, nothing above U+10FFFF), else nothing.
std::optional<CFIndex> utf16_length(std::string_view text) noexcept;

} // namespace loom::standin

#pragma once
// Texts for VST 3 records: UTF-8 into fixed 8-bit and UTF-16 fields, cut at a character
// boundary and always zero-terminated, and UTF-16 from hosts back into UTF-8.

#include "loom/vst3/abi.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace loom::vst3 {

// [any-thread] Copies the longest start of `text` that fits `capacity` - 1 bytes and ends
// between two UTF-8 characters, then a zero; nothing for a capacity of 0.
void copy_utf8(char8* out, std::size_t capacity, std::string_view text) noexcept;

// [any-thread] Copies `text` as UTF-16, the longest start of whole characters that fits
// `capacity` - 1 units, then a zero; a byte that starts no valid UTF-8 character becomes U+FFFD.
void copy_utf16(char16* out, std::size_t capacity, std::string_view text) noexcept;

// [main-thread] The zero-terminated UTF-16 text at `text`, read up to `limit` units, as UTF-8;
// nothing for a null pointer, an unpaired surrogate or a text without a terminator within the
// limit.
std::optional<std::string> utf8_from_utf16(const char16* text, std::size_t limit);

} // namespace loom::vst3

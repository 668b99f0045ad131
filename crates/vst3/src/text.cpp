/*
 * Converts between UTF-8 strings and the fixed 8-bit and 16-bit text fields of the VST 3 records.
 * Copies into a field cut at whole characters and, given any capacity, always end with a
 * terminator. Reading a UTF-16 field fails on unpaired surrogates or when no terminator lies
 * within the limit.
 */
#include "loom/vst3/text.hpp"

#include "loom/core/param_text.hpp"
#include "loom/core/text.hpp"

#include <cstdint>
#include <cstring>

namespace loom::vst3 {

// At most capacity - 1 bytes, cut by utf8_prefix, leaving room for the terminator; a null `out` or
// zero capacity writes nothing.
void copy_utf8(char8* out, std::size_t capacity, std::string_view text) noexcept {
    if (out == nullptr || capacity == 0) return;
    const std::string_view fit = utf8_prefix(text, capacity - 1);
    std::memcpy(out, fit.data(), fit.size());
    out[fit.size()] = '\0';
}

// Counts in char16 units. A code point at or above 0x10000 needs a surrogate pair, and if the pair
// does not fit, the copy stops before it rather than splitting it. Example: U+1F600 gives v =
// 0xF600, so the units are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void copy_utf16(char16* out, std::size_t capacity, std::string_view text) noexcept {
    if (out == nullptr || capacity == 0) return;
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const loom::text::Decoded d = loom::text::decode_utf8(text, i);
        const char32_t code = d.code;
        const std::size_t units = code >= 0x10000 ? 2 : 1;
        if (n + units > capacity - 1) break;
        if (units == 2) {
            const char32_t v = code - 0x10000;
            out[n++] = static_cast<char16>(0xD800 + (v >> 10));
            out[n++] = static_cast<char16>(0xDC00 + (v & 0x3FF));
        } else {
            out[n++] = static_cast<char16>(code);
        }
        i += d.length;
    }
    out[n] = u'\0';
}

// Reads at most `limit` units and returns the text before the first zero. It returns nullopt for a
// lone low surrogate, for a high surrogate not followed within the limit by a low one, and when no
// zero appears within the limit.
std::optional<std::string> utf8_from_utf16(const char16* text, std::size_t limit) {
    if (text == nullptr) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < limit; ++i) {
        const char16 u = text[i];
        if (u == 0) return out;
        if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= limit || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            loom::text::append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else {
            loom::text::append_utf8(out, u);
        }
    }
    return std::nullopt;
}

} // namespace loom::vst3

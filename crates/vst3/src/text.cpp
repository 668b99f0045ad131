#include "loom/vst3/text.hpp"

#include "loom/core/param_text.hpp"

#include <cstdint>
#include <cstring>

namespace loom::vst3 {

namespace {

// The code point of the UTF-8 character at `text[i]` and its length; U+FFFD and 1 for a
// byte that starts no valid character.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view text, std::size_t i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if ((b0 & 0xE0) == 0xC0)
        length = 2, code = b0 & 0x1F, lowest = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        length = 3, code = b0 & 0x0F, lowest = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        length = 4, code = b0 & 0x07, lowest = 0x10000;
    else
        return {0xFFFD, 1};
    if (i + length > text.size()) return {0xFFFD, 1};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0xFFFD, 1};
    return {code, length};
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

void copy_utf8(char8* out, std::size_t capacity, std::string_view text) noexcept {
    if (out == nullptr || capacity == 0) return;
    const std::string_view fit = utf8_prefix(text, capacity - 1);
    std::memcpy(out, fit.data(), fit.size());
    out[fit.size()] = '\0';
}

void copy_utf16(char16* out, std::size_t capacity, std::string_view text) noexcept {
    if (out == nullptr || capacity == 0) return;
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto [code, length] = decode_utf8(text, i);
        const std::size_t units = code >= 0x10000 ? 2 : 1;
        if (n + units > capacity - 1) break;
        if (units == 2) {
            const char32_t v = code - 0x10000;
            out[n++] = static_cast<char16>(0xD800 + (v >> 10));
            out[n++] = static_cast<char16>(0xDC00 + (v & 0x3FF));
        } else {
            out[n++] = static_cast<char16>(code);
        }
        i += length;
    }
    out[n] = u'\0';
}

std::optional<std::string> utf8_from_utf16(const char16* text, std::size_t limit) {
    if (text == nullptr) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < limit; ++i) {
        const char16 u = text[i];
        if (u == 0) return out;
        if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= limit || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else {
            append_utf8(out, u);
        }
    }
    return std::nullopt;
}

} // namespace loom::vst3

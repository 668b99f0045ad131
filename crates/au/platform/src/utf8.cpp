/*
 * Counts the UTF-16 code units of UTF-8 text while validating it in one forward pass: each lead
 * byte fixes the sequence length and the allowed range of its first continuation byte, and a bad
 * byte or truncated sequence ends the scan with no result.
 */
#include "utf8.hpp"

#include <cstddef>

namespace loom::standin {

std::optional<CFIndex> utf16_length(std::string_view text) noexcept {
    CFIndex units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            ++units;
            continue;
        }
        // Sequence length and the range of the first continuation byte, which rules out
        // overlong forms, surrogates and code points above U+10FFFF.
        std::size_t length = 0;
        // Example: E0 A0 80 passes because E0 raises low to A0, while the overlong E0 80 80 fails
        // here.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return std::nullopt;
        }
        if (text.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return std::nullopt;
        }
        i += length;
        // A four-byte sequence lies above U+FFFF and needs a surrogate pair.
        units += length == 4 ? 2 : 1;
    }
    return units;
}

} // namespace loom::standin

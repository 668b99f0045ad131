/*
 * Turns numbers, lists, bit flags and tables into the plain text the loom tool prints.
 * format_number uses the shortest float spelling when a value is exact in float, and the double's
 * own spelling otherwise. format_fixed prints fixed decimals and shows out-of-range values as
 * infinities. flag_words names bits through a word table and joins the names with join. TextTable
 * stores its header as the first row and add appends rows; render sizes every column from all rows
 * before padding, measuring each cell with text_width in code points rather than bytes.
 */
#include "loom/tool/format.hpp"

#include "loom/core/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace loom::tool {

// A double that is exact in float, or NaN, prints as the float's shortest form, e.g. 0.5 or 512; a
// value such as 0.1 is not exact in float, so the double's own shortest text is used, and a
// to_chars failure prints "?".
std::string format_number(double value) {
    const auto narrow = static_cast<float>(value);
    if (std::isnan(value) || static_cast<double>(narrow) == value) return text::shortest(narrow);
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("?");
}

std::string format_fixed(double value, int decimals) {
    // NaN is tested first because the comparisons below are false for it.
    if (std::isnan(value)) return "NaN";
    // Values below -999 or above 999999 print as "-inf" and "inf" instead of digits; the two
    // bounds differ.
    if (value < -999.0) return "-inf";
    if (value > 999999.0) return "inf";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string out = buffer;
    // "-0.00" reads as a sign error to people; show it as 0.
    if (out.find_first_not_of("-0.") == std::string::npos && out[0] == '-') out.erase(0, 1);
    return out;
}

std::string join(std::span<const std::string> items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

std::string join(std::span<const std::string_view> items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

std::string flag_words(std::uint32_t flags, std::span<const FlagWord> words) {
    std::vector<std::string> out;
    std::uint32_t rest = flags;
    // Every bit in the table is cleared from rest whether or not it is set, so rest ends up
    // holding only set bits that no word names: flags 0x5 with a word only for 0x1 gives "word,
    // 0x4". No set bits at all gives "none".
    for (const auto& [bit, word] : words) {
        if ((flags & bit) != 0) out.emplace_back(word);
        rest &= ~bit;
    }
    if (rest != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(rest));
        out.emplace_back(hex);
    }
    return out.empty() ? std::string("none") : join(out, ", ");
}

std::size_t text_width(std::string_view text) noexcept {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size();) {
        const text::Decoded d = text::decode_utf8(text, at);
        // An undecodable byte (length 0) counts as one column and the scan moves on by one byte,
        // so the loop always advances.
        at += d.length == 0 ? 1 : d.length;
        ++n;
    }
    return n;
}

TextTable::TextTable(std::vector<std::string> header, std::vector<std::size_t> right_aligned)
    : right(std::move(right_aligned)) {
    rows.push_back(std::move(header));
}

void TextTable::add(std::vector<std::string> row) { rows.push_back(std::move(row)); }

// Widths grow to fit the longest row, so rows may have different numbers of cells. Columns whose
// index is in right are padded on the left and the others on the right, two blanks separate
// columns, and trailing blanks are trimmed from each line.
std::string TextTable::render(std::string_view indent) const {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], text_width(row[c]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line(indent);
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += "  ";
            const std::string pad(widths[c] - text_width(row[c]), ' ');
            const bool at_right = std::find(right.begin(), right.end(), c) != right.end();
            line += at_right ? pad + row[c] : row[c] + pad;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

} // namespace loom::tool

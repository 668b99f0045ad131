// unicode_tables: writes the C++ source of loom_core's Unicode property tables from two files
// of the Unicode character database, at build time.
//
//   unicode_tables DerivedCoreProperties.txt PropList.txt OUTPUT.cpp
//
// Takes Alphabetic from the first file and White_Space from the second. A data line is
//   code [".." code] ";" property ["#" comment]
// with codes in hexadecimal; every other line is blank or a comment. Each table comes out
// sorted, with overlapping and adjacent ranges merged. The output is written whole or not at
// all: a failure prints one message to standard error and exits with status 1.
//
// A plain program on the standard library alone, so that every build (sanitizers, the
// fuzzing compiler) can build and run it.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr std::uint32_t LAST_CODE_POINT = 0x10FFFF;

struct CodeRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0; // inclusive
};

// The ranges of one property, and the first line of the file (its name and version).
struct Table {
    std::vector<CodeRange> ranges;
    std::string title;
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A code point in hexadecimal, the whole text; nothing for anything else or above U+10FFFF.
std::optional<std::uint32_t> code_point(std::string_view s) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || value > LAST_CODE_POINT) return std::nullopt;
    return value;
}

bool fail(const std::string& message) {
    std::fprintf(stderr, "unicode_tables: %s\n", message.c_str());
    return false;
}

// Reads every range of `property` from the file at `path` into `table`.
bool read_property(const std::string& path, std::string_view property, Table& table) {
    std::ifstream in(path);
    if (!in) return fail("cannot read " + path);
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        std::string_view text = line;
        if (number == 1 && text.starts_with("# ")) table.title = trim(text.substr(2));
        text = trim(text.substr(0, text.find('#')));
        if (text.empty()) continue;
        const std::string where = path + " line " + std::to_string(number);
        const std::size_t semicolon = text.find(';');
        if (semicolon == std::string_view::npos) return fail(where + ": no ';' after the code points");
        if (trim(text.substr(semicolon + 1)) != property) continue;
        const std::string_view codes = trim(text.substr(0, semicolon));
        const std::size_t dots = codes.find("..");
        const std::optional<std::uint32_t> first = code_point(codes.substr(0, dots));
        const std::optional<std::uint32_t> last =
            dots == std::string_view::npos ? first : code_point(codes.substr(dots + 2));
        if (!first || !last || *last < *first)
            return fail(where + ": '" + std::string(codes) + "' is not a code point or range");
        table.ranges.push_back({*first, *last});
    }
    if (in.bad()) return fail("cannot read " + path);
    if (table.ranges.empty()) return fail(path + " has no " + std::string(property) + " entries");
    std::sort(table.ranges.begin(), table.ranges.end(),
              [](const CodeRange& a, const CodeRange& b) { return a.first < b.first; });
    std::vector<CodeRange> merged;
    for (const CodeRange& r : table.ranges) {
        if (!merged.empty() && r.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, r.last);
        else
            merged.push_back(r);
    }
    table.ranges = std::move(merged);
    return true;
}

std::string hex(std::uint32_t value) {
    char digits[8] = {};
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value, 16);
    (void)error;
    std::string s(digits, end);
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return "0x" + std::string(s.size() < 4 ? 4 - s.size() : 0, '0') + s;
}

void write_array(std::ostringstream& out, std::string_view name, const Table& table) {
    out << "constexpr CodeRange " << name << "[] = {\n";
    for (std::size_t i = 0; i < table.ranges.size(); ++i) {
        out << (i % 4 == 0 ? "    " : " ") << '{' << hex(table.ranges[i].first) << ", " << hex(table.ranges[i].last)
            << "},";
        if (i % 4 == 3 || i + 1 == table.ranges.size()) out << '\n';
    }
    out << "};\n";
}

std::string source(const Table& alphabetic, const Table& white_space) {
    std::ostringstream out;
    out << "// Written by unicode_tables from the Unicode character database; do not edit.\n"
        << "// Alphabetic: " << alphabetic.title << " (" << alphabetic.ranges.size() << " ranges)\n"
        << "// White_Space: " << white_space.title << " (" << white_space.ranges.size() << " ranges)\n\n"
        << "#include \"unicode_tables.hpp\"\n\n"
        << "namespace loom::unicode {\n\n"
        << "namespace {\n\n";
    write_array(out, "ALPHABETIC_RANGES", alphabetic);
    out << '\n';
    write_array(out, "WHITE_SPACE_RANGES", white_space);
    out << "\n} // namespace\n\n"
        << "constinit const std::span<const CodeRange> ALPHABETIC = ALPHABETIC_RANGES;\n"
        << "constinit const std::span<const CodeRange> WHITE_SPACE = WHITE_SPACE_RANGES;\n\n"
        << "} // namespace loom::unicode\n";
    return out.str();
}

// Writes `text` to a file beside `path`, then puts it in place, so that `path` is never
// left half written.
bool write_file(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) return fail("cannot write " + temporary);
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) return fail("cannot write " + path + ": " + error.message());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: unicode_tables DerivedCoreProperties.txt PropList.txt OUTPUT.cpp\n");
        return 2;
    }
    Table alphabetic;
    Table white_space;
    if (!read_property(argv[1], "Alphabetic", alphabetic) || !read_property(argv[2], "White_Space", white_space) ||
        !write_file(argv[3], source(alphabetic, white_space)))
        return 1;
    return 0;
}

/*
 * Renders the block catalogue as Markdown. block_markdown writes one block's heading, its text, a
 * table with one row per argument and its meter list. catalogue_markdown writes an introduction
 * naming every block in catalogue order, then each block's section in the same order. The helpers
 * format table cells: cell keeps free text from breaking the table, and range_text and
 * default_text show either choice names or numbers.
 */
#include "loom/tool/catalogue_doc.hpp"

#include "loom/blocks/catalogue.hpp"
#include "loom/core/text.hpp"
#include "loom/tool/format.hpp"

#include <cmath>
#include <vector>

namespace loom::tool {

namespace {

// A table cell: a '|' would end the cell, a line break the row.
std::string cell(std::string_view text) {
    // For example, "a|b" followed by a line break and "c" becomes "a\|b c". The pipe is escaped
    // and the line break turns into a space.
    std::string out;
    for (const char c : text) {
        if (c == '|')
            out += "\\|";
        else if (c == '\n')
            out += ' ';
        else
            out += c;
    }
    return out;
}

std::string code(std::string_view text) { return "`" + std::string(text) + "`"; }

std::string range_text(const ArgInfo& a) {
    // An argument with choices shows the choice names in code style instead of a numeric range.
    if (!a.choices.empty()) {
        std::vector<std::string> names;
        for (const std::string_view c : a.choices) names.push_back(code(c));
        return join(names, ", ");
    }
    return text::shortest(a.min) + " to " + text::shortest(a.max);
}

std::string default_text(const ArgInfo& a) {
    if (!a.choices.empty()) {
        // The default of a choice argument is an index stored as a number, so it is rounded first.
        // For example, 1.0 with choices soft and hard gives `hard`. An out-of-range index falls
        // back to the number itself.
        const auto index = static_cast<std::size_t>(std::lround(a.default_value));
        if (index < a.choices.size()) return code(a.choices[index]);
    }
    return text::shortest(a.default_value);
}

} // namespace

std::string block_markdown(const BlockInfo& info) {
    std::string out = "## " + std::string(info.name) + "\n\n" + std::string(info.doc) + "\n\n";
    out += "| Argument | Unit | Range or choices | Default | Fixed | What it does |\n";
    out += "|---|---|---|---|---|---|\n";
    // Only the unit and the doc text pass through cell. The name, range and default are built from
    // code spans and numbers.
    for (const ArgInfo& a : info.args)
        out += "| " + code(a.name) + " | " + cell(a.unit) + " | " + range_text(a) + " | " + default_text(a) + " | " +
               (a.fixed ? "yes" : "no") + " | " + cell(a.doc) + " |\n";
    out += "\nMeters: ";
    if (info.meters.empty()) {
        out += "none.\n";
    } else {
        std::vector<std::string> names;
        for (const std::string_view m : info.meters) names.push_back(code(m));
        out += join(names, ", ") + ".\n";
    }
    return out;
}

std::string catalogue_markdown() {
    std::vector<std::string> names;
    for (const BlockInfo* b : ALL) names.push_back(code(b->name));
    std::string out = "# Blocks\n\n"
                      "The blocks a graph description can name, in catalogue order: " +
                      join(names, ", ") +
                      ".\n"
                      "An argument is bound to a number, a choice name, a parameter or an expression; a fixed\n"
                      "argument must be a constant, since it is read once when the plug-in is built.\n";
    for (const BlockInfo* b : ALL) out += "\n" + block_markdown(*b);
    return out;
}

} // namespace loom::tool

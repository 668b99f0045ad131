#pragma once
// The plug-ins with an editor, one row each: a fresh plug-in object behind `Inner`, and what
// its editor adds to its table.

#include "kiln/editor.hpp"
#include "kiln/kiln.hpp"
#include "reel/editor.hpp"
#include "reel/reel.hpp"

#include "loom/core/inner.hpp"
#include "loom/gui/editor.hpp"

#include <memory>
#include <string>
#include <vector>

namespace loom::test {

struct EditorRow {
    std::string name;
    std::unique_ptr<Inner> (*make)() = nullptr;
    const gui::EditorSpec* design = nullptr;
};

inline const std::vector<EditorRow>& editor_rows() {
    static const std::vector<EditorRow> rows = {
        {"kiln", make_inner<kiln::Kiln>, &kiln::EDITOR},
        {"reel", make_inner<reel::Reel>, &reel::EDITOR},
    };
    return rows;
}

} // namespace loom::test

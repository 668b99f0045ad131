#pragma once
// Reel's editor: the title over the widgets of its table; it adds no display.

#include "loom/gui/editor.hpp"

namespace reel {

inline constexpr loom::gui::EditorSpec EDITOR = {.title = "Reel"};

} // namespace reel

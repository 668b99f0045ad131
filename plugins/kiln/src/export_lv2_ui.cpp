// Kiln's LV2 UI export unit: `lv2ui_descriptor` over Kiln's editor, in kiln.lv2/kiln_ui.so.

#include "kiln/editor.hpp"
#include "kiln/identity.hpp"
#include "kiln/kiln.hpp"

#include "loom/gui_lv2/ui.hpp"

LOOM_LV2_UI_EXPORT(kiln::Kiln, kiln::IDENTITY, kiln::EDITOR);

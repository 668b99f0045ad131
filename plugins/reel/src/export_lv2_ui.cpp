// Reel's LV2 UI export unit: `lv2ui_descriptor` over Reel's editor, in reel.lv2/reel_ui.so.

#include "reel/editor.hpp"
#include "reel/identity.hpp"
#include "reel/reel.hpp"

#include "loom/gui_lv2/ui.hpp"

LOOM_LV2_UI_EXPORT(reel::Reel, reel::IDENTITY, reel::EDITOR);

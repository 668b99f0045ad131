#pragma once
// A plug-in's editor as an LV2 UI: a module of its own in the plug-in's bundle, an X11 UI that
// opens in the host's window (`ui:parent`), is driven by the host's idle calls
// (`ui:idleInterface`), sends the user's changes through the host's `write_function` (with
// `ui:touch` around a drag when the host offers it) and shows the values the host reports
// through `port_event`. A plug-in's UI export unit (built with `loom_add_lv2_ui`) is one line:
//
//   LOOM_LV2_UI_EXPORT(kiln::Kiln, kiln::IDENTITY, kiln::EDITOR);
//
// which defines the module's only exported symbol, `lv2ui_descriptor`, with C linkage.

#include "loom/core/identity.hpp"
#include "loom/core/inner.hpp"
#include "loom/core/plugin.hpp"
#include "loom/gui/editor.hpp"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <memory>

namespace loom::gui_lv2 {

// What the UI module knows of its plug-in: its identity (for the URIs), a fresh object (for the
// parameter table), its layout (for the variants' ports) and its editor.
struct UiRegistry {
    const Identity& identity;
    std::unique_ptr<Inner> (*make)() = nullptr;
    Layout (*layout)() = nullptr;
    const gui::EditorSpec& editor;
};

// [any-thread] `lv2ui_descriptor`: the one UI at index 0; null for any other index.
const LV2UI_Descriptor* descriptor(const UiRegistry& registry, std::uint32_t index) noexcept;

} // namespace loom::gui_lv2

#define LOOM_LV2_UI_EXPORT(plugin_type, identity, editor)                                                              \
    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {                                  \
        static const ::loom::gui_lv2::UiRegistry registry{identity, ::loom::make_inner<plugin_type>,                   \
                                                          plugin_type::layout, editor};                                \
        return ::loom::gui_lv2::descriptor(registry, index);                                                           \
    }                                                                                                                  \
    static_assert(true, "a semicolon after LOOM_LV2_UI_EXPORT(...)")

/*
 * Hosts an `Editor` inside a native child window at a chosen scale. `open` builds the font,
 * window, editor and pixel buffer, then paints once. `idle` must then be called regularly to pump
 * window events into the editor and present redrawn pixels. Editor coordinates stay in logical
 * pixels, and only window sizes and event positions are scaled.
 */
#include "loom/gui/editor_view.hpp"

#include <cmath>

namespace loom::gui {

EditorView::EditorView(ParamSet parameters, const EditorSpec& editor_spec, Gestures editor_gestures)
    : params(std::move(parameters)), design(editor_spec), gestures(std::move(editor_gestures)),
      layout(lay_out(params, design)) {}

EditorView::~EditorView() { close(); }

// Physical size, rounded up so the scaled layout always fits.
std::uint32_t EditorView::width(float s) const { return static_cast<std::uint32_t>(std::ceil(layout.width * s)); }
std::uint32_t EditorView::height(float s) const { return static_cast<std::uint32_t>(std::ceil(layout.height * s)); }

bool EditorView::open(std::uintptr_t parent, float new_scale) {
    // Reopening first drops any previous window and editor.
    close();
    // Scales outside 0.5 to 8 fall back to 1; the negated comparison also catches NaN.
    if (!(new_scale >= 0.5f && new_scale <= 8.0f)) new_scale = 1.0f;
    auto font = Font::open();
    if (!font) return false;
    window = open_window(parent, width(new_scale), height(new_scale));
    if (!window) return false;
    // The scale and editor are set only after the window opens, so a failure leaves the view
    // closed.
    scale = new_scale;
    editor.emplace(params, design, std::move(*font), gestures);
    pixels = Image::blank(width(scale), height(scale));
    Raster raster(pixels, scale);
    editor->draw(raster);
    window->present(pixels);
    return true;
}

void EditorView::idle() {
    if (!window) return;
    bool expose = false;
    for (const WindowEvent& e : window->poll()) {
        // Window positions are physical; dividing by the scale gives the editor's logical
        // coordinates.
        const Point at{e.at.x / scale, e.at.y / scale};
        switch (e.kind) {
        case WindowEvent::Kind::Press: editor->press(at, {.fine = e.fine}, e.time_ms); break;
        case WindowEvent::Kind::Move: editor->move(at, {.fine = e.fine}); break;
        case WindowEvent::Kind::Release: editor->release(at); break;
        case WindowEvent::Kind::Expose: expose = true; break;
        }
    }
    if (editor->needs_redraw()) {
        Raster raster(pixels, scale);
        editor->draw(raster);
        expose = true;
    }
    // Presents after an expose even when nothing was redrawn, because the window needs its pixels
    // again.
    if (expose) window->present(pixels);
}

void EditorView::close() {
    // The editor is released before the window it draws into.
    editor.reset();
    window.reset();
}

} // namespace loom::gui

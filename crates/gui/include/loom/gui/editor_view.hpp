#pragma once
// `EditorView`: an editor in a window of its own inside the host's window; what every format's
// glue (CLAP `gui`, the LV2 UI, VST 3's `IPlugView`) drives: `open` in a parent at a scale,
// `idle` on each wake-up of the window's descriptor and each timer tick, `close`. Nothing waits
// on the audio thread: the values shown are read from the parameter cells, and changes leave
// through the gestures.

#include "loom/core/param.hpp"
#include "loom/gui/editor.hpp"
#include "loom/gui/window.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace loom::gui {

class EditorView {
public:
    // [main-thread] Nothing is opened yet.
    EditorView(ParamSet params, const EditorSpec& design, Gestures gestures);
    ~EditorView();

    // [main-thread] The size at `scale` in device pixels (the logical size times the scale,
    // rounded up).
    std::uint32_t width(float scale) const;
    std::uint32_t height(float scale) const;

    // [main-thread] Opens the editor in `parent` (an X11 window id on Linux) and draws it; false,
    // with nothing open, when there is no display, no such parent or no font. Opening again
    // first closes what is open.
    bool open(std::uintptr_t parent, float scale);
    bool is_open() const { return window != nullptr; }
    // [main-thread] Handles the events that arrived and redraws when a shown value changed.
    void idle();
    // [main-thread] Closes the window; the view can be opened again.
    void close();

    // The window's descriptor for the host's event loop (-1 when closed) and its handle (0).
    int fd() const { return window ? window->fd() : -1; }
    std::uintptr_t handle() const { return window ? window->handle() : 0; }
    // The image last shown (for tests and screenshots).
    const Image& image() const { return pixels; }

private:
    ParamSet params;
    EditorSpec design;
    Gestures gestures;
    EditorLayout layout; // sizes before the editor exists
    float scale = 1.0f;
    std::unique_ptr<Window> window;
    std::optional<Editor> editor;
    Image pixels;
};

} // namespace loom::gui

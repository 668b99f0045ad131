#pragma once
// `Editor`: a plug-in's editor, laid out from its parameter table and drawn with `Canvas`. The
// table says everything: a `Float` is a knob with its display text under it, a `Choice` a
// switch of its names, a `Toggle` a button, a `ReadOnly` a meter; parameters sit in frames
// titled with their group, in table order; a plug-in may add one display by name (a plot drawn
// from the parameter values). Sizes are logical pixels; the window multiplies them by the
// host's scale.
//
// The editor is format-free: it reads the values it shows from the parameter cells and hands
// every change to its `Gestures` (begin, perform, end), which the format glue turns into what
// the host expects. It runs on the host's main thread only and never waits for the audio thread.

#include "loom/core/param.hpp"
#include "loom/gui/canvas.hpp"
#include "loom/gui/text.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace loom::gui {

// A plot a plug-in draws from its parameter values (Kiln: its transfer curve).
class Plot {
public:
    virtual ~Plot() = default;
    // [main-thread] Draws into `area` of `canvas` (logical pixels) from the present values.
    virtual void draw(Canvas& canvas, Rect area, const ParamSet& params) = 0;
};

// A display added by name: its title, and how to make its plot (once per editor).
struct Display {
    std::string_view name = {};
    std::unique_ptr<Plot> (*make)() = nullptr;
};

// What a plug-in adds to its table for an editor: the title shown on top and an optional display.
struct EditorSpec {
    std::string_view title = {};
    const Display* display = nullptr;
};

// Changes the user makes, by parameter index; `perform` carries the new value (already through
// the value rule), bracketed by `begin` and `end`.
struct Gestures {
    std::function<void(std::size_t)> begin = {};
    std::function<void(std::size_t, float)> perform = {};
    std::function<void(std::size_t)> end = {};
};

enum class WidgetKind : std::uint8_t { Knob, Switch, Button, Meter, Plot };

struct Widget {
    WidgetKind kind = WidgetKind::Knob;
    std::size_t index = 0; // parameter index (not used by a plot)
    Rect area = {};
};

struct Frame {
    std::string_view title = {};
    Rect area = {};
};

struct EditorLayout {
    float width = 0.0f;
    float height = 0.0f;
    std::vector<Frame> frames = {};
    std::vector<Widget> widgets = {};
};

// [main-thread] Where everything goes, from the table alone: groups in the order they first
// appear, each a frame of its parameters' widgets in table order (parameters without a group in
// a frame without a title), then the display's frame; frames in rows no wider than 640.
EditorLayout lay_out(const ParamSet& params, const EditorSpec& design);

// The position of `value` between min and max, 0 to 1, on the parameter's own scale (log or
// linear), and back (through the value rule).
float to_position(const ParamInfo& info, float value);
float from_position(const ParamInfo& info, float position);

// How one widget looks. `active`: the user is dragging it.
void draw_widget(Canvas& canvas, Font& font, const Widget& widget, const ParamInfo& info, float value, bool active);

struct Modifiers {
    bool fine = false; // shift or control held: knobs move ten times slower
};

class Editor {
public:
    // [main-thread]
    Editor(ParamSet params, const EditorSpec& design, Font font, Gestures gestures);

    float width() const { return layout.width; }
    float height() const { return layout.height; }
    const EditorLayout& widgets() const { return layout; }

    // [main-thread] The whole editor, from the present parameter values.
    void draw(Canvas& canvas);
    // [main-thread] Whether a value shown has changed since the last `draw`.
    bool needs_redraw() const;

    // [main-thread] The pointer, in logical pixels; `time_ms` tells double-clicks apart.
    void press(Point at, Modifiers modifiers, std::uint64_t time_ms);
    void move(Point at, Modifiers modifiers);
    void release(Point at);

private:
    float value(std::size_t index) const { return params.at(index).get(); }
    void set(std::size_t index, float v); // a whole gesture of one change

    ParamSet params;
    EditorSpec design;
    Font font;
    Gestures gestures;
    EditorLayout layout;
    std::unique_ptr<Plot> plot;
    std::vector<float> drawn; // values at the last draw
    bool dirty = true;
    // The drag under way: widget number, where it started.
    std::size_t dragging = SIZE_MAX;
    float drag_position = 0.0f; // knob position where the drag (or its present speed) started
    float drag_now = 0.0f;      // knob position last performed
    float drag_y = 0.0f;
    bool drag_fine = false;
    std::size_t last_press = SIZE_MAX;
    std::uint64_t last_press_ms = 0;
};

} // namespace loom::gui

/*
 * Lays out, draws and drives a plugin editor: parameters are grouped into titled frames of
 * fixed-size cells, and each cell gets a widget chosen by parameter kind. `lay_out` fixes all
 * geometry once and `Editor` keeps that layout. `draw` paints from a snapshot of current values,
 * and `needs_redraw` compares live values against that snapshot. Pointer input arrives as press,
 * then any number of moves, then release. Value changes reach the host only through the `gestures`
 * callbacks, each bracketed by begin and end, and the editor never writes a parameter itself.
 */
#include "loom/gui/editor.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

namespace loom::gui {

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Metrics, logical pixels.
constexpr float MARGIN = 12.0f;
// Vertical space above the first row of frames, which holds the editor title.
constexpr float HEADER = 36.0f;
constexpr float GAP = 10.0f;
constexpr float PAD = 8.0f;
constexpr float FRAME_TITLE = 22.0f;
constexpr float CELL_W = 76.0f;
constexpr float CELL_H = 96.0f;
constexpr float PLOT_W = 140.0f;
// Widest a row of frames may grow before the next frame wraps to a new row; a single wider frame
// still stays alone on its row.
constexpr float ROW_MAX = 640.0f;
constexpr float LABEL_SIZE = 11.0f;
constexpr float TITLE_SIZE = 16.0f;

// Knob geometry within its cell.
constexpr float KNOB_Y = 46.0f;
constexpr float KNOB_R = 22.0f;
// Angles are in screen space with y pointing down, so the arc starts lower left, passes the top
// and ends lower right, turning clockwise.
constexpr float KNOB_FROM = 0.75f * PI;
constexpr float KNOB_SWEEP = 1.5f * PI;
// Switch rows within their cell.
constexpr float SWITCH_TOP = 20.0f;
constexpr float SWITCH_SPACE = 72.0f;

constexpr float DRAG_PIXELS = 200.0f;    // a drag this long runs a knob through its range
constexpr float FINE_FACTOR = 10.0f;     // with the fine modifier, ten times longer
constexpr std::uint64_t DOUBLE_MS = 400; // two presses closer than this are a double-click

constexpr Color BACKGROUND{28, 30, 36, 255};
constexpr Color PANEL{40, 43, 51, 255};
constexpr Color RAISED{58, 62, 72, 255};
constexpr Color TRACK{72, 76, 88, 255};
constexpr Color TEXT{226, 228, 234, 255};
constexpr Color DIM{150, 155, 168, 255};
constexpr Color ACCENT{240, 160, 60, 255};
constexpr Color HOT{255, 196, 110, 255};

// Height of one choice row, at most 20 and shrinking so all rows fit in SWITCH_SPACE: 3 choices
// give 20, 6 give 12.
float switch_row(std::size_t choices) { return std::min(20.0f, SWITCH_SPACE / static_cast<float>(choices)); }

} // namespace

// Maps a value to a 0..1 knob position, logarithmically when `info.log` is set: min 20, max 2000,
// value 200 gives log 10 / log 100 = 0.5, and linearly min 0, max 10, value 2.5 gives 0.25. A 0/0
// from min equal to max yields NaN, which becomes 0.
float to_position(const ParamInfo& info, float value) {
    float p = info.log ? std::log(value / info.min) / std::log(info.max / info.min)
                       : (value - info.min) / (info.max - info.min);
    return std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
}

// Inverse of `to_position`; the result then passes through the parameter's own `apply_rule` before
// use.
float from_position(const ParamInfo& info, float position) {
    position = std::clamp(position, 0.0f, 1.0f);
    const float v =
        info.log ? info.min * std::pow(info.max / info.min, position) : info.min + (info.max - info.min) * position;
    return info.apply_rule(v);
}

EditorLayout lay_out(const ParamSet& params, const EditorSpec& design) {
    // Groups keep the order in which each group name is first seen, and members keep parameter
    // order, so a parameter set always yields the same layout.
    std::vector<std::pair<std::string_view, std::vector<std::size_t>>> groups;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string_view group = params.at(i).info().group;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == group; });
        if (it == groups.end()) {
            groups.push_back({group, {}});
            it = groups.end() - 1;
        }
        it->second.push_back(i);
    }
    EditorLayout layout;
    // Every frame is one cell tall: 22 + 96 + 8 = 126.
    const float frame_h = FRAME_TITLE + CELL_H + PAD;
    float x = MARGIN, y = HEADER, right = MARGIN;
    auto place = [&](float frame_w) {
        // Wrap only when this is not the first frame in the row. With groups of 3 and 4 members
        // (widths 244 and 320) both fit on the first row, ending at 586; a next frame of 168
        // starting at 596 would end past 652, so it moves to x 12, y 36 + 126 + 10 = 172.
        if (x > MARGIN && x + frame_w > MARGIN + ROW_MAX) {
            x = MARGIN;
            y += frame_h + GAP;
        }
        const Rect r{x, y, frame_w, frame_h};
        x += frame_w + GAP;
        right = std::max(right, r.x + r.w);
        return r;
    };
    for (const auto& [title, members] : groups) {
        const Rect r = place(2 * PAD + CELL_W * static_cast<float>(members.size()));
        layout.frames.push_back({title, r});
        float cx = r.x + PAD;
        for (const std::size_t i : members) {
            const ParamKind kind = params.at(i).info().kind;
            // Choices get a switch, toggles a button, read-only values a meter, and every other
            // kind a knob.
            const WidgetKind w = kind == ParamKind::Choice     ? WidgetKind::Switch
                                 : kind == ParamKind::Toggle   ? WidgetKind::Button
                                 : kind == ParamKind::ReadOnly ? WidgetKind::Meter
                                                               : WidgetKind::Knob;
            layout.widgets.push_back({w, i, {cx, r.y + FRAME_TITLE, CELL_W, CELL_H}});
            cx += CELL_W;
        }
    }
    // The display plot, if any, is placed after every parameter group, and its widget index is
    // unused.
    if (design.display) {
        const Rect r = place(2 * PAD + PLOT_W);
        layout.frames.push_back({design.display->name, r});
        layout.widgets.push_back({WidgetKind::Plot, 0, {r.x + PAD, r.y + FRAME_TITLE, PLOT_W, CELL_H}});
    }
    // `right` tracks the widest row, so the width fits the longest row, not the last one.
    layout.width = right + MARGIN;
    layout.height = y + frame_h + MARGIN;
    return layout;
}

// Paints one widget in its cell; `active` selects the highlight colour used while a knob is being
// dragged.
void draw_widget(Canvas& canvas, Font& font, const Widget& widget, const ParamInfo& info, float value, bool active) {
    const Rect a = widget.area;
    const float mid = a.x + a.w / 2.0f;
    if (widget.kind != WidgetKind::Plot)
        font.draw(canvas, info.name, mid, a.y + 12.0f, LABEL_SIZE, Align::Centre, TEXT);
    switch (widget.kind) {
    case WidgetKind::Knob: {
        const Point c{mid, a.y + KNOB_Y};
        // Position 0.5 gives 1.5π, which points straight up on screen.
        const float angle = KNOB_FROM + KNOB_SWEEP * to_position(info, value);
        canvas.stroke(Path().arc(c, KNOB_R, KNOB_FROM, KNOB_FROM + KNOB_SWEEP), Stroke{4, Join::Round, Cap::Round},
                      TRACK);
        // Skips the value arc at position 0, where it would have zero length.
        if (angle > KNOB_FROM)
            canvas.stroke(Path().arc(c, KNOB_R, KNOB_FROM, angle), Stroke{4, Join::Round, Cap::Round},
                          active ? HOT : ACCENT);
        canvas.fill(Path().circle(c, 15.0f), LinearGradient{{c.x, c.y - 15}, {c.x, c.y + 15}, RAISED, PANEL});
        canvas.stroke(Path()
                          .move_to({c.x + 5.0f * std::cos(angle), c.y + 5.0f * std::sin(angle)})
                          .line_to({c.x + 12.0f * std::cos(angle), c.y + 12.0f * std::sin(angle)}),
                      Stroke{2.5f, Join::Round, Cap::Round}, TEXT);
        font.draw(canvas, info.display(value), mid, a.y + 88.0f, LABEL_SIZE, Align::Centre, active ? HOT : DIM);
        break;
    }
    case WidgetKind::Switch: {
        const float row = switch_row(info.choices.size());
        // The value is passed through `apply_rule` and rounded to pick the highlighted choice; a
        // value outside the choices highlights none.
        const auto chosen = static_cast<std::size_t>(std::lround(info.apply_rule(value)));
        for (std::size_t k = 0; k < info.choices.size(); ++k) {
            const Rect r{a.x + 8.0f, a.y + SWITCH_TOP + row * static_cast<float>(k) + 1.0f, a.w - 16.0f, row - 2.0f};
            canvas.fill(Path().rounded_rect(r, 4.0f), k == chosen ? ACCENT : RAISED);
            font.draw(canvas, info.choices[k], mid, r.y + r.h / 2.0f + 4.0f, LABEL_SIZE, Align::Centre,
                      k == chosen ? BACKGROUND : TEXT);
        }
        break;
    }
    case WidgetKind::Button: {
        // Toggles count as on from 0.5 upward.
        const bool on = value >= 0.5f;
        const Rect r{a.x + 10.0f, a.y + 34.0f, a.w - 20.0f, 28.0f};
        canvas.fill(Path().rounded_rect(r, 6.0f), on ? ACCENT : RAISED);
        font.draw(canvas, info.display(value), mid, r.y + 18.0f, LABEL_SIZE, Align::Centre, on ? BACKGROUND : TEXT);
        break;
    }
    case WidgetKind::Meter: {
        const Rect bar{mid - 8.0f, a.y + 20.0f, 16.0f, 56.0f};
        canvas.fill(Path().rect(bar), TRACK);
        // The meter fills from the bottom, its height proportional to position: 0.25 fills 14 of
        // the 56 pixels.
        const float level = bar.h * to_position(info, value);
        if (level > 0.0f)
            canvas.fill(Path().rect({bar.x, bar.y + bar.h - level, bar.w, level}),
                        LinearGradient{{0, bar.y}, {0, bar.y + bar.h}, HOT, Color{90, 180, 110, 255}});
        font.draw(canvas, info.display(value), mid, a.y + 88.0f, LABEL_SIZE, Align::Centre, DIM);
        break;
    }
    case WidgetKind::Plot: break;
    }
}

// `plot` is made only when the design has a display with a factory, and `drawn` starts as one zero
// per parameter.
Editor::Editor(ParamSet parameters, const EditorSpec& editor_spec, Font editor_font, Gestures editor_gestures)
    : params(std::move(parameters)), design(editor_spec), font(std::move(editor_font)),
      gestures(std::move(editor_gestures)), layout(lay_out(params, design)),
      plot(design.display && design.display->make ? design.display->make() : nullptr), drawn(params.size(), 0.0f) {}

// Paints the whole editor from back to front: background, title, frame panels, then widgets in
// layout order.
void Editor::draw(Canvas& canvas) {
    canvas.reset_clip();
    canvas.fill(Path().rect({0, 0, canvas.width(), canvas.height()}), BACKGROUND);
    font.draw(canvas, design.title, MARGIN, 24.0f, TITLE_SIZE, Align::Left, TEXT);
    for (const Frame& f : layout.frames) {
        canvas.fill(Path().rounded_rect(f.area, 6.0f), PANEL);
        if (!f.title.empty())
            font.draw(canvas, f.title, f.area.x + PAD, f.area.y + 15.0f, LABEL_SIZE, Align::Left, DIM);
    }
    // Snapshot the values used for this frame; `needs_redraw` compares against it.
    for (std::size_t i = 0; i < params.size(); ++i) drawn[i] = value(i);
    for (std::size_t w = 0; w < layout.widgets.size(); ++w) {
        const Widget& widget = layout.widgets[w];
        if (widget.kind == WidgetKind::Plot) {
            canvas.fill(Path().rect(widget.area), BACKGROUND);
            if (plot) {
                // The plot is clipped to its own area so it cannot paint over neighbouring frames.
                canvas.clip(widget.area);
                plot->draw(canvas, widget.area, params);
                canvas.reset_clip();
            }
            continue;
        }
        draw_widget(canvas, font, widget, params.at(widget.index).info(), drawn[widget.index], w == dragging);
    }
    // Clears the flag set by input handlers; value changes made elsewhere are still caught by the
    // snapshot comparison.
    dirty = false;
}

// True after any input that changed what is shown, or when any parameter's current value differs
// from the last drawn value.
bool Editor::needs_redraw() const {
    if (dirty) return true;
    for (std::size_t i = 0; i < params.size(); ++i)
        if (value(i) != drawn[i]) return true;
    return false;
}

// Sends one complete gesture for a single change, with the value already passed through the
// parameter's rule.
void Editor::set(std::size_t index, float v) {
    if (gestures.begin) gestures.begin(index);
    if (gestures.perform) gestures.perform(index, params.at(index).info().apply_rule(v));
    if (gestures.end) gestures.end(index);
    dirty = true;
}

// Acts on the first widget containing the point. A knob press starts a drag, a double-click on a
// knob resets it to its default, a switch picks the row under the point and a button flips.
void Editor::press(Point at, Modifiers modifiers, std::uint64_t time_ms) {
    // Presses during a drag are ignored until release.
    if (dragging != SIZE_MAX) return;
    for (std::size_t w = 0; w < layout.widgets.size(); ++w) {
        const Widget& widget = layout.widgets[w];
        if (!widget.area.contains(at)) continue;
        const bool double_click = last_press == w && time_ms - last_press_ms <= DOUBLE_MS;
        // After a double-click the record is cleared, so a third quick press counts as a single
        // press again.
        last_press = double_click ? SIZE_MAX : w;
        last_press_ms = time_ms;
        // Plots and meters still take part in double-click tracking but do nothing else.
        if (widget.kind == WidgetKind::Plot || widget.kind == WidgetKind::Meter) return;
        const ParamInfo& info = params.at(widget.index).info();
        switch (widget.kind) {
        case WidgetKind::Knob:
            if (double_click) {
                set(widget.index, info.default_value);
                return;
            }
            // The drag keeps its gesture open: begin is sent here, and end only in `release`.
            dragging = w;
            drag_position = to_position(info, value(widget.index));
            drag_now = drag_position;
            drag_y = at.y;
            drag_fine = modifiers.fine;
            dirty = true;
            if (gestures.begin) gestures.begin(widget.index);
            return;
        case WidgetKind::Switch: {
            const float row = switch_row(info.choices.size());
            // Row under the pointer, by the same geometry `draw_widget` uses; presses above the
            // first row or below the last change nothing.
            const float k = std::floor((at.y - widget.area.y - SWITCH_TOP) / row);
            if (k >= 0.0f && k < static_cast<float>(info.choices.size())) set(widget.index, k);
            return;
        }
        // Flips between exactly 0 and 1.
        case WidgetKind::Button: set(widget.index, value(widget.index) >= 0.5f ? 0.0f : 1.0f); return;
        default: return;
        }
    }
}

// Moves a dragged knob by vertical distance from the press: upward raises it, and 200 pixels (2000
// with the fine modifier) cover the full range.
void Editor::move(Point at, Modifiers modifiers) {
    if (dragging == SIZE_MAX) return;
    // Re-bases the drag at the current point so that switching speed does not make the knob jump.
    if (modifiers.fine != drag_fine) { // go on from here at the other speed
        drag_position = drag_now;
        drag_y = at.y;
        drag_fine = modifiers.fine;
    }
    const std::size_t index = layout.widgets[dragging].index;
    const ParamInfo& info = params.at(index).info();
    const float pixels = DRAG_PIXELS * (drag_fine ? FINE_FACTOR : 1.0f);
    const float position = std::clamp(drag_position + (drag_y - at.y) / pixels, 0.0f, 1.0f);
    // Unchanged positions send nothing, so the host never sees duplicate values.
    if (position == drag_now) return;
    drag_now = position;
    if (gestures.perform) gestures.perform(index, from_position(info, position));
}

// Ends the open drag gesture; `dragging` is cleared before the callback, so a callback that
// presses again is not ignored.
void Editor::release(Point) {
    if (dragging == SIZE_MAX) return;
    const std::size_t index = layout.widgets[dragging].index;
    dragging = SIZE_MAX;
    dirty = true;
    if (gestures.end) gestures.end(index);
}

} // namespace loom::gui

// The editor from a parameter table: where the widgets go, how every widget state looks, and
// what the user's presses and drags hand to the gestures.

#include "reference.hpp"

#include "loom/gui/editor.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace loom::gui {
namespace {

// Tests the editor built from a six-parameter table that covers every ParamKind. It checks
// lay_out's frames and widget order, every widget state against reference images, and the gestures
// an Editor reports for drags, clicks and double-clicks. A Recorder turns the begin, perform and
// end callbacks into strings in call order, and each test compares that list. The Flat plot fills
// the lower half of whatever area it is given.
constexpr std::array<std::string_view, 3> SHAPES = {"Sine", "Triangle", "Square"};

// Groups are given out of order (Level, Filter, Level) and two entries have none, so the layout
// must collect widgets by group. Choice, Toggle and ReadOnly kinds become a switch, a button and a
// meter; the other entries become knobs.
const std::array<ParamInfo, 6> TABLE = {{
    {.id = "gain", .name = "Gain", .unit = "dB", .group = "Level", .min = -24, .max = 24, .default_value = 0},
    {.id = "freq",
     .name = "Freq",
     .unit = "Hz",
     .group = "Filter",
     .min = 20,
     .max = 20000,
     .default_value = 1000,
     .log = true},
    {.id = "shape",
     .name = "Shape",
     .group = "Level",
     .choices = SHAPES,
     .min = 0,
     .max = 2,
     .default_value = 0,
     .kind = ParamKind::Choice},
    {.id = "bypass", .name = "Bypass", .min = 0, .max = 1, .default_value = 0, .kind = ParamKind::Toggle},
    {.id = "meter",
     .name = "Out",
     .unit = "dB",
     .group = "Filter",
     .min = -60,
     .max = 0,
     .default_value = -60,
     .kind = ParamKind::ReadOnly},
    {.id = "mix", .name = "Mix", .unit = "%", .group = "Level", .min = 0, .max = 100, .default_value = 100},
}};

class Flat final : public Plot {
public:
    void draw(Canvas& canvas, Rect area, const ParamSet&) override {
        canvas.fill(Path().rect({area.x, area.y + area.h / 2, area.w, area.h / 2}), Color{80, 120, 200, 255});
    }
};
// The display factory, which the layout turns into a titled frame and a Plot widget.
const Display FLAT = {.name = "Flat", .make = [] { return std::unique_ptr<Plot>(std::make_unique<Flat>()); }};

Font font() {
    auto f = Font::open();
    if (!f) ADD_FAILURE() << f.error();
    return std::move(*f);
}

TEST(Layout, FramesFollowTheGroupsInTableOrder) {
    const ParamSet params = ParamSet::with_channels(TABLE, 1);
    const EditorLayout layout = lay_out(params, {.title = "Test", .display = &FLAT});
    std::vector<std::string> frames;
    for (const Frame& f : layout.frames) frames.push_back(std::string(f.title));
    // Groups appear in the order of their first entry. The ungrouped bypass gets an untitled frame
    // after them, and the display comes last.
    EXPECT_EQ(frames, (std::vector<std::string>{"Level", "Filter", "", "Flat"}));
    // Within a frame, widgets keep table order: Level holds gain, shape and mix, and Filter holds
    // freq and the meter. Bypass follows, then the plot with index 0.
    const std::vector<std::pair<WidgetKind, std::size_t>> expected = {
        {WidgetKind::Knob, 0},  {WidgetKind::Switch, 2}, {WidgetKind::Knob, 5}, {WidgetKind::Knob, 1},
        {WidgetKind::Meter, 4}, {WidgetKind::Button, 3}, {WidgetKind::Plot, 0}};
    ASSERT_EQ(layout.widgets.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(layout.widgets[i].kind, expected[i].first) << i;
        EXPECT_EQ(layout.widgets[i].index, expected[i].second) << i;
    }
    // Frames neither overlap nor leave the editor; a row wider than 640 wraps.
    for (std::size_t i = 0; i < layout.frames.size(); ++i) {
        const Rect a = layout.frames[i].area;
        // A 12-pixel margin is kept at the right and bottom.
        EXPECT_LE(a.x + a.w, layout.width - 12) << i;
        EXPECT_LE(a.y + a.h, layout.height - 12) << i;
        for (std::size_t j = 0; j < i; ++j) {
            const Rect b = layout.frames[j].area;
            // Rectangles that only touch at an edge do not count as overlapping.
            EXPECT_TRUE(a.x >= b.x + b.w || b.x >= a.x + a.w || a.y >= b.y + b.h || b.y >= a.y + a.h) << i << " " << j;
        }
    }
    EXPECT_GT(layout.frames[3].area.y, layout.frames[0].area.y); // the display went to a second row
}

TEST(Widgets, EveryStateMatchesItsReference) {
    const ParamSet params = ParamSet::with_channels(TABLE, 1);
    Font f = font();
    struct State {
        std::size_t index;
        WidgetKind kind;
        float value;
        bool active;
    };
    // The values include each range's ends, a defaults case, a mid value with the knob active, and
    // the freq knob at both its minimum and its default to show the log scale.
    const std::vector<State> states = {
        {0, WidgetKind::Knob, -24, false},  {0, WidgetKind::Knob, 0, false},   {0, WidgetKind::Knob, 24, false},
        {0, WidgetKind::Knob, 7.5f, true},  {1, WidgetKind::Knob, 20, false},  {1, WidgetKind::Knob, 1000, false},
        {2, WidgetKind::Switch, 0, false},  {2, WidgetKind::Switch, 1, false}, {2, WidgetKind::Switch, 2, false},
        {3, WidgetKind::Button, 0, false},  {3, WidgetKind::Button, 1, false}, {4, WidgetKind::Meter, -60, false},
        {4, WidgetKind::Meter, -30, false}, {4, WidgetKind::Meter, 0, false},  {5, WidgetKind::Knob, 100, false},
    };
    for (const float scale : {1.0f, 2.0f}) {
        Image image =
            Image::blank(static_cast<std::uint32_t>(76 * 5 * scale), static_cast<std::uint32_t>(96 * 3 * scale));
        Raster raster(image, scale);
        // The background is given in logical units, and the scale stretches it over the whole
        // image.
        raster.fill(Path().rect({0, 0, 76 * 5, 96 * 3}), Color{40, 43, 51, 255});
        // Fifteen states in a five-column grid of 76 x 96 cells: cell i sits at column i % 5 and
        // row i / 5.
        for (std::size_t i = 0; i < states.size(); ++i) {
            const Widget w{states[i].kind,
                           states[i].index,
                           {76.0f * static_cast<float>(i % 5), 96.0f * static_cast<float>(i / 5), 76, 96}};
            draw_widget(raster, f, w, params.at(states[i].index).info(), states[i].value, states[i].active);
        }
        EXPECT_TRUE(test::matches_reference(image, scale == 1.0f ? "widgets" : "widgets@2x"));
    }
}

// The gestures as text, in the order they came.
struct Recorder {
    std::vector<std::string> events;
    // The callbacks capture this, so the Recorder must outlive the editor that holds them.
    // std::to_string prints floats with six decimals, which is the form the expected strings use.
    Gestures gestures() {
        return {
            .begin = [this](std::size_t i) { events.push_back("begin " + std::to_string(i)); },
            .perform = [this](std::size_t i,
                              float v) { events.push_back("perform " + std::to_string(i) + " " + std::to_string(v)); },
            .end = [this](std::size_t i) { events.push_back("end " + std::to_string(i)); }};
    }
};

Point centre_of(const Editor& editor, std::size_t index) {
    for (const Widget& w : editor.widgets().widgets)
        if (w.index == index && w.kind != WidgetKind::Plot) return {w.area.x + w.area.w / 2, w.area.y + 46};
    ADD_FAILURE() << "no widget for " << index;
    return {};
}

TEST(Editor, KnobDragsLinearAndLogRangesWithAFineModifier) {
    ParamSet params = ParamSet::with_channels(TABLE, 1);
    Recorder r;
    Editor editor(params, {.title = "Test"}, font(), r.gestures());
    const Point gain = centre_of(editor, 0);
    // A normal drag moves 48 dB over 200 px, so the 50 px up below gives 0 + 12 dB. The press
    // times are far apart, so no press reads as a double-click.
    editor.press(gain, {}, 1000);
    editor.move({gain.x + 30, gain.y - 50}, {}); // a quarter of the range up, sideways ignored
    editor.move({gain.x, gain.y - 50}, {});      // no change, nothing performed
    // Turning fine on re-anchors at the current position without a change, so this move performs
    // nothing. The next 20 px of fine drag then add 48 / 100 = 0.48 dB, giving 12.48.
    editor.move({gain.x, gain.y - 100}, {.fine = true});
    editor.move({gain.x, gain.y - 120}, {.fine = true}); // 20 px fine: 1/100 of the range
    editor.move({gain.x, gain.y - 120}, {});             // fine let go: on from here, nothing yet
    // Clamped at the minimum, -24 dB.
    editor.move({gain.x, gain.y + 1000}, {});            // beyond the bottom
    editor.release({gain.x, gain.y + 1000});
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin 0", "perform 0 12.000000", "perform 0 12.480000",
                                                  "perform 0 -24.000000", "end 0"}));

    r.events.clear();
    const Point freq = centre_of(editor, 1);
    editor.press(freq, {}, 5000);
    editor.move({freq.x, freq.y - 100}, {}); // from 1000 Hz (log position 0.566) up half the range
    editor.release({freq.x, freq.y - 100});
    ASSERT_EQ(r.events.size(), 3u);
    // ln(50) / ln(1000) ≈ 0.566 is the log position of 1000 Hz. Adding 0.5 gives about 1.066, past
    // the top, so the value clamps and the expected string is 20000.
    const float expected = 20.0f * std::pow(1000.0f, std::log(1000.0f / 20.0f) / std::log(1000.0f) + 0.5f);
    EXPECT_EQ(r.events[1], "perform 1 " + std::to_string(std::min(expected, 20000.0f)));
}

TEST(Editor, ClicksSetChoicesTogglesAndDefaults) {
    ParamSet params = ParamSet::with_channels(TABLE, 1);
    // Gain starts away from its default of 0, so the reset from the double-click shows up as a
    // perform.
    params.at(0).set(9);
    Recorder r;
    Editor editor(params, {.title = "Test"}, font(), r.gestures());
    Widget shape{}, bypass{};
    for (const Widget& w : editor.widgets().widgets) {
        if (w.index == 2 && w.kind == WidgetKind::Switch) shape = w;
        if (w.index == 3 && w.kind == WidgetKind::Button) bypass = w;
    }
    // Choice rows are 20 px apart, starting 20 px below the switch's top; a press 5 px into the
    // third row picks Square, value 2.
    editor.press({shape.area.x + 38, shape.area.y + 20 + 20 * 2 + 5}, {}, 0); // third row
    editor.release({});
    // A click toggles bypass from 0 to 1.
    editor.press({bypass.area.x + 38, bypass.area.y + 48}, {}, 10);
    editor.release({});
    const Point gain = centre_of(editor, 0);
    editor.press(gain, {}, 2000); // a double-click: back to the default
    editor.release(gain);
    // This press comes 300 ms after the previous one, so it resets gain to its default and
    // performs 0 between begin and end; the first press performed nothing.
    editor.press(gain, {}, 2300);
    editor.release(gain);
    editor.press(gain, {}, 4000); // too late for a double-click: a drag of nothing
    editor.release(gain);
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin 2", "perform 2 2.000000", "end 2", "begin 3",
                                                  "perform 3 1.000000", "end 3", "begin 0", "end 0", "begin 0",
                                                  "perform 0 0.000000", "end 0", "begin 0", "end 0"}));
}

TEST(Editor, RedrawsWhenAShownValueChanges) {
    ParamSet params = ParamSet::with_channels(TABLE, 1);
    // Empty gestures: this test only watches the redraw state.
    Editor editor(params, {.title = "Test", .display = &FLAT}, font(), {});
    Image image = Image::blank(static_cast<std::uint32_t>(editor.width()), static_cast<std::uint32_t>(editor.height()));
    Raster raster(image);
    EXPECT_TRUE(editor.needs_redraw());
    editor.draw(raster);
    EXPECT_FALSE(editor.needs_redraw());
    params.at(4).set(-20); // a meter the plug-in writes
    // The meter's new value marks the editor for redraw, and the draw after it clears the mark.
    EXPECT_TRUE(editor.needs_redraw());
    editor.draw(raster);
    EXPECT_FALSE(editor.needs_redraw());
    // The reference shows the meter at -20 and the Flat display, as left by the last draw.
    EXPECT_TRUE(test::matches_reference(image, "editor_table"));
}

} // namespace
} // namespace loom::gui

// Each plug-in's editor embedded in a host window of our own on a private Xvfb server: what the
// host's window shows, a knob dragged with the real pointer (XTest) reaching the parameters and
// the audio, opening and closing again and again, and the plug-in destroyed under an open editor.

#include "editors.hpp"
#include "reference.hpp"
#include "xvfb.hpp"

#include "loom/gui/editor_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace loom::gui {
namespace {

// A host of the plug-in object: it writes the editor's values into the parameters, as a format
// wrapper would, and keeps the gestures.
struct Host {
    ParamSet params;
    std::vector<std::string> gestures;
    Gestures callbacks() {
        return {.begin = [this](std::size_t i) { gestures.push_back("begin " + std::to_string(i)); },
                .perform =
                    [this](std::size_t i, float v) {
                        params.at(i).set(v);
                        gestures.push_back("perform " + std::to_string(i));
                    },
                .end = [this](std::size_t i) { gestures.push_back("end " + std::to_string(i)); }};
    }
};

class Embedding : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::Xvfb::ready()) GTEST_FAIL() << "Xvfb did not start (scripts/install-deps test installs it)";
    }
};

TEST_F(Embedding, TheHostWindowShowsEachEditor) {
    for (const auto& row : test::editor_rows()) {
        const auto plugin = row.make();
        Host host{plugin->params(), {}};
        EditorView view(host.params, *row.design, host.callbacks());
        for (const float scale : {1.0f, 2.0f}) {
            test::HostWindow parent(static_cast<std::uint16_t>(view.width(scale)),
                                    static_cast<std::uint16_t>(view.height(scale)));
            ASSERT_TRUE(view.open(parent.id(), scale)) << row.name;
            test::pump(
                view.fd(), [&] { view.idle(); }, [] { return true; });
            const std::string name = row.name + (scale == 1.0f ? "" : "@2x");
            EXPECT_TRUE(test::matches_reference(parent.screenshot(view.width(scale), view.height(scale)), name));
            view.close();
        }
    }
}

TEST_F(Embedding, ADraggedKnobReachesTheParametersAndTheAudio) {
    auto plugin = make_inner<kiln::Kiln>();
    Host host{plugin->params(), {}};
    EditorView view(host.params, kiln::EDITOR, host.callbacks());
    const float scale = 2.0f;
    test::HostWindow parent(static_cast<std::uint16_t>(view.width(scale)),
                            static_cast<std::uint16_t>(view.height(scale)));
    ASSERT_TRUE(view.open(parent.id(), scale));
    const Widget drive = lay_out(host.params, kiln::EDITOR).widgets[0];
    ASSERT_EQ(drive.index, 0u);
    const int x = static_cast<int>((drive.area.x + drive.area.w / 2) * scale);
    const int y = static_cast<int>((drive.area.y + 46) * scale);
    parent.move_to(x, y);
    parent.press();
    ASSERT_TRUE(test::pump(
        view.fd(), [&] { view.idle(); }, [&] { return !host.gestures.empty(); }));
    for (int step = 1; step <= 5; ++step) parent.move_to(x, y - step * 20); // 100 device px: 50 logical
    parent.release();
    ASSERT_TRUE(test::pump(
        view.fd(), [&] { view.idle(); }, [&] { return host.gestures.back() == "end 0"; }));
    EXPECT_EQ(host.gestures.front(), "begin 0");
    EXPECT_GE(host.gestures.size(), 3u);
    EXPECT_FLOAT_EQ(host.params.at(0).get(), 12.0f); // 6 dB and a quarter of 24
    // The window shows the new value.
    view.idle();
    Image expected = Image::blank(view.width(scale), view.height(scale));
    {
        auto font = Font::open();
        Editor editor(host.params, kiln::EDITOR, std::move(*font), {});
        Raster raster(expected, scale);
        editor.draw(raster);
    }
    EXPECT_EQ(parent.shows(expected, [&] { view.idle(); }).pixels, expected.pixels);

    // The audio follows: a steady 0.25 comes out as tanh of 0.25 at +12 dB (the tone filter
    // passes a steady value as it is).
    plugin->prepare({.max_frames = 4800, .sample_rate = 48000.0f, .channels = 1});
    std::vector<float> audio(4800, 0.25f);
    const std::span<float> channel(audio);
    plugin->process(std::span<const std::span<float>>(&channel, 1), {});
    EXPECT_NEAR(audio.back(), std::tanh(0.25 * std::pow(10.0, 12.0 / 20.0)), 1e-4);
}

TEST_F(Embedding, OpensAndClosesAgainAndOutlivesThePlugin) {
    auto plugin = make_inner<kiln::Kiln>();
    auto view = std::make_unique<EditorView>(plugin->params(), kiln::EDITOR, Gestures{});
    test::HostWindow parent(static_cast<std::uint16_t>(view->width(1)), static_cast<std::uint16_t>(view->height(1)));
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(view->open(parent.id(), 1.0f)) << i;
        view->idle();
        if (i % 2 == 0) view->close(); // every other time opened over an open editor
    }
    // A second view at the same time shares the display connection.
    EditorView second(plugin->params(), kiln::EDITOR, {});
    ASSERT_TRUE(second.open(parent.id(), 1.0f));
    plugin.reset(); // the plug-in goes with its editors open
    view->idle();
    second.idle();
    view.reset();
    second.close();
    EXPECT_FALSE(second.is_open());
    EXPECT_FALSE(second.open(0x7fffffff, 1.0f)); // no such parent
}

TEST_F(Embedding, WithoutADisplayNothingOpens) {
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":9999", 1);
    auto plugin = make_inner<kiln::Kiln>();
    EditorView view(plugin->params(), kiln::EDITOR, {});
    EXPECT_FALSE(view.open(1, 1.0f));
    EXPECT_EQ(view.fd(), -1);
    view.idle();
    setenv("DISPLAY", display.c_str(), 1);
}

} // namespace
} // namespace loom::gui

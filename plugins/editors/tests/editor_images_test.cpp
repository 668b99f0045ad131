// Each plug-in's whole editor against its reference images, and Kiln's transfer curve against
// the curves worked out from its drive and mode.

#include "editors.hpp"
#include "reference.hpp"

#include "loom/gui/editor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace loom::gui {
namespace {

// Builds a fresh editor over the given values and design, and draws it once into an image sized to
// the editor at the given scale.
Image draw_editor(const ParamSet& params, const EditorSpec& design, float scale) {
    auto font = Font::open();
    EXPECT_TRUE(font) << font.error();
    Editor editor(params, design, std::move(*font), {});
    // The ceiling keeps a fractional size fully covered: a width of 300.5 at scale 2 gives 601
    // pixels.
    Image image = Image::blank(static_cast<std::uint32_t>(std::ceil(editor.width() * scale)),
                               static_cast<std::uint32_t>(std::ceil(editor.height() * scale)));
    Raster raster(image, scale);
    editor.draw(raster);
    return image;
}

// The reference name carries "@2x" at scale 2, so "kiln" is checked at both "kiln" and "kiln@2x".
TEST(EditorImages, EveryPluginAtItsDefaultsAndScales) {
    for (const auto& row : test::editor_rows()) {
        const auto plugin = row.make();
        for (const float scale : {1.0f, 2.0f}) {
            const std::string name = row.name + (scale == 1.0f ? "" : "@2x");
            EXPECT_TRUE(test::matches_reference(draw_editor(plugin->params(), *row.design, scale), name));
        }
    }
}

TEST(EditorImages, KilnFollowsItsValues) {
    const auto plugin = make_inner<kiln::Kiln>();
    ParamSet params = plugin->params();
    params.at(0).set(24); // drive
    params.at(1).set(1);  // Hard
    params.at(2).set(400);
    params.at(3).set(1); // bypass on
    EXPECT_TRUE(test::matches_reference(draw_editor(params, kiln::EDITOR, 1.0f), "kiln_hard_24db"));
}

TEST(TransferCurve, IsKilnsGainAndShaperOnARamp) {
    const auto plugin = make_inner<kiln::Kiln>();
    ParamSet params = plugin->params();
    kiln::TransferCurve plot;
    struct Case {
        float drive_db;
        float mode;
    };
    for (const Case c : {Case{0, 0}, Case{6, 0}, Case{24, 0}, Case{0, 1}, Case{12, 1}}) {
        params.at(0).set(c.drive_db);
        params.at(1).set(c.mode);
        const std::vector<float>& out = plot.curve(params);
        ASSERT_EQ(out.size(), kiln::TransferCurve::POINTS);
        // Drive in dB becomes a linear gain: 6 dB gives about 1.995 and 24 dB about 15.85.
        const double gain = std::pow(10.0, c.drive_db / 20.0);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The points are spread evenly over -1..1: the first is -1 and the last is +1.
            const double x = -1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(out.size() - 1);
            // Mode 0 is checked against tanh and mode 1 against a hard clip to ±1.
            const double expected = c.mode == 0 ? std::tanh(gain * x) : std::clamp(gain * x, -1.0, 1.0);
            // The tolerance grows with gain, so at 24 dB it is about 3.2e-5 rather than 2e-6.
            EXPECT_NEAR(out[i], expected, 2e-6 * std::max(1.0, gain))
                << c.drive_db << " dB, mode " << c.mode << ", x " << x;
        }
    }
}

} // namespace
} // namespace loom::gui

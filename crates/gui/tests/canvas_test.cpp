// The rasteriser: exact coverage where it can be worked out by hand, every drawing feature
// against a reference image, and the same scenes against cairo within a tolerance.

#include "reference.hpp"

#include "loom/gui/canvas.hpp"
#include "loom/gui/text.hpp"
#include "loom/test/row_name.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace loom::gui {
namespace {

// Tests the Raster canvas in three ways. Small fills are checked against pixel values that follow
// from the exact covered area. Scenes are checked against stored reference images at scales 1 and
// 2. The same scenes are compared channel by channel with cairo, which draws through a Canvas
// adapter. A further test feeds non-finite and extreme geometry, stroke widths and clips, and
// checks that nothing lands outside the clip rectangle. Scenes are plain functions over a Canvas,
// so one list drives both the rasteriser and the cairo adapter.
constexpr float PI = std::numbers::pi_v<float>;
constexpr std::uint32_t BLACK = 0xff000000u;

// Opaque grey in the 0xAARRGGBB layout that all expected pixels here use; grey(255) is white.
std::uint32_t grey(std::uint32_t v) { return 0xff000000u | v << 16 | v << 8 | v; }

// Coverage worked out by hand: white shapes on black give the covered area of each pixel
// times 255, rounded.
struct CoverageCase {
    std::string name;
    Path path;
    std::vector<std::uint32_t> expected; // a 4 x 2 image, row by row
};

TEST(Raster, CoverageIsTheCoveredAreaOfEachPixel) {
    // Worked values: quarter_edges covers x 0.25 to 1.75, so each of the first two pixels is 0.75
    // covered, and 0.75 × 255 = 191.25 gives 191. half_row covers y 0.5 to 1.5, which is half of
    // each row, so 127.5 rounds to 128. The diagonal triangle lies under the line y = x / 2, so
    // pixel 0 holds 0.25 of it (64) and pixel 1 holds 0.75 (191).
    const std::vector<CoverageCase> cases = {
        {"whole_pixels", Path().rect({1, 0, 2, 1}), {BLACK, grey(255), grey(255), BLACK, BLACK, BLACK, BLACK, BLACK}},
        {"quarter_edges",
         Path().rect({0.25f, 0, 1.5f, 2}),
         {grey(191), grey(191), BLACK, BLACK, grey(191), grey(191), BLACK, BLACK}},
        {"half_row",
         Path().rect({0, 0.5f, 4, 1}),
         {grey(128), grey(128), grey(128), grey(128), grey(128), grey(128), grey(128), grey(128)}},
        // A triangle over the first two pixels: half of each.
        {"diagonal",
         Path().move_to({0, 0}).line_to({2, 0}).line_to({2, 1}).line_to({0, 0}),
         {grey(64), grey(191), BLACK, BLACK, BLACK, BLACK, BLACK, BLACK}},
        // Beyond the image on every side: everything covered.
        {"outside",
         Path().rect({-10, -10, 30, 30}),
         {grey(255), grey(255), grey(255), grey(255), grey(255), grey(255), grey(255), grey(255)}},
        // A hole cut by a subpath of the other direction.
        {"hole",
         Path().rect({0, 0, 4, 2}).move_to({1, 0}).line_to({1, 2}).line_to({3, 2}).line_to({3, 0}).close(),
         {grey(255), BLACK, BLACK, grey(255), grey(255), BLACK, BLACK, grey(255)}},
        // Two subpaths of the same direction overlapping: still covered once.
        {"overlap",
         Path().rect({0, 0, 3, 1}).rect({1, 0, 3, 1}),
         {grey(255), grey(255), grey(255), grey(255), BLACK, BLACK, BLACK, BLACK}},
    };
    // Each case starts from a fresh black image. The hole case comes out black only if the second
    // subpath winds opposite to rect(). The overlap case checks that same-direction overlaps stay
    // at full coverage instead of adding up, as a nonzero winding fill gives.
    for (const auto& c : cases) {
        Image image = Image::blank(4, 2, BLACK);
        // With opaque white, each channel equals the coverage times 255.
        Raster(image).fill(c.path, Color{255, 255, 255, 255});
        EXPECT_EQ(image.pixels, c.expected) << c.name;
    }
}

TEST(Raster, ClipKeepsPixelsOutsideAndScaleMultipliesCoordinates) {
    Image image = Image::blank(4, 2, BLACK);
    // Scale 2 maps one logical unit to two pixels, so the 4 x 2 image spans 2 x 1 logical units.
    Raster raster(image, 2.0f);
    // The clip covers logical x 0.5 to 1.5, which is pixel columns 1 and 2 in both rows.
    raster.clip({0.5f, 0, 1, 1});
    raster.fill(Path().rect({0, 0, 2, 1}), Color{255, 0, 0, 255});
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{BLACK, 0xffff0000u, 0xffff0000u, BLACK, BLACK, 0xffff0000u,
                                                        0xffff0000u, BLACK}));
    // With the clip lifted, the next fill reaches every pixel.
    raster.reset_clip();
    raster.fill(Path().rect({0, 0, 2, 1}), Color{0, 0, 255, 128}); // half blue over everything
    // Alpha 128 over black gives blue 255 × 128 / 255 = 128 (0x80). Over red, the red channel
    // keeps 255 × 127 / 255 = 127 (0x7f).
    EXPECT_EQ(image.at(0, 0), 0xff000080u);
    EXPECT_EQ(image.at(1, 0), 0xff7f0080u);
}

// Whatever a plug-in's plot hands over, drawing neither crashes nor touches pixels outside the
// clip: not-a-number, infinities, huge and tiny numbers, empty paths.
TEST(Raster, HostileGeometryIsDrawnSafely) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<Path> paths = {
        Path().move_to({nan, 1}).line_to({3, nan}).line_to({2, 2}),
        Path().move_to({-inf, 0}).line_to({inf, 1}).line_to({1, inf}),
        Path().move_to({-1e30f, -1e30f}).line_to({1e30f, 1}).cubic_to({1e30f, -1e30f}, {nan, 0}, {2, 2}),
        Path().arc({2, 2}, nan, 0, 1).arc({2, 2}, 1e30f, 0, inf).circle({1, 1}, -3),
        Path().move_to({1, 1}).line_to({1, 1}).close(),
        Path(),
    };
    // Every path is filled and stroked at each width, including zero, negative and non-finite
    // ones, with both join and cap styles and with a gradient whose ends are non-finite.
    for (const float width : {1.0f, 0.0f, -1.0f, nan, inf, 1e30f}) {
        Image image = Image::blank(8, 8, BLACK);
        Raster raster(image);
        raster.clip({2, 2, 4, 4});
        for (const Path& p : paths) {
            raster.fill(p, Color{255, 255, 255, 255});
            raster.stroke(p, Stroke{width, Join::Round, Cap::Round}, LinearGradient{{nan, 0}, {inf, 1}, {}, {}});
            raster.stroke(p, Stroke{width, Join::Bevel, Cap::Square}, Color{255, 0, 0, 255});
        }
        // A clip made of non-finite numbers must not open up the whole image: the opaque green
        // fill after it must still leave every pixel outside 2..6 black.
        raster.clip({nan, -inf, inf, nan});
        raster.fill(Path().rect({0, 0, 8, 8}), Color{0, 255, 0, 255});
        for (std::uint32_t y = 0; y < 8; ++y) {
            for (std::uint32_t x = 0; x < 8; ++x) {
                // Only the border outside the first clip is checked; pixels inside it are not.
                if (x < 2 || x >= 6 || y < 2 || y >= 6) {
                    EXPECT_EQ(image.at(x, y), BLACK) << x << ", " << y;
                }
            }
        }
    }
}

// Scenes drawn by both the rasteriser and cairo.
struct Scene {
    std::string name;
    std::function<void(Canvas&)> draw;
};

const Color BACKGROUND{32, 34, 40, 255};
const Color ACCENT{240, 160, 60, 255};

// Each scene draws in a 48 x 48 logical area, over the BACKGROUND fill that both draw_ours and the
// cairo test lay down first.
std::vector<Scene> scenes() {
    return {
        {"circle",
         [](Canvas& c) {
             c.fill(Path().circle({24, 24}, 17.3f), ACCENT);
         }},
        {"rounded_rect_gradient",
         [](Canvas& c) {
             c.fill(Path().rounded_rect({4.5f, 6, 39, 36}, 7),
                    LinearGradient{{0, 6}, {0, 42}, {90, 200, 255, 255}, {20, 40, 120, 255}});
         }},
        {"stroke_round",
         [](Canvas& c) {
             c.stroke(Path().move_to({6, 40}).line_to({18, 8}).line_to({30, 36}).line_to({42, 10}),
                      Stroke{5, Join::Round, Cap::Round}, ACCENT);
         }},
        {"stroke_bevel_square",
         [](Canvas& c) {
             c.stroke(Path().move_to({8, 38}).line_to({24, 10}).line_to({40, 38}), Stroke{4, Join::Bevel, Cap::Square},
                      Color{120, 220, 140, 255});
         }},
        {"arc_knob",
         [](Canvas& c) {
             c.stroke(Path().arc({24, 24}, 16, 0.75f * PI, 2.25f * PI), Stroke{3, Join::Round, Cap::Butt},
                      Color{90, 92, 100, 255});
             c.stroke(Path().arc({24, 24}, 16, 0.75f * PI, 1.6f * PI), Stroke{3, Join::Round, Cap::Round}, ACCENT);
             c.fill(Path().circle({24, 24}, 11), Color{60, 62, 70, 255});
             // The pointer line ends at 1.6π, the same angle as the end of the accent arc, 9 units
             // from the centre.
             c.stroke(Path().move_to({24, 24}).line_to({24 + 9 * std::cos(1.6f * PI), 24 + 9 * std::sin(1.6f * PI)}),
                      Stroke{2, Join::Round, Cap::Round}, Color{255, 255, 255, 255});
         }},
        {"translucent_overlap",
         [](Canvas& c) {
             c.fill(Path().circle({18, 20}, 12), Color{255, 40, 40, 160});
             c.fill(Path().circle({30, 28}, 12), Color{40, 120, 255, 160});
         }},
        {"clipped",
         [](Canvas& c) {
             c.clip({10, 10, 21, 28});
             c.fill(Path().circle({24, 24}, 18), ACCENT);
             c.reset_clip();
         }},
    };
}

Image draw_ours(const Scene& scene, float scale) {
    // The pixel size is 48 × scale, while all drawing stays in logical units, so the background
    // rectangle covers the whole image at either scale.
    Image image = Image::blank(static_cast<std::uint32_t>(48 * scale), static_cast<std::uint32_t>(48 * scale));
    Raster raster(image, scale);
    raster.fill(Path().rect({0, 0, 48, 48}), BACKGROUND);
    scene.draw(raster);
    return image;
}

TEST(Raster, ScenesMatchTheirReferences) {
    for (const auto& scene : scenes()) {
        // Each scale has its own reference image; the 2x one is named with an @2x suffix.
        EXPECT_TRUE(test::matches_reference(draw_ours(scene, 1.0f), "canvas_" + scene.name));
        EXPECT_TRUE(test::matches_reference(draw_ours(scene, 2.0f), "canvas_" + scene.name + "@2x"));
    }
}

TEST(Raster, TextMatchesItsReference) {
    auto font = Font::open();
    ASSERT_TRUE(font) << font.error();
    Image image = Image::blank(120, 40);
    Raster raster(image);
    raster.fill(Path().rect({0, 0, 120, 40}), BACKGROUND);
    font->draw(raster, "Drive 6.00 dB", 4, 16, 11, Align::Left, Color{230, 230, 235, 255});
    // Right-aligned at x 116, so this line ends 4 pixels from the right edge, just as the first
    // line starts 4 pixels from the left.
    font->draw(raster, "Ünïcødé ≠ \xff", 116, 34, 13, Align::Right, ACCENT);
    EXPECT_TRUE(test::matches_reference(image, "canvas_text"));
    // An empty string measures zero, and doubling the size at least doubles the width, within 0.01
    // to allow for float rounding.
    EXPECT_FLOAT_EQ(font->width("", 11), 0.0f);
    EXPECT_GT(font->width("Drive", 22), 2 * font->width("Drive", 11) - 0.01f);
    // An unknown family makes open fail instead of falling back to another font.
    EXPECT_FALSE(Font::open("No Such Family Anywhere"));
}

// cairo as the measure of what a good anti-aliased rasteriser draws.
class CairoCanvas final : public Canvas {
public:
    // Wraps a cairo context that the caller owns; the adapter never destroys it. Width and height
    // are fixed at the 48-unit scene size.
    explicit CairoCanvas(cairo_t* context) : cr(context) {}
    float width() const override { return 48; }
    float height() const override { return 48; }
    void fill(const Path& path, const Paint& paint) override {
        trace(path);
        // Nonzero winding is the rule the coverage tests show the rasteriser using.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        source(paint);
        cairo_fill(cr);
    }
    void stroke(const Path& path, const Stroke& style, const Paint& paint) override {
        trace(path);
        cairo_set_line_width(cr, style.width);
        // Any join other than Round becomes a bevel.
        cairo_set_line_join(cr, style.join == Join::Round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_BEVEL);
        cairo_set_line_cap(cr, style.cap == Cap::Butt    ? CAIRO_LINE_CAP_BUTT
                               : style.cap == Cap::Round ? CAIRO_LINE_CAP_ROUND
                                                         : CAIRO_LINE_CAP_SQUARE);
        source(paint);
        cairo_stroke(cr);
    }
    void clip(Rect r) override {
        // cairo_clip intersects with the current clip, so resetting first makes each clip replace
        // the previous one.
        cairo_reset_clip(cr);
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        cairo_clip(cr);
    }
    void reset_clip() override { cairo_reset_clip(cr); }

private:
    // Walks the verbs while consuming points: one for Move and Line, three for Cubic (two control
    // points, then the end point) and none for Close.
    void trace(const Path& path) {
        cairo_new_path(cr);
        const auto& p = path.points();
        std::size_t at = 0;
        for (const auto verb : path.verbs()) {
            switch (verb) {
            case Path::Verb::Move: cairo_move_to(cr, p[at].x, p[at].y), ++at; break;
            case Path::Verb::Line: cairo_line_to(cr, p[at].x, p[at].y), ++at; break;
            case Path::Verb::Cubic:
                cairo_curve_to(cr, p[at].x, p[at].y, p[at + 1].x, p[at + 1].y, p[at + 2].x, p[at + 2].y);
                at += 3;
                break;
            case Path::Verb::Close: cairo_close_path(cr); break;
            }
        }
    }
    // Colour channels are converted from 0–255 to cairo's 0–1 range. A gradient becomes a two-stop
    // linear pattern, with start at offset 0 and end at 1; the source holds its own reference, so
    // the pattern is released at once.
    void source(const Paint& paint) {
        if (const Color* c = std::get_if<Color>(&paint)) {
            cairo_set_source_rgba(cr, c->r / 255.0, c->g / 255.0, c->b / 255.0, c->a / 255.0);
            return;
        }
        const auto& g = std::get<LinearGradient>(paint);
        cairo_pattern_t* pattern = cairo_pattern_create_linear(g.from.x, g.from.y, g.to.x, g.to.y);
        cairo_pattern_add_color_stop_rgba(pattern, 0, g.start.r / 255.0, g.start.g / 255.0, g.start.b / 255.0,
                                          g.start.a / 255.0);
        cairo_pattern_add_color_stop_rgba(pattern, 1, g.end.r / 255.0, g.end.g / 255.0, g.end.b / 255.0,
                                          g.end.a / 255.0);
        cairo_set_source(cr, pattern);
        cairo_pattern_destroy(pattern);
    }
    cairo_t* cr;
};

TEST(Raster, ScenesAgreeWithCairo) {
    for (const auto& scene : scenes()) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
        cairo_t* cr = cairo_create(surface);
        // The best antialiasing brings cairo's sampled coverage as close as it can get to exact
        // coverage.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
        CairoCanvas theirs(cr);
        theirs.fill(Path().rect({0, 0, 48, 48}), BACKGROUND);
        scene.draw(theirs);
        // Completes pending drawing before the pixel data is read directly.
        cairo_surface_flush(surface);
        const Image ours = draw_ours(scene, 1.0f);
        const auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        int worst = 0;
        double total = 0;
        for (std::uint32_t y = 0; y < 48; ++y)
            for (std::uint32_t x = 0; x < 48; ++x) {
                std::uint32_t theirs_pixel;
                // Cairo's ARGB32 pixels are native-endian 32-bit words, so a memcpy gives the same
                // 0xAARRGGBB layout as ours. They are premultiplied, but every scene starts from
                // an opaque background, so premultiplied and straight values agree. Rows are
                // stride bytes apart, which may be more than 4 × 48.
                std::memcpy(&theirs_pixel, data + y * static_cast<std::uint32_t>(stride) + 4 * x, 4);
                // Each of the four 8-bit channels is compared separately.
                for (int shift = 0; shift < 32; shift += 8) {
                    const int d = std::abs(static_cast<int>((ours.at(x, y) >> shift) & 0xff) -
                                           static_cast<int>((theirs_pixel >> shift) & 0xff));
                    worst = std::max(worst, d);
                    total += d;
                }
            }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        // Edge pixels may differ by a little (cairo's coverage is sampled); whole shapes agree.
        EXPECT_LE(worst, 24) << scene.name;
        // Records each scene's worst difference as a test property in gtest's output.
        RecordProperty(scene.name + "_worst", worst);
        // The mean absolute difference per channel over all 48 × 48 × 4 values; 0.6 allows for
        // differing edge pixels but not for a shifted or missing shape.
        EXPECT_LE(total / (48 * 48 * 4), 0.6) << scene.name;
    }
}

} // namespace
} // namespace loom::gui

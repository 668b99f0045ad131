#pragma once
// `Canvas`: everything the editor draws with, one small interface over our own software
// rasteriser (`Raster`), so that every platform draws the same pixels: anti-aliased nonzero
// fills of paths made of lines, arcs and cubic Béziers; strokes with round or bevel joins and butt, round or square caps; solid and linear-gradient paint; a rectangular clip; source-over
// into a premultiplied BGRA `Image`. Coordinates are logical pixels, multiplied by the canvas
// scale (the host's scale factor) on their way to the image.
//
// Threads: a canvas and its image belong to one thread (the editor's, the host's main thread).

#include "loom/gui/image.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace loom::gui {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    bool contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

// A straight (not premultiplied) colour, 8 bits a channel.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

// A gradient along the line from `from` to `to`: `start` up to `from`, `end` from `to` on.
struct LinearGradient {
    Point from = {};
    Point to = {};
    Color start = {};
    Color end = {};
};

using Paint = std::variant<Color, LinearGradient>;

// A path: subpaths of lines, cubic Béziers and circular arcs, each open or closed.
class Path {
public:
    enum class Verb : std::uint8_t { Move, Line, Cubic, Close };

    Path& move_to(Point p);
    Path& line_to(Point p);
    Path& cubic_to(Point c1, Point c2, Point p);
    // A circular arc around `centre` from angle `from` to `to` (radians, clockwise on screen
    // for growing angles, 0 pointing right), joined to the current point by a line (or starting
    // a subpath when there is none).
    Path& arc(Point centre, float radius, float from, float to);
    Path& close();

    // Shapes as closed subpaths.
    Path& rect(Rect r);
    Path& rounded_rect(Rect r, float radius);
    Path& circle(Point centre, float radius);

    const std::vector<Verb>& verbs() const { return verb_list; }
    const std::vector<Point>& points() const { return point_list; }
    bool empty() const { return verb_list.empty(); }

private:
    std::vector<Verb> verb_list;
    std::vector<Point> point_list;
    bool open = false;
};

enum class Join : std::uint8_t { Round, Bevel };
enum class Cap : std::uint8_t { Butt, Round, Square };

struct Stroke {
    float width = 1.0f;
    Join join = Join::Round;
    Cap cap = Cap::Butt;
};

class Canvas {
public:
    virtual ~Canvas() = default;
    // Size of the drawing area in logical pixels.
    virtual float width() const = 0;
    virtual float height() const = 0;
    virtual void fill(const Path& path, const Paint& paint) = 0;
    virtual void stroke(const Path& path, const Stroke& style, const Paint& paint) = 0;
    // Later drawing touches only pixels inside `r` (logical pixels); replaces the clip before.
    virtual void clip(Rect r) = 0;
    virtual void reset_clip() = 0;
};

// The rasteriser: exact-area coverage of each pixel by the path's outline (accumulated signed
// area and cover per cell, summed along each row), nonzero winding for paths whose subpaths
// do not overlap with opposite directions, coverage capped at full.
class Raster final : public Canvas {
public:
    // Draws into `target`, which must outlive the raster; `scale` device pixels a logical one.
    Raster(Image& target, float scale = 1.0f);

    float width() const override { return static_cast<float>(image.width) / scale; }
    float height() const override { return static_cast<float>(image.height) / scale; }
    void fill(const Path& path, const Paint& paint) override;
    void stroke(const Path& path, const Stroke& style, const Paint& paint) override;
    void clip(Rect r) override;
    void reset_clip() override;

private:
    struct Polyline {
        std::vector<Point> points; // device pixels
        bool closed = false;
    };
    std::vector<Polyline> flatten(const Path& path) const;
    void add_line(Point p0, Point p1);
    void add_row_segment(Point p0, Point p1);
    void add_polygon(const std::vector<Point>& polygon, bool negative_orientation);
    void add_line_loop(const std::vector<Point>& loop);
    void composite(const Paint& paint);
    std::optional<std::array<int, 4>> whole_pixel_rect(const Path& path) const;

    Image& image;
    float scale = 1.0f;
    int clip_x0 = 0, clip_y0 = 0, clip_x1 = 0, clip_y1 = 0;
    std::vector<float> cells; // (width + 2) * height accumulation cells, zero between fills
    int touched_x0 = 0, touched_y0 = 0, touched_x1 = 0, touched_y1 = 0;
};

} // namespace loom::gui

/*
 * Builds paths as verbs plus points and draws them anti-aliased into an `Image` through a
 * `Raster`. `fill` and `stroke` first turn a path into polylines in device pixels, then into
 * signed cover deltas summed into `cells`, a float buffer of width + 2 columns per row.
 * `composite` then sweeps each touched row left to right, turns the running sum into coverage,
 * blends the paint premultiplied source-over inside the clip, and zeroes the cells again. Between
 * those calls, `cells` and the touched box are shared state: every `add_*` call must be followed
 * by a `composite` before the next paint is used.
 */
#include "loom/gui/canvas.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <numbers>

namespace loom::gui {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TOLERANCE = 0.05f; // device pixels a flattened curve may stray from the true one

Point lerp(Point a, Point b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Rounded x / 255 without a division, for products of two bytes; for example, 255 * 255 = 65025
// gives (65153 + 254) >> 8 = 255.
std::uint32_t div255(std::uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Packs the colour as one image word with alpha in the high byte and each channel scaled by alpha;
// for example, r 255, g 0, b 0, a 128 gives 0x80800000.
std::uint32_t premultiplied(Color c) {
    const std::uint32_t a = c.a;
    return a << 24 | div255(c.r * a) << 16 | div255(c.g * a) << 8 | div255(c.b * a);
}

// `v` rounded up to a whole count from `lo` to `hi`; not-a-number gives `lo`.
int count_of(float v, int lo, int hi) {
    // The negated comparisons send NaN to `lo`. For example, 2.3 with bounds 1 and 64 gives 3.
    if (!(v > static_cast<float>(lo))) return lo;
    if (!(v < static_cast<float>(hi))) return hi;
    return static_cast<int>(std::ceil(v));
}

// Segments for a circle of `radius` device pixels within the tolerance.
int circle_segments(float radius) {
    // The step is the angle whose chord strays by exactly TOLERANCE from the arc: r(1 -
    // cos(step/2)) = tol. For r = 10 the step is about 0.2 rad, giving 31.4, rounded up to 32
    // segments. Radii at or below the tolerance, and NaN, get 8.
    if (!(radius > TOLERANCE)) return 8;
    const float step = 2.0f * std::acos(1.0f - TOLERANCE / radius);
    return count_of(2.0f * PI / step, 8, 512);
}

// Evenly spaced vertices by increasing angle, starting at angle 0; it is only used as a dot for a
// round cap on a one-point stroke.
std::vector<Point> circle_polygon(Point centre, float radius) {
    const int n = circle_segments(radius);
    std::vector<Point> polygon(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * PI * static_cast<float>(i) / static_cast<float>(n);
        polygon[static_cast<std::size_t>(i)] = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    }
    return polygon;
}

} // namespace

// Each move starts a new subpath, which `flatten` turns into a new polyline.
Path& Path::move_to(Point p) {
    verb_list.push_back(Verb::Move);
    point_list.push_back(p);
    open = true;
    return *this;
}

Path& Path::line_to(Point p) {
    // With no open subpath, the first point becomes a move, so `flatten` always has a polyline to
    // append to.
    if (!open) return move_to(p);
    verb_list.push_back(Verb::Line);
    point_list.push_back(p);
    return *this;
}

Path& Path::cubic_to(Point c1, Point c2, Point p) {
    // With no open subpath, the curve starts at its first control point.
    if (!open) move_to(c1);
    verb_list.push_back(Verb::Cubic);
    point_list.insert(point_list.end(), {c1, c2, p});
    return *this;
}

Path& Path::arc(Point centre, float radius, float from, float to) {
    auto at = [&](float a) { return Point{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)}; };
    // Joins the arc to the current point with a straight edge, or starts a subpath at its first
    // point.
    line_to(at(from));
    const float sweep = to - from;
    // Splits the sweep into pieces of at most a quarter turn. The 1e-4 keeps an exact quarter turn
    // from rounding up to two pieces: π/2 gives 1, a full turn gives 4. The count is clamped to
    // 1..64.
    const int pieces = count_of(std::fabs(sweep) / (PI / 2.0f) - 1e-4f, 1, 64);
    const float step = sweep / static_cast<float>(pieces);
    // The usual handle length for one cubic matching an arc of `step`. A negative sweep gives a
    // negative `k`, which turns the handles the other way.
    const float k = 4.0f / 3.0f * std::tan(step / 4.0f) * radius;
    for (int i = 0; i < pieces; ++i) {
        const float a0 = from + step * static_cast<float>(i);
        // The last piece ends exactly at `to`, so rounding in `a0 + step` does not leave a gap at
        // the end point.
        const float a1 = i + 1 == pieces ? to : a0 + step;
        const Point p0 = at(a0), p3 = at(a1);
        cubic_to({p0.x - k * std::sin(a0), p0.y + k * std::cos(a0)}, {p3.x + k * std::sin(a1), p3.y - k * std::cos(a1)},
                 p3);
    }
    return *this;
}

Path& Path::close() {
    // Closing twice adds a single Close. Because `open` becomes false, the next `line_to` or
    // `cubic_to` starts a new subpath.
    if (open) verb_list.push_back(Verb::Close);
    open = false;
    return *this;
}

// This exact move, three lines, close sequence is the shape `whole_pixel_rect` recognises for the
// fast fill.
Path& Path::rect(Rect r) {
    return move_to({r.x, r.y})
        .line_to({r.x + r.w, r.y})
        .line_to({r.x + r.w, r.y + r.h})
        .line_to({r.x, r.y + r.h})
        .close();
}

Path& Path::rounded_rect(Rect r, float radius) {
    // The radius is clamped to half the shorter side, so opposite corners can meet but not cross.
    radius = std::clamp(radius, 0.0f, std::min(r.w, r.h) / 2.0f);
    if (radius == 0.0f) return rect(r);
    // Clearing `open` makes the first arc's `line_to` start a new subpath. Each later arc's
    // `line_to` draws one straight side, and `close` draws the top side back to the start.
    open = false;
    arc({r.x + r.w - radius, r.y + radius}, radius, -PI / 2.0f, 0.0f);
    arc({r.x + r.w - radius, r.y + r.h - radius}, radius, 0.0f, PI / 2.0f);
    arc({r.x + radius, r.y + r.h - radius}, radius, PI / 2.0f, PI);
    arc({r.x + radius, r.y + radius}, radius, PI, 1.5f * PI);
    return close();
}

Path& Path::circle(Point centre, float radius) {
    // A new subpath made of one full-turn arc, which is four cubics.
    open = false;
    arc(centre, radius, 0.0f, 2.0f * PI);
    return close();
}

// A scale that is zero, negative or NaN falls back to 1. The two extra columns per row hold deltas
// that `add_row_segment` writes at x up to width + 1, because x is clamped to [0, width] and the
// next cell also gets a share.
Raster::Raster(Image& target, float device_scale)
    : image(target), scale(device_scale > 0.0f ? device_scale : 1.0f),
      cells((std::size_t(target.width) + 2) * target.height, 0.0f) {
    reset_clip();
    // An empty touched box: minima start huge and maxima start at -1, so the first segment sets
    // them.
    touched_x0 = touched_y0 = 1 << 30;
    touched_x1 = touched_y1 = -1;
}

void Raster::clip(Rect r) {
    const auto w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    // The nearest pixel edge from 0 to `hi`; not-a-number gives 0.
    auto edge = [](float v, int hi) {
        if (!(v > 0.0f)) return 0;
        if (!(v < static_cast<float>(hi))) return hi;
        return static_cast<int>(std::lround(v));
    };
    // Logical units are scaled, then rounded to the nearest pixel edge; for example, at scale 2 an
    // x of 0.3 gives 0.6, which rounds to 1. The max on the far edges turns an inverted rectangle
    // into an empty clip instead of a negative one.
    clip_x0 = edge(r.x * scale, w);
    clip_y0 = edge(r.y * scale, h);
    clip_x1 = std::max(clip_x0, edge((r.x + r.w) * scale, w));
    clip_y1 = std::max(clip_y0, edge((r.y + r.h) * scale, h));
}

void Raster::reset_clip() {
    clip_x0 = clip_y0 = 0;
    clip_x1 = static_cast<int>(image.width);
    clip_y1 = static_cast<int>(image.height);
}

// Converts the path to device-pixel polylines, one for each Move. The Path methods always put a
// Move before a Line or Cubic, so `out.back()` exists when those verbs arrive.
std::vector<Raster::Polyline> Raster::flatten(const Path& path) const {
    std::vector<Polyline> out;
    const auto& pts = path.points();
    std::size_t at = 0;
    Point current{};
    auto device = [&](Point p) { return Point{p.x * scale, p.y * scale}; };
    for (const Path::Verb verb : path.verbs()) {
        switch (verb) {
        case Path::Verb::Move:
            current = device(pts[at++]);
            out.push_back({{current}, false});
            break;
        case Path::Verb::Line:
            current = device(pts[at++]);
            out.back().points.push_back(current);
            break;
        case Path::Verb::Cubic: {
            const Point p0 = current, p1 = device(pts[at]), p2 = device(pts[at + 1]), p3 = device(pts[at + 2]);
            at += 3;
            const float ddx = std::max(std::fabs(p0.x - 2 * p1.x + p2.x), std::fabs(p1.x - 2 * p2.x + p3.x));
            const float ddy = std::max(std::fabs(p0.y - 2 * p1.y + p2.y), std::fabs(p1.y - 2 * p2.y + p3.y));
            const float dd = std::hypot(ddx, ddy);
            // Uniform steps stray at most 0.75·dd/n² from the curve, where dd is the largest
            // second difference of the control points, so n = sqrt(0.75·dd / tol). For example, dd
            // = 10 gives sqrt(150) ≈ 12.2, so 13 steps, clamped to 1..256.
            const int n = count_of(std::sqrt(dd * 0.75f / TOLERANCE), 1, 256);
            for (int i = 1; i <= n; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(n);
                const Point a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
                const Point d = lerp(a, b, t), e = lerp(b, c, t);
                // Each point is found by de Casteljau at t = i/n. The last point is set to p3
                // exactly, so the next segment starts where this one ends.
                out.back().points.push_back(i == n ? p3 : lerp(d, e, t));
            }
            current = p3;
            break;
        }
        case Path::Verb::Close:
            out.back().closed = true;
            // After a close, a following curve starts from the subpath's first point.
            current = out.back().points.front();
            break;
        }
    }
    return out;
}

void Raster::add_line(Point p0, Point p1) {
    // A horizontal edge adds no vertical cover, so it is skipped. Non-finite ends are dropped
    // before they can reach the cells.
    if (p0.y == p1.y || !std::isfinite(p0.x + p0.y + p1.x + p1.y)) return;
    // Keep the part inside the rows 0..height: rows are independent, so the rest adds nothing.
    const auto h = static_cast<float>(image.height);
    const float lo = std::min(p0.y, p1.y), hi = std::max(p0.y, p1.y);
    if (hi <= 0.0f || lo >= h) return;
    auto at_y = [&](float y) { return Point{p0.x + (p1.x - p0.x) * (y - p0.y) / (p1.y - p0.y), y}; };
    Point a = p0, b = p1;
    // Ends outside the rows are moved along the line onto y = 0 or y = height.
    if (a.y < 0.0f) a = at_y(0.0f);
    if (a.y > h) a = at_y(h);
    if (b.y < 0.0f) b = at_y(0.0f);
    if (b.y > h) b = at_y(h);
    // Split where the line crosses the left and right edges; parts beyond them are moved onto
    // the edge, where they add the same cover to every pixel of the row inside.
    const auto w = static_cast<float>(image.width);
    Point pieces[4] = {a};
    int n = 1;
    for (const float edge : {0.0f, w}) {
        // There are at most two crossings, one on each vertical edge. An end lying exactly on an
        // edge adds no split point.
        if ((a.x < edge) != (b.x < edge) && a.x != edge && b.x != edge) {
            const float t = (edge - a.x) / (b.x - a.x);
            pieces[n++] = {edge, a.y + (b.y - a.y) * t};
        }
    }
    // With both edges crossed, the two split points are ordered by their progress from a toward b.
    // Multiplying by (b.y − a.y) makes the comparison hold for lines going up as well as down.
    if (n == 3 && (pieces[1].y - a.y) * (b.y - a.y) > (pieces[2].y - a.y) * (b.y - a.y))
        std::swap(pieces[1], pieces[2]);
    pieces[n++] = b;
    for (int i = 0; i + 1 < n; ++i) {
        Point s = pieces[i], e = pieces[i + 1];
        // The clamp puts parts left of the image on x = 0. There they add cover to every pixel of
        // the row, because the row sum starts at cell 0. Parts on the right land at x = width, in
        // cells past the last pixel.
        s.x = std::clamp(s.x, 0.0f, w);
        e.x = std::clamp(e.x, 0.0f, w);
        add_row_segment(s, e);
    }
}

// Spreads a segment's signed vertical extent over the cells of each row it crosses, so that a
// row's running sum gives each pixel's coverage. Downward segments add and upward ones subtract.
// For example, (1.5, 0) to (1.5, 1) puts 0.5 in cells 1 and 2, so pixel 1 comes out half covered
// and pixel 2 onward fully covered.
void Raster::add_row_segment(Point p0, Point p1) {
    if (p0.y == p1.y || !std::isfinite(p0.x + p0.y + p1.x + p1.y)) return;
    float dir = 1.0f;
    if (p0.y > p1.y) {
        std::swap(p0, p1);
        dir = -1.0f;
    }
    const std::size_t stride = std::size_t(image.width) + 2;
    const float dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    const float x_lo = std::min(p0.x, p1.x), x_hi = std::max(p0.x, p1.x);
    float x = p0.x;
    // `add_line` keeps y within 0..height, so rows start at 0 or more, and `y_end` is clamped so
    // no row past the image is written.
    const int y_start = static_cast<int>(std::floor(p0.y));
    const int y_end = std::min(static_cast<int>(image.height), static_cast<int>(std::ceil(p1.y)));
    touched_y0 = std::min(touched_y0, y_start);
    touched_y1 = std::max(touched_y1, y_end - 1);
    for (int y = y_start; y < y_end; ++y) {
        float* row = cells.data() + std::size_t(y) * stride;
        // `dy` is the part of the segment's height inside row y: the full 1 for middle rows, less
        // in the first and last rows.
        const float dy = std::min(static_cast<float>(y + 1), p1.y) - std::max(static_cast<float>(y), p0.y);
        // Kept between the ends: a nearly flat line's slope may be too steep for a float.
        float x_next = static_cast<float>(y + 1) >= p1.y ? p1.x : x + dxdy * dy;
        if (!(x_next >= x_lo)) x_next = x_lo;
        if (!(x_next <= x_hi)) x_next = x_hi;
        // This row's signed cover, shared out over the cells between x and x_next.
        const float d = dy * dir;
        const float x0 = std::min(x, x_next), x1 = std::max(x, x_next);
        const float x0_floor = std::floor(x0);
        const int x0i = static_cast<int>(x0_floor);
        const float x1_ceil = std::ceil(x1);
        const int x1i = static_cast<int>(x1_ceil);
        touched_x0 = std::min(touched_x0, x0i);
        // At least x0i + 1, because the one-cell branch writes that cell even when x1 is a whole
        // number.
        touched_x1 = std::max(touched_x1, std::max(x1i, x0i + 1));
        // The segment stays inside one pixel column in this row. The part of the pixel right of
        // its midpoint gets the cover here, and the rest goes to the next cell, so the sum reaches
        // the full d one pixel further on.
        if (x1i <= x0i + 1) {
            const float xmf = 0.5f * (x + x_next) - x0_floor;
            row[x0i] += d - d * xmf;
            row[x0i + 1] += d * xmf;
        } else {
            // It spans several columns. `s` is cover per unit of x, `a0` is the triangle of cover
            // in the first pixel and `am` is the triangle in the last. The pixels in between each
            // get a full s.
            const float s = 1.0f / (x1 - x0);
            const float x0f = x0 - x0_floor;
            const float a0 = 0.5f * s * (1.0f - x0f) * (1.0f - x0f);
            const float x1f = x1 - x1_ceil + 1.0f;
            const float am = 0.5f * s * x1f * x1f;
            row[x0i] += d * a0;
            if (x1i == x0i + 2) {
                row[x0i + 1] += d * (1.0f - a0 - am);
            } else {
                // `a1` is the running cover at the end of the second pixel: the first triangle
                // plus one unit of s. The loop adds s for each middle pixel, and the last full
                // pixel gets whatever is left, so the deltas add up to d.
                const float a1 = s * (1.5f - x0f);
                row[x0i + 1] += d * (a1 - a0);
                for (int xi = x0i + 2; xi < x1i - 1; ++xi) row[xi] += d * s;
                const float a2 = a1 + static_cast<float>(x1i - x0i - 3) * s;
                row[x1i - 1] += d * (1.0f - a2 - am);
            }
            // This delta lands one cell past the last touched pixel, so the running sum reaches
            // the full d there and stays there.
            row[x1i] += d * am;
        }
        x = x_next;
    }
}

void Raster::add_polygon(const std::vector<Point>& polygon, bool negative_orientation) {
    const std::size_t n = polygon.size();
    if (n < 3) return;
    float area = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    // The shoelace sum's sign gives the winding. The edges are reversed when needed so the polygon
    // ends with negative area when `negative_orientation` is set, and positive area otherwise.
    const bool flip = (area < 0.0f) != negative_orientation;
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % n];
        if (flip)
            add_line(b, a);
        else
            add_line(a, b);
    }
}

void Raster::composite(const Paint& paint) {
    const std::size_t stride = std::size_t(image.width) + 2;
    const int y0 = std::max(touched_y0, 0), y1 = std::min(touched_y1, static_cast<int>(image.height) - 1);
    // The x range runs to width + 1, so the two extra columns are cleared too.
    const int x0 = std::max(touched_x0, 0), x1 = std::min(touched_x1, static_cast<int>(image.width) + 1);
    const Color* solid = std::get_if<Color>(&paint);
    const std::uint32_t solid_pixel = solid ? premultiplied(*solid) : 0;
    const LinearGradient* gradient = std::get_if<LinearGradient>(&paint);
    Point g0{}, gd{};
    float g_len2 = 0.0f;
    if (gradient) {
        g0 = {gradient->from.x * scale, gradient->from.y * scale};
        gd = {gradient->to.x * scale - g0.x, gradient->to.y * scale - g0.y};
        g_len2 = gd.x * gd.x + gd.y * gd.y;
    }
    // Scales a premultiplied source by coverage c out of 255, then draws it source-over: each
    // destination channel keeps (255 − source alpha)/255 of itself.
    auto blend = [](std::uint32_t src, std::uint32_t c, std::uint32_t dst) {
        if (c != 255) {
            src = div255((src >> 24) * c) << 24 | div255(((src >> 16) & 0xff) * c) << 16 |
                  div255(((src >> 8) & 0xff) * c) << 8 | div255((src & 0xff) * c);
        }
        const std::uint32_t keep = 255 - (src >> 24);
        return ((src >> 24) + div255((dst >> 24) * keep)) << 24 |
               (((src >> 16) & 0xff) + div255(((dst >> 16) & 0xff) * keep)) << 16 |
               (((src >> 8) & 0xff) + div255(((dst >> 8) & 0xff) * keep)) << 8 |
               ((src & 0xff) + div255((dst & 0xff) * keep));
    };
    // Projects the pixel centre onto the gradient's axis in device pixels, clamped to 0..1. For
    // example, from (0, 0) to (10, 0) at scale 1, pixel 4 has its centre at 4.5, so t = 0.45. A
    // zero-length gradient gives its start colour. Channels are mixed straight, then
    // premultiplied.
    auto gradient_at = [&](int x, int y) {
        float t = 0.0f;
        if (g_len2 > 0.0f)
            t = std::clamp(
                ((static_cast<float>(x) + 0.5f - g0.x) * gd.x + (static_cast<float>(y) + 0.5f - g0.y) * gd.y) / g_len2,
                0.0f, 1.0f);
        auto mix = [t](std::uint8_t a, std::uint8_t b) {
            return static_cast<std::uint8_t>(
                std::lround(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t));
        };
        return premultiplied({mix(gradient->start.r, gradient->end.r), mix(gradient->start.g, gradient->end.g),
                              mix(gradient->start.b, gradient->end.b), mix(gradient->start.a, gradient->end.a)});
    };
    // An opaque solid colour at full coverage simply replaces the pixel, with no blend.
    const bool opaque = solid && (solid_pixel >> 24) == 255;
    for (int y = y0; y <= y1; ++y) {
        float* row = cells.data() + std::size_t(y) * stride;
        std::uint32_t* out = image.pixels.data() + std::size_t(y) * image.width;
        // Left of the clip and right of it the cells are only summed and cleared.
        const bool row_in = y >= clip_y0 && y < clip_y1;
        // Rows outside the clip set `in0` and `in1` past the end, so their cells are only summed
        // and cleared.
        const int in0 = row_in ? std::clamp(clip_x0, x0, x1 + 1) : x1 + 1;
        const int in1 = row_in ? std::clamp(clip_x1, in0, x1 + 1) : x1 + 1;
        float acc = 0.0f;
        int x = x0;
        for (; x < in0; ++x) {
            acc += row[x];
            row[x] = 0.0f;
        }
        for (; x < in1; ++x) {
            acc += row[x];
            row[x] = 0.0f;
            // Coverage is the absolute running sum, capped at 1. Opposite windings cancel, and
            // overlapping shapes with the same winding saturate instead of going over 1.
            const float cover = std::min(1.0f, std::fabs(acc));
            const auto c = static_cast<std::uint32_t>(cover * 255.0f + 0.5f);
            if (c == 0) continue;
            if (opaque && c == 255) {
                out[x] = solid_pixel;
                continue;
            }
            out[x] = blend(solid ? solid_pixel : gradient_at(x, y), c, out[x]);
        }
        // Clears the cells right of the clip, keeping every cell zero between fills.
        for (; x <= x1; ++x) row[x] = 0.0f;
    }
    // Resets the touched box to empty for the next fill or stroke.
    touched_x0 = touched_y0 = 1 << 30;
    touched_x1 = touched_y1 = -1;
}

// The device rectangle a path of one axis-aligned rectangle on whole pixels covers, if it is one.
std::optional<std::array<int, 4>> Raster::whole_pixel_rect(const Path& path) const {
    using V = Path::Verb;
    const auto& v = path.verbs();
    const auto& p = path.points();
    // Only the exact shape `Path::rect` builds qualifies; any other verb sequence takes the
    // coverage path.
    if (v.size() != 5 || v[0] != V::Move || v[1] != V::Line || v[2] != V::Line || v[3] != V::Line || v[4] != V::Close)
        return std::nullopt;
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = p[static_cast<std::size_t>(i)].x * scale;
        ys[i] = p[static_cast<std::size_t>(i)].y * scale;
        // The corners must be whole device pixels. The 1e6 bound keeps the later int conversions
        // in range.
        if (xs[i] != std::floor(xs[i]) || ys[i] != std::floor(ys[i]) || std::fabs(xs[i]) > 1e6f ||
            std::fabs(ys[i]) > 1e6f)
            return std::nullopt;
    }
    // `a` accepts corners where the first edge is horizontal, as `rect` makes them. `b` accepts
    // corners where the first edge is vertical.
    const bool a = xs[0] == xs[3] && xs[1] == xs[2] && ys[0] == ys[1] && ys[2] == ys[3];
    const bool b = xs[0] == xs[1] && xs[2] == xs[3] && ys[0] == ys[3] && ys[1] == ys[2];
    if (!a && !b) return std::nullopt;
    const auto w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    auto cx = [&](float x) { return static_cast<int>(std::clamp(x, 0.0f, w)); };
    auto cy = [&](float y) { return static_cast<int>(std::clamp(y, 0.0f, h)); };
    const float left = std::min(xs[0], xs[2]), right = std::max(xs[0], xs[2]);
    const float top = std::min(ys[0], ys[2]), bottom = std::max(ys[0], ys[2]);
    // The result is clamped to the image and intersected with the clip. It may be empty, in which
    // case the fill loops do nothing.
    return std::array<int, 4>{std::max(cx(left), clip_x0), std::max(cy(top), clip_y0), std::min(cx(right), clip_x1),
                              std::min(cy(bottom), clip_y1)};
}

void Raster::fill(const Path& path, const Paint& paint) {
    // A solid rectangle on whole pixels covers its pixels fully and nothing else: the same
    // pixels as the coverage path gives, without it.
    if (const Color* solid = std::get_if<Color>(&paint)) {
        // A full-coverage blend here equals `composite` with c = 255, pixel for pixel.
        if (const auto r = whole_pixel_rect(path)) {
            const std::uint32_t src = premultiplied(*solid);
            const std::uint32_t keep = 255 - (src >> 24);
            for (int y = (*r)[1]; y < (*r)[3]; ++y) {
                std::uint32_t* out = image.pixels.data() + std::size_t(y) * image.width;
                for (int x = (*r)[0]; x < (*r)[2]; ++x) {
                    if (keep == 0) {
                        out[x] = src;
                        continue;
                    }
                    const std::uint32_t dst = out[x];
                    out[x] = ((src >> 24) + div255((dst >> 24) * keep)) << 24 |
                             (((src >> 16) & 0xff) + div255(((dst >> 16) & 0xff) * keep)) << 16 |
                             (((src >> 8) & 0xff) + div255(((dst >> 8) & 0xff) * keep)) << 8 |
                             ((src & 0xff) + div255((dst & 0xff) * keep));
                }
            }
            return;
        }
    }
    // Every polyline is filled as closed: the last edge back to the first point is added even
    // without a Close.
    for (const Polyline& line : flatten(path)) {
        const std::size_t n = line.points.size();
        for (std::size_t i = 0; i + 1 < n; ++i) add_line(line.points[i], line.points[i + 1]);
        if (n > 1) add_line(line.points[n - 1], line.points[0]);
    }
    composite(paint);
}

// The half width is in device pixels. A width that is zero, negative or NaN draws nothing.
void Raster::stroke(const Path& path, const Stroke& style, const Paint& paint) {
    const float hw = style.width * scale / 2.0f;
    if (!(hw > 0.0f)) return;
    // Each polyline becomes one outline: along the left side, around the end cap, back along the
    // right side and around the start cap (a closed polyline: the two sides as two loops).
    // Outer corners get the join; inner corners pass through the vertex, so what overlaps there
    // lies inside the stroke and the edges keep their exact coverage.
    for (Polyline& line : flatten(path)) {
        // Repeated points are dropped because a zero-length segment would divide by zero in
        // `normal`.
        std::vector<Point> pts;
        for (const Point p : line.points)
            if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
        // When a closed polyline ends where it began, the repeated point is dropped, so a loop has
        // no zero-length closing segment.
        if (line.closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y)
            pts.pop_back();
        // A single point draws a dot only with a round cap. Butt and square caps draw nothing for
        // it.
        if (pts.size() == 1) {
            if (style.cap == Cap::Round) add_polygon(circle_polygon(pts[0], hw), true);
            continue;
        }
        // A closed polyline of two points has no area, so it is stroked as an open line out and
        // back.
        const bool closed = line.closed && pts.size() > 2;
        if (!closed && line.closed) pts.push_back(pts.front());
        // Points on a circle of the half width around `centre`, from offset `from` to offset `to`.
        // With `clockwise` the angle increases, which turns clockwise on screen with y pointing
        // down. The count scales the full-circle segment count by the fraction of a turn swept,
        // and both ends are included.
        auto arc_points = [&](std::vector<Point>& out, Point centre, Point from, Point to, bool clockwise) {
            float a0 = std::atan2(from.y, from.x), a1 = std::atan2(to.y, to.x);
            if (clockwise && a1 < a0) a1 += 2.0f * PI;
            if (!clockwise && a1 > a0) a1 -= 2.0f * PI;
            const int steps =
                count_of(std::fabs(a1 - a0) / (2.0f * PI) * static_cast<float>(circle_segments(hw)), 1, 512);
            for (int k = 0; k <= steps; ++k) {
                const float a = a0 + (a1 - a0) * static_cast<float>(k) / static_cast<float>(steps);
                out.push_back({centre.x + hw * std::cos(a), centre.y + hw * std::sin(a)});
            }
        };
        // One side of the polyline `p` (left of its direction of travel), corners included.
        auto side = [&](const std::vector<Point>& p, bool loop, std::vector<Point>& out) {
            const std::size_t n = p.size();
            const std::size_t segments = loop ? n : n - 1;
            // The segment direction turned a quarter turn toward the left of travel in y-down
            // coordinates, with length hw; for example, heading (1, 0) gives (0, −hw).
            auto normal = [&](std::size_t i) {
                const Point a = p[i % n], b = p[(i + 1) % n];
                const float len = std::hypot(b.x - a.x, b.y - a.y);
                return Point{(b.y - a.y) / len * hw, -(b.x - a.x) / len * hw};
            };
            for (std::size_t i = 0; i < segments; ++i) {
                const Point a = p[i], b = p[(i + 1) % n], nm = normal(i);
                out.push_back({a.x + nm.x, a.y + nm.y});
                out.push_back({b.x + nm.x, b.y + nm.y});
                // On an open side, the last segment gets no corner after it; the cap follows
                // instead.
                if (!loop && i + 1 == segments) break;
                const Point next = normal(i + 1);
                const Point d0{b.x - a.x, b.y - a.y}, c = p[(i + 2) % n];
                // The cross product is positive for a right turn on screen, for example heading
                // (1, 0) and then (0, 1). Any join other than round adds no points here, so the
                // outline goes straight from one offset to the next.
                const float turn = d0.x * (c.y - b.y) - d0.y * (c.x - b.x);
                if (turn > 0.0f) { // a right turn: the left side is the outer side of this corner
                    if (style.join == Join::Round) arc_points(out, b, nm, next, true);
                } else {
                    out.push_back(b);
                }
            }
        };
        auto cap = [&](std::vector<Point>& out, Point end, Point from) {
            // `from` is the offset of the side just finished; the cap turns to its opposite.
            if (style.cap == Cap::Round) {
                arc_points(out, end, from, {-from.x, -from.y}, true);
            } else if (style.cap == Cap::Square) {
                // `along` is `from` turned a quarter turn, pointing past the end by hw. The square
                // cap's two corners extend both sides that far. A butt cap adds nothing, so the
                // outline crosses straight from one side to the other.
                const Point along{-from.y, from.x};
                out.push_back({end.x + from.x + along.x, end.y + from.y + along.y});
                out.push_back({end.x - from.x + along.x, end.y - from.y + along.y});
            }
        };
        // The left side of the reversed polyline is the right side of the original.
        std::vector<Point> reversed(pts.rbegin(), pts.rend());
        if (closed) {
            std::vector<Point> left, right;
            // The two loops run in opposite directions, so inside a simple closed shape the inner
            // loop's cover cancels the outer's, leaving only the ring between them.
            side(pts, true, left);
            side(reversed, true, right);
            add_line_loop(left);
            add_line_loop(right);
            continue;
        }
        std::vector<Point> outline;
        side(pts, false, outline);
        const std::size_t m = pts.size();
        // The offset of the last side point from the end point, so the cap starts where the side
        // stopped.
        const Point last_offset{outline.back().x - pts[m - 1].x, outline.back().y - pts[m - 1].y};
        cap(outline, pts[m - 1], last_offset);
        side(reversed, false, outline);
        const Point first_offset{outline.back().x - pts[0].x, outline.back().y - pts[0].y};
        cap(outline, pts[0], first_offset);
        add_line_loop(outline);
    }
    composite(paint);
}

// Adds each edge of the loop, including the one from the last point back to the first.
void Raster::add_line_loop(const std::vector<Point>& loop) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) add_line(loop[i], loop[(i + 1) % n]);
}

} // namespace loom::gui

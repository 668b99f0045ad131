/*
 * Draws text as filled vector outlines, using a font file found through fontconfig and read with
 * FreeType. Each glyph is loaded once in unscaled font units, converted to a path with y pointing
 * down, and cached by code point in the shared `Face`. Measuring and drawing decode UTF-8 the same
 * way and scale by size over units per em. All glyphs of one string are placed into a single path
 * that is filled once.
 */
#include "loom/gui/text.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace loom::gui {

namespace {

// The next code point of `text` at `at`, moving `at` past it; invalid UTF-8 gives U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    // The caller must ensure `at` is within `text`.
    const auto b0 = static_cast<unsigned char>(text[at++]);
    if (b0 < 0x80) return b0;
    int extra = b0 >= 0xf0 && b0 < 0xf5 ? 3 : b0 >= 0xe0 ? 2 : b0 >= 0xc2 && b0 < 0xe0 ? 1 : -1;
    if (extra < 0) return 0xfffd;
    // Keeps the payload bits of the lead byte. For C3 A9 this keeps 0x03, and the continuation
    // byte then gives 0x03 << 6 | 0x29 = U+00E9.
    char32_t c = b0 & (0x3f >> extra);
    for (int i = 0; i < extra; ++i) {
        // A missing or bad continuation byte gives U+FFFD and leaves `at` on that byte, so it is
        // read again as the next code point.
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80) return 0xfffd;
        c = c << 6 | (static_cast<unsigned char>(text[at++]) & 0x3f);
    }
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values past U+10FFFF and surrogates.
    if (c < least[extra] || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return 0xfffd;
    return c;
}

struct Glyph {
    Path outline;      // font units, y pointing down
    float advance = 0; // font units
};

// Carries the path being built and the current point through FreeType's callbacks; quadratic
// segments need that point to be converted.
struct Outliner {
    Path* path;
    FT_Vector last{};
};

// FreeType's y points up, and the canvas's y points down.
Point to_point(const FT_Vector* v) { return {static_cast<float>(v->x), -static_cast<float>(v->y)}; }

} // namespace

struct Font::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float units_per_em = 2048.0f;
    std::unordered_map<char32_t, Glyph> glyphs;

    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // Returns the cached glyph, loading it on first use. A glyph that fails to load is cached with
    // an empty outline and zero advance, so it is not retried.
    const Glyph& glyph(char32_t c) {
        if (auto it = glyphs.find(c); it != glyphs.end()) return it->second;
        Glyph g;
        const FT_UInt index = FT_Get_Char_Index(face, c);
        // No scaling or hinting, so outlines and advances are in font units and scale exactly by
        // size.
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
            g.advance = static_cast<float>(face->glyph->advance.x);
            if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
                FT_Outline_Funcs funcs{};
                funcs.move_to = [](const FT_Vector* to, void* user) {
                    auto* o = static_cast<Outliner*>(user);
                    // Closes the previous contour before starting a new one.
                    o->path->close();
                    o->path->move_to(to_point(to));
                    o->last = *to;
                    return 0;
                };
                funcs.line_to = [](const FT_Vector* to, void* user) {
                    auto* o = static_cast<Outliner*>(user);
                    o->path->line_to(to_point(to));
                    o->last = *to;
                    return 0;
                };
                funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
                    auto* o = static_cast<Outliner*>(user);
                    const Point p0 = to_point(&o->last), q = to_point(control), p = to_point(to);
                    // Exact conversion of a quadratic curve to a cubic: each cubic control point
                    // lies two thirds of the way from an end point toward the quadratic control.
                    o->path->cubic_to({p0.x + (q.x - p0.x) * 2.0f / 3.0f, p0.y + (q.y - p0.y) * 2.0f / 3.0f},
                                      {p.x + (q.x - p.x) * 2.0f / 3.0f, p.y + (q.y - p.y) * 2.0f / 3.0f}, p);
                    o->last = *to;
                    return 0;
                };
                funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
                    auto* o = static_cast<Outliner*>(user);
                    o->path->cubic_to(to_point(c1), to_point(c2), to_point(to));
                    o->last = *to;
                    return 0;
                };
                Outliner outliner{&g.outline};
                FT_Outline_Decompose(&face->glyph->outline, &funcs, &outliner);
                g.outline.close();
            }
        }
        return glyphs.emplace(c, std::move(g)).first->second;
    }
};

Font::Font(std::unique_ptr<Face> f) : face(std::move(f)) {}
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

// Takes only a font whose family name matches `family` exactly. Any other family fontconfig
// substitutes is refused rather than used.
Result<Font> Font::open(std::string_view family) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return fail("fontconfig could not load its configuration");
    std::string name(family);
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    std::string file;
    int index = 0;
    if (pattern) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* path = nullptr;
            FcChar8* found_family = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
                FcPatternGetString(match, FC_FAMILY, 0, &found_family) == FcResultMatch &&
                name == reinterpret_cast<const char*>(found_family)) {
                file = reinterpret_cast<const char*>(path);
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    if (file.empty()) return fail("no font of the family " + name);
    auto f = std::make_unique<Face>();
    // The library and face belong to `f`, so every early return here frees them through `Face`'s
    // destructor.
    if (FT_Init_FreeType(&f->library) != 0) return fail("freetype could not start");
    // Bitmap-only fonts are refused, since glyphs are read as outlines.
    if (FT_New_Face(f->library, file.c_str(), index, &f->face) != 0 || !FT_IS_SCALABLE(f->face))
        return fail("the font file " + file + " cannot be read");
    f->units_per_em = static_cast<float>(f->face->units_per_EM);
    return Font(std::move(f));
}

// Sums advances without kerning and scales them: advance 1024 at size 11 with 2048 units per em
// gives 5.5.
float Font::width(std::string_view text, float size) {
    float units = 0.0f;
    for (std::size_t at = 0; at < text.size();) units += face->glyph(next_code_point(text, at)).advance;
    return units * size / face->units_per_em;
}

void Font::draw(Canvas& canvas, std::string_view text, float x, float baseline, float size, Align align,
                const Paint& paint) {
    // Centred text moves left by half its width, and right-aligned text by all of it.
    if (align != Align::Left) x -= width(text, size) * (align == Align::Centre ? 0.5f : 1.0f);
    const float k = size / face->units_per_em;
    Path all;
    float pen = 0.0f;
    for (std::size_t at = 0; at < text.size();) {
        const Glyph& g = face->glyph(next_code_point(text, at));
        const auto& points = g.outline.points();
        std::size_t p = 0;
        // Consumes points in step with the verbs: one for move and line, three for cubic, none for
        // close.
        for (const Path::Verb verb : g.outline.verbs()) {
            // Offsets by the pen position in font units, then scales into canvas coordinates
            // around the baseline.
            auto place = [&](Point q) { return Point{x + (pen + q.x) * k, baseline + q.y * k}; };
            switch (verb) {
            case Path::Verb::Move: all.move_to(place(points[p++])); break;
            case Path::Verb::Line: all.line_to(place(points[p++])); break;
            case Path::Verb::Cubic:
                all.cubic_to(place(points[p]), place(points[p + 1]), place(points[p + 2]));
                p += 3;
                break;
            case Path::Verb::Close: all.close(); break;
            }
        }
        pen += g.advance;
    }
    canvas.fill(all, paint);
}

} // namespace loom::gui

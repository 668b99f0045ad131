#pragma once
// Text: glyph outlines of the platform's font drawn through the same rasteriser as everything
// else. On Linux the font is "DejaVu Sans", found through fontconfig at run time, its outlines
// read with FreeType, unhinted, so text is the same at every size and scale.
//
// Threads: a `Font` belongs to one thread (the host's main thread).

#include "loom/core/result.hpp"
#include "loom/gui/canvas.hpp"

#include <memory>
#include <string_view>

namespace loom::gui {

enum class Align : std::uint8_t { Left, Centre, Right };

class Font {
public:
    // [main-thread] The face fontconfig gives for `family`; an error when there is none or its
    // file cannot be read.
    static Result<Font> open(std::string_view family = "DejaVu Sans");

    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;
    ~Font();

    // Width of `text` (UTF-8; invalid bytes show as U+FFFD) at `size` logical pixels.
    float width(std::string_view text, float size);
    // Draws `text` with its baseline at `baseline`; `x` is its left end, centre or right end.
    void draw(Canvas& canvas, std::string_view text, float x, float baseline, float size, Align align,
              const Paint& paint);

    struct Face;

private:
    explicit Font(std::unique_ptr<Face> f);
    std::unique_ptr<Face> face;
};

} // namespace loom::gui

#pragma once
// `Image`: a premultiplied BGRA pixel buffer, one 32-bit word per pixel (blue in the low byte,
// alpha in the high byte), rows top to bottom without padding; the layout an X11 window of
// depth 24 or 32 and a Win32 DIB section take as they are. PNG files of it, for reference
// images and screenshots.

#include "loom/core/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace loom::gui {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels = {}; // width * height words

    static Image blank(std::uint32_t width, std::uint32_t height, std::uint32_t fill = 0);
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

// [any-thread] The image as a PNG file of 8-bit RGBA (un-premultiplied, so any viewer shows it),
// compressed with our own deflate (fixed codes, greedy matches), so the same image always gives
// the same bytes.
std::string to_png(const Image& image);

// [any-thread] An image read back from a PNG file that `to_png` wrote (8-bit RGBA, no filter,
// stored or fixed-code blocks); an error for any other file. Un-premultiplied pixels are premultiplied again, so an
// image whose pixels `to_png` kept exactly reads back equal.
Result<Image> from_png(std::string_view bytes);

} // namespace loom::gui

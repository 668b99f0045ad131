#pragma once
// Reference images for the drawing tests: PNG files in tests/references/ made by this code.
// With LOOM_UPDATE_REFERENCES=1 in the environment a test writes its image as the reference
// instead of comparing (review the pictures before committing them).

#include "loom/gui/image.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace loom::test {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The reference image `name` (an empty image when it cannot be read).
inline gui::Image read_reference(const std::string& name) {
    auto image = gui::from_png(read_file(std::string(LOOM_GUI_REFERENCES) + "/" + name + ".png"));
    return image ? std::move(*image) : gui::Image{};
}

// Whether `image` equals the reference `name` pixel for pixel (its PNG bytes, too).
inline ::testing::AssertionResult matches_reference(const gui::Image& image, const std::string& name) {
    const std::string path = std::string(LOOM_GUI_REFERENCES) + "/" + name + ".png";
    const std::string png = gui::to_png(image);
    if (const char* update = std::getenv("LOOM_UPDATE_REFERENCES"); update && std::string(update) == "1") {
        write_file(path, png);
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    const auto reference = gui::from_png(read_file(path));
    if (!reference) return ::testing::AssertionFailure() << path << ": " << reference.error();
    if (reference->width != image.width || reference->height != image.height)
        return ::testing::AssertionFailure()
               << name << ": " << image.width << "x" << image.height << " against the reference's " << reference->width
               << "x" << reference->height;
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        if (image.pixels[i] != reference->pixels[i] && differ++ == 0) first = i;
    if (differ == 0 && png == read_file(path)) return ::testing::AssertionSuccess();
    const std::string actual = ::testing::TempDir() + name + ".actual.png";
    write_file(actual, png);
    std::ostringstream what;
    what << name << ": " << differ << " pixels differ, the first at (" << first % image.width << ", "
         << first / image.width << "); this image is " << actual;
    return ::testing::AssertionFailure() << what.str();
}

} // namespace loom::test

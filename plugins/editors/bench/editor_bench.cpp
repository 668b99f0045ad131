// A full redraw of each plug-in's editor (background, frames, widgets, texts and Kiln's curve,
// which runs its gain and shaper on a ramp) into the window's image, at 1x and 2x scale.

#include "editors.hpp"

#include "loom/gui/editor.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void redraw(benchmark::State& state, std::size_t row, float scale) {
    const auto& r = loom::test::editor_rows()[row];
    const auto plugin = r.make();
    auto font = loom::gui::Font::open();
    if (!font) {
        state.SkipWithError(font.error().c_str());
        return;
    }
    loom::gui::Editor editor(plugin->params(), *r.design, std::move(*font), {});
    auto image = loom::gui::Image::blank(static_cast<std::uint32_t>(std::ceil(editor.width() * scale)),
                                         static_cast<std::uint32_t>(std::ceil(editor.height() * scale)));
    loom::gui::Raster raster(image, scale);
    editor.draw(raster); // glyph outlines are read once, on first use
    for (auto _ : state) {
        editor.draw(raster);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["pixels"] = static_cast<double>(image.pixels.size());
}

void BM_KilnRedraw1x(benchmark::State& state) { redraw(state, 0, 1.0f); }
void BM_KilnRedraw2x(benchmark::State& state) { redraw(state, 0, 2.0f); }
void BM_ReelRedraw2x(benchmark::State& state) { redraw(state, 1, 2.0f); }

BENCHMARK(BM_KilnRedraw1x)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KilnRedraw2x)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReelRedraw2x)->Unit(benchmark::kMicrosecond);

} // namespace

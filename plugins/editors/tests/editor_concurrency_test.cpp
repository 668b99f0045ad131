// The editor on the main thread while the audio thread processes: the editor reads the values
// it shows from the parameter cells and writes the user's changes into them, and neither side
// waits for the other. Run under ThreadSanitizer by the `tsan` preset (label `concurrency`).

#include "editors.hpp"

#include "loom/gui/editor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <span>
#include <thread>
#include <vector>

namespace loom::gui {
namespace {

TEST(EditorConcurrency, DrawsAndDragsWhileTheAudioThreadProcesses) {
    for (const auto& row : test::editor_rows()) {
        auto plugin = row.make();
        ParamSet params = plugin->params();
        plugin->prepare({.max_frames = 64, .sample_rate = 48000.0f, .channels = 2});
        auto font = Font::open();
        ASSERT_TRUE(font) << font.error();
        Editor editor(params, *row.design, std::move(*font),
                      {.perform = [&params](std::size_t i, float v) { params.at(i).set(v); }});
        Image image = Image::blank(static_cast<std::uint32_t>(std::ceil(editor.width())),
                                   static_cast<std::uint32_t>(std::ceil(editor.height())));
        Raster raster(image);

        std::atomic<bool> stop{false};
        std::atomic<bool> finite{true};
        std::thread audio([&] {
            std::vector<float> left(64), right(64);
            const std::span<float> channels[] = {left, right};
            for (int n = 0; !stop.load(std::memory_order_relaxed) || n < 50; ++n) {
                for (std::size_t i = 0; i < 64; ++i)
                    left[i] = right[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
                plugin->process(channels, {});
                for (const float s : left)
                    if (!std::isfinite(s)) finite.store(false, std::memory_order_relaxed);
            }
        });
        // Drag every knob up and down and click every switch and button, redrawing as a host's
        // idle would.
        for (const Widget& w : editor.widgets().widgets) {
            const Point centre{w.area.x + w.area.w / 2, w.area.y + 46};
            editor.press(centre, {}, 0);
            for (int step = 0; step < 10; ++step) {
                editor.move({centre.x, centre.y + static_cast<float>(step % 5 - 2) * 30}, {});
                if (editor.needs_redraw()) editor.draw(raster);
            }
            editor.release(centre);
            editor.draw(raster);
        }
        stop.store(true, std::memory_order_relaxed);
        audio.join();
        EXPECT_TRUE(finite.load()) << row.name;
    }
}

} // namespace
} // namespace loom::gui

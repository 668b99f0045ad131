#pragma once
// The window layer: the one seam between the editor and a platform's windows. A `Window` is a
// child of the host's window that shows an image and reports the pointer; it never runs a loop
// of its own: the host's main thread calls `poll` when the window's descriptor is readable and
// on its timer, and gets the events that arrived.
//
// Linux: XCB (xcb_window.cpp). Windows (a Win32 child window) and macOS (a Cocoa NSView) fill
// the same interface in files of their own when those platforms are built.
//
// Threads: a window belongs to the host's main thread; windows of one process share one
// connection to the display, which the first opens and the last closes.

#include "loom/gui/canvas.hpp"
#include "loom/gui/image.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace loom::gui {

struct WindowEvent {
    enum class Kind : std::uint8_t { Press, Move, Release, Expose };
    Kind kind = Kind::Expose;
    Point at = {};     // device pixels from the window's top left
    bool fine = false; // shift or control held
    std::uint64_t time_ms = 0;
};

class Window {
public:
    virtual ~Window() = default;
    // The platform's handle of the window (an X11 window id).
    virtual std::uintptr_t handle() const = 0;
    // A descriptor that becomes readable when events wait (the display connection), or -1.
    virtual int fd() const = 0;
    // [main-thread] Takes the events that arrived for this window; never waits.
    virtual std::vector<WindowEvent> poll() = 0;
    // [main-thread] Shows `image` (device pixels, the window's size) and sends it at once.
    virtual void present(const Image& image) = 0;
    // [main-thread] A new size in device pixels.
    virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
};

// [main-thread] A window of `width` x `height` device pixels inside `parent` (an X11 window id
// on Linux), shown at once; nothing when there is no display or the parent does not exist.
std::unique_ptr<Window> open_window(std::uintptr_t parent, std::uint32_t width, std::uint32_t height);

} // namespace loom::gui

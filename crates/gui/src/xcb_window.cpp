// The window layer on Linux: XCB. Every window of the process shares one connection, opened by
// the first and closed by the last; whichever window polls drains the connection and hands each
// event to the window it belongs to.

#include "loom/gui/window.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>

namespace loom::gui {

namespace {

// Opens child windows under a host-given parent on one process-wide XCB connection, draws images
// into them and turns left-button presses, releases, drags and final exposes into window events.
// The Connection returned by shared() counts its users: open_window connects when the count is
// zero and then increments it, and each XcbWindow destructor decrements it and disconnects when it
// reaches zero. Every member that touches the connection takes its mutex first. Any window's
// poll() drains all pending events into per-window queues keyed by X window id, then returns and
// clears only its own queue, so events for other windows wait until those windows poll.
struct Connection {
    std::mutex lock;
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    int users = 0;
    std::map<xcb_window_t, std::deque<WindowEvent>> queues; // events by window
};

Connection& shared() {
    static Connection c;
    return c;
}

// Blocks on a round trip to the server; only_if_exists is 0, so a missing atom is created. The
// reply is allocated by XCB and must be freed; a failed request yields XCB_ATOM_NONE.
xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Drains the connection into the windows' queues; called with the lock held.
void drain(Connection& c) {
    // Non-blocking: this returns null once no event is buffered, so the loop never waits. Each
    // event is allocated by XCB and freed at the end of its iteration.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c.connection)) {
        WindowEvent out;
        xcb_window_t window = XCB_NONE;
        // The high bit marks events another client sent with SendEvent; masking it handles those
        // like events from the server.
        switch (event->response_type & 0x7f) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
            // Any other button leaves window at XCB_NONE, so the event is dropped below.
            if (e->detail != 1) break; // the left button only
            window = e->event;
            out.kind = (event->response_type & 0x7f) == XCB_BUTTON_PRESS ? WindowEvent::Kind::Press
                                                                         : WindowEvent::Kind::Release;
            out.at = {static_cast<float>(e->event_x), static_cast<float>(e->event_y)};
            // Either Shift or Control held asks for fine adjustment.
            out.fine = (e->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL)) != 0;
            out.time_ms = e->time;
            break;
        }
        case XCB_MOTION_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            window = e->event;
            out.kind = WindowEvent::Kind::Move;
            out.at = {static_cast<float>(e->event_x), static_cast<float>(e->event_y)};
            out.fine = (e->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL)) != 0;
            out.time_ms = e->time;
            break;
        }
        case XCB_EXPOSE: {
            const auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
            // Only the last rectangle of an expose run (count 0) is forwarded, so one redraw is
            // queued per run; the earlier ones keep window at XCB_NONE and are dropped.
            if (e->count == 0) window = e->window;
            out.kind = WindowEvent::Kind::Expose;
            break;
        }
        default: break;
        }
        // Events of unhandled types, filtered events and events for unknown windows are discarded.
        // The find, rather than operator[], keeps a destroyed window from getting a fresh queue.
        if (auto it = c.queues.find(window); window != XCB_NONE && it != c.queues.end()) it->second.push_back(out);
        std::free(event);
    }
}

class XcbWindow final : public Window {
public:
    XcbWindow(xcb_window_t w, xcb_gcontext_t g, std::uint32_t width, std::uint32_t height)
        : window(w), gc(g), size_w(width), size_h(height) {}

    // The queue is erased under the lock, so later drains drop this window's remaining events.
    // When the last window goes, the connection is closed and the shared state is reset to what
    // open_window expects for a first user.
    ~XcbWindow() override {
        Connection& c = shared();
        std::lock_guard guard(c.lock);
        xcb_free_gc(c.connection, gc);
        xcb_destroy_window(c.connection, window);
        xcb_flush(c.connection);
        c.queues.erase(window);
        if (--c.users == 0) {
            xcb_disconnect(c.connection);
            c.connection = nullptr;
            c.screen = nullptr;
            c.queues.clear();
        }
    }

    std::uintptr_t handle() const override { return window; }

    int fd() const override {
        Connection& c = shared();
        std::lock_guard guard(c.lock);
        // The connection's socket, which a host loop can wait on before calling poll(). All
        // windows share it, so readiness may come from another window's events.
        return xcb_get_file_descriptor(c.connection);
    }

    std::vector<WindowEvent> poll() override {
        Connection& c = shared();
        std::lock_guard guard(c.lock);
        drain(c);
        // open_window creates this entry; otherwise operator[] would create an empty one here.
        auto& queue = c.queues[window];
        std::vector<WindowEvent> out(queue.begin(), queue.end());
        queue.clear();
        return out;
    }

    void present(const Image& image) override {
        Connection& c = shared();
        std::lock_guard guard(c.lock);
        // Only the overlap of image and window is sent. A larger image is cropped at its right and
        // bottom, and a smaller one leaves the rest of the window as it was.
        const std::uint32_t w = std::min(image.width, size_w), h = std::min(image.height, size_h);
        if (w == 0 || h == 0) return;
        // As many rows at a time as one request carries.
        const std::uint64_t max_bytes = std::uint64_t(xcb_get_maximum_request_length(c.connection)) * 4 - 64;
        const std::uint32_t rows =
            std::max<std::uint32_t>(1, static_cast<std::uint32_t>(max_bytes / (4 * std::uint64_t(image.width))));
        std::vector<std::uint32_t> strip;
        for (std::uint32_t y = 0; y < h; y += rows) {
            const std::uint32_t n = std::min(rows, h - y);
            strip.resize(std::size_t(w) * n);
            // Each row is copied into a packed strip w pixels wide, dropping the cropped columns,
            // because put_image takes rows without a stride.
            for (std::uint32_t r = 0; r < n; ++r)
                std::memcpy(strip.data() + std::size_t(r) * w, image.pixels.data() + std::size_t(y + r) * image.width,
                            4 * std::size_t(w));
            // Each strip is placed at x 0 and row y, at the screen's root depth with four bytes
            // per pixel.
            xcb_put_image(c.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(w),
                          static_cast<std::uint16_t>(n), 0, static_cast<std::int16_t>(y), 0, c.screen->root_depth,
                          static_cast<std::uint32_t>(strip.size() * 4),
                          reinterpret_cast<const std::uint8_t*>(strip.data()));
        }
        xcb_flush(c.connection);
    }

    void resize(std::uint32_t width, std::uint32_t height) override {
        Connection& c = shared();
        std::lock_guard guard(c.lock);
        // The stored size changes at once, so present() crops to the new size even before the
        // server applies the change.
        size_w = width;
        size_h = height;
        const std::uint32_t values[] = {width, height};
        xcb_configure_window(c.connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(c.connection);
    }

private:
    xcb_window_t window;
    xcb_gcontext_t gc;
    std::uint32_t size_w, size_h;
};

} // namespace

std::unique_ptr<Window> open_window(std::uintptr_t parent, std::uint32_t width, std::uint32_t height) {
    // Sizes of zero or above 16384 pixels are refused, and so is a parent that does not fit a
    // 32-bit X id, all before any connection is made.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || parent > UINT32_MAX) return nullptr;
    Connection& c = shared();
    std::lock_guard guard(c.lock);
    // For the first window, this connects to the display named by DISPLAY and selects the screen
    // it names.
    if (c.users == 0) {
        int screen_number = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
        // xcb_connect returns a connection object even when it fails, and that object still has to
        // be disconnected.
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return nullptr;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Steps the roots iterator to the chosen screen; running out of screens fails the open.
        for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) {
            xcb_disconnect(connection);
            return nullptr;
        }
        c.connection = connection;
        c.screen = it.data;
    }
    xcb_connection_t* conn = c.connection;
    // The parent must exist: a window of ours under a stale id would only fail later.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(conn, xcb_get_geometry(conn, static_cast<xcb_drawable_t>(parent)), nullptr);
    // Only a connection opened by this call (users still 0) is closed here; windows that are
    // already open keep theirs.
    if (!geometry) {
        if (c.users == 0) {
            xcb_disconnect(conn);
            c.connection = nullptr;
        }
        return nullptr;
    }
    std::free(geometry);
    // The count rises only once the parent has checked out, so every failure above leaves users
    // unchanged.
    ++c.users;
    // The root visual, its colormap and a border pixel given explicitly: a parent of another
    // depth (a 32-bit one) would otherwise refuse the window (BadMatch).
    const xcb_window_t window = xcb_generate_id(conn);
    const std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    // The values follow the ascending bit order of the mask: background, border, event mask,
    // colormap. Button motion reports movement only while a button is held, and drain turns only
    // that movement into Move events.
    const std::uint32_t values[] = {c.screen->black_pixel, 0,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                        XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION,
                                    c.screen->default_colormap};
    xcb_create_window(conn, c.screen->root_depth, window, static_cast<xcb_window_t>(parent), 0, 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, c.screen->root_visual, mask, values);
    // XEmbed: version 0, mapped.
    const xcb_atom_t xembed = intern(conn, "_XEMBED_INFO");
    const std::uint32_t info[] = {0, 1};
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, xembed, xembed, 32, 2, info);
    const xcb_gcontext_t gc = xcb_generate_id(conn);
    // A default graphics context, used only as the gc argument of put_image.
    xcb_create_gc(conn, gc, window, 0, nullptr);
    xcb_map_window(conn, window);
    xcb_flush(conn);
    // Creates the empty queue that drain routes this window's events into.
    c.queues[window];
    return std::make_unique<XcbWindow>(window, gc, width, height);
}

} // namespace loom::gui

#pragma once
// A private X server for the window tests: Xvfb started on a free display number (it writes
// the number it took to a pipe), DISPLAY pointed at it, and the server stopped when the test
// executable ends. And a host window of our own on it, with XTest to move the real pointer.

#include "loom/gui/image.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace loom::test {

class Xvfb {
public:
    // The server of this process, started on first use; false when it cannot start.
    static bool ready() {
        static Xvfb server;
        return server.pid > 0;
    }

    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string write_end = std::to_string(fds[1]);
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            execlp("Xvfb", "Xvfb", "-displayfd", write_end.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   "-noreset", // a server reset when the last client leaves refuses the next one for a while
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(fds[0]);
        if (number.empty()) {
            if (pid > 0) waitpid(pid, nullptr, 0);
            pid = -1;
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    pid_t pid = -1;
};

// The host's side: its own connection, a top-level window as the parent of the editor, a
// screenshot of that window, and the pointer moved and clicked with XTest.
inline bool pump(int fd, const std::function<void()>& idle, const std::function<bool()>& done);

class HostWindow {
public:
    HostWindow(std::uint16_t width, std::uint16_t height) {
        connection = xcb_connect(nullptr, nullptr);
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        const std::uint32_t values[] = {screen->white_pixel};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(connection, window);
        sync();
    }
    ~HostWindow() {
        xcb_destroy_window(connection, window);
        xcb_flush(connection);
        xcb_disconnect(connection);
    }
    std::uintptr_t id() const { return window; }

    // A round trip: everything sent before has been handled by the server.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    // The window's pixels once they equal `expected`, idling the editor in between (another
    // client's drawing may reach the server after our request for the pixels); the last
    // screenshot when they never do.
    gui::Image shows(const gui::Image& expected, const std::function<void()>& idle);

    // The window's pixels as BGRA words with full alpha.
    gui::Image screenshot(std::uint32_t width, std::uint32_t height) {
        sync();
        gui::Image image = gui::Image::blank(width, height);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(connection,
                                                           xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                                         0, 0, static_cast<std::uint16_t>(width),
                                                                         static_cast<std::uint16_t>(height), ~0u),
                                                           nullptr);
        if (!reply) return image;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
        for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = data[i] | 0xff000000u;
        std::free(reply);
        return image;
    }

    // The real pointer, in root coordinates (the host window sits at the root's origin).
    void move_to(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    void press() { fake(XCB_BUTTON_PRESS, 1, 0, 0); }
    void release() { fake(XCB_BUTTON_RELEASE, 1, 0, 0); }

private:
    void fake(std::uint8_t type, std::uint8_t detail, int x, int y) {
        xcb_test_fake_input(connection, type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? screen->root : XCB_NONE, static_cast<std::int16_t>(x),
                            static_cast<std::int16_t>(y), 0);
        sync();
    }

    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t window = 0;
};

inline gui::Image HostWindow::shows(const gui::Image& expected, const std::function<void()>& idle) {
    gui::Image shot;
    pump(-1, idle, [&] {
        shot = screenshot(expected.width, expected.height);
        return shot.pixels == expected.pixels;
    });
    return shot;
}

// Runs `idle` on each wake-up of `fd` until `done` holds; at most 200 wake-ups or quiet spells of
// 50 ms, so a fault fails the test instead of hanging it.
inline bool pump(int fd, const std::function<void()>& idle, const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        idle();
        if (done()) return true;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 50);
    }
    idle();
    return done();
}

} // namespace loom::test

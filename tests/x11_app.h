// End-to-end harness: the built program started as a child process on the
// test display, watched and driven only through the X server (window tree,
// window attributes, XGetImage for pictures, XTEST for real key events).
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Google Test before Xlib: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

namespace app {

using Pixel = std::array<int, 3>;

// How long a test waits for any one thing to happen before it fails.
constexpr std::chrono::seconds patience{20};

// Poll `done` until it holds or `patience` runs out; returns whether it held.
bool waitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = patience);

// The test display, opened once per process.
Display* display();

struct Launched {
    pid_t pid = -1;
    Window window = 0;  // 0 until found
};

// Start the program with these arguments (argv[0] is added). `environment`
// entries of the form NAME=VALUE are added to ours; a bare NAME removes it.
pid_t start(const std::vector<std::string>& args,
            const std::vector<std::string>& environment = {},
            const std::string& program = PLENDIX_EXE);

// The program's top-level window, titled exactly "Plendix", once it is
// viewable and, if `drawn`, has drawn (0 if it never appears in `limit`).
Window waitForWindow(Display* dpy, pid_t pid, bool drawn = true,
                     std::chrono::milliseconds limit = patience);

// Start the program and wait for its window; fails the test if none comes.
Launched launch(const std::vector<std::string>& args = {});

// The exit status if the process has ended (reaped), or -1 if it still runs.
// A death by signal is reported as 128 + the signal number.
int pollExit(pid_t pid);

// Wait for the process to end; -1 if it has not within the limit.
int waitExit(pid_t pid, std::chrono::milliseconds limit = patience);

// End the process if it still runs, and reap it.
void stop(pid_t pid);

// Wait until no window titled "Plendix" is left on the display (the server
// closes a dead client's windows a moment after it goes).
void waitUntilGone(Display* dpy);

// The window's picture as the user sees it, row 0 at the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;
    // (x, y) with y counted from the bottom, as GL counts it.
    Pixel atGl(int x, int y) const { return pixels[(height - 1 - y) * width + x]; }
};
Picture screenshot(Display* dpy, Window w);
void savePicture(const Picture& p, const std::string& name);

// Press and release a key by its keysym through XTEST, with Shift held when
// `shifted`. The pointer is moved into the window first: keyboard focus
// follows the pointer on a server without a window manager.
void pressKey(Display* dpy, Window w, unsigned long keysym, bool shifted = false);

// Whether two pixels agree within a per-channel tolerance.
bool near(const Pixel& a, const std::array<int, 3>& b, int tolerance);

// The middle of the table top lies on the axis the scene turns about, and
// the teapot never comes between it and the eye: the same lit pink at every
// angle, whatever frame is on screen. Its pixel, wherever the window's shape
// stretches it to.
Pixel topMiddle(const Picture& p);

// Whether all four corners of the picture show `colour`.
bool cornersShow(const Picture& p, const std::array<int, 3>& colour);

// The background, and the lit table top, as 8-bit colours.
extern const std::array<int, 3> background;
extern const std::array<int, 3> litTop;

}  // namespace app

// The X harness, shared by the end-to-end tests and the benchmark: programs
// started as child processes on a display, watched and driven only through
// the X server (window tree, window attributes, the X-Resource extension for
// who made a window, XGetImage for pictures, XTEST for real key events).
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Include Google Test before this header: Xlib defines None, Bool and
// Status as macros, which clash with its names.
#include <X11/Xlib.h>

namespace app {

using Pixel = std::array<int, 3>;

// How long a test waits for any one thing to happen before it fails.
constexpr std::chrono::seconds patience{20};

// Poll `done` until it holds or `patience` runs out; returns whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = patience);

// The test display, opened once per process.
Display* display();

// Open another display (nullptr: $DISPLAY). Any X error on it, as on the
// test display, is an ordinary event rather than the end of the process: a
// window that has just gone away or been hidden, say.
Display* openDisplay(const char* name);

struct Launched {
    pid_t pid = -1;
    Window window = 0;  // 0 until found
};

// Start the program with these arguments (argv[0] is added). `environment`
// entries of the form NAME=VALUE are added to ours; a bare NAME removes it.
// It runs in a process group of its own, ends when the test process does,
// and its standard output and error both go to a file (see outputOf).
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
            const std::string& program = PLENDIX_EXE);

// Everything a started process has written to standard output and error.
std::string outputOf(pid_t pid);

// A virtual X server of a test's own, on a display number it chooses
// itself; `name` is empty if it did not start.
struct Server {
    pid_t pid = -1;
    std::string name;  // ":N"
};
Server startServer(const std::vector<std::string>& args);

// The window titled exactly "Plendix" that the process `pid` (or a process
// it started) made, once it is viewable and, if `drawn`, has drawn (0 if it
// never appears in `limit`). Found inside a window manager's frame too.
Window waitForWindow(Display* dpy, pid_t pid, bool drawn = true,
                     std::chrono::milliseconds limit = patience);

// Start the program on the test display and wait for its window (0 if none
// came).
Launched launch(const std::vector<std::string>& args = {});

// The exit status if the process has ended (reaped), or -1 if it still runs.
// A death by signal is reported as 128 + the signal number.
int pollExit(pid_t pid);

// Wait for the process to end; -1 if it has not within the limit.
int waitExit(pid_t pid, std::chrono::milliseconds limit = patience);

// End the process (and any it started) if it still runs, reap it, and wait
// until its window has left `dpy`.
void stop(pid_t pid, Display* dpy = display());

// Wait until the window of `pid` has left the display (the server closes a
// dead client's windows a moment after it goes); whether it has.
bool waitUntilGone(Display* dpy, pid_t pid, std::chrono::milliseconds limit = patience);

// The window's picture as the user sees it, row 0 at the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;
    // (x, y) with y counted from the bottom, as GL counts it.
    Pixel atGl(int x, int y) const
    {
        return pixels[static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) +
                      static_cast<size_t>(x)];
    }
};
Picture screenshot(Display* dpy, Window w);

// Something a picture may show, and a wait for it: poll the window's
// picture until `test` holds of it; whether it did within `limit`.
using PictureTest = std::function<bool(const Picture&)>;
bool pictureBecomes(Display* dpy, Window w, const PictureTest& test,
                    std::chrono::milliseconds limit = patience);
// Save it as NAME.ppm (slashes in the name become underscores); whether it
// was written whole.
bool savePicture(const Picture& p, const std::string& name);

// Press and release a key by its keysym through XTEST, with Shift held when
// `shifted`. The pointer is moved into the window first: keyboard focus
// follows the pointer on a server without a window manager.
void pressKey(Display* dpy, Window w, unsigned long keysym, bool shifted = false);

// Move the pointer into the window, which then has the keyboard focus on a
// server without a window manager.
void movePointerInto(Display* dpy, Window w);

// The same, to whichever window has the keyboard focus, without touching
// the pointer.
void typeKey(Display* dpy, unsigned long keysym, bool shifted = false);

// Ask the window to close, as a window manager's close button does: a
// WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
void sendCloseRequest(Display* dpy, Window w);

// The keys that quit, as a keyboard sends them.
struct QuitKey {
    const char* name;
    unsigned long keysym;
    bool shifted;
};
extern const QuitKey quitKeys[3];
void PrintTo(const QuitKey& k, std::ostream* os);
// Names a parameterised test after its parameter's name.
struct NameOf {
    template <typename ParamInfo>
    std::string operator()(const ParamInfo& info) const
    {
        return info.param.name;
    }
};

// Whether two pixels agree within a per-channel tolerance.
bool near(const Pixel& a, const std::array<int, 3>& b, int tolerance);

// The middle of the table top lies on the axis the scene turns about, and
// the teapot never comes between it and the eye: the same lit pink at every
// angle, whatever frame is on screen. Its pixel, wherever the window's shape
// stretches it to.
Pixel topMiddle(const Picture& p);

// Whether all four corners of the picture show `colour`.
bool cornersShow(const Picture& p, const std::array<int, 3>& colour);

// The top's middle shows `colour` (the lit top: filled; the background:
// outlines).
PictureTest middleShows(const std::array<int, 3>& colour);

// The lit scene fills a window of this size: the background in every
// corner and the lit top's middle where the stretch puts it.
PictureTest showsLitScene(int width = 512, int height = 512);

// The shading, told from the picture alone at any angle. With smooth
// shading the near right leg blends its four corner colours wherever it
// faces the light (so about half of all frames show a blend); with flat
// shading no frame does, and there are far fewer colours.
bool showsBlend(const Picture& p);
bool looksFlat(const Picture& p);

// The background, and the lit table top, as 8-bit colours.
extern const std::array<int, 3> background;
extern const std::array<int, 3> litTop;

}  // namespace app

// The X harness, shared by the end-to-end tests and the benchmark: programs
// started as child processes on a display, watched and driven only through
// the X server (window tree, window attributes, the X-Resource extension for
// who made a window, XGetImage for pictures, XTEST for real key events).
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Include Google Test before this header: Xlib defines None, Bool and
// Status as macros, which clash with its names.
#include <X11/Xlib.h>

#include "scene_math.h"

namespace app {

using Pixel = scene::Bytes;

// How long a test waits for any one thing to happen before it fails: a
// window to appear, a key to take effect, a look to show, a process to end.
// Measured (PLENDIX_WAIT_LOG) over the whole suite, the slowest build here
// (the sanitizers, softpipe included) needs at most 1.7 s for any of them,
// and a look that shows at one angle in six a full turn at most; this is
// about five times that, so that a broken change fails about as fast as a
// good one passes.
constexpr std::chrono::seconds patience{8};

// The same for a program under valgrind's memcheck or Wine, tens of times
// slower: the whole memcheck run takes about 12 s, and Wine about 3 s to
// show a window.
constexpr std::chrono::seconds slowPatience{60};

// Poll `done` until it holds or `patience` runs out; returns whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = patience);

// Whether every test must run: in CI (CI set) and under scripts/test.sh
// (PLENDIX_REQUIRE_ALL set). There a test that cannot run for want of a
// tool fails, naming it; a developer running ctest by hand may let it skip.
bool everyTestMustRun();
#define PLENDIX_CANNOT_RUN(why)    \
    if (app::everyTestMustRun()) { \
        FAIL() << (why);           \
    } else                         \
        GTEST_SKIP() << (why)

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
// until its window has left `dpy` (the server closes a dead client's
// windows a moment after it goes).
void stop(pid_t pid, Display* dpy = display());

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
// Save it as NAME.ppm (slashes in the name become underscores), for a
// failing test; says so on standard error if it could not.
void savePicture(const Picture& p, const std::string& name);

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

// The middle of the table top lies on the axis the scene turns about, and
// the teapot never comes between it and the eye: the same lit pink at every
// angle, whatever frame is on screen. Its pixel, wherever the window's shape
// stretches it to.
Pixel topMiddle(const Picture& p);

// Whether all four corners of the picture show `colour`.
bool cornersShow(const Picture& p, const Pixel& colour);

// The top's middle shows `colour` (the lit top: filled; the background:
// outlines).
PictureTest middleShows(const Pixel& colour);

// The lit scene fills a window of this size: the background in every
// corner and the lit top's middle where the stretch puts it.
PictureTest showsLitScene(int width = 512, int height = 512);

// The shading, told from the picture alone (scene::shadingOf): about one
// frame in six shows the near right leg well enough to tell.
bool showsSmooth(const Picture& p);
bool showsFlat(const Picture& p);

// Whether the window's picture keeps changing, frame after frame: it is
// drawing without pause, not just once for an expose or a resize.
bool keepsDrawing(Display* dpy, Window w, std::chrono::milliseconds limit = patience);

// The keys that change the looks, as a user sees them: smooth shading
// shows, s makes it flat and s again smooth; w shows outlines and w again
// fills them. `press` sends one key, by its keysym, as the test's display
// takes keys. What went wrong first, or empty.
std::string checkLooks(Display* dpy, Window w, const std::function<void(unsigned long)>& press,
                       std::chrono::milliseconds limit = patience);

// What a desktop reads off the window to tell whose it is: WM_CLASS
// ("plendix", "Plendix"), _NET_WM_PID (the viewer's `pid`) and its icon at
// 16, 32 and 48 pixels (checkIcons). What is wrong first, or empty.
std::string checkIdentity(Display* dpy, Window w, pid_t pid);

// Whether the window's icon (_NET_WM_ICON) holds the menu icon (data/icons)
// at each of these sizes, pixel for pixel within the usual tolerance. What
// is wrong first, or empty.
std::string checkIcons(Display* dpy, Window w, std::initializer_list<int> sizes);

// The background, and the lit table top, as 8-bit colours.
extern const Pixel background;
extern const Pixel litTop;

}  // namespace app

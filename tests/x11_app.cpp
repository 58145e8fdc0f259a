#include "x11_app.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "scene_math.h"

extern char** environ;

namespace app {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + limit;
    while (!done()) {
        if (clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

namespace {

// Xlib's default handler ends the process on any error; a window that has
// just gone away is an ordinary event here.
int lastXError = 0;
int noteXError(Display*, XErrorEvent* e)
{
    lastXError = e->error_code;
    return 0;
}

}  // namespace

Display* display()
{
    static Display* dpy = [] {
        XSetErrorHandler(noteXError);
        return XOpenDisplay(nullptr);
    }();
    return dpy;
}

pid_t start(const std::vector<std::string>& args,
            const std::vector<std::string>& environment,
            const std::string& program)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& change : environment) {
        const std::string name = change.substr(0, change.find('='));
        for (auto it = env.begin(); it != env.end();)
            it = (it->compare(0, name.size() + 1, name + "=") == 0) ? env.erase(it) : it + 1;
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    }

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // A process group of its own, so that stop() also ends any process it
    // starts in turn (a tracer runs the program as its child).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int failed =
        posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : pid;
}

namespace {

bool titled(Display* dpy, Window w, const char* title)
{
    char* name = nullptr;
    if (!XFetchName(dpy, w, &name) || !name)
        return false;
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

Window findViewable(Display* dpy, const char* title)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
            titled(dpy, children[i], title))
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

// A window that is all one colour has not drawn yet.
bool hasDrawn(Display* dpy, Window w)
{
    const Picture p = screenshot(dpy, w);
    if (p.pixels.empty())
        return false;
    for (const Pixel& px : p.pixels)
        if (px != p.pixels.front())
            return true;
    return false;
}

}  // namespace

Window waitForWindow(Display* dpy, pid_t pid, bool drawn, std::chrono::milliseconds limit)
{
    Window w = 0;
    waitFor([&] {
        if (pollExit(pid) != -1)
            return true;  // it died: stop waiting
        XSync(dpy, False);
        w = findViewable(dpy, "Plendix");
        if (w == 0)
            return false;
        // The server hands out a window's picture, and the pointer can reach
        // it, only while all of it is on the screen; the toolkit's default
        // place is (-1, -1), and -geometry can put it anywhere.
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, w, &a) &&
            (a.x < 0 || a.y < 0 || a.x + a.width > WidthOfScreen(a.screen) ||
             a.y + a.height > HeightOfScreen(a.screen))) {
            XMoveWindow(dpy, w, 0, 0);
            XSync(dpy, False);
            return false;
        }
        return !drawn || hasDrawn(dpy, w);
    }, limit);
    return w;
}

Launched launch(const std::vector<std::string>& args)
{
    Launched a;
    a.pid = start(args);
    EXPECT_GT(a.pid, 0) << "could not start " << PLENDIX_EXE;
    if (a.pid > 0)
        a.window = waitForWindow(display(), a.pid);
    EXPECT_NE(a.window, 0u) << "no viewable window titled \"Plendix\" appeared";
    return a;
}

namespace {
// Exit statuses of children reaped by pollExit, for asking again.
std::vector<std::pair<pid_t, int>> reaped;
}  // namespace

int pollExit(pid_t pid)
{
    for (const auto& r : reaped)
        if (r.first == pid)
            return r.second;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return -1;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    reaped.emplace_back(pid, code);
    return code;
}

int waitExit(pid_t pid, std::chrono::milliseconds limit)
{
    int code = -1;
    waitFor([&] { return (code = pollExit(pid)) != -1; }, limit);
    return code;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(-pid, SIGKILL);
    waitExit(pid);
}

void waitUntilGone(Display* dpy)
{
    waitFor([&] {
        XSync(dpy, False);
        return findViewable(dpy, "Plendix") == 0;
    });
}

Picture screenshot(Display* dpy, Window w)
{
    Picture p;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a))
        return p;
    XImage* image = XGetImage(dpy, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = a.width;
    p.height = a.height;
    p.pixels.resize(static_cast<size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long v = XGetPixel(image, x, y);
            p.pixels[static_cast<size_t>(y) * a.width + x] = {
                static_cast<int>((v & image->red_mask) >> 16),
                static_cast<int>((v & image->green_mask) >> 8),
                static_cast<int>(v & image->blue_mask)};
        }
    XDestroyImage(image);
    return p;
}

void savePicture(const Picture& p, const std::string& name)
{
    std::ofstream out(name + ".ppm", std::ios::binary);
    out << "P6\n" << p.width << " " << p.height << "\n255\n";
    for (const Pixel& px : p.pixels)
        for (int c : px)
            out.put(static_cast<char>(c));
}

void pressKey(Display* dpy, Window w, unsigned long keysym, bool shifted)
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 100, 100, &x, &y, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
    const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
    const KeyCode key = XKeysymToKeycode(dpy, keysym);
    if (shifted)
        XTestFakeKeyEvent(dpy, shift, True, 0);
    XTestFakeKeyEvent(dpy, key, True, 0);
    XTestFakeKeyEvent(dpy, key, False, 0);
    if (shifted)
        XTestFakeKeyEvent(dpy, shift, False, 0);
    XSync(dpy, False);
}

bool near(const Pixel& a, const std::array<int, 3>& b, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

const std::array<int, 3> background = scene::toBytes(scene::clearColour);
const std::array<int, 3> litTop = scene::toBytes(scene::litColour({1.0, 0.5, 0.5}, {0, 1, 0}));

Pixel topMiddle(const Picture& p)
{
    const scene::WindowPoint w = scene::project({0.0, 3.0, 0.0}, 0, p.width, p.height);
    return p.atGl(static_cast<int>(w.x), static_cast<int>(w.y));
}

bool cornersShow(const Picture& p, const std::array<int, 3>& colour)
{
    const int t = scene::probeTolerance;
    return p.width > 0 && near(p.atGl(0, 0), colour, t) && near(p.atGl(p.width - 1, 0), colour, t) &&
           near(p.atGl(0, p.height - 1), colour, t) &&
           near(p.atGl(p.width - 1, p.height - 1), colour, t);
}

}  // namespace app

/*
 * Starts programs and Xvfb servers, finds the windows the programs open, feeds them input and
 * compares what they show with colours worked out by the scene functions. Nearly everything rests
 * on one polling loop that retries a condition until it holds or a limit passes, so callers get a
 * result or a timeout rather than a fixed sleep. The process id returned at start is the key to a
 * program's window, captured output and exit status. Output paths and reaped statuses sit in
 * unlocked lists shared by these functions, so calls that touch them belong on one thread.
 */
#include "x11_app.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "ppm.h"
#include "scene_math.h"

namespace app {

namespace {

// With PLENDIX_WAIT_LOG set to a file, every wait appends how long it took,
// in milliseconds, and whether it held: how the limits were sized.
void logWait(std::chrono::steady_clock::duration took, bool held)
{
    // Read once, at the first wait; a later change to the variable has no effect. The log is
    // opened in append mode and closed for each wait, so earlier entries survive.
    static const char* const path = std::getenv("PLENDIX_WAIT_LOG");
    if (!path)
        return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%lld %s\n",
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                     held ? "held" : "ran out");
        std::fclose(log);
    }
}

}  // namespace

// The condition is tested at least once, even with a zero limit, and then about every 10 ms. The
// limit is checked between tests, so a slow condition can overrun it, and one last test may follow
// the sleep that crosses the deadline.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto deadline = start + limit;
    bool held = done();
    while (!held && clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        held = done();
    }
    logWait(clock::now() - start, held);
    return held;
}

namespace {

// Xlib's default handler ends the process on any error; a window that has
// just gone away is an ordinary event here.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool everyTestMustRun()
{
    for (const char* name : {"CI", "PLENDIX_REQUIRE_ALL"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset, so CI= in the environment does not
        // force every test to run.
        if (value && *value)
            return true;
    }
    return false;
}

Display* openDisplay(const char* name)
{
    // The handler applies to the whole process, not to one connection. It is installed first so
    // that a window vanishing between two requests makes the later call report failure instead of
    // ending the tests.
    XSetErrorHandler(ignoreXError);
    return XOpenDisplay(name);
}

Display* display()
{
    // One connection, opened on the first call from the DISPLAY variable and shared by later
    // callers. A failed open is remembered too: the result stays null for the rest of the process.
    static Display* dpy = openDisplay(nullptr);
    return dpy;
}

namespace {
// Where each started process's standard output and error went; the files
// go when the process that started them ends.
std::vector<std::pair<pid_t, std::string>> outputs;
void removeOutputs()
{
    for (const auto& o : outputs)
        std::remove(o.second.c_str());
}
}  // namespace

// Each entry of environment edits the inherited variables: "A=1" replaces A, while a bare "A"
// removes it. The child is launched with fork and exec, so a program that cannot be run shows up
// as exit code 127, not as a failed start; only a failed fork gives a negative id.
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& program)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& change : environment) {
        const std::string name = change.substr(0, change.find('='));
        // Comparing with the '=' included keeps longer names apart: for "A=1" the prefix is "A=",
        // which matches "A=0" but leaves "AB=2" alone. Without an '=' in the change, substr yields
        // the whole string as the name.
        for (auto it = env.begin(); it != env.end();)
            it = (it->compare(0, name.size() + 1, name + "=") == 0) ? env.erase(it) : it + 1;
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    }

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // These pointers lead into the strings held by env, so env must not change between here and
    // the exec. The null at the end marks the end of the list for execvpe.
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The process id keeps concurrent test processes apart, and the serial number keeps apart the
    // programs one of them starts.
    static int serial = 0;
    const std::string output =
        (std::filesystem::temp_directory_path() /
         ("plendix-output-" + std::to_string(getpid()) + "-" + std::to_string(serial++)))
            .string();
    // Taken before the fork so that the child can compare it with its own parent afterwards.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own, so that stop() also ends any process
        // it starts in turn (a tracer runs the program as its child); and
        // ended with the test process, even when that is killed outright.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died earlier, the
        // child already has another parent and no signal will come, so it leaves by itself.
        if (getppid() != parent)
            _exit(127);
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0)
            _exit(127);
        close(fd);
        execvpe(program.c_str(), argv.data(), envp.data());
        // Reached only when exec fails. _exit skips the atexit handlers copied from the parent,
        // which would otherwise delete the output files of other programs.
        _exit(127);
    }
    // Registered after the list was constructed, so at exit the handler runs before the list is
    // destroyed.
    if (outputs.empty())
        std::atexit(removeOutputs);
    if (pid > 0)
        outputs.emplace_back(pid, output);
    return pid;
}

// Can be called while the process still runs; it then returns what has reached the file so far.
std::string outputOf(pid_t pid)
{
    for (const auto& o : outputs)
        if (o.first == pid) {
            std::ifstream in(o.second, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
    return "(not started by the harness)";
}

// On failure the returned name stays empty, though the pid may be set because the fork itself
// succeeded. Callers have to look at the name to know that the server accepts connections.
Server startServer(const std::vector<std::string>& args)
{
    // The server writes the display number it chose to this pipe once it
    // accepts connections.
    int ready[2];
    Server server;
    if (pipe(ready) != 0)
        return server;
    std::vector<std::string> serverArgs = {"-displayfd", std::to_string(ready[1]), "-nolisten",
                                           "tcp", "-noreset"};
    serverArgs.insert(serverArgs.end(), args.begin(), args.end());
    server.pid = start(serverArgs, {}, "Xvfb");
    // The parent must drop its copy of the write end. Otherwise a server that dies early would not
    // produce end-of-file on the pipe, and the loop below would sit out its full timeout.
    close(ready[1]);
    std::string number;
    pollfd wait = {ready[0], POLLIN, 0};
    char c = 0;
    // Reads a byte at a time up to the newline, so "99\n" becomes the display name ":99". The
    // timeout is given afresh for each byte; patience is counted in seconds, poll wants
    // milliseconds.
    while (poll(&wait, 1, static_cast<int>(patience.count() * 1000)) > 0 &&
           read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (!number.empty())
        server.name = ":" + number;
    return server;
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

// The process that made this window, as the X server knows it.
pid_t ownerOf(Display* dpy, Window w)
{
    XResClientIdSpec spec = {w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    // The answer comes from the server's own record of the connection, not from the _NET_WM_PID
    // property, which a program sets itself and which checkIdentity puts to the test. The -1
    // returned on failure makes descendsFrom answer false.
    if (XResQueryClientIds(dpy, 1, &spec, &count, &ids) != Success)
        return -1;
    pid_t pid = -1;
    for (long i = 0; i < count; ++i)
        if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID)
            pid = XResGetClientPid(&ids[i]);
    XResClientIdsDestroy(count, ids);
    return pid;
}

// Whether `pid` is `ancestor` or one of its descendants (a tracer or a
// loader may run the program as its child).
bool descendsFrom(pid_t pid, pid_t ancestor)
{
    // Looks at the process and at most seven ancestors. Stopping at pid 1 or below also ends the
    // walk for an unknown owner (-1) or an unreadable parent field.
    for (int depth = 0; pid > 1 && depth < 8; ++depth) {
        if (pid == ancestor)
            return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The stat line reads like "123 (name) S 45 ...". The name may itself contain spaces and
        // parentheses, so the last ')' is the reliable mark; two characters on come the state
        // letter and then the parent's id.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            return false;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        rest >> state >> pid;
    }
    return false;
}

// The viewable window titled "Plendix" that `pid` made, searched for down
// the tree: a window manager puts it inside a frame of its own.
Window findViewable(Display* dpy, Window under, pid_t pid, int depth = 0)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    // The root's children are listed at depth 0, so windows up to four levels below the root are
    // reached. Failure to list a window, for instance because it has just gone, counts as nothing
    // found there.
    if (depth > 3 || !XQueryTree(dpy, under, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable)
            continue;
        if (titled(dpy, children[i], "Plendix")) {
            // Another process's window with the same title is passed over, so several copies of
            // the program can share a display.
            if (descendsFrom(ownerOf(dpy, children[i]), pid))
                found = children[i];
        } else {
            found = findViewable(dpy, children[i], pid, depth + 1);
        }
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

// Returns 0 when no window was found. After a timeout the window from the last search is still
// returned, even if it has not drawn, so a nonzero result alone does not prove that it has.
Window waitForWindow(Display* dpy, pid_t pid, bool drawn, std::chrono::milliseconds limit)
{
    Window w = 0;
    waitFor(
        [&] {
            if (pollExit(pid) != -1)
                return true;  // it died: stop waiting
            XSync(dpy, False);
            w = findViewable(dpy, DefaultRootWindow(dpy), pid);
            if (w == 0)
                return false;
            // The server hands out a window's picture, and the pointer can reach
            // it, only while all of it is on the screen; the toolkit's default
            // place is (-1, -1), and -geometry can put it anywhere.
            XWindowAttributes a;
            int x = 0, y = 0;
            Window child = 0;
            if (XGetWindowAttributes(dpy, w, &a) &&
                XTranslateCoordinates(dpy, w, a.root, 0, 0, &x, &y, &child) &&
                (x < 0 || y < 0 || x + a.width > WidthOfScreen(a.screen) ||
                 y + a.height > HeightOfScreen(a.screen))) {
                // The move is only a request, which a window manager may alter, so this round
                // reports failure and the next one measures the position again. The window has to
                // fit on the screen for this to settle.
                XMoveWindow(dpy, w, 0, 0);
                XSync(dpy, False);
                return false;
            }
            return !drawn || hasDrawn(dpy, w);
        },
        limit);
    return w;
}

Launched launch(const std::vector<std::string>& args)
{
    Launched a;
    a.pid = start(args);
    if (a.pid > 0)
        a.window = waitForWindow(display(), a.pid);
    return a;
}

namespace {
// Exit statuses of children reaped by pollExit, for asking again.
std::vector<std::pair<pid_t, int>> reaped;
}  // namespace

// Gives -1 while the process runs. waitpid hands out a status just once, so the code is stored and
// later questions about the same pid are answered from the list.
int pollExit(pid_t pid)
{
    for (const auto& r : reaped)
        if (r.first == pid)
            return r.second;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return -1;
    // Death by signal is mapped as shells do it: SIGKILL, number 9, gives 128 + 9 = 137.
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

void stop(pid_t pid, Display* dpy)
{
    // Guards the negation below: for pid 0, kill would hit the caller's own process group, and for
    // a failed start's -1 it would aim at process 1.
    if (pid <= 0)
        return;
    // The negative id addresses the whole group the child made for itself in start(), including a
    // program run under a tracer.
    kill(-pid, SIGKILL);
    waitExit(pid);
    // The server removes a dead client's windows in its own time. Waiting for that keeps the next
    // test from meeting a leftover window on the same display.
    if (dpy)
        waitFor([&] {
            XSync(dpy, False);
            return findViewable(dpy, DefaultRootWindow(dpy), pid) == 0;
        });
}

// An empty picture means the window is gone or the server refused its contents; callers test for
// that before probing pixels. Rows are stored from the top down, as X delivers them.
Picture screenshot(Display* dpy, Window w)
{
    Picture p;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a))
        return p;
    XImage* image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = a.width;
    p.height = a.height;
    p.pixels.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long v = XGetPixel(image, x, y);
            // The fixed shifts rely on a visual with eight bits each for red, green and blue, red
            // highest: 0x1a2b3c splits into 0x1a, 0x2b and 0x3c.
            p.pixels[static_cast<size_t>(y) * static_cast<size_t>(a.width) +
                     static_cast<size_t>(x)] = {static_cast<int>((v & image->red_mask) >> 16),
                                                static_cast<int>((v & image->green_mask) >> 8),
                                                static_cast<int>(v & image->blue_mask)};
        }
    XDestroyImage(image);
    return p;
}

void savePicture(const Picture& p, const std::string& name)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(p.pixels.size() * 3);
    for (const Pixel& px : p.pixels)
        for (const int c : px)
            rgb.push_back(static_cast<std::uint8_t>(c));
    std::string path = name + ".ppm";
    std::replace(path.begin(), path.end(), '/', '_');  // parameterised tests' names
    if (!writePpm(path, p.width, p.height, rgb.data(), false))
        std::fprintf(stderr, "the picture could not be saved to %s\n", path.c_str());
}

void movePointerInto(Display* dpy, Window w)
{
    int x = 0, y = 0;
    Window child = 0;
    // XTest moves the pointer in root coordinates, so the spot (100, 100) inside the window is
    // translated first. The window must be larger than that for the pointer to land in it.
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 100, 100, &x, &y, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
    XSync(dpy, False);
}

void pressKey(Display* dpy, Window w, unsigned long keysym, bool shifted)
{
    // With the focus following the pointer, as on a server without a window manager, keys go to
    // the window under the pointer. typeKey skips this step and types wherever the focus is.
    movePointerInto(dpy, w);
    typeKey(dpy, keysym, shifted);
}

void typeKey(Display* dpy, unsigned long keysym, bool shifted)
{
    // XTest sends physical keys, not characters: the receiver combines the keycode with the Shift
    // state. Shift must therefore go down before the key and come up after it, or it would stay
    // held for later input.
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

// Q and q are the same key and differ only in Shift.
const QuitKey quitKeys[3] = {{"Escape", XK_Escape, false}, {"Q", XK_q, true}, {"q", XK_q, false}};

void PrintTo(const QuitKey& k, std::ostream* os) { *os << k.name; }

void sendCloseRequest(Display* dpy, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is how a window manager asks for a close. The program decides for itself what
    // to do.
    XSendEvent(dpy, w, False, NoEventMask, &e);
    XSync(dpy, False);
}

const Pixel background = scene::toBytes(scene::clearColour);
const Pixel litTop = scene::litTopColour();

Pixel topMiddle(const Picture& p)
{
    // The point lies on the y axis, about which the scene spins, so it projects to the same pixel
    // at every angle and 0 will do. The picture must not be empty.
    const scene::WindowPoint w = scene::project({0.0, 3.0, 0.0}, 0, p.width, p.height);
    return p.atGl(static_cast<int>(w.x), static_cast<int>(w.y));
}

bool pictureBecomes(Display* dpy, Window w, const PictureTest& test,
                    std::chrono::milliseconds limit)
{
    return waitFor([&] { return test(screenshot(dpy, w)); }, limit);
}

PictureTest middleShows(const Pixel& colour)
{
    return [colour](const Picture& p) { return p.width > 0 && scene::near(topMiddle(p), colour); };
}

PictureTest showsLitScene(int width, int height)
{
    return [width, height](const Picture& p) {
        // The size is compared first, so a picture taken before a resize took effect fails without
        // its pixels being probed.
        return p.width == width && p.height == height && cornersShow(p, background) &&
               middleShows(litTop)(p);
    };
}

bool cornersShow(const Picture& p, const Pixel& colour)
{
    // For a 512 by 512 picture the probes are (0, 0), (511, 0), (0, 511) and (511, 511); the width
    // test keeps an empty picture from being indexed.
    return p.width > 0 && scene::near(p.atGl(0, 0), colour) &&
           scene::near(p.atGl(p.width - 1, 0), colour) &&
           scene::near(p.atGl(0, p.height - 1), colour) &&
           scene::near(p.atGl(p.width - 1, p.height - 1), colour);
}

}  // namespace app

namespace app {

namespace {

scene::Shading shadingOf(const Picture& p)
{
    if (p.pixels.empty())
        return scene::Shading::unknown;
    return scene::shadingOf([&](int x, int y) { return p.atGl(x, y); }, p.width, p.height);
}

}  // namespace

// Both this and showsFlat are false when the shading is unknown, so one being false does not imply
// the other.
bool showsSmooth(const Picture& p) { return shadingOf(p) == scene::Shading::smooth; }
bool showsFlat(const Picture& p) { return shadingOf(p) == scene::Shading::flat; }

// The limit applies to each change separately, so the whole call can take up to five times as
// long.
bool keepsDrawing(Display* dpy, Window w, std::chrono::milliseconds limit)
{
    // Five changes in a row: more than an expose or a resize would draw.
    Picture last = screenshot(dpy, w);
    for (int change = 0; change < 5; ++change) {
        if (!waitFor(
                [&] {
                    Picture now = screenshot(dpy, w);
                    if (now.pixels == last.pixels)
                        return false;
                    // The new picture becomes the reference, so the next round needs a further
                    // change rather than the same one again.
                    last = std::move(now);
                    return true;
                },
                limit))
            return false;
    }
    return true;
}

// Returns an empty string on success, otherwise the message of the first step that failed. The s
// and w keys are toggles, so each is pressed twice and a full run leaves the window looking as it
// did at the start.
std::string checkLooks(Display* dpy, Window w, const std::function<void(unsigned long)>& press,
                       std::chrono::milliseconds limit)
{
    const struct {
        unsigned long key;  // 0: none, the look at start
        PictureTest shows;
        const char* says;
    } script[] = {
        {0, showsSmooth, "smooth shading never showed"},
        {XK_s, showsFlat, "s: flat shading never showed"},
        {XK_s, showsSmooth, "s again: smooth shading never came back"},
        {XK_w, middleShows(background), "w: the top's inside never showed the background"},
        {XK_w, middleShows(litTop), "w again: the top was never filled again"},
    };
    // Each step starts from the look the one before it made: the first
    // that fails ends the script.
    for (const auto& step : script) {
        if (step.key)
            press(step.key);
        if (!pictureBecomes(dpy, w, step.shows, limit))
            return step.says;
    }
    return "";
}

}  // namespace app

namespace app {

namespace {

// A window's property of 32-bit items, as Xlib hands them back (C longs).
std::vector<unsigned long> cardinals(Display* dpy, Window w, const char* name)
{
    std::vector<unsigned long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length limit is in 32-bit units, so up to 4 MiB is fetched. A property that is absent or
    // of another type yields an empty list.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1L << 20, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // For format 32 Xlib stores each item in a C long, which is eight bytes on 64-bit Linux,
        // so the data must not be read as 32-bit integers.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

// The menu icon of this size, as 8-bit RGBA read by ImageMagick; empty if
// it cannot be read.
std::vector<std::uint8_t> menuIcon(int size)
{
    const std::string command =
        "/usr/bin/convert " PLENDIX_ICON_DIR "/" + std::to_string(size) + ".png -depth 8 rgba:-";
    std::vector<std::uint8_t> rgba;
    // Errors show only in the number of bytes: a 16 pixel icon should give 16 * 16 * 4 = 1024,
    // which checkIcons verifies before using them.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe))
            rgba.push_back(static_cast<std::uint8_t>(c));
        pclose(pipe);
    }
    return rgba;
}

}  // namespace

// Returns an empty string if all is well, otherwise the first mismatch. The pid must be that of
// the program itself, since the property is compared exactly and not through its ancestors.
std::string checkIdentity(Display* dpy, Window w, pid_t pid)
{
    XClassHint hint{};
    std::string name, windowClass;
    if (XGetClassHint(dpy, w, &hint)) {
        name = hint.res_name ? hint.res_name : "";
        windowClass = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (name != "plendix" || windowClass != "Plendix")
        return "WM_CLASS is \"" + name + "\", \"" + windowClass +
               "\", not \"plendix\", \"Plendix\"";
    const std::vector<unsigned long> ownPid = cardinals(dpy, w, "_NET_WM_PID");
    if (ownPid.size() != 1 || ownPid[0] != static_cast<unsigned long>(pid))
        return "_NET_WM_PID is not the viewer's process id " + std::to_string(pid);
    return checkIcons(dpy, w, {16, 32, 48});
}

std::string checkIcons(Display* dpy, Window w, std::initializer_list<int> sizes)
{
    // _NET_WM_ICON: width, height, then that many ARGB pixels, icon after icon.
    const std::vector<unsigned long> icons = cardinals(dpy, w, "_NET_WM_ICON");
    for (const int size : sizes) {
        const std::vector<std::uint8_t> expected = menuIcon(size);
        if (expected.size() != static_cast<size_t>(size * size * 4))
            return "data/icons/" + std::to_string(size) + ".png could not be read";
        size_t at = 0;
        // Steps from header to header. With icons of 16, 32 and 48 pixels in that order, the
        // headers are at 0, at 2 + 256 = 258 and at 258 + 2 + 1024 = 1284.
        while (at + 2 <= icons.size() &&
               !(icons[at] == static_cast<unsigned long>(size) && icons[at + 1] == icons[at]))
            at += 2 + icons[at] * icons[at + 1];
        // Catches both a size that was not found, where the walk ran off the end, and an icon
        // whose pixels are cut short.
        if (at + 2 + static_cast<size_t>(size * size) > icons.size())
            return "_NET_WM_ICON has no " + std::to_string(size) + " pixel icon";
        for (size_t i = 0; i < static_cast<size_t>(size * size); ++i) {
            const unsigned long argb = icons[at + 2 + i];
            const std::uint8_t* rgba = &expected[i * 4];
            const Pixel seen = {static_cast<int>((argb >> 16) & 0xff),
                                static_cast<int>((argb >> 8) & 0xff),
                                static_cast<int>(argb & 0xff)};
            const Pixel menu = {rgba[0], rgba[1], rgba[2]};
            // Alpha is put in the first channel of an otherwise black colour so that it gets the
            // same tolerance as the others.
            if (!scene::near(seen, menu) ||
                !scene::near({static_cast<int>((argb >> 24) & 0xff), 0, 0}, {rgba[3], 0, 0}))
                return "the " + std::to_string(size) + " pixel icon's pixel " + std::to_string(i) +
                       " is " + scene::describe(seen) + ", the menu icon's " +
                       scene::describe(menu);
        }
    }
    return "";
}

}  // namespace app

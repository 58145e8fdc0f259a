// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "test_desktop.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <vector>

#include "process.h"

namespace harness {

bool onPath(const std::string& program, const char* path)
{
    if (program.empty())
        return false;
    const auto executable = [](const std::string& file) {
        using FileStatus = struct stat;
        FileStatus st{};
        return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               access(file.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos)
        return executable(program);
    std::string folders;
    if (path) {
        folders = path;
    } else {
        folders.resize(confstr(_CS_PATH, nullptr, 0));
        confstr(_CS_PATH, folders.data(), folders.size());
        folders.resize(std::strlen(folders.c_str()));
    }
    for (size_t from = 0;;) {
        const size_t to = folders.find(':', from);
        const std::string folder = folders.substr(from, to - from);
        if (executable((folder.empty() ? "." : folder) + "/" + program))
            return true;
        if (to == std::string::npos)
            return false;
        from = to + 1;
    }
}

namespace {

// A folder of a window manager's own, "/tmp/plendix-NAME-XXXXXX"; empty if
// none could be made.
std::string makeFolder(const std::string& name)
{
    std::string pattern = "/tmp/plendix-" + name + "-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : "";
}

// End a window manager, if it runs: asked first, as a session ends it;
// killed if it will not end. It may leave its properties on the root
// (`leftOnRoot`): openbox always leaves _NET_SUPPORTING_WM_CHECK, naming
// its window, which is gone (the toolkit reads it at start-up and ends on
// the error), and i3 all of its own when it is killed. The display is left
// as it was found, and its folder removed.
void endWindowManager(pid_t& pid, const std::string& display, std::string& folder,
                      std::initializer_list<const char*> leftOnRoot)
{
    if (pid > 0 && pollExit(pid) == -1) {
        kill(pid, SIGTERM);
        waitExit(pid);
    }
    stop(pid);
    if (pid > 0 && !display.empty())
        if (Display* dpy = openDisplay(display.c_str())) {
            for (const char* name : leftOnRoot)
                if (const Atom property = XInternAtom(dpy, name, True))
                    XDeleteProperty(dpy, DefaultRootWindow(dpy), property);
            XCloseDisplay(dpy);
        }
    pid = -1;
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }
}

// i3's IPC: each message is this, the payload's length and the message's
// type, both 32-bit in the machine's order, then the payload.
constexpr char i3Magic[] = "i3-ipc";
constexpr std::uint32_t i3GetVersion = 7;

// A connection to i3's IPC socket `path` with a request for its version
// sent on it; -1 if the socket takes no connection yet.
int askI3ForItsVersion(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    char request[sizeof i3Magic - 1 + 8];
    const std::uint32_t length = 0;
    std::memcpy(request, i3Magic, sizeof i3Magic - 1);
    std::memcpy(request + sizeof i3Magic - 1, &length, 4);
    std::memcpy(request + sizeof i3Magic - 1 + 4, &i3GetVersion, 4);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string startOpenbox(const std::string& name, Openbox& wm, const std::string& configuration)
{
    wm.folder = makeFolder("openbox");
    if (wm.folder.empty())
        return "no folder for openbox";
    wm.display = name;
    const std::string ready = wm.folder + "/ready";
    std::vector<std::string> args = {"--sm-disable", "--startup", "touch " + ready};
    if (!configuration.empty()) {
        std::ofstream rc(wm.folder + "/rc.xml");
        rc << configuration;
        if (!rc.good())
            return "the configuration cannot be written";
        args.insert(args.end(), {"--config-file", wm.folder + "/rc.xml"});
    }
    wm.pid = start(args, {"DISPLAY=" + name}, "openbox");
    const bool started =
        waitFor([&] { return std::filesystem::exists(ready) || pollExit(wm.pid) != -1; });
    return started && pollExit(wm.pid) == -1 ? "" : "openbox did not start: " + outputOf(wm.pid);
}

void stopOpenbox(Openbox& wm)
{
    endWindowManager(wm.pid, wm.display, wm.folder, {"_NET_SUPPORTING_WM_CHECK"});
}

std::string startI3(const std::string& name, I3& wm, const std::string& configuration)
{
    wm.folder = makeFolder("i3");
    if (wm.folder.empty())
        return "no folder for i3";
    wm.display = name;
    const std::string ipc = wm.folder + "/ipc", config = wm.folder + "/config";
    {
        // Without its first line i3 takes the file for its old format and
        // has a script convert it; without a font it complains.
        std::ofstream file(config);
        file << "# i3 config file (v4)\n"
             << "font pango:monospace 8\n"
             << "ipc-socket " << ipc << "\n"
             << configuration;
        if (!file.good())
            return "the configuration cannot be written";
    }
    // Its runtime files (a log socket) in its folder too, not in /tmp.
    wm.pid = start({"-c", config}, {"DISPLAY=" + name, "XDG_RUNTIME_DIR=" + wm.folder}, "i3");
    // One connection, made as soon as the socket takes one, and one request
    // on it: the answer comes from the main loop.
    int connection = -1;
    bool answered = false;
    waitFor([&] {
        if (pollExit(wm.pid) != -1)
            return true;
        if (connection < 0)
            connection = askI3ForItsVersion(ipc);
        if (connection < 0)
            return false;
        char header[sizeof i3Magic - 1 + 8];
        const ssize_t got = recv(connection, header, sizeof header, MSG_DONTWAIT | MSG_PEEK);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return true;
        answered = got == static_cast<ssize_t>(sizeof header) &&
                   std::memcmp(header, i3Magic, sizeof i3Magic - 1) == 0;
        return answered;
    });
    if (connection >= 0)
        close(connection);
    return answered && pollExit(wm.pid) == -1 ? "" : "i3 did not start: " + outputOf(wm.pid);
}

void stopI3(I3& wm)
{
    endWindowManager(
        wm.pid, wm.display, wm.folder,
        {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WM_NAME", "_NET_CLIENT_LIST",
         "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW", "_NET_NUMBER_OF_DESKTOPS",
         "_NET_DESKTOP_NAMES", "_NET_DESKTOP_VIEWPORT", "_NET_CURRENT_DESKTOP", "I3_SOCKET_PATH",
         "I3_CONFIG_PATH", "I3_PID", "I3_SHMLOG_PATH", "I3_LOG_STREAM_SOCKET_PATH"});
}

std::string startSway(Sway& wm, const std::string& configuration)
{
    wm.folder = makeFolder("sway");
    if (wm.folder.empty())
        return "no folder for sway";
    const std::string config = wm.folder + "/config", ready = wm.folder + "/ready";
    {
        std::ofstream file(config);
        file << "xwayland force\n"
             << configuration
             << "exec sh -c 'swaymsg -t get_version >/dev/null && printf \"%s\\n%s\\n\" "
                "\"$DISPLAY\" \"$SWAYSOCK\" >"
             << ready << ".new && mv " << ready << ".new " << ready << "'\n";
        if (!file.good())
            return "the configuration cannot be written";
    }
    std::vector<std::string> args = {"sway", "-c", config};
    if (geteuid() == 0)
        args.insert(args.begin(),
                    {"unshare", "--user", "--map-user=1000", "--map-group=1000", "--"});
    const std::string program = args.front();
    args.erase(args.begin());
    wm.pid = start(
        args,
        {"XDG_RUNTIME_DIR=" + wm.folder, "SWAYSOCK=" + wm.folder + "/ipc", "WLR_BACKENDS=headless",
         "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "DISPLAY", "WAYLAND_DISPLAY"},
        program);
    const bool told = waitFor(
        [&] { return pollExit(wm.pid) != -1 || std::ifstream(ready) >> wm.display >> wm.socket; });
    if (!told || pollExit(wm.pid) != -1 || wm.display.empty() || wm.socket.empty())
        return "sway did not start: " + outputOf(wm.pid);
    return "";
}

void stopSway(Sway& wm)
{
    std::string display;
    endWindowManager(wm.pid, display, wm.folder, {});
    wm.display.clear();
    wm.socket.clear();
}

bool askSway(const Sway& wm, const std::string& arguments, std::string& answer,
             const std::string& filter)
{
    const bool asked = runCommand("swaymsg -s '" + wm.socket + "' " + arguments, answer);
    if (!asked || filter.empty())
        return asked;
    const std::string file = wm.folder + "/answer.json";
    std::ofstream(file) << answer;
    return runCommand(filter + " <'" + file + "'", answer);
}

std::string TestDesktop::startBare()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return "no display: each test runs on the display of its own that its launcher gives it"
               " (tests/isolate.sh)";
    server.name = name;
    dpy = openDisplay(name);
    return dpy ? "" : "cannot open " + server.name;
}

std::string TestDesktop::start(const std::string& configuration)
{
    std::string bare = startBare();
    return bare.empty() ? startOpenbox(server.name, wm, configuration) : bare;
}

std::string TestDesktop::startTiling(const std::string& configuration)
{
    std::string bare = startBare();
    return bare.empty() ? startI3(server.name, tiling, configuration) : bare;
}

std::string TestDesktop::startSway(const std::string& configuration)
{
    std::string why = harness::startSway(sway, configuration);
    if (!why.empty())
        return why;
    server.name = sway.display;
    dpy = openDisplay(server.name.c_str());
    if (!dpy)
        return "cannot open Sway's Xwayland, " + server.name;
    // Its Xwayland's window manager takes the screen's WM_S0 selection as
    // the last step of its setup, its word that it takes every window
    // mapped from then on; Sway names the display before that.
    const Atom screenManager = XInternAtom(dpy, "WM_S0", False);
    return waitFor([&] { return XGetSelectionOwner(dpy, screenManager) != 0; })
               ? ""
               : "Sway's Xwayland window manager never took the screen: " + outputOf(sway.pid);
}

TestDesktop::~TestDesktop()
{
    stop(viewer);
    stopOpenbox(wm);
    stopI3(tiling);
    // Its Xwayland goes with it: the connection is closed first.
    if (dpy)
        XCloseDisplay(dpy);
    stopSway(sway);
}

}  // namespace harness

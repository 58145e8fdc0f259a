// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "test_desktop.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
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

std::string startOpenbox(const std::string& name, Openbox& wm, const std::string& configuration)
{
    char made[] = "/tmp/plendix-openbox-XXXXXX";
    if (!mkdtemp(made))
        return "no folder for openbox";
    wm.folder = made;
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
    // Asked first, as a session ends it; killed if it will not end.
    if (wm.pid > 0 && pollExit(wm.pid) == -1) {
        kill(wm.pid, SIGTERM);
        waitExit(wm.pid);
    }
    stop(wm.pid);
    // It leaves _NET_SUPPORTING_WM_CHECK on the root naming its window,
    // which is gone; the toolkit reads it at start-up and ends on the error.
    // The display is left as it was found.
    if (wm.pid > 0 && !wm.display.empty())
        if (Display* dpy = openDisplay(wm.display.c_str())) {
            XDeleteProperty(dpy, DefaultRootWindow(dpy),
                            XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False));
            XCloseDisplay(dpy);
        }
    wm.pid = -1;
    if (!wm.folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(wm.folder, ignored);
        wm.folder.clear();
    }
}

std::string TestDesktop::startBare()
{
    server = startServer({"-screen", "0", "1280x1024x24"});
    if (server.name.empty())
        return "no X server: " + outputOf(server.pid);
    dpy = openDisplay(server.name.c_str());
    return dpy ? "" : "cannot open " + server.name;
}

std::string TestDesktop::start(const std::string& configuration)
{
    std::string bare = startBare();
    return bare.empty() ? startOpenbox(server.name, wm, configuration) : bare;
}

TestDesktop::~TestDesktop()
{
    stop(viewer);
    stopOpenbox(wm);
    if (dpy)
        XCloseDisplay(dpy);
    stop(server.pid);
}

}  // namespace harness

// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "test_desktop.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "process.h"

namespace harness {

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
    if (!bare.empty())
        return bare;
    char made[] = "/tmp/plendix-openbox-XXXXXX";
    if (!mkdtemp(made))
        return "no folder for openbox";
    folder = made;
    const std::string ready = folder + "/ready";
    std::vector<std::string> args = {"--sm-disable", "--startup", "touch " + ready};
    if (!configuration.empty()) {
        std::ofstream rc(folder + "/rc.xml");
        rc << configuration;
        if (!rc.good())
            return "the configuration cannot be written";
        args.insert(args.end(), {"--config-file", folder + "/rc.xml"});
    }
    wm = harness::start(args, {"DISPLAY=" + server.name}, "openbox");
    const bool started =
        waitFor([&] { return std::filesystem::exists(ready) || pollExit(wm) != -1; });
    return started && pollExit(wm) == -1 ? "" : "openbox did not start: " + outputOf(wm);
}

TestDesktop::~TestDesktop()
{
    stop(viewer);
    stop(wm);
    if (dpy)
        XCloseDisplay(dpy);
    stop(server.pid);
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

}  // namespace harness

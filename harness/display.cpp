// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "display.h"

#include <poll.h>
#include <unistd.h>

#include "process.h"

namespace harness {

namespace {

// Xlib's default handler ends the process on any error; a window that has
// just gone away is an ordinary event here.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

Display* openDisplay(const char* name)
{
    XSetErrorHandler(ignoreXError);
    return XOpenDisplay(name);
}

Display* display()
{
    static Display* dpy = openDisplay(nullptr);
    return dpy;
}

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
    close(ready[1]);
    std::string number;
    pollfd wait = {ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, static_cast<int>(waitLimit.count() * 1000)) > 0 &&
           read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (!number.empty())
        server.name = ":" + number;
    return server;
}

}  // namespace harness

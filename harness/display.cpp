// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "display.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include <xcb/xcbext.h>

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

bool serverAnswers(xcb_connection_t* conn, std::chrono::milliseconds limit)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + limit;
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(conn);
    xcb_flush(conn);
    pollfd wait = {xcb_get_file_descriptor(conn), POLLIN, 0};
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // On a broken connection it says there is an answer, and gives none.
        if (xcb_poll_for_reply(conn, cookie.sequence, &reply, &error)) {
            const bool answered = reply != nullptr || error != nullptr;
            std::free(reply);
            std::free(error);
            return answered;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(conn)) {
            xcb_discard_reply(conn, cookie.sequence);
            return false;
        }
        poll(&wait, 1, static_cast<int>(left.count()));
    }
}

char processState(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() ? stat[name + 2] : '\0';
}

bool stopOutsideAGrab(const std::string& display, pid_t pid)
{
    // Made before the process is stopped: a connection's set-up, like any
    // request, waits while another client holds the server.
    xcb_connection_t* conn = xcb_connect(display.c_str(), nullptr);
    const bool stopped = !xcb_connection_has_error(conn) && stopOutsideAGrab(conn, pid);
    xcb_disconnect(conn);
    return stopped;
}

bool stopOutsideAGrab(xcb_connection_t* conn, pid_t pid)
{
    // How long an answer is waited for before the process counts as
    // holding the server: it decides only how soon it is let go and
    // stopped again.
    const std::chrono::milliseconds answer{200};
    bool ended = false;
    const bool stopped = waitFor([&] {
        if (kill(pid, SIGSTOP) != 0 ||
            !waitFor([&] { return processState(pid) == 'T' || processState(pid) == 'Z'; }) ||
            processState(pid) != 'T') {
            ended = true;
            return true;
        }
        // Twice: a grab it had asked for but the server had not yet read
        // when the first request came is taken before the second's turn.
        if (serverAnswers(conn, answer) && serverAnswers(conn, answer))
            return true;
        kill(pid, SIGCONT);
        return false;
    });
    return stopped && !ended;
}

}  // namespace harness

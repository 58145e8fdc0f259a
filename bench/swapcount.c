// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

/* Preloaded into a GL program to watch its frames from outside its code:
 * every glXSwapBuffers is counted and timed (CLOCK_MONOTONIC, shared by all
 * processes), and every glPolygonMode marks the next swap as the first frame
 * drawn after a polygon-mode change. The program itself is not changed.
 *
 * Settings, from the environment:
 *   SWAPCOUNT_OUT     file the records are appended to (required)
 *   SWAPCOUNT_WARMUP  swaps before the counted ones (default and least 1:
 *                     counting starts at a swap)
 *   SWAPCOUNT_FRAMES  counted swaps; after them the process ends with status
 *                     0 (default 0: never)
 *   SWAPCOUNT_SIZE    WIDTHxHEIGHT: at its first swap the window is resized
 *                     to this through X, as a user or a window manager
 *                     would, and swaps are counted (warm-up too) only once
 *                     the X server reports that size
 *
 * Records, one per line, times in nanoseconds:
 *   first T             the first swap while the window is on the screen
 *                       (viewable): its first frame shown
 *   warm T              the swap that ended the warm-up
 *   counted T0 T1 N     the swap that ended the warm-up, the last counted
 *                       one, and N swaps between them
 *   peak-rss KB         the process's peak resident memory (VmHWM) then
 *   after-mode T        the first swap after a glPolygonMode call
 *
 * Under callgrind, instrumentation is switched on for the counted swaps only
 * (run with --instr-atstart=no).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <valgrind/callgrind.h>

static FILE* out;

/* dlsym returns an object pointer; POSIX guarantees it converts to a
 * function pointer, which ISO C does not say. Copy it across. */
static void* symbol(const char* name, void* function)
{
    void* found = dlsym(RTLD_NEXT, name);
    memcpy(function, &found, sizeof found);
    return found;
}
static long warmup, frames, swaps;
static long long warmEnd;
static int modeChanged, started;
static unsigned wantWidth, wantHeight; /* 0: the size the program chose */
static int sized = 1;

static long long now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long setting(const char* name)
{
    const char* value = getenv(name);
    return value ? atol(value) : 0;
}

__attribute__((constructor)) static void readSettings(void)
{
    const char* path = getenv("SWAPCOUNT_OUT");
    if (!path || !*path) {
        fputs("swapcount: SWAPCOUNT_OUT is not set\n", stderr);
        _exit(111);
    }
    out = fopen(path, "a");
    if (!out) {
        perror(path);
        _exit(111);
    }
    warmup = setting("SWAPCOUNT_WARMUP");
    if (warmup < 1)
        warmup = 1;
    frames = setting("SWAPCOUNT_FRAMES");
    const char* size = getenv("SWAPCOUNT_SIZE");
    if (size && *size) {
        if (sscanf(size, "%ux%u", &wantWidth, &wantHeight) != 2 || !wantWidth || !wantHeight) {
            fprintf(stderr, "swapcount: SWAPCOUNT_SIZE is not WIDTHxHEIGHT: %s\n", size);
            _exit(111);
        }
        sized = 0;
    }
}

/* Whether the window has the size asked for, asking for it the first time. */
static int hasSize(Display* dpy, GLXDrawable drawable)
{
    static int asked;
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (!asked) {
        XResizeWindow(dpy, drawable, wantWidth, wantHeight);
        asked = 1;
    }
    return XGetGeometry(dpy, drawable, &root, &x, &y, &width, &height, &border, &depth) &&
           width == wantWidth && height == wantHeight;
}

/* Whether the window is on the screen: mapped, and all its ancestors too. */
static int viewable(Display* dpy, GLXDrawable drawable)
{
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, drawable, &a) && a.map_state == IsViewable;
}

static void record(const char* name, long long value)
{
    fprintf(out, "%s %lld\n", name, value);
    fflush(out);
}

static long peakResidentKb(void)
{
    char line[256];
    long kb = -1;
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kb = atol(line + 6);
    fclose(status);
    return kb;
}

void glXSwapBuffers(Display* dpy, GLXDrawable drawable)
{
    static void (*real)(Display*, GLXDrawable);
    if (!real)
        symbol("glXSwapBuffers", &real);
    real(dpy, drawable);

    const long long t = now();
    if (!started && viewable(dpy, drawable)) {
        record("first", t);
        started = 1;
    }
    if (!sized && !(sized = hasSize(dpy, drawable)))
        return;
    if (modeChanged) {
        record("after-mode", t);
        modeChanged = 0;
    }
    ++swaps;
    if (swaps == warmup) {
        warmEnd = t;
        record("warm", t);
        CALLGRIND_START_INSTRUMENTATION;
    }
    if (frames > 0 && swaps == warmup + frames) {
        CALLGRIND_STOP_INSTRUMENTATION;
        fprintf(out, "counted %lld %lld %ld\n", warmEnd, t, frames);
        record("peak-rss", peakResidentKb());
        fclose(out);
        _exit(0);
    }
}

void glPolygonMode(GLenum face, GLenum mode)
{
    static void (*real)(GLenum, GLenum);
    if (!real)
        symbol("glPolygonMode", &real);
    real(face, mode);
    modeChanged = 1;
}

// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

/* Preloaded into a GL program to stand for a driver that keeps nothing in
 * the back buffer after a swap, as GLX allows: after every glXSwapBuffers
 * the back buffer is cleared to magenta, and the clear colour and the draw
 * buffer are put back. What is shown on the screen is untouched; a check
 * that reads the back buffer after a swap reads magenta.
 *
 * It loads no library itself: the GL functions are those the program has
 * loaded, found when the first swap comes. Processes that make no GL call
 * (a shell, ImageMagick) run as ever. Built with _GNU_SOURCE, for
 * RTLD_NEXT.
 */
#include <dlfcn.h>
#include <string.h>

#include <GL/gl.h>
#include <GL/glx.h>

typedef void (*SwapBuffers)(Display*, GLXDrawable);
typedef void (*GetIntegerv)(GLenum, GLint*);
typedef void (*GetFloatv)(GLenum, GLfloat*);
typedef void (*DrawBuffer)(GLenum);
typedef void (*ClearColor)(GLclampf, GLclampf, GLclampf, GLclampf);
typedef void (*Clear)(GLbitfield);

/* dlsym returns an object pointer; POSIX guarantees it converts to a
 * function pointer, which ISO C does not say. Copy it across. */
static void find(void* handle, const char* name, void* function)
{
    void* found = dlsym(handle, name);
    memcpy(function, (const void*)&found, sizeof found);
}

void glXSwapBuffers(Display* dpy, GLXDrawable drawable)
{
    static SwapBuffers swap;
    static GetIntegerv getIntegerv;
    static GetFloatv getFloatv;
    static DrawBuffer drawBuffer;
    static ClearColor clearColor;
    static Clear clear;
    if (!swap) {
        find(RTLD_NEXT, "glXSwapBuffers", (void*)&swap);
        find(RTLD_DEFAULT, "glGetIntegerv", (void*)&getIntegerv);
        find(RTLD_DEFAULT, "glGetFloatv", (void*)&getFloatv);
        find(RTLD_DEFAULT, "glDrawBuffer", (void*)&drawBuffer);
        find(RTLD_DEFAULT, "glClearColor", (void*)&clearColor);
        find(RTLD_DEFAULT, "glClear", (void*)&clear);
    }
    swap(dpy, drawable);

    GLint buffer = GL_BACK;
    GLfloat colour[4] = {0, 0, 0, 0};
    getIntegerv(GL_DRAW_BUFFER, &buffer);
    getFloatv(GL_COLOR_CLEAR_VALUE, colour);
    drawBuffer(GL_BACK);
    clearColor(1.0f, 0.0f, 1.0f, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    clearColor(colour[0], colour[1], colour[2], colour[3]);
    drawBuffer((GLenum)buffer);
}

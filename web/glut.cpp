// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The GLUT calls the viewer makes, for a page: its window is the page's
// canvas, its main loop the browser's animation frames, its keys the
// page's. One frame is drawn for each the browser shows: the display
// handler when a redisplay was asked for, otherwise the idle handler.
// Quitting (exit) stops the loop and the keys for good.

#include <GL/glut.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>

#include "render.h"
#include "webgl.h"

namespace {

const char canvas[] = "#canvas";

int windowWidth = 300;  // GLUT's defaults
int windowHeight = 300;
bool depthBuffer = false;
void (*display)() = nullptr;
void (*idle)() = nullptr;
void (*keyboard)(unsigned char, int, int) = nullptr;
void (*reshape)(int, int) = nullptr;
bool redisplayPending = false;

// The page's state, for whoever watches it, on its root element
// (data-state: running, stopped or no-webgl), and its words for the last
// two, in paragraphs of their own.
EM_JS(void, showState, (const char* state), {
    state = UTF8ToString(state);
    document.documentElement.dataset.state = state;
    const words = document.getElementById(state);
    if (words)
        words.hidden = false;
});

// Keys as GLUT gives them: a key's character where it has one (with
// Shift: 'Q'), and Escape as 27; other keys, and keys with Ctrl, Alt or
// Meta, go to no handler. exit() from the handler ends the viewer's run:
// emscripten throws to say so, and the page then stops for good.
// clang-format off
EM_JS(void, listenForKeys, (), {
    let stopped = false;
    window.addEventListener('keydown', (event) => {
        let key = 0;
        if (event.key === 'Escape')
            key = 27;
        else if (event.key.length === 1 && event.key.charCodeAt(0) < 128)
            key = event.key.charCodeAt(0);
        if (stopped || !key || event.ctrlKey || event.altKey || event.metaKey)
            return;
        event.preventDefault();
        try {
            _plendixKey(key);
        } catch (thrown) {
            if (!(thrown instanceof ExitStatus))
                throw thrown;
            stopped = true;
            _plendixStop();
        }
    });
});
// clang-format on

void step()
{
    if (redisplayPending) {
        redisplayPending = false;
        if (display)
            display();
    } else if (idle) {
        idle();
    }
}

}  // namespace

extern "C" {

// The spin so far, for whoever watches the page.
EMSCRIPTEN_KEEPALIVE std::int32_t plendixSpinAngle() { return spinAngle; }

EMSCRIPTEN_KEEPALIVE void plendixKey(int key)
{
    if (keyboard)
        keyboard(static_cast<unsigned char>(key), 0, 0);
}

EMSCRIPTEN_KEEPALIVE void plendixStop()
{
    emscripten_cancel_main_loop();
    showState("stopped");
}

void glutInit(int* /*argc*/, char** /*argv*/) {}

void glutInitWindowSize(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
}

void glutInitDisplayMode(unsigned int mode) { depthBuffer = (mode & GLUT_DEPTH) != 0; }

int glutCreateWindow(const char* title)
{
    emscripten_set_window_title(title);
    emscripten_set_canvas_element_size(canvas, windowWidth, windowHeight);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;  // the window shows its clear colour, not the page
    attributes.depth = depthBuffer ? EM_TRUE : EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.majorVersion = 1;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context(canvas, &attributes);
    if (context <= 0 ||
        emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS ||
        !startWebGL()) {
        showState("no-webgl");
        emscripten_force_exit(1);
    }
    return 1;
}

void glutDisplayFunc(void (*callback)()) { display = callback; }

void glutIdleFunc(void (*callback)()) { idle = callback; }

void glutKeyboardFunc(void (*callback)(unsigned char, int, int)) { keyboard = callback; }

void glutReshapeFunc(void (*callback)(int, int)) { reshape = callback; }

void glutPostRedisplay() { redisplayPending = true; }

// The browser shows what was drawn once the frame's handlers return.
void glutSwapBuffers() {}

// As a window first shows: its size to the resize handler, then a frame.
void glutMainLoop()
{
    listenForKeys();
    if (reshape)
        reshape(windowWidth, windowHeight);
    redisplayPending = true;
    showState("running");
    emscripten_set_main_loop(step, 0, EM_TRUE);  // does not return, as GLUT's does not
}

}  // extern "C"

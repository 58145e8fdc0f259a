// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "webgl.h"

#include <webgl/webgl1.h>

#include <cstddef>

namespace {

// The colour is interpolated across the primitive as GL's smooth shading
// does; a flat primitive arrives with every vertex the same colour.
const char vertexShader[] =
    "attribute vec4 position;\n"
    "attribute vec4 colour;\n"
    "varying vec4 shade;\n"
    "void main() {\n"
    "  gl_Position = position;\n"
    "  shade = colour;\n"
    "}\n";
// GLSL ES gives floats no default precision in a fragment shader, so without this first line the
// shader would not compile.
const char fragmentShader[] =
    "precision highp float;\n"
    "varying vec4 shade;\n"
    "void main() {\n"
    "  gl_FragColor = shade;\n"
    "}\n";

// Made once by startWebGL and left bound to GL_ARRAY_BUFFER, so draw can refill it without binding
// it again.
GLuint buffer = 0;

bool compiled(GLuint shader, const char* source)
{
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    GLint ok = GL_FALSE;
    emscripten_glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok == GL_TRUE;
}

// Relies on the program, buffer binding and attribute layout startWebGL left current. The count is
// of vertices, not primitives.
void draw(GLenum mode, const ClipVertex* vertices, std::int32_t count)
{
    // A glEnd after fewer than four vertices flushes nothing, and arrives here with 0.
    if (count == 0)
        return;
    // Replaces the buffer's whole store with a copy, so the caller may refill its array at once. A
    // vertex is 32 bytes: a full batch of 18816 takes 602112.
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ClipVertex)) * count,
                            vertices, GL_STREAM_DRAW);
    emscripten_glDrawArrays(mode, 0, count);
}

}  // namespace

bool startWebGL()
{
    const GLuint program = emscripten_glCreateProgram();
    const GLuint vertex = emscripten_glCreateShader(GL_VERTEX_SHADER);
    const GLuint fragment = emscripten_glCreateShader(GL_FRAGMENT_SHADER);
    if (!compiled(vertex, vertexShader) || !compiled(fragment, fragmentShader))
        return false;
    emscripten_glAttachShader(program, vertex);
    emscripten_glAttachShader(program, fragment);
    // Locations take effect at linking, so both are bound before it; 0 and 1 must match the
    // attribute pointers below.
    emscripten_glBindAttribLocation(program, 0, "position");
    emscripten_glBindAttribLocation(program, 1, "colour");
    emscripten_glLinkProgram(program);
    GLint linked = GL_FALSE;
    emscripten_glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
        return false;
    emscripten_glUseProgram(program);

    emscripten_glGenBuffers(1, &buffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const auto stride = static_cast<GLsizei>(sizeof(ClipVertex));
    // The pointer records the buffer bound at this moment, so the binding comes first. Within each
    // 32-byte vertex, position starts at byte 0 and colour at 16.
    emscripten_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offsetof(ClipVertex, position)));
    emscripten_glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offsetof(ClipVertex, colour)));
    emscripten_glEnableVertexAttribArray(0);
    emscripten_glEnableVertexAttribArray(1);
    return true;
}

void drawTriangles(const ClipVertex* vertices, std::int32_t count)
{
    draw(GL_TRIANGLES, vertices, count);
}

void drawLines(const ClipVertex* vertices, std::int32_t count) { draw(GL_LINES, vertices, count); }

// Matters only if the context has a depth buffer, which glutCreateWindow requests when the display
// mode included GLUT_DEPTH.
void enableDepthTest() { emscripten_glEnable(GL_DEPTH_TEST); }

// Only stores the colour; the next clearBuffers with colour set applies it.
void clearTo(float red, float green, float blue, float alpha)
{
    emscripten_glClearColor(red, green, blue, alpha);
}

void clearBuffers(bool colour, bool depth)
{
    emscripten_glClear((colour ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT : 0u));
}

void setViewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    emscripten_glViewport(x, y, width, height);
}

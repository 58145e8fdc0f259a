// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The GL 1.x calls the viewer makes, with their fixed-function meaning,
// for a browser whose WebGL has no fixed-function pipeline. Each vertex is
// transformed and lit here, on the CPU, by GL's own formulas in GL's own
// order (OpenGL 2.1, sections 2.11 to 2.14 and 3.6.4), then handed to
// WebGL in clip space with its final colour:
// - the model-view and projection matrices and their stacks;
// - lighting: light 0, a directional light, with the light model's
//   ambient, and colour material;
// - flat shading, which takes each polygon's colour from its last vertex;
// - polygon mode GL_LINE, which draws each polygon's edges.
// Only what the viewer calls is here, and only as it calls it: glBegin
// takes GL_QUADS, and every material and light call names both faces and
// light 0.

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "webgl.h"

namespace {

using Matrix = float[16];  // column-major, as GL keeps it

const int modelViewDepth = 32;  // GL's least, in both
const int projectionDepth = 2;
Matrix modelView[modelViewDepth] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
Matrix projection[projectionDepth] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
int modelViewTop = 0;
int projectionTop = 0;
GLenum matrixMode = GL_MODELVIEW;

float* currentMatrix()
{
    return matrixMode == GL_PROJECTION ? projection[projectionTop] : modelView[modelViewTop];
}

// m = m * by
void multiply(float* m, const float* by)
{
    float product[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[k * 4 + row] * by[column * 4 + k];
            product[column * 4 + row] = sum;
        }
    std::memcpy(m, product, sizeof product);
}

void transform(const float* m, const float* v, float* out)
{
    for (int row = 0; row < 4; ++row)
        out[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
}

// The current values glBegin/glEnd and the arrays read, at GL's defaults.
float currentNormal[3] = {0.0f, 0.0f, 1.0f};
float currentColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The material (both faces alike: the viewer only sets both) and light 0.
float ambientReflectance[4] = {0.2f, 0.2f, 0.2f, 1.0f};
float diffuseReflectance[4] = {0.8f, 0.8f, 0.8f, 1.0f};
const float sceneAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
const float lightAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const float lightDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
float lightDirection[3] = {0.0f, 0.0f, 1.0f};  // in eye coordinates, unit length

bool lighting = false;
bool light0 = false;
bool normalize = false;
bool colourMaterial = false;
GLenum colourMaterialMode = GL_AMBIENT_AND_DIFFUSE;
bool flat = false;
bool lines = false;

// Colour material copies the current colour into the reflectances it
// tracks: whenever the colour changes, and when it is switched on or told
// what to track.
void trackColour()
{
    if (!colourMaterial)
        return;
    if (colourMaterialMode == GL_AMBIENT || colourMaterialMode == GL_AMBIENT_AND_DIFFUSE)
        std::memcpy(ambientReflectance, currentColour, sizeof currentColour);
    if (colourMaterialMode == GL_DIFFUSE || colourMaterialMode == GL_AMBIENT_AND_DIFFUSE)
        std::memcpy(diffuseReflectance, currentColour, sizeof currentColour);
}

float clamped(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

// Normals go into eye coordinates by the inverse transpose of the
// model-view's upper 3 x 3 (row by row here). The model-view cannot change
// between glBegin and glEnd, nor during an array draw: worked out at the
// start of each.
float normalMatrix[9];

void takeNormalMatrix()
{
    const float* mv = modelView[modelViewTop];
    const float a = mv[0], b = mv[4], c = mv[8];
    const float d = mv[1], e = mv[5], f = mv[9];
    const float g = mv[2], h = mv[6], i = mv[10];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    const float inverseTranspose[9] = {
        (e * i - f * h) / det, (f * g - d * i) / det, (d * h - e * g) / det,
        (c * h - b * i) / det, (a * i - c * g) / det, (b * g - a * h) / det,
        (b * f - c * e) / det, (c * d - a * f) / det, (a * e - b * d) / det};
    std::memcpy(normalMatrix, inverseTranspose, sizeof normalMatrix);
}

// One vertex through GL's per-vertex operations: into clip space, and lit
// (with the material's specular reflectance at its default, zero, the
// light's specular term adds nothing, and is left out).
ClipVertex processed(const float* object, const float* normal)
{
    float eye[4];
    ClipVertex out{};
    transform(modelView[modelViewTop], object, eye);
    transform(projection[projectionTop], eye, out.position);

    if (!lighting) {
        std::memcpy(out.colour, currentColour, sizeof currentColour);
        return out;
    }
    float n[3];
    for (int row = 0; row < 3; ++row)
        n[row] = normalMatrix[row * 3] * normal[0] + normalMatrix[row * 3 + 1] * normal[1] +
                 normalMatrix[row * 3 + 2] * normal[2];
    if (normalize) {
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0f)
            for (float& component : n)
                component /= length;
    }
    float diffuse = 0.0f;
    if (light0) {
        diffuse = n[0] * lightDirection[0] + n[1] * lightDirection[1] + n[2] * lightDirection[2];
        if (diffuse < 0.0f)
            diffuse = 0.0f;
    }
    for (int k = 0; k < 3; ++k) {
        float lit = sceneAmbient[k] * ambientReflectance[k];
        if (light0)
            lit += lightAmbient[k] * ambientReflectance[k] +
                   diffuse * lightDiffuse[k] * diffuseReflectance[k];
        out.colour[k] = clamped(lit);
    }
    out.colour[3] = clamped(diffuseReflectance[3]);
    return out;
}

// What one glEnd or one array draw sends: room for the solid teapot's
// triangles, or their edges.
const std::int32_t roomForVertices = 3136 * 6;
ClipVertex primitives[roomForVertices];
std::int32_t primitiveCount = 0;

void flush();

// Whole primitives go in (three vertices, or two), and the room holds a
// whole number of either: a full batch is drawn, and the next begins.
void put(const ClipVertex& v, const float* flatColour)
{
    if (primitiveCount == roomForVertices)
        flush();
    ClipVertex& slot = primitives[primitiveCount++];
    slot = v;
    if (flatColour)
        std::memcpy(slot.colour, flatColour, sizeof slot.colour);
}

// A polygon of `count` processed vertices, as the shade model and polygon
// mode say: filled as a fan from its first vertex, or its edges.
void polygon(const ClipVertex* v, int count)
{
    const float* flatColour = flat ? v[count - 1].colour : nullptr;
    if (lines) {
        for (int k = 0; k < count; ++k) {
            put(v[k], flatColour);
            put(v[(k + 1) % count], flatColour);
        }
    } else {
        for (int k = 1; k + 1 < count; ++k) {
            put(v[0], flatColour);
            put(v[k], flatColour);
            put(v[k + 1], flatColour);
        }
    }
}

void flush()
{
    if (lines)
        drawLines(primitives, primitiveCount);
    else
        drawTriangles(primitives, primitiveCount);
    primitiveCount = 0;
}

// An array draw's vertices, each transformed and lit once, as GL does: room
// for as many as 16-bit indices can name.
ClipVertex arrayVertices[65536];

// Between glBegin(GL_QUADS) and glEnd: the quadrilateral so far.
ClipVertex quad[4];
int quadCorners = 0;

}  // namespace

extern "C" {

void glEnable(GLenum cap)
{
    switch (cap) {
    case GL_LIGHTING:
        lighting = true;
        break;
    case GL_LIGHT0:
        light0 = true;
        break;
    case GL_NORMALIZE:
        normalize = true;
        break;
    case GL_COLOR_MATERIAL:
        colourMaterial = true;
        trackColour();
        break;
    case GL_DEPTH_TEST:
        enableDepthTest();
        break;
    default:
        break;
    }
}

void glLightfv(GLenum /*light 0*/, GLenum pname, const GLfloat* params)
{
    if (pname != GL_POSITION || params[3] != 0.0f)
        return;  // the viewer gives only a direction
    // A direction goes into eye coordinates by the model-view matrix as it
    // is now, and is used as a unit vector.
    const float* m = modelView[modelViewTop];
    float eye[3];
    for (int row = 0; row < 3; ++row)
        eye[row] = m[row] * params[0] + m[4 + row] * params[1] + m[8 + row] * params[2];
    const float length = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
    for (int row = 0; row < 3; ++row)
        lightDirection[row] = eye[row] / length;
}

void glColorMaterial(GLenum /*both faces*/, GLenum mode)
{
    colourMaterialMode = mode;
    trackColour();
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    clearTo(red, green, blue, alpha);
}

void glClear(GLbitfield mask)
{
    clearBuffers((mask & GL_COLOR_BUFFER_BIT) != 0, (mask & GL_DEPTH_BUFFER_BIT) != 0);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    setViewport(x, y, width, height);
}

void glShadeModel(GLenum mode) { flat = mode == GL_FLAT; }

void glPolygonMode(GLenum /*both faces*/, GLenum mode) { lines = mode == GL_LINE; }

void glMatrixMode(GLenum mode) { matrixMode = mode; }

void glLoadIdentity()
{
    const Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(currentMatrix(), identity, sizeof identity);
}

void glPushMatrix()
{
    if (matrixMode == GL_PROJECTION) {
        if (projectionTop + 1 < projectionDepth) {
            std::memcpy(projection[projectionTop + 1], projection[projectionTop], sizeof(Matrix));
            ++projectionTop;
        }
    } else if (modelViewTop + 1 < modelViewDepth) {
        std::memcpy(modelView[modelViewTop + 1], modelView[modelViewTop], sizeof(Matrix));
        ++modelViewTop;
    }
}

void glPopMatrix()
{
    if (matrixMode == GL_PROJECTION) {
        if (projectionTop > 0)
            --projectionTop;
    } else if (modelViewTop > 0) {
        --modelViewTop;
    }
}

void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
               GLdouble zFar)
{
    const auto f = [](double value) { return static_cast<float>(value); };
    const Matrix frustum = {f(2 * zNear / (right - left)),
                            0,
                            0,
                            0,
                            0,
                            f(2 * zNear / (top - bottom)),
                            0,
                            0,
                            f((right + left) / (right - left)),
                            f((top + bottom) / (top - bottom)),
                            f(-(zFar + zNear) / (zFar - zNear)),
                            -1,
                            0,
                            0,
                            f(-2 * zFar * zNear / (zFar - zNear)),
                            0};
    multiply(currentMatrix(), frustum);
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    const Matrix translation = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    multiply(currentMatrix(), translation);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f)
        return;
    x /= length;
    y /= length;
    z /= length;
    const auto radians = static_cast<float>(angle * 3.14159265358979323846 / 180.0);
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    const float t = 1.0f - c;
    const Matrix rotation = {x * x * t + c,
                             y * x * t + z * s,
                             x * z * t - y * s,
                             0,
                             x * y * t - z * s,
                             y * y * t + c,
                             y * z * t + x * s,
                             0,
                             x * z * t + y * s,
                             y * z * t - x * s,
                             z * z * t + c,
                             0,
                             0,
                             0,
                             0,
                             1};
    multiply(currentMatrix(), rotation);
}

void glBegin(GLenum /*GL_QUADS*/)
{
    quadCorners = 0;
    takeNormalMatrix();
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    currentNormal[0] = x;
    currentNormal[1] = y;
    currentNormal[2] = z;
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue)
{
    currentColour[0] = red;
    currentColour[1] = green;
    currentColour[2] = blue;
    currentColour[3] = 1.0f;
    trackColour();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    const float object[4] = {x, y, z, 1.0f};
    quad[quadCorners++] = processed(object, currentNormal);
    if (quadCorners == 4) {
        polygon(quad, 4);
        quadCorners = 0;
    }
}

void glEnd()
{
    flush();  // an unfinished quadrilateral is dropped, as GL drops it
}

// freeglut's solid shapes end here (fg_teapot.c calls it): triangles, as
// glDrawElements draws them from a vertex and a normal array, with the
// current colour.
void fghDrawGeometrySolid(GLfloat* vertices, GLfloat* normals, GLfloat* /*texture*/,
                          GLsizei vertexCount, GLushort* indices, GLsizei parts,
                          GLsizei indicesPerPart)
{
    takeNormalMatrix();
    const GLsizei count = vertexCount < 65536 ? vertexCount : 65536;
    for (GLsizei v = 0; v < count; ++v) {
        const float object[4] = {vertices[v * 3], vertices[v * 3 + 1], vertices[v * 3 + 2], 1.0f};
        arrayVertices[v] = processed(object, normals + v * 3);
    }
    for (GLsizei part = 0; part < parts; ++part) {
        const GLushort* triangle = indices + part * indicesPerPart;
        for (GLsizei k = 0; k + 2 < indicesPerPart; k += 3) {
            const ClipVertex corners[3] = {arrayVertices[triangle[k]],
                                           arrayVertices[triangle[k + 1]],
                                           arrayVertices[triangle[k + 2]]};
            polygon(corners, 3);
        }
        flush();
    }
}

// The viewer draws no wire shapes.
void fghDrawGeometryWire(GLfloat*, GLfloat*, GLsizei, GLushort*, GLsizei, GLsizei, GLenum,
                         GLushort*, GLsizei, GLsizei)
{
}

}  // extern "C"

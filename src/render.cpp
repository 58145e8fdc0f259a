// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The renderer: render state, the frame routine and the scene it draws.
// Everything here is fixed: one light, one frustum, one camera offset,
// one degree of spin per frame, and the table's twenty vertices.

#include "render.h"

#include <cstdint>
#include <limits>

#include "toolkit.h"

std::int32_t spinAngle = 0;  // frames drawn so far = degrees turned

namespace {

// Square viewing frustum; it ignores the window's shape on purpose.
const double frustumHalfWidth = 0.66;  // at the near plane, across and up
const double frustumNear = 1.0;
const double frustumFar = 100.0;

// The scene's origin relative to the eye.
const float cameraX = 0.0f;
const float cameraY = -5.0f;
const float cameraZ = -20.0f;

const std::int32_t spinStep = 1;    // degrees per drawn frame
const std::int32_t fullTurn = 360;  // degrees

const double teapotSize = 1.0;

}  // namespace

void initRenderState()
{
    // Given while the model-view matrix is still the identity, so the
    // direction is in eye coordinates: the light stays put as the scene turns.
    const GLfloat lightPosition[] = {1.0f, 1.0f, 1.0f, 0.0f};

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glEnable(GL_DEPTH_TEST);
    // Colour tracking is turned on while it still follows GL's default,
    // ambient and diffuse together, so it copies the current colour (white,
    // GL's default) into both at once; only then is it narrowed to the
    // diffuse. Every face keeps that white ambient reflectance, and the light
    // model's ambient light lifts every lit colour by the same grey. Swap the
    // two calls and the ambient falls back to GL's 0.2 grey reflectance:
    // every lit colour in the scene changes.
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glClearColor(0.1f, 0.1f, 0.2f, 0.0f);
}

void drawFrame()
{
    renderFrame();
    glutSwapBuffers();
}

void renderFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Left and right, bottom and top, near and far.
    // clang-format off
    glFrustum(-frustumHalfWidth, frustumHalfWidth,
              -frustumHalfWidth, frustumHalfWidth,
              frustumNear, frustumFar);
    // clang-format on

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(cameraX, cameraY, cameraZ);
    // Whole turns are dropped before the angle becomes a float: a float holds
    // whole numbers exactly only up to 2^24, and the frame count goes far past.
    glRotatef(static_cast<float>(spinAngle % fullTurn), 0.0f, 1.0f, 0.0f);
    drawScene();
    glPopMatrix();

    // At the top of the count, step back one whole turn first: the picture
    // keeps turning by one degree and the addition never overflows.
    if (spinAngle > std::numeric_limits<std::int32_t>::max() - spinStep)
        spinAngle -= fullTurn;
    spinAngle += spinStep;
}

void drawScene()
{
    glBegin(GL_QUADS);

    // Table top: 12 x 12 at height 3, pink, facing up.
    glNormal3f(0.0f, 1.0f, 0.0f);
    glColor3f(1.0f, 0.5f, 0.5f);
    glVertex3f(-6.0f, 3.0f, -6.0f);
    glVertex3f(6.0f, 3.0f, -6.0f);
    glVertex3f(6.0f, 3.0f, 6.0f);
    glVertex3f(-6.0f, 3.0f, 6.0f);

    // Far left leg: blue.
    glNormal3f(0.0f, 0.0f, 1.0f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(-5.0f, 0.0f, -5.0f);
    glVertex3f(-4.5f, 0.0f, -5.0f);
    glVertex3f(-4.5f, 3.0f, -5.0f);
    glVertex3f(-5.0f, 3.0f, -5.0f);

    // Far right leg: red; colour given before the normal.
    glColor3f(1.0f, 0.0f, 0.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glVertex3f(4.5f, 0.0f, -5.0f);
    glVertex3f(5.0f, 0.0f, -5.0f);
    glVertex3f(5.0f, 3.0f, -5.0f);
    glVertex3f(4.5f, 3.0f, -5.0f);

    // Near left leg: green.
    glNormal3f(0.0f, 0.0f, 1.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(-5.0f, 0.0f, 5.0f);
    glVertex3f(-4.5f, 0.0f, 5.0f);
    glVertex3f(-4.5f, 3.0f, 5.0f);
    glVertex3f(-5.0f, 3.0f, 5.0f);

    // Near right leg: one colour per corner (blue, red, green, white).
    glNormal3f(0.0f, 0.0f, 1.0f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(4.5f, 0.0f, 5.0f);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(5.0f, 0.0f, 5.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(5.0f, 3.0f, 5.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex3f(4.5f, 3.0f, 5.0f);

    glEnd();

    // White, whatever colour the table ended on.
    glColor3f(1.0f, 1.0f, 1.0f);
    drawTeapotAt(2.0f, 4.0f, 2.0f);
}

void drawTeapotAt(float x, float y, float z)
{
    glPushMatrix();
    glTranslatef(x, y, z);
    glutSolidTeapot(teapotSize);
    glPopMatrix();
}

// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Prints the teapot the page draws, as freeglut's code makes it for the
// page (size 1, as the viewer asks for it): its vertex array, its normal
// array and its triangles' indices, each float exactly (C's %a), one a
// line, for the test that compares them with the desktop's. Run by node.

#include <GL/glut.h>

#include <cstdio>

extern "C" {

void fghDrawGeometrySolid(GLfloat* vertices, GLfloat* normals, GLfloat* /*texture*/,
                          GLsizei vertexCount, GLushort* indices, GLsizei parts,
                          GLsizei indicesPerPart)
{
    for (GLsizei i = 0; i < vertexCount * 3; ++i)
        std::printf("vertex %a\n", static_cast<double>(vertices[i]));
    for (GLsizei i = 0; i < vertexCount * 3; ++i)
        std::printf("normal %a\n", static_cast<double>(normals[i]));
    for (GLsizei i = 0; i < parts * indicesPerPart; ++i)
        std::printf("index %u\n", static_cast<unsigned>(indices[i]));
}

void fghDrawGeometryWire(GLfloat*, GLfloat*, GLsizei, GLushort*, GLsizei, GLsizei, GLenum,
                         GLushort*, GLsizei, GLsizei)
{
}

}  // extern "C"

int main()
{
    glutSolidTeapot(1.0);
    return 0;
}

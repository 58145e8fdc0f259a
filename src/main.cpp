// Plendix: a table with a teapot on it, turning one degree per drawn frame.
// main is the GLUT start-up, step by step; everything after it runs in the
// handlers it registers.

#include "input.h"
#include "render.h"
#include "toolkit.h"

int main(int argc, char** argv)
{
    glutInit(&argc, argv);  // takes out the toolkit's own options
    glutInitWindowSize(512, 512);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("Plendix");  // its GL context is current from here on
    glutDisplayFunc(drawFrame);
    glutIdleFunc(drawFrame);  // redraw whenever there is nothing else to do
    glutKeyboardFunc(handleKey);
    glutReshapeFunc(handleResize);
    initRenderState();
    glutMainLoop();
    return 0;
}

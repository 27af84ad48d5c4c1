#pragma once
// How the window and its browser pane are drawn: decided from the environment
// before the QApplication is made, by the program and by its start-up
// measurement alike.

#include <QByteArray>

namespace beacons {

struct DrawingChoice {
    QByteArray quickBackend;     // QT_QUICK_BACKEND to set; empty: leave it
    QByteArray xcbGlIntegration; // QT_XCB_GL_INTEGRATION to set; empty: leave it
};

// From the user's QT_QUICK_BACKEND and QT_XCB_GL_INTEGRATION (empty when unset):
//   - the browser pane only shows help pages and is drawn by Qt Quick's
//     software renderer, which keeps the whole window out of OpenGL
//     composition (on a machine without a GPU, software GL tripled the
//     program's CPU use); a user's own QT_QUICK_BACKEND wins;
//   - drawn that way nothing uses OpenGL, yet the application makes the shared
//     OpenGL context the browser engine asks for, 40 to 55 ms before the window
//     can be shown on X11 (a software GL context where there is no GPU);
//     without X11's GL integration it is not made. A user's own
//     QT_XCB_GL_INTEGRATION wins.
DrawingChoice chooseDrawing(const QByteArray& quickBackend, const QByteArray& xcbGlIntegration);

// Applies chooseDrawing() to this process's environment and sets
// Qt::AA_ShareOpenGLContexts; call it before the QApplication is made. The
// browser engine's module is loaded after that, when the browser is first
// shown, and needs the application's shared context (even one that could not
// be made, drawn by software): only an application that was asked for it
// before it was made has one.
void prepareDrawing();

} // namespace beacons

#include "DrawingSetup.h"

#include <QCoreApplication>

namespace beacons {

DrawingChoice chooseDrawing(const QByteArray& quickBackend, const QByteArray& xcbGlIntegration) {
    DrawingChoice choice;
    if (quickBackend.isEmpty())
        choice.quickBackend = "software";
    if ((quickBackend.isEmpty() || quickBackend == "software") && xcbGlIntegration.isEmpty())
        choice.xcbGlIntegration = "none";
    return choice;
}

void prepareDrawing() {
    const DrawingChoice choice =
        chooseDrawing(qgetenv("QT_QUICK_BACKEND"), qgetenv("QT_XCB_GL_INTEGRATION"));
    if (!choice.quickBackend.isEmpty())
        qputenv("QT_QUICK_BACKEND", choice.quickBackend);
    if (!choice.xcbGlIntegration.isEmpty())
        qputenv("QT_XCB_GL_INTEGRATION", choice.xcbGlIntegration);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace beacons

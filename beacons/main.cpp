#include "frmBeacons.h"

#include <QApplication>

#include <unistd.h>

int main(int argc, char* argv[]) {
    // The browser engine refuses to start its sandbox for root and would end the
    // program; as root (e.g. straight after the set-up script) it runs without it.
    // For every other user the sandbox stays on.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The embedded browser shares OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser pane only shows help pages. Drawn by Qt Quick's software
    // renderer it keeps the whole window out of OpenGL composition, which on a
    // machine without a GPU (software GL) tripled the program's CPU use. A user's
    // own QT_QUICK_BACKEND setting wins.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Beacons"));
    // No organisation name: the user's data folder is then ~/.local/share/Beacons.
    // The settings name their file themselves (~/.config/Beacons/Beacons.conf).
    beacons::frmBeacons window;
    window.show();
    return QApplication::exec();
}

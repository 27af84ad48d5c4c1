#include "frmBeacons.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The embedded browser shares OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Beacons"));
    QApplication::setOrganizationName(QStringLiteral("Beacons"));
    beacons::frmBeacons window;
    window.show();
    return QApplication::exec();
}

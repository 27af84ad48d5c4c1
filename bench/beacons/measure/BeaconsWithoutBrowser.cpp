// The program as main.cpp builds it, but with the browser pane left out
// (BeaconsEnvironment::browser = false): run by cpu_use.sh in place of the
// program to see how much of its CPU use the browser pane brings.
#include "DrawingSetup.h"
#include "frmBeacons.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Drawn as the program draws (no OpenGL context where software draws).
    beacons::prepareDrawing();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Beacons"));
    QApplication::setOrganizationName(QStringLiteral("Beacons"));
    beacons::BeaconsEnvironment environment;
    environment.browser = false;
    beacons::frmBeacons window(environment);
    window.show();
    return QApplication::exec();
}

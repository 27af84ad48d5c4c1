#include "frmBeacons.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Beacons"));
    QApplication::setOrganizationName(QStringLiteral("Beacons"));
    beacons::frmBeacons window;
    window.show();
    return QApplication::exec();
}

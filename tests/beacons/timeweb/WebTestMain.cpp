// Browser tests run without a display. The browser engine refuses to start its
// sandbox as root, so a test run as root switches the sandbox off for itself, as
// the program does. Drawing is set up as the program sets it up, so the engine's
// module is loaded into an application just like the program's.
#include "DrawingSetup.h"

#include <QApplication>
#include <unistd.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    beacons::prepareDrawing();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

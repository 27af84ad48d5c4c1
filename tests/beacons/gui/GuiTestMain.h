#pragma once
// main() for widget tests: one QApplication for the whole run.

#include "DrawingSetup.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>

// Readable failure messages for Qt's text types.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (const QString& s : list)
        *os << " \"" << s.toStdString() << '"';
    *os << " }";
}
QT_END_NAMESPACE

#define BEACONS_GUI_TEST_MAIN()                                                                    \
    int main(int argc, char** argv) {                                                              \
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty()                            \
                                       ? QByteArray("offscreen")                                   \
                                       : qgetenv("QT_QPA_PLATFORM"));                              \
        /* The browser engine's sandbox cannot run as root; tests as root do without it. */        \
        if (geteuid() == 0)                                                                        \
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                                           \
        /* Drawing as the program sets it up (the browser engine is loaded later). */              \
        beacons::prepareDrawing();                                                                 \
        QApplication app(argc, argv);                                                              \
        /* Nothing a test does reaches the user's own data and settings folders. */                \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        ::testing::InitGoogleTest(&argc, argv);                                                    \
        return RUN_ALL_TESTS();                                                                    \
    }

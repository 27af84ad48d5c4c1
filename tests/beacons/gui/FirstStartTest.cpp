// The window's first start as a new user gets it: HOME pointed at an empty folder and no
// XDG folders set, so that the settings are the default file (~/.config/Beacons/
// Beacons.conf) and the data the default folder. The locations are fixed at the first use
// of the settings in a process, so this runs as a program of its own with the environment
// set before anything else.

#include "GuiTestMain.h"
#include "RecordingDoubles.h"

#include "SettingsStore.h"
#include "StatusStrip.h"
#include "frmBeacons.h"
#include "frmStation.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace beacons;
using namespace beacons::test;

namespace {

QTemporaryDir* home = nullptr;

struct FirstStart {
    QStringList log;
    SettableClock clock;
    QStringList boxes;

    // The environment of the real program but for the sound card and the browser.
    BeaconsEnvironment environment() {
        BeaconsEnvironment env;
        env.clock = &clock;
        env.folders = {QStringLiteral(BEACONS_DATA_DIR), home->filePath(QStringLiteral("shots")),
                       QStringLiteral(BEACONS_BROWSER_MODULE)};
        env.makeReceiver = recordingReceivers(&log);
        env.browser = false;
        env.messageBox = [this](QMessageBox::Icon, const QString&, const QString& text) {
            boxes << text;
        };
        return env;
    }
};

} // namespace

// At first start nothing said that every distance and bearing was worked out from the
// default locator CM87xh. The status strip asks for the station's locator for as long as
// none is stored, without a box in the user's way; the question goes once the user gives
// one in Station Setup, and does not come back at the next start.
TEST(FirstStart, StatusStripAsksForTheLocatorUntilOneIsStored) {
    ASSERT_FALSE(QFile::exists(QtSettingsStore::defaultFile()));
    FirstStart f;
    {
        frmBeacons w(f.environment());
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QLabel* asking = w.fraHFBeacons->indicator(QStringLiteral("NoLocator"));
        ASSERT_NE(asking, nullptr);
        EXPECT_TRUE(asking->isVisible());
        EXPECT_TRUE(asking->text().contains("CM87xh")) << asking->text().toStdString();
        EXPECT_TRUE(asking->text().contains("Station Setup")) << asking->text().toStdString();
        EXPECT_TRUE(f.boxes.isEmpty()) << f.boxes.join('\n').toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // It lasts: scanning on, slot after slot, it is still there.
        for (int second : {9, 10, 19, 20}) {
            f.clock.setTime(QTime(12, 0, second));
            w.scanTick();
        }
        EXPECT_NE(w.fraHFBeacons->indicator(QStringLiteral("NoLocator")), nullptr);

        // The user opens Station Setup, types the locator over the default and presses Enter.
        w.mnuFileStationSetup->trigger();
        frmStation* station = w.stationSetup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == station; }));
        ASSERT_EQ(QApplication::focusWidget(), station->mebGrid);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("JO65ab"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(w.fraHFBeacons->indicator(QStringLiteral("NoLocator")), nullptr);
        QFile conf(QtSettingsStore::defaultFile());
        ASSERT_TRUE(conf.open(QIODevice::ReadOnly)) << conf.fileName().toStdString();
        EXPECT_TRUE(conf.readAll().contains("Grid=JO65ab"));
    }
    // The next start reads it and asks no more.
    frmBeacons again(f.environment());
    EXPECT_EQ(again.stationSetup()->grid(), "JO65ab");
    EXPECT_EQ(again.fraHFBeacons->indicator(QStringLiteral("NoLocator")), nullptr);
    EXPECT_TRUE(f.boxes.isEmpty()) << f.boxes.join('\n').toStdString();
}

int main(int argc, char** argv) {
    // A fresh account: nothing in HOME, no XDG folders named.
    QTemporaryDir fresh;
    home = &fresh;
    qputenv("HOME", QFile::encodeName(fresh.path()));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CACHE_HOME");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    beacons::prepareDrawing();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Beacons"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The radio control with its setup dialog and the real serial link against a pseudo-terminal
// pair made by socat: the link opens one end as COM3 (mapped through section "Ports"), the
// test reads the bytes that arrive at the other end.

#include "Frames.h"
#include "PtyPair.h"
#include "RadioControl.h"
#include "RadioDispatch.h"
#include "SettingsStore.h"
#include "frmRadioSetup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWheelEvent>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace beacons {
namespace {

const char* const kTenTecUsb = "FE FE 04 E0 06 01 FD";
const char* const kTenTecBeacon14100 = "FE FE 04 E0 05 00 92 09 14 00 00 FD";

using test::PtyPair;

QByteArray concatenated(const char* a, const char* b = "") {
    return bytesFromText(a) + bytesFromText(b);
}

class RadioPty : public testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("socat").isEmpty())
            GTEST_SKIP() << "socat is not installed";
        pty = std::make_unique<PtyPair>();
        ASSERT_TRUE(pty->ready()) << "socat did not make the pseudo-terminal pair";
        store.setValue("Ports", "COM3", pty->radioEnd());
        store.setValue("Properties", "COMPort", " 3");
        store.setValue("Properties", "RadioSettings", "9600,N,8,1");
    }

    // The dialog over the radio control, which is made at the first call as the main
    // window makes it.
    std::unique_ptr<frmRadioSetup> create() {
        if (!radio) {
            radio = std::make_unique<RadioControl>(store);
            radio->setCurrentRadio(kRadioTenTec);
            radio->setWarningHook([this](const QString& text) { warnings.append(text); });
            QObject::connect(radio.get(), &RadioControl::failed,
                             [this](const QString& text) { underWay.append(text); });
        }
        return std::make_unique<frmRadioSetup>(*radio, nullptr, [](const QString&) {});
    }

    // A tuning request as the main window makes it, with make chosen.
    void tune(int16_t make, int32_t hz) {
        radio->setCurrentRadio(make);
        radio->tune(hz);
    }

    std::unique_ptr<PtyPair> pty;
    MemorySettingsStore store;
    std::unique_ptr<RadioControl> radio;
    QStringList warnings; // boxes the user met while acting
    QStringList underWay; // failures told by signal, met under way
};

TEST_F(RadioPty, CreationOpensThePortAtTheStoredSpeedAndTuningArrivesExactly) {
    auto dialog = create();
    ASSERT_TRUE(radio->MSComm1->PortOpen()) << warnings.join("; ").toStdString();
    EXPECT_EQ(pty->read(7), bytesFromText(kTenTecUsb));

    // The line settings reached the device (root may look past the exclusive open).
    const int fd =
        ::open(QFile::encodeName(pty->radioEnd()).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        termios line{};
        ASSERT_EQ(::tcgetattr(fd, &line), 0);
        EXPECT_EQ(::cfgetospeed(&line), speed_t(B9600));
        EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        ::close(fd);
    }

    tune(kRadioTenTec, 14099200);
    EXPECT_EQ(pty->read(12), bytesFromText(kTenTecBeacon14100));
    tune(kRadioKachina, 10000000);
    EXPECT_EQ(pty->read(14), concatenated("02 52 0B 55 55 55 03", "02 54 0B 55 55 55 03"));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(RadioPty, OffClosesThePortWithAWarningAndTuningSendsNothing) {
    auto dialog = create();
    ASSERT_EQ(pty->read(7), bytesFromText(kTenTecUsb));
    dialog->lstCOMport->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);

    dialog->cmdGo->click();

    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("OFF")) << warnings[0].toStdString();
    EXPECT_FALSE(radio->MSComm1->PortOpen());
    EXPECT_EQ(radio->ourCOMport, 3); // "OFF" is never stored
    tune(kRadioTenTec, 14099200);
    EXPECT_EQ(pty->readSilence(), QByteArray());
}

TEST_F(RadioPty, CloseBoxStoresAndClosesAndTheNextTuningRequestReopens) {
    // Held as the main window holds it: created by the first use, forgotten when closed.
    DialogOnFirstUse<frmRadioSetup> radioSetup([this] { return create().release(); });
    radioSetup.get();
    tune(kRadioTenTec, 14099200);
    EXPECT_EQ(pty->read(19), concatenated(kTenTecUsb, kTenTecBeacon14100));

    SerialLink* firstLink = radio->MSComm1.get();
    radioSetup.get()->close();
    EXPECT_FALSE(firstLink->PortOpen());
    EXPECT_FALSE(radioSetup.exists());
    EXPECT_EQ(store.value("Properties", "COMPort"), " 3");
    EXPECT_EQ(store.value("Properties", "RadioSettings"), "9600,N,8,1");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    tune(kRadioTenTec, 10000000);
    EXPECT_EQ(pty->read(19), concatenated(kTenTecUsb, "FE FE 04 E0 05 00 00 00 10 00 00 FD"));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(RadioPty, VanishedDeviceWarnsAndLeavesThePortClosed) {
    pty->stop(); // socat removes its links: the mapped device is gone
    auto dialog = create();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("COM3 (" + pty->radioEnd() + "): "))
        << warnings[0].toStdString();
    EXPECT_FALSE(radio->MSComm1->PortOpen());
    EXPECT_EQ(radio->ourCOMport, 3);
}

TEST_F(RadioPty, OtherEndKilledUnderWayIsToldWithoutABoxAndLaterWritesAreDropped) {
    auto dialog = create();
    ASSERT_EQ(pty->read(7), bytesFromText(kTenTecUsb));

    pty->stop();
    for (int i = 0; i < 3; ++i) {
        tune(kRadioTenTec, 14099200);
        tune(kRadioYaesu, 14099200);
    }
    QCoreApplication::processEvents();

    EXPECT_FALSE(radio->MSComm1->PortOpen());
    // Lost under way, not while the user acted: told by signal, no box.
    EXPECT_TRUE(warnings.isEmpty());
    ASSERT_EQ(underWay.size(), 1);
    EXPECT_TRUE(underWay[0].startsWith("COM3 (")) << underWay[0].toStdString();

    dialog->close(); // save and close after the loss are harmless too
    EXPECT_EQ(store.value("Properties", "COMPort"), " 3");
}

// The speed list showed 57600 after a turn of the mouse wheel over it while no speed was
// chosen, and Go said "no baud rate is chosen": the wheel scrolled the view without
// choosing. Now the wheel chooses, and Go opens the port at the speed the list shows.
TEST_F(RadioPty, WheelOnTheSpeedListChoosesTheSpeedItShowsAndGoOpensAtIt) {
    store.setValue("Properties", "RadioSettings", QString()); // no speed ever chosen
    auto dialog = create();
    ASSERT_EQ(warnings.size(), 1) << warnings.join("; ").toStdString();
    EXPECT_TRUE(warnings[0].contains("no baud rate is chosen")) << warnings[0].toStdString();
    warnings.clear();
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));

    // One notch of the wheel towards the user, over the list, as the mouse sends it.
    QListWidget* speeds = dialog->lstBaudRates;
    const QPoint over = speeds->viewport()->rect().center();
    QWheelEvent notch(over, speeds->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(speeds->viewport(), &notch);

    // What the list shows is the entry at its top, and that entry is the one chosen.
    QListWidgetItem* shown = speeds->itemAt(QPoint(2, 2));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isSelected()) << shown->text().toStdString() << " shown, not chosen";
    const int shownSpeed = shown->text().toInt();

    QTest::mouseClick(dialog->cmdGo, Qt::LeftButton);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();
    ASSERT_TRUE(radio->MSComm1->PortOpen());
    EXPECT_EQ(pty->read(7), bytesFromText(kTenTecUsb));
    EXPECT_EQ(radio->RadioSettings, QStringLiteral("%1,N,8,1").arg(shownSpeed));
    // The line itself runs at that speed (root may look past the exclusive open).
    const int fd =
        ::open(QFile::encodeName(pty->radioEnd()).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        termios line{};
        ASSERT_EQ(::tcgetattr(fd, &line), 0);
        EXPECT_EQ(::cfgetospeed(&line), speed_t(B57600));
        EXPECT_EQ(shownSpeed, 57600);
        ::close(fd);
    }
}

} // namespace
} // namespace beacons

// The main window's radio wiring: an Icom address that fits no byte, and a Hamlib radio and
// rotator: rigctld and rotctld with their dummy devices on loopback ports chosen here, the
// dummy radio linked directly, and the failures a user meets (nothing listening, rigctld
// killed under way, a serial device that does not exist, a model Hamlib does not know),
// each told in the status strip while the window keeps answering.

#include "../gui/RecordingDoubles.h"
#include "Frames.h"
#include "HamlibDaemon.h"
#include "HamlibRotator.h"
#include "PictureBox.h"
#include "PtyPair.h"
#include "RadioControl.h"
#include "RecordingSerialLink.h"
#include "SetupTab.h"
#include "StatusStrip.h"
#include "frmBeacons.h"
#include "frmRadioSetup.h"
#include "frmTime.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace beacons {
namespace {

using test::HamlibDaemon;

constexpr int kAnswerDeadlineMs = 10000;
constexpr int kAudioCentreHz = 800; // the station dialog's default

// Established client connections to a loopback port, from the kernel's table.
int connectionsTo(quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    table.readLine(); // heading
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        // sl local_address rem_address st ...; addresses as hex IP:port, state 01 established
        if (fields.size() > 3 &&
            fields[2].endsWith(':' +
                               QByteArray::number(port, 16).toUpper().rightJustified(4, '0')) &&
            fields[3] == "01")
            ++count;
    }
    return count;
}

class RadioWindow : public testing::Test {
protected:
    // Stored settings of a station with a Hamlib radio.
    void storeHamlib(int model, const QString& port, bool setModeUsb) {
        store.setValue("Properties", "CurrentRadio", " 5");
        store.setValue("Properties", "HamlibModel", QString::number(model));
        store.setValue("Properties", "HamlibPort", port);
        store.setValue("Properties", "HamlibSetMode", setModeUsb ? " 1" : " 0");
    }

    // realSerialPort: the program's own serial port (a device mapped in section "Ports")
    // instead of a recording link.
    frmBeacons& window(bool realSerialPort = false) {
        BeaconsEnvironment env;
        env.store = &store;
        env.clock = &clock;
        env.makeReceiver = test::recordingReceivers(&log);
        env.browser = false;
        if (!realSerialPort) {
            env.makeSerialLink = [this] {
                auto made = std::make_unique<RecordingSerialLink>();
                link = made.get();
                return made;
            };
        }
        env.messageBox = [this](QMessageBox::Icon, const QString&, const QString& text) {
            boxes << text;
        };
        w = std::make_unique<frmBeacons>(env);
        return *w;
    }

    QString statusLine() const { return w->fraHFBeacons->currentMessage(); }

    // The last slot of a three-minute cycle, from its first to its last second: the
    // scheduler steps to the next band there and tunes the radio.
    void stepBand(int cycle) {
        const QDateTime slot =
            QDateTime(QDate(2024, 6, 1), QTime(12, 0)).addSecs(cycle * 180 + 170);
        clock.set(slot);
        w->scanTick();
        clock.set(slot.addSecs(9));
        w->scanTick();
    }

    // Waits until rigctl reads the dial frequency hz from the daemon.
    static bool daemonReads(const HamlibDaemon& daemon, int32_t hz) {
        return QTest::qWaitFor([&] { return daemon.query({"f"}).trimmed() == QString::number(hz); },
                               kAnswerDeadlineMs);
    }

    test::RecordingStore store;
    SettableClock clock;
    QStringList log;
    QStringList boxes;
    RecordingSerialLink* link = nullptr; // owned by the window's radio control
    std::unique_ptr<frmBeacons> w;
};

// A stored Icom address above FF once became 00, the address every radio on the bus obeys.
TEST_F(RadioWindow, IcomAddressAboveFFIsToldOnceAndNothingIsSent) {
    store.setValue("Properties", "CurrentRadio", " 1");
    store.setValue("Properties", "COMPort", " 3");
    store.setValue("Properties", "RadioSettings", "9600,N,8,1");
    store.setValue("Properties", "RadioAddress", "1A0");
    window();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->PortOpen());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_TRUE(statusLine().contains("\"1A0\"")) << statusLine().toStdString();
    EXPECT_TRUE(statusLine().contains("nothing is sent")) << statusLine().toStdString();
    stepBand(0);
    EXPECT_EQ(w->fraHFBeacons->lblBand->text(), "18110");
    EXPECT_TRUE(link->writes.isEmpty());
    w.reset();
    EXPECT_EQ(store.value("Properties", "RadioAddress"), "1A0");
}

// Radio Setup shown from the menu and its Go clicked, as the user does it.
void clickGo(frmBeacons& main) {
    main.mnuFileRadioSetup->trigger();
    frmRadioSetup* dialog = main.radioSetup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(dialog->cmdGo, Qt::LeftButton);
}

// How scanning stands when the user presses Go.
enum class Scanning { Running, StoppedByButton, OnTheTimeStation };

struct GoCase {
    const char* name;
    Scanning scanning;
    friend void PrintTo(const GoCase& c, std::ostream* os) { *os << c.name; }
};

const GoCase kGoCases[] = {
    {"scanning", Scanning::Running},
    {"stoppedByTheButton", Scanning::StoppedByButton},
    {"onTheTimeStation", Scanning::OnTheTimeStation},
};

class RadioGo : public RadioWindow, public testing::WithParamInterface<GoCase> {
protected:
    // Stops scanning as the case asks, through the window's own controls.
    void stopAsAsked(frmBeacons& main) {
        if (GetParam().scanning == Scanning::StoppedByButton)
            QTest::mouseClick(main.setupTab->cmdStopScanning, Qt::LeftButton);
        if (GetParam().scanning == Scanning::OnTheTimeStation) {
            frmTime* time = main.showTimeSetup();
            QTest::mouseClick(time->cmdTimeToWWV, Qt::LeftButton);
            time->close();
        }
    }
};

// A user's Go opened the radio but left it where it was (7 MHz, for 50 s) until the next
// band step, while reports for the watched band were stored. After the Go the tuning frame
// for the watched band follows the opening bytes at once, unless scanning is stopped: then
// the radio stays where the user or the time dialog left it.
TEST_P(RadioGo, GoPressedTunesTheSerialRadioToTheWatchedBandAtOnce) {
    if (QStandardPaths::findExecutable("socat").isEmpty())
        GTEST_SKIP() << "socat is not installed";
    test::PtyPair pty;
    ASSERT_TRUE(pty.ready()) << "socat did not make the pseudo-terminal pair";
    store.setValue("Ports", "COM3", pty.radioEnd());
    store.setValue("Properties", "COMPort", " 3");
    store.setValue("Properties", "RadioSettings", "9600,N,8,1");
    store.setValue("Properties", "CurrentRadio", " 2"); // Ten-Tec: a mode frame at each Go
    const QByteArray usb = bytesFromText("FE FE 04 E0 06 01 FD");
    frmBeacons& main = window(true);
    ASSERT_EQ(pty.read(19), usb + bytesFromText("FE FE 04 E0 05 00 92 09 14 00 00 FD"))
        << boxes.join('\n').toStdString();
    stepBand(0); // now on 18 MHz
    ASSERT_EQ(pty.read(12), bytesFromText("FE FE 04 E0 05 00 92 10 18 00 00 FD"));
    stopAsAsked(main);
    if (GetParam().scanning == Scanning::OnTheTimeStation)
        ASSERT_EQ(pty.read(12), bytesFromText("FE FE 04 E0 05 00 00 00 10 00 00 FD"));

    clickGo(main);
    const QByteArray tuning = bytesFromText("FE FE 04 E0 05 00 92 10 18 00 00 FD");
    if (GetParam().scanning == Scanning::Running)
        EXPECT_EQ(pty.read(19), usb + tuning);
    else
        EXPECT_EQ(pty.read(19, test::kPtySilenceMs), usb);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(main.fraHFBeacons->lblBand->text(),
              GetParam().scanning == Scanning::OnTheTimeStation ? "10000" : "18110");
}

INSTANTIATE_TEST_SUITE_P(Scanning, RadioGo, testing::ValuesIn(kGoCases),
                         [](const auto& info) { return std::string(info.param.name); });

class HamlibWindow : public RadioWindow {
protected:
    void SetUp() override {
        if (!HamlibDaemon::installed("rigctld") || !HamlibDaemon::installed("rigctl") ||
            !HamlibDaemon::installed("rotctld") || !HamlibDaemon::installed("rotctl"))
            GTEST_SKIP() << "Hamlib's rigctld, rigctl, rotctld and rotctl are not installed";
    }
};

TEST_F(HamlibWindow, StartUpAndEachBandStepTuneTheRadioBehindRigctld) {
    HamlibDaemon rigctld("rigctld");
    ASSERT_TRUE(rigctld.start());
    ASSERT_TRUE(rigctld.run({"M", "LSB", "0"}));
    storeHamlib(2, rigctld.address(), true);
    frmBeacons& main = window();

    EXPECT_TRUE(daemonReads(rigctld, 14100000 - kAudioCentreHz));
    EXPECT_EQ(rigctld.query({"m"}).section('\n', 0, 0), "USB");
    QLabel* band = main.fraHFBeacons->lblBand;
    EXPECT_TRUE(QTest::qWaitFor([&] { return band->toolTip().contains("14 099 200 Hz"); },
                                kAnswerDeadlineMs))
        << band->toolTip().toStdString();

    const int32_t next[] = {18110000, 21150000, 24930000, 28200000, 14100000};
    for (int cycle = 0; cycle < 5; ++cycle) {
        stepBand(cycle);
        EXPECT_EQ(band->text(), QString::number(next[cycle] / 1000));
        EXPECT_TRUE(daemonReads(rigctld, next[cycle] - kAudioCentreHz)) << next[cycle];
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_FALSE(statusLine().contains("Radio")) << statusLine().toStdString();
}

// The same through Hamlib: the radio behind rigctld was turned to 7 MHz meanwhile; the
// user's Go puts it back on the watched band at once, and the dummy reads that back.
TEST_F(HamlibWindow, GoPressedTunesTheHamlibRadioToTheWatchedBandAtOnce) {
    HamlibDaemon rigctld("rigctld");
    ASSERT_TRUE(rigctld.start());
    storeHamlib(2, rigctld.address(), false);
    frmBeacons& main = window();
    ASSERT_TRUE(daemonReads(rigctld, 14100000 - kAudioCentreHz));
    stepBand(0);
    ASSERT_TRUE(daemonReads(rigctld, 18110000 - kAudioCentreHz));
    ASSERT_TRUE(rigctld.run({"F", "7000000"}));
    ASSERT_TRUE(daemonReads(rigctld, 7000000));

    clickGo(main);
    EXPECT_TRUE(daemonReads(rigctld, 18110000 - kAudioCentreHz))
        << rigctld.query({"f"}).toStdString();
    QLabel* band = main.fraHFBeacons->lblBand;
    EXPECT_TRUE(QTest::qWaitFor([&] { return band->toolTip().contains("18 109 200 Hz"); },
                                kAnswerDeadlineMs))
        << band->toolTip().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(HamlibWindow, StartUpTunesTheDummyRadioLinkedDirectly) {
    storeHamlib(1, QString(), true);
    frmBeacons& main = window();
    QLabel* band = main.fraHFBeacons->lblBand;
    EXPECT_TRUE(QTest::qWaitFor([&] { return band->toolTip().contains("14 099 200 Hz"); },
                                kAnswerDeadlineMs));
    stepBand(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return band->toolTip().contains("18 109 200 Hz"); },
                                kAnswerDeadlineMs))
        << band->toolTip().toStdString();
}

TEST_F(HamlibWindow, ClosingTheDialogOrTheProgramClosesTheRadio) {
    HamlibDaemon rigctld("rigctld");
    ASSERT_TRUE(rigctld.start());
    storeHamlib(2, rigctld.address(), false);
    frmBeacons& main = window();
    ASSERT_TRUE(daemonReads(rigctld, 14100000 - kAudioCentreHz));
    EXPECT_EQ(connectionsTo(rigctld.port()), 1);

    // The dialog's close box stores the settings and closes the radio; the next tuning
    // request opens it again.
    main.radioSetup()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return connectionsTo(rigctld.port()) == 0; }, 5000));
    stepBand(0);
    EXPECT_TRUE(daemonReads(rigctld, 18110000 - kAudioCentreHz));
    EXPECT_EQ(connectionsTo(rigctld.port()), 1);

    w.reset();
    EXPECT_EQ(connectionsTo(rigctld.port()), 0);
    EXPECT_EQ(store.value("Properties", "CurrentRadio"), " 5");
    EXPECT_EQ(store.value("Properties", "HamlibPort"), rigctld.address());
}

struct FailureCase {
    const char* name;
    int model;
    const char* port; // "free" for a loopback port nothing listens on
    const char* says; // the status strip's message contains this
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

const FailureCase kFailureCases[] = {
    {"nothingListening", 2, "free", "could not be opened: IO error"},
    {"serialDeviceMissing", 3073, "/dev/beacons-no-such-device", "could not be opened: IO error"},
    {"modelUnknown", 999999, "", "Hamlib does not know radio model 999999"},
};

class HamlibFailure : public HamlibWindow, public testing::WithParamInterface<FailureCase> {};

// A timer on the user-interface thread runs all through a failure: the window answers.
class ResponsivenessProbe {
public:
    ResponsivenessProbe() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (since_.isValid())
                longestGapMs_ = std::max(longestGapMs_, since_.elapsed());
            since_.restart();
            ++ticks_;
        });
        timer_.start();
    }
    int ticks() const { return ticks_; }
    qint64 longestGapMs() const { return longestGapMs_; }

private:
    QTimer timer_;
    QElapsedTimer since_;
    int ticks_ = 0;
    qint64 longestGapMs_ = 0;
};

// Longest wait between two timer ticks that still counts as answering, in milliseconds.
constexpr qint64 kResponsiveGapMs = 500;

TEST_P(HamlibFailure, SaysSoInTheStatusStripAndTheScanGoesOn) {
    const FailureCase& c = GetParam();
    const QString port = QString::fromLatin1(c.port) == "free"
                             ? QStringLiteral("127.0.0.1:%1").arg(test::freeLoopbackPort())
                             : QString::fromLatin1(c.port);
    storeHamlib(c.model, port, true);
    ResponsivenessProbe probe;
    frmBeacons& main = window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusLine().contains(c.says); }, kAnswerDeadlineMs))
        << statusLine().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    // The scan goes on, and the next request tries again and says so again.
    main.fraHFBeacons->showMessage(QString());
    stepBand(0);
    EXPECT_EQ(main.fraHFBeacons->lblBand->text(), "18110");
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusLine().contains(c.says); }, kAnswerDeadlineMs))
        << statusLine().toStdString();
    EXPECT_GT(probe.ticks(), 0);
    EXPECT_LT(probe.longestGapMs(), kResponsiveGapMs);
}

INSTANTIATE_TEST_SUITE_P(Failures, HamlibFailure, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HamlibWindow, RigctldKilledUnderWaySaysSoAndTheNextRequestAfterItsReturnTunes) {
    auto rigctld = std::make_unique<HamlibDaemon>("rigctld");
    ASSERT_TRUE(rigctld->start());
    const quint16 port = rigctld->port();
    storeHamlib(2, rigctld->address(), false);
    frmBeacons& main = window();
    ASSERT_TRUE(daemonReads(*rigctld, 14100000 - kAudioCentreHz));

    ResponsivenessProbe probe;
    rigctld->kill();
    stepBand(0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return statusLine().contains("18 109 200 Hz"); }, kAnswerDeadlineMs))
        << statusLine().toStdString();
    EXPECT_TRUE(statusLine().startsWith("Radio Hamlib NET rigctl at 127.0.0.1:"))
        << statusLine().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_LT(probe.longestGapMs(), kResponsiveGapMs);

    // rigctld back on its port: the next band step reaches the radio again.
    rigctld = std::make_unique<HamlibDaemon>("rigctld", port);
    ASSERT_TRUE(rigctld->start());
    stepBand(1);
    EXPECT_TRUE(daemonReads(*rigctld, 21150000 - kAudioCentreHz));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return statusLine().contains("answers again"); }, kAnswerDeadlineMs))
        << statusLine().toStdString();
    EXPECT_TRUE(main.fraHFBeacons->lblBand->toolTip().contains("21 149 200 Hz"));
}

// With the short path or, when "Long path" is ticked, the long path.
class RotatorPath : public HamlibWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(RotatorPath, MapClickTurnsTheRotatorToTheBearingTheStatusStripShows) {
    const bool longPath = GetParam();
    HamlibDaemon rotctld("rotctld");
    ASSERT_TRUE(rotctld.start());
    store.setValue("Properties", "RotatorModel", " 2");
    store.setValue("Properties", "RotatorPort", rotctld.address());
    store.setValue("Properties", "RotatorLongPath", longPath ? " 1" : " 0");
    frmBeacons& main = window();
    const auto& bearings = longPath ? main.tables.beaconBearingLP : main.tables.beaconBearingSP;

    // The beacon with the smallest bearing from the station on this path, so that the
    // dummy rotator (about 6 degrees a second) gets there soon.
    int beacon = -1;
    for (int b = 0; b < kBeaconCount; ++b) {
        if (bearings[b] > 2 && (beacon < 0 || bearings[b] < bearings[beacon]))
            beacon = b;
    }
    ASSERT_GE(beacon, 0);
    const int bearing = bearings[beacon];
    ASSERT_LT(bearing, 60) << main.tables.beaconCall[beacon].toStdString();
    const QPoint onMap(main.tables.beaconMapX[beacon] / 15, main.tables.beaconMapY[beacon] / 15);
    QTest::mousePress(main.worldTab->picWorld, Qt::LeftButton, {}, onMap);

    const QString asked =
        QStringLiteral("%1° (%2, %3)")
            .arg(bearing)
            .arg(main.tables.beaconCall[beacon],
                 longPath ? QStringLiteral("long path") : QStringLiteral("short path"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusLine().contains("turning to " + asked); },
                                kAnswerDeadlineMs))
        << statusLine().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusLine().startsWith("Rotator: at "); }, 30000))
        << statusLine().toStdString();
    // Told once the rotator is within a degree of the bearing asked.
    const QRegularExpression told(QStringLiteral("^Rotator: at (\\d+)° \\(asked (.*)\\)$"));
    const QRegularExpressionMatch at = told.match(statusLine());
    ASSERT_TRUE(at.hasMatch()) << statusLine().toStdString();
    EXPECT_NEAR(at.captured(1).toInt(), bearing, 1);
    EXPECT_EQ(at.captured(2), asked);
    const double azimuth = rotctld.query({"p"}).section('\n', 0, 0).toDouble();
    EXPECT_NEAR(azimuth, bearing, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Paths, RotatorPath, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "longPath" : "shortPath"; });

} // namespace
} // namespace beacons

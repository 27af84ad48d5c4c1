#include "TimeExchange.h"
#include "TimeTestSupport.h"
#include "frmTime.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace beacons;
using namespace timeweb;

namespace {

const QString kInvalidText =
    QStringLiteral("NTP Server returned an invalid response. Try another!");
const QString kSuccessText = QStringLiteral("Clock synchronized succesfully.");

// A time dialog talking to `port` on loopback, with its messages and hooks captured.
struct Dialog {
    explicit Dialog(quint16 port) : dlg(new frmTime(setter, nullptr, port)) {
        dlg->showMessage = [this](QMessageBox::Icon icon, const QString& text,
                                  const QString& title) {
            messages.push_back({icon, text, title});
        };
        dlg->cmbSynchTime->setEditText(QStringLiteral("127.0.0.1"));
    }
    ~Dialog() { delete dlg.data(); }

    // Waits (at most 5 s) for the server's close to be handled.
    bool runExchange(bool byEnter) {
        QSignalSpy done(&dlg->exchange(), &TimeExchange::replyComplete);
        if (byEnter)
            QTest::keyClick(dlg->cmbSynchTime->lineEdit(), Qt::Key_Return);
        else
            dlg->cmdSynchTime->click();
        return QTest::qWaitFor([&] { return done.count() == 1; }, 5000);
    }

    RecordingClockSetter setter;
    std::vector<ShownMessage> messages;
    QPointer<frmTime> dlg;
};

enum class Outcome { SetsClock, InvalidResponse, Silent };

struct ServerCase {
    const char* name;
    std::vector<ServerStep> script;
    bool byEnter;
    Outcome outcome;
    SystemTimeRecord expected;
    // Test names and failure messages show the row's name.
    friend void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }
};

const ServerCase kServerCases[] = {
    {"whole_reply",
     {{bytes({234, 5, 139, 192}), 0, true}},
     false,
     Outcome::SetsClock,
     {2024, 6, 0, 1, 12, 0, 0, 0}},
    {"reply_in_two_pieces_by_enter",
     {{bytes({188, 23}), 30, false}, {bytes({194, 0}), 60, false}, {{}, 30, true}},
     true,
     Outcome::SetsClock,
     {2000, 1, 0, 1, 0, 0, 0, 0}},
    {"three_bytes", {{bytes({188, 23, 194}), 0, true}}, false, Outcome::InvalidResponse, {}},
    {"five_bytes", {{bytes({188, 23, 194, 0, 0}), 0, true}}, false, Outcome::InvalidResponse, {}},
    {"four_bytes_then_more",
     {{bytes({188, 23, 194, 0}), 0, false}, {QByteArray(70000, 'x'), 50, true}},
     false,
     Outcome::InvalidResponse,
     {}},
    {"close_without_data", {{{}, 0, true}}, false, Outcome::InvalidResponse, {}},
    {"four_zero_bytes", {{bytes({0, 0, 0, 0}), 0, true}}, false, Outcome::Silent, {}},
};

class TimeServerTable : public testing::TestWithParam<ServerCase> {};

} // namespace

TEST_P(TimeServerTable, HandlesReply) {
    const ServerCase& c = GetParam();
    ScriptedServer server(c.script);
    Dialog d(server.port());
    ASSERT_TRUE(d.runExchange(c.byEnter));
    // One Enter, one connection: the editable box reports Enter twice.
    EXPECT_EQ(server.connections, 1);
    switch (c.outcome) {
    case Outcome::SetsClock:
        ASSERT_EQ(d.setter.requests.size(), 1u);
        EXPECT_TRUE(d.setter.requests[0] == c.expected);
        ASSERT_EQ(d.messages.size(), 1u);
        EXPECT_EQ(d.messages[0].icon, QMessageBox::Information);
        EXPECT_EQ(d.messages[0].text, kSuccessText);
        EXPECT_EQ(d.messages[0].title, "Tick Tock");
        break;
    case Outcome::InvalidResponse:
        EXPECT_TRUE(d.setter.requests.empty());
        ASSERT_EQ(d.messages.size(), 1u);
        EXPECT_EQ(d.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(d.messages[0].text, kInvalidText);
        EXPECT_EQ(d.messages[0].title, "Invalid Response");
        break;
    case Outcome::Silent:
        EXPECT_TRUE(d.setter.requests.empty());
        EXPECT_TRUE(d.messages.empty());
        break;
    }
    EXPECT_EQ(d.dlg->exchange().state(), TimeExchange::State::Idle);
}

INSTANTIATE_TEST_SUITE_P(ScriptedServers, TimeServerTable, testing::ValuesIn(kServerCases),
                         [](const testing::TestParamInfo<ServerCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TimeDialog, RefusedClockShowsNoSuccess) {
    ScriptedServer server({{bytes({234, 5, 139, 192}), 0, true}});
    Dialog d(server.port());
    d.setter.accept = false;
    ASSERT_TRUE(d.runExchange(false));
    ASSERT_EQ(d.setter.requests.size(), 1u);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].icon, QMessageBox::Warning);
    EXPECT_NE(d.messages[0].text, kSuccessText);
    EXPECT_TRUE(d.messages[0].text.contains(d.setter.refusal));
}

TEST(TimeDialog, RefusedConnectionShowsNothing) {
    Dialog d(closedPort());
    d.dlg->cmdSynchTime->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return d.dlg->exchange().state() == TimeExchange::State::Idle; }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(d.messages.empty());
    EXPECT_TRUE(d.setter.requests.empty());
    // The typed host is used, not added to the list.
    EXPECT_EQ(d.dlg->cmbSynchTime->count(), 12);
}

TEST(TimeDialog, ServerThatNeverClosesIsDroppedByNewExchange) {
    // The first client gets half a reply on a connection that stays open; the second
    // gets a whole reply. A late close of the first must change nothing.
    ScriptedServer server(std::vector<std::vector<ServerStep>>{
        {{bytes({188, 23}), 0, false}, {bytes({194, 0}), 1500, true}},
        {{bytes({234, 5, 139, 192}), 0, true}},
    });
    Dialog d(server.port());
    QSignalSpy replies(&d.dlg->exchange(), &TimeExchange::replyComplete);

    QElapsedTimer started;
    started.start();
    d.dlg->cmdSynchTime->click();
    EXPECT_LT(started.elapsed(), 1000) << "starting an exchange must not wait for the server";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return d.dlg->exchange().state() == TimeExchange::State::Connected; }, 5000));

    // The dialog keeps handling input while the exchange waits.
    QTest::qWait(200);
    QTest::keyClicks(d.dlg->cmbSynchTime->lineEdit(), "x");
    EXPECT_EQ(d.dlg->cmbSynchTime->currentText(), "127.0.0.1x");
    EXPECT_EQ(replies.count(), 0);

    d.dlg->cmbSynchTime->setEditText("127.0.0.1");
    d.dlg->cmdSynchTime->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.count() == 1; }, 5000));
    EXPECT_EQ(server.connections, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedByClient == 1; }, 5000));
    ASSERT_EQ(d.setter.requests.size(), 1u);
    EXPECT_TRUE(d.setter.requests[0] == (SystemTimeRecord{2024, 6, 0, 1, 12, 0, 0, 0}));

    // Past the moment the first server would have finished its reply and closed.
    QTest::qWait(1800);
    EXPECT_EQ(replies.count(), 1);
    EXPECT_EQ(d.setter.requests.size(), 1u);
    EXPECT_EQ(d.messages.size(), 1u);
}

TEST(TimeDialog, ExitDropsExchangeAndDiscardsDialog) {
    ScriptedServer server({{bytes({188}), 0, false}});
    Dialog d(server.port());
    d.dlg->show();
    d.dlg->cmdSynchTime->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return d.dlg->exchange().state() == TimeExchange::State::Connected; }, 5000));
    d.dlg->mnuSetTimeExit->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.dlg.isNull(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedByClient == 1; }, 5000));
    EXPECT_TRUE(d.messages.empty());
}

TEST(TimeDialog, LoadsServerListAndWwvTunesThenStopsScan) {
    RecordingClockSetter setter;
    frmTime dlg(setter);
    EXPECT_EQ(dlg.windowTitle(), "Set Time");
    ASSERT_EQ(dlg.cmbSynchTime->count(), 12);
    EXPECT_EQ(dlg.cmbSynchTime->currentIndex(), 0);
    EXPECT_EQ(dlg.cmbSynchTime->currentText(), "time.nist.gov");
    EXPECT_TRUE(dlg.cmbSynchTime->isEditable());
    EXPECT_EQ(dlg.exchange().port(), 37);
    EXPECT_EQ(dlg.lblSNTPhelp3->text(), " Select the nearest server for best accuracy.");
    EXPECT_EQ(dlg.cmdTimeToWWV->text(), "10 MHz WWV");
    EXPECT_EQ(dlg.mnuSetTimeExit->text(), "E&xit");

    std::vector<QString> calls;
    dlg.setRxFrequency = [&](int32_t hz) { calls.push_back(QString("tune %1").arg(hz)); };
    dlg.stopScanning = [&] { calls.push_back("stop"); };
    dlg.cmdTimeToWWV->click();
    EXPECT_EQ(calls, (std::vector<QString>{"tune 10000000", "stop"}));
}

namespace {

// xinetd's built-in Time Protocol service on a free loopback port, for the length of
// one test.
class XinetdTimeServer {
public:
    XinetdTimeServer() {
        const QString xinetd = QStandardPaths::findExecutable("xinetd", {"/usr/sbin", "/sbin"});
        if (xinetd.isEmpty() || !dir_.isValid())
            return;
        port_ = closedPort();
        const QString config = dir_.filePath("time.conf");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(QStringLiteral("service time\n{\n"
                               "    type        = INTERNAL UNLISTED\n"
                               "    id          = time-stream\n"
                               "    socket_type = stream\n"
                               "    protocol    = tcp\n"
                               "    wait        = no\n"
                               "    user        = root\n"
                               "    bind        = 127.0.0.1\n"
                               "    port        = %1\n}\n")
                    .arg(port_)
                    .toLatin1());
        f.close();
        process_.start(xinetd, {"-f", config, "-dontfork", "-pidfile", dir_.filePath("pid")});
        if (!process_.waitForStarted(5000))
            return;
        // Ready once it accepts connections.
        ready_ = QTest::qWaitFor(
                     [&] {
                         QTcpSocket probe;
                         probe.connectToHost(QHostAddress::LocalHost, port_);
                         const bool up = probe.waitForConnected(200);
                         probe.abort();
                         return up || process_.state() == QProcess::NotRunning;
                     },
                     5000) &&
                 process_.state() == QProcess::Running;
    }
    ~XinetdTimeServer() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool ready() const { return ready_; }
    quint16 port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    bool ready_ = false;
};

} // namespace

TEST(TimeDialog, RealTimeServerSetsTheFakeClockToItsTime) {
    XinetdTimeServer xinetd;
    if (!xinetd.ready())
        GTEST_SKIP() << "xinetd could not be started (package xinetd)";
    Dialog d(xinetd.port());
    ASSERT_TRUE(d.runExchange(false));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(d.setter.requests.size(), 1u);
    const SystemTimeRecord& t = d.setter.requests[0];
    const QDateTime got(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second),
                        QTimeZone::utc());
    EXPECT_LE(std::abs(got.secsTo(now)), 2) << got.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(t.dayOfWeek, 0);
    EXPECT_EQ(t.milliseconds, 0);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].text, kSuccessText);
}

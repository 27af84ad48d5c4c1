#include "ClockStep.h"
#include "TimeExchange.h"
#include "TimeReply.h"
#include "TimeTestSupport.h"
#include "UserInput.h"
#include "frmTime.h"

#include <QAction>
#include <QApplication>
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

QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// Unless a test says otherwise: the computer's clock, and the oldest time that may
// be set, well before every time the scripted servers send.
const QDateTime kNow = utc(2024, 6, 1, 12, 0, 0);
const QDateTime kEarliest = utc(1999, 1, 1, 0, 0, 0);

struct AskedQuestion {
    QString text;
    QString title;
    std::function<void(bool)> answer;
};

// The text fits its label: every line of it wrapped into the label's width, and
// all lines within its height.
bool textFits(const QLabel* label) {
    const QFontMetrics fm(label->font());
    const QRect needed = fm.boundingRect(QRect(0, 0, label->width(), 100000),
                                         Qt::TextWordWrap | Qt::AlignLeft, label->text());
    return needed.width() <= label->width() && needed.height() <= label->height();
}

// A time dialog talking to `port` on loopback, with its clock, messages and
// questions captured.
struct Dialog {
    explicit Dialog(quint16 port, const QDateTime& now = kNow)
        : dlg(new frmTime(setter, nullptr, port)) {
        clock.set(now);
        dlg->setClock(clock);
        dlg->setEarliestTime(kEarliest);
        dlg->showMessage = [this](QMessageBox::Icon icon, const QString& text,
                                  const QString& title) {
            messages.push_back({icon, text, title});
        };
        dlg->askQuestion = [this](const QString& text, const QString& title,
                                  std::function<void(bool)> answer) {
            questions.push_back({text, title, std::move(answer)});
        };
        dlg->cmbSynchTime->setEditText(QStringLiteral("127.0.0.1"));
    }
    ~Dialog() { delete dlg.data(); }

    // Starts an exchange by the button, or by Enter from the keyboard in the server
    // box (reached by Tab), and waits (at most 5 s) for the server's close to be handled.
    bool runExchange(bool byEnter) {
        QSignalSpy done(&dlg->exchange(), &TimeExchange::replyComplete);
        if (byEnter) {
            focusLikeAUser(dlg, dlg->cmbSynchTime, true);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            dlg->cmdSynchTime->click();
        }
        return QTest::qWaitFor([&] { return done.count() == 1; }, 5000);
    }

    QString status() const { return dlg->lblTimeStatus->text(); }

    RecordingClockSetter setter;
    SettableClock clock;
    std::vector<ShownMessage> messages;
    std::vector<AskedQuestion> questions;
    QPointer<frmTime> dlg;
};

enum class Outcome { SetsClock, InvalidResponse, RefusedBeforeBuild };

struct ServerCase {
    const char* name;
    std::vector<ServerStep> script;
    bool byEnter;
    QDateTime now; // the computer's clock when the reply arrives
    Outcome outcome;
    SystemTimeRecord expected;
    QString status;
    // Test names and failure messages show the row's name.
    friend void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }
};

const ServerCase kServerCases[] = {
    {"whole_reply",
     {{bytes({234, 5, 139, 192}), 0, true}},
     false,
     utc(2024, 6, 1, 11, 59, 58),
     Outcome::SetsClock,
     {2024, 6, 0, 1, 12, 0, 0, 0},
     "127.0.0.1: offset +2 s; clock set"},
    {"reply_in_two_pieces_by_enter",
     {{bytes({188, 23}), 30, false}, {bytes({194, 0}), 60, false}, {{}, 30, true}},
     true,
     utc(2000, 1, 1, 0, 0, 3),
     Outcome::SetsClock,
     {2000, 1, 0, 1, 0, 0, 0, 0},
     "127.0.0.1: offset -3 s; clock set"},
    {"three_bytes",
     {{bytes({188, 23, 194}), 0, true}},
     false,
     kNow,
     Outcome::InvalidResponse,
     {},
     "127.0.0.1 sent an invalid response"},
    {"five_bytes",
     {{bytes({188, 23, 194, 0, 0}), 0, true}},
     false,
     kNow,
     Outcome::InvalidResponse,
     {},
     "127.0.0.1 sent an invalid response"},
    {"four_bytes_then_more",
     {{bytes({188, 23, 194, 0}), 0, false}, {QByteArray(70000, 'x'), 50, true}},
     false,
     kNow,
     Outcome::InvalidResponse,
     {},
     "127.0.0.1 sent an invalid response"},
    {"close_without_data",
     {{{}, 0, true}},
     false,
     kNow,
     Outcome::InvalidResponse,
     {},
     "127.0.0.1 sent an invalid response"},
    {"four_zero_bytes",
     {{bytes({0, 0, 0, 0}), 0, true}},
     false,
     kNow,
     Outcome::RefusedBeforeBuild,
     {},
     "127.0.0.1: offset -45442 d 12 h 00 min 00 s; time refused, clock not set"},
    // Any service on the port that answers with four bytes, here "ABCD".
    {"letters_abcd",
     {{QByteArray("ABCD"), 0, true}},
     false,
     kNow,
     Outcome::RefusedBeforeBuild,
     {},
     "127.0.0.1: offset -32770 d 11 h 46 min 04 s; time refused, clock not set"},
};

class TimeServerTable : public testing::TestWithParam<ServerCase> {};

} // namespace

TEST_P(TimeServerTable, HandlesReply) {
    const ServerCase& c = GetParam();
    ScriptedServer server(c.script);
    Dialog d(server.port(), c.now);
    ASSERT_TRUE(d.runExchange(c.byEnter));
    // One Enter, one connection.
    EXPECT_EQ(server.connections, 1);
    EXPECT_EQ(d.status(), c.status);
    EXPECT_TRUE(textFits(d.dlg->lblTimeStatus)) << d.status().toStdString();
    EXPECT_TRUE(d.questions.empty());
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
    case Outcome::RefusedBeforeBuild: {
        EXPECT_TRUE(d.setter.requests.empty());
        ASSERT_EQ(d.messages.size(), 1u);
        EXPECT_EQ(d.messages[0].icon, QMessageBox::Warning);
        EXPECT_NE(d.messages[0].text, kSuccessText);
        // The time received, to the second, and the oldest time allowed.
        const QString received = evaluateTimeReply(c.script[0].bytes, 0)
                                     .received.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(d.messages[0].text.contains(received + " UTC"))
            << d.messages[0].text.toStdString();
        EXPECT_TRUE(d.messages[0].text.contains("1999-01-01 00:00:00 UTC"));
        break;
    }
    }
    EXPECT_EQ(d.dlg->exchange().state(), TimeExchange::State::Idle);
    EXPECT_FALSE(d.dlg->busy());
}

INSTANTIATE_TEST_SUITE_P(ScriptedServers, TimeServerTable, testing::ValuesIn(kServerCases),
                         [](const testing::TestParamInfo<ServerCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TimeDialog, DefaultEarliestTimeIsTheBuildTime) {
    // The program was built after June 2024, so a server sending that time is wrong.
    ScriptedServer server({{bytes({234, 5, 139, 192}), 0, true}});
    RecordingClockSetter setter;
    SettableClock clock(kNow);
    std::vector<ShownMessage> messages;
    frmTime dlg(setter, nullptr, server.port());
    dlg.setClock(clock);
    dlg.showMessage = [&](QMessageBox::Icon icon, const QString& text, const QString& title) {
        messages.push_back({icon, text, title});
    };
    dlg.cmbSynchTime->setEditText("127.0.0.1");
    dlg.cmdSynchTime->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 5000));
    EXPECT_TRUE(setter.requests.empty());
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(messages[0].text.contains("2024-06-01 12:00:00 UTC"));
    EXPECT_TRUE(messages[0].text.contains(
        programBuildTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + " UTC"));
}

TEST(TimeDialog, EnterFromTheKeyboardStartsExactlyOneExchange) {
    // The server box reached by Tab or by a click, a host typed, Enter pressed: one
    // connection to the typed host, and the clock set once.
    for (const bool byTab : {true, false}) {
        SCOPED_TRACE(byTab ? "by Tab" : "by click");
        ScriptedServer server({{bytes({234, 5, 139, 192}), 0, true}});
        Dialog d(server.port());
        d.dlg->cmbSynchTime->setCurrentIndex(0);
        focusLikeAUser(d.dlg, d.dlg->cmbSynchTime, byTab);
        retypeInFocus("127.0.0.1");
        EXPECT_EQ(d.dlg->cmbSynchTime->currentText(), "127.0.0.1");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(d.status(), "Connecting to 127.0.0.1...");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.messages.empty(); }, 5000));
        QTest::qWait(200);
        EXPECT_EQ(server.connections, 1);
        EXPECT_EQ(d.setter.requests.size(), 1u);
        EXPECT_EQ(d.messages.size(), 1u);
        // The typed host is used, not added to the list.
        EXPECT_EQ(d.dlg->cmbSynchTime->count(), 12);
    }
}

namespace {

enum class Answer { Yes, No, AfterNewExchange };

} // namespace

TEST(TimeDialog, LargeStepIsAppliedOnlyWhenTheUserConfirms) {
    const struct {
        const char* name;
        Answer answer;
    } rows[] = {{"yes", Answer::Yes}, {"no", Answer::No}, {"late", Answer::AfterNewExchange}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The server is two hours ahead of the computer's clock.
        ScriptedServer server(std::vector<std::vector<ServerStep>>{
            {{bytes({234, 5, 139, 192}), 0, true}},
            {{bytes({234, 5, 139, 192}), 0, false}},
        });
        Dialog d(server.port(), utc(2024, 6, 1, 10, 0, 0));
        ASSERT_TRUE(d.runExchange(false));
        ASSERT_EQ(d.questions.size(), 1u);
        const QString& q = d.questions[0].text;
        EXPECT_TRUE(q.contains("This computer: 2024-06-01 10:00:00 UTC")) << q.toStdString();
        EXPECT_TRUE(q.contains("Time server: 2024-06-01 12:00:00 UTC")) << q.toStdString();
        EXPECT_TRUE(q.contains("Step: +2 h 00 min 00 s")) << q.toStdString();
        EXPECT_EQ(d.status(), "127.0.0.1: offset +2 h 00 min 00 s; waiting for your answer");
        EXPECT_TRUE(d.setter.requests.empty());
        EXPECT_TRUE(d.dlg->busy());

        // The user takes 30 s to answer.
        d.clock.advanceMs(30000);
        switch (row.answer) {
        case Answer::Yes:
            d.questions[0].answer(true);
            ASSERT_EQ(d.setter.requests.size(), 1u);
            // The server's time has gone on while the question was up.
            EXPECT_TRUE(d.setter.requests[0] == (SystemTimeRecord{2024, 6, 0, 1, 12, 0, 30, 0}));
            ASSERT_EQ(d.messages.size(), 1u);
            EXPECT_EQ(d.messages[0].text, kSuccessText);
            EXPECT_EQ(d.status(), "127.0.0.1: offset +2 h 00 min 00 s; clock set");
            break;
        case Answer::No:
            d.questions[0].answer(false);
            EXPECT_TRUE(d.setter.requests.empty());
            EXPECT_TRUE(d.messages.empty());
            EXPECT_EQ(d.status(), "127.0.0.1: offset +2 h 00 min 00 s; clock not set");
            break;
        case Answer::AfterNewExchange:
            // A new exchange (whose server never closes) makes the old question void.
            d.dlg->cmdSynchTime->click();
            d.questions[0].answer(true);
            EXPECT_TRUE(d.setter.requests.empty());
            EXPECT_TRUE(d.messages.empty());
            EXPECT_EQ(d.status(), "Connecting to 127.0.0.1...");
            break;
        }
        EXPECT_EQ(d.dlg->busy(), row.answer == Answer::AfterNewExchange);
    }
}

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
    EXPECT_EQ(d.status(), "127.0.0.1: offset +0 s; clock not set");
}

TEST(TimeDialog, FailuresAreShownOnTheStatusLineAndEndTheExchange) {
    ScriptedServer silent({{{}, 60000, true}}); // accepts, then says nothing
    const quint16 refusing = closedPort();
    const struct {
        const char* name;
        QString host;
        quint16 port;
        int timeoutMs;
        QString status;
        int waitMs;
    } rows[] = {
        {"refused", "127.0.0.1", refusing, 10000, "127.0.0.1 refused the connection", 5000},
        // Never in any name service (RFC 2606); a slow resolver may take a while to say so.
        {"not_found", "no-such-host.invalid", refusing, 60000, "no-such-host.invalid not found",
         40000},
        {"no_answer", "127.0.0.1", silent.port(), 300, "No answer from 127.0.0.1 after 0.3 s",
         5000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Dialog d(row.port);
        d.dlg->exchange().setTimeoutMs(row.timeoutMs);
        d.dlg->cmbSynchTime->setEditText(row.host);
        QSignalSpy failed(&d.dlg->exchange(), &TimeExchange::failed);
        QElapsedTimer took;
        took.start();
        d.dlg->cmdSynchTime->click();
        EXPECT_EQ(d.status(), "Connecting to " + row.host + "...");
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, row.waitMs));
        EXPECT_EQ(d.status(), row.status);
        EXPECT_TRUE(textFits(d.dlg->lblTimeStatus));
        EXPECT_EQ(d.dlg->exchange().state(), TimeExchange::State::Idle);
        EXPECT_FALSE(d.dlg->busy());
        QTest::qWait(100);
        // The message boxes stay for replies; a failure is told on the status line only.
        EXPECT_TRUE(d.messages.empty());
        EXPECT_TRUE(d.setter.requests.empty());
        EXPECT_EQ(failed.count(), 1);
    }
    // The silent server's connection was given up by the dialog.
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.closedByClient == 1; }, 5000));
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
    QSignalSpy failures(&d.dlg->exchange(), &TimeExchange::failed);

    QElapsedTimer started;
    started.start();
    d.dlg->cmdSynchTime->click();
    EXPECT_LT(started.elapsed(), 1000) << "starting an exchange must not wait for the server";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return d.dlg->exchange().state() == TimeExchange::State::Connected; }, 5000));
    EXPECT_EQ(d.status(), "Waiting for the time from 127.0.0.1...");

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
    EXPECT_EQ(failures.count(), 0);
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
    EXPECT_EQ(dlg.exchange().timeoutMs(), 10000);
    EXPECT_TRUE(dlg.lblTimeStatus->text().isEmpty());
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
    // The real clock and the real oldest time: the server's time is close to both.
    SystemClock real;
    d.dlg->setClock(real);
    d.dlg->setEarliestTime(programBuildTime());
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

// Sharing run as a user runs it: Beacons --analyse ... --publish against a real
// broker (every report arrives once, exit 3 while the broker is away with the
// reports kept, none lost to SIGKILL), and Beacons --collect storing two
// stations' reports and ending cleanly on SIGTERM.

#include "BeaconSignalModel.h"
#include "MosquittoBroker.h"
#include "ReportMessage.h"
#include "SqliteHistoryStore.h"
#include "UtcText.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <signal.h>

using namespace beacons;
using namespace beacons::test;

namespace {

// The start of a three-minute cycle.
const int64_t kCycleStart = parseUtc(QStringLiteral("2026-06-01T12:00:00Z")).seconds;

// `count` ten-second slots of 14 MHz from kCycleStart + 10 * firstSlot, with
// 2 s before and after, the 100 W dash 20 dB over the noise in 2500 Hz, as a
// 16-bit 8000 Hz WAV file.
void writeRecording(const QString& path, int firstSlot, int count) {
    BeaconSignalModel::Options options;
    options.fixedLevelDb = BeaconSignalModel::levelDbForSnr2500(20.0);
    BeaconSignalModel model(options);
    const int total = (2 + count * 10 + 2) * 8000;
    std::vector<float> audio(size_t(total), 0.0f);
    const QDateTime first =
        QDateTime::fromSecsSinceEpoch(kCycleStart + 10 * firstSlot - 2, Qt::UTC).toLocalTime();
    for (int at = 0; at < total; at += 800)
        model.render(audio.data() + at, 800, first.addMSecs(at / 8), 14100000 - 800);
    QByteArray data;
    for (float x : audio) {
        const auto v = int16_t(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
        data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    auto le = [](uint32_t v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
            le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" +
            le(uint32_t(data.size()), 4) + data);
}

// When such a recording starts (UTC text for --start).
QString startOf(int firstSlot) {
    return formatUtc(kCycleStart + 10 * firstSlot - 2);
}

// A HOME whose settings name the station.
void writeSettings(const QString& home, const char* callsign, const char* locator) {
    QDir().mkpath(home + QStringLiteral("/.config/Beacons"));
    QFile f(home + QStringLiteral("/.config/Beacons/Beacons.conf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[Properties]\nStationCallsign=%1\nGrid=%2\n")
                .arg(QLatin1String(callsign), QLatin1String(locator))
                .toUtf8());
}

struct Program {
    QProcess process;
    Program(const QStringList& arguments, const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("HOME"), home);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(BEACONS_PROGRAM), arguments);
        process.waitForStarted(10000);
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Exit status, -1 when it crashed or did not end within the time.
    int finish(int timeoutMs = 60000) {
        if (!process.waitForFinished(timeoutMs))
            return -1;
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    bool awaitOutput(const char* text, int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        while (!out.contains(text) && timer.elapsed() < timeoutMs &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        return out.contains(text);
    }
    QByteArray out;
    QByteArray err;
};

int64_t waitingIn(const QString& db) {
    return SqliteHistoryStore(db, SqliteHistoryStore::Access::Read).countWaitingToShare();
}

// The distinct slot starts of the messages, each checked against the schema.
std::set<int64_t> slotsOf(const QList<QByteArray>& lines, const char* station) {
    std::set<int64_t> starts;
    for (const QByteArray& line : lines) {
        const qsizetype space = line.indexOf(' ');
        const ReceivedReport got = readReportMessage(QStringLiteral("beacons"), line.left(space),
                                                     line.mid(space + 1), kCycleStart + 86400);
        EXPECT_TRUE(got.ok()) << messageFaultName(got.fault) << " " << line.toStdString();
        EXPECT_EQ(got.report.station, QString::fromLatin1(station));
        EXPECT_EQ(got.report.source, ReportSource::WavFile);
        starts.insert(got.report.slotStartUtc);
    }
    return starts;
}

class ShareRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        writeSettings(dir.path(), "DL1ABC", "JN58td");
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList analyse(const char* recording, const QString& start, const MosquittoBroker& broker,
                        const QStringList& more = {}) const {
        return QStringList{QStringLiteral("--analyse"),
                           path(recording),
                           QStringLiteral("--start"),
                           start,
                           QStringLiteral("--publish"),
                           QStringLiteral("--broker"),
                           broker.url()} +
               more;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ShareRun, AnalysePublishesEveryReportOnceAndExitsWhenAllAreAcknowledged) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.ok());
    MessageSink sink(broker, QStringLiteral("beacons/v1/#"));
    writeRecording(path("rec.wav"), 0, 9);
    Program run(analyse("rec.wav", startOf(0), broker), dir.path());
    ASSERT_EQ(run.finish(), 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("9 reports published to mqtt://127.0.0.1:"))
        << run.out.toStdString();
    const QList<QByteArray> lines = sink.lines(9);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(slotsOf(lines, "DL1ABC").size(), 9u);
    EXPECT_TRUE(lines[0].startsWith("beacons/v1/14/4U1UN/JN58 {\"v\":1,\"station\":\"DL1ABC\""))
        << lines[0].toStdString();
    // Nothing more comes: once each.
    EXPECT_EQ(sink.lines(10, 1500).size(), 9);
}

TEST_F(ShareRun, WhileTheBrokerIsAwayReportsWaitInTheHistoryEvenThroughSigkill) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.ok());
    broker.stop();
    writeRecording(path("a.wav"), 0, 6);
    writeRecording(path("b.wav"), 6, 6);
    writeRecording(path("c.wav"), 12, 2);

    // Unreachable within the time allowed: exit 3, said plainly, every report kept.
    QElapsedTimer timer;
    timer.start();
    Program first(analyse("a.wav", startOf(0), broker,
                          {QStringLiteral("--history"), path("h.sqlite"),
                           QStringLiteral("--timeout"), QStringLiteral("2")}),
                  dir.path());
    ASSERT_EQ(first.finish(), 3) << first.err.toStdString();
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_TRUE(first.err.contains("could not be reached within 2 s")) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains("6 reports wait in")) << first.err.toStdString();
    EXPECT_EQ(waitingIn(path("h.sqlite")), 6);

    // Killed while it waits for the broker: its reports are in the history all the same.
    Program killed(analyse("b.wav", startOf(6), broker,
                           {QStringLiteral("--history"), path("h.sqlite"),
                            QStringLiteral("--timeout"), QStringLiteral("600")}),
                   dir.path());
    ASSERT_TRUE(killed.awaitOutput("6 slots in"));
    QThread::msleep(300);
    ::kill(pid_t(killed.process.processId()), SIGKILL);
    killed.process.waitForFinished();
    EXPECT_EQ(waitingIn(path("h.sqlite")), 12);

    // The broker returns: the next publishing run sends them all, with its own.
    ASSERT_TRUE(broker.start());
    MessageSink sink(broker, QStringLiteral("beacons/v1/#"));
    Program last(
        analyse("c.wav", startOf(12), broker, {QStringLiteral("--history"), path("h.sqlite")}),
        dir.path());
    ASSERT_EQ(last.finish(), 0) << last.err.toStdString();
    EXPECT_EQ(waitingIn(path("h.sqlite")), 0);
    const std::set<int64_t> starts = slotsOf(sink.lines(14), "DL1ABC");
    ASSERT_EQ(starts.size(), 14u);
    EXPECT_EQ(*starts.begin(), kCycleStart);
    EXPECT_EQ(*starts.rbegin(), kCycleStart + 130);
}

TEST_F(ShareRun, CollectStoresTwoStationsReportsAndEndsCleanlyOnSigterm) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.ok());
    Program collect({QStringLiteral("--collect"), QStringLiteral("--broker"), broker.url(),
                     QStringLiteral("--history"), path("club.sqlite")},
                    dir.path());
    ASSERT_TRUE(collect.awaitOutput("connected to")) << collect.out.toStdString();

    // One station is another program with its own HOME and callsign ...
    QTemporaryDir other;
    writeSettings(other.path(), "K1XYZ", "FN42aa");
    writeRecording(other.filePath(QStringLiteral("rec.wav")), 0, 4);
    Program station({QStringLiteral("--analyse"), other.filePath(QStringLiteral("rec.wav")),
                     QStringLiteral("--start"), startOf(0), QStringLiteral("--publish"),
                     QStringLiteral("--broker"), broker.url()},
                    other.path());
    ASSERT_EQ(station.finish(), 0) << station.err.toStdString();
    // ... the other mosquitto_pub, with one good report and one bad message.
    SlotReport r;
    r.slotStartUtc = QDateTime::currentSecsSinceEpoch() / 10 * 10 - 60;
    r.band = 2;
    r.beacon = 5;
    r.heard[0] = true;
    ReportSender sender{QStringLiteral("VK2AB"), QStringLiteral("QF56od"), QStringLiteral("X"),
                        QStringLiteral("2")};
    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"),
              broker.clientOptions() +
                  QStringList{QStringLiteral("-t"),
                              QString::fromUtf8(reportTopic({}, r, sender.locator)),
                              QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-l")});
    pub.write(reportPayload(r, sender) + "\n{\"v\":7}\n");
    pub.closeWriteChannel();
    ASSERT_TRUE(pub.waitForFinished(30000));

    QThread::msleep(1000);
    ::kill(pid_t(collect.process.processId()), SIGTERM);
    ASSERT_EQ(collect.finish(), 0) << collect.err.toStdString();
    EXPECT_TRUE(collect.out.contains("6 messages received, 5 stored, 0 already kept, 1 refused"))
        << collect.out.toStdString();
    SqliteHistoryStore club(path("club.sqlite"), SqliteHistoryStore::Access::Read);
    EXPECT_EQ(club.countNetwork(), 5);
    EXPECT_EQ(club.count(Reception::Received), 0);
    EXPECT_EQ(club.stationsHeard(2, 5, r.slotStartUtc, r.slotStartUtc + 10).size(), 1u);
}

// Sharing's costs against their goals, on a mosquitto started here on a free
// loopback port:
//   - handing a report on for publishing (the recorder takes it, the
//     publisher is told): 0.1 ms or less on the caller's thread;
//   - a subscriber taking RATE messages a second for SECONDS seconds (a
//     loopback publisher): stores them all, the event loop of the thread that
//     owns it (the window's) never stalls over 5 ms (a 1 ms timer probe), and
//     its memory stays flat after the first 10 s;
//   - the highest rate the history stores other stations' reports at, in
//     batches (goal: 5,000 a second or more).
//
// Run: ./share_load [RATE [SECONDS]]   (default 2000 60)

#include "HistoryRecorder.h"
#include "MqttClient.h"
#include "Publisher.h"
#include "SqliteHistoryStore.h"
#include "Subscriber.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace beacons;

namespace {

long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

SlotReport reportAt(int64_t utc, int i) {
    SlotReport r;
    r.slotStartUtc = utc;
    r.band = i % kBandCount;
    r.beacon = i % kBeaconCount;
    r.heard = {true, i % 2 == 0, false, false};
    r.snrDashDb = {10.0 + i % 20, 0.5, SlotReport::kNone, SlotReport::kNone};
    r.frequencyHz = 800.0 + i % 10;
    r.offsetMs = 12;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rate = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    QTemporaryDir dir;

    // 1. Handing reports on: the recorder's record() and the publisher's notify().
    {
        const QString db = dir.filePath(QStringLiteral("handoff.sqlite"));
        HistoryRecorder recorder(db);
        Publisher::Options o;
        o.broker = parseBrokerUrl(QStringLiteral("mqtt://127.0.0.1:1")); // nobody: it retries
        o.databasePath = db;
        Publisher publisher(o);
        publisher.start();
        recorder.setSharing(true, [&publisher] { publisher.notify(); });
        constexpr int kCount = 20000;
        std::vector<double> costs;
        costs.reserve(kCount);
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < kCount; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            recorder.record(reportAt(1780000000 + 10 * i, i));
            publisher.notify();
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count();
            costs.push_back(us);
        }
        const double meanUs = total.nsecsElapsed() / 1000.0 / kCount;
        recorder.waitUntilWritten();
        std::sort(costs.begin(), costs.end());
        const auto at = [&costs](double q) { return costs[size_t(q * double(costs.size() - 1))]; };
        std::printf("hand-off: %.2f us a report on average; median %.1f us, 99th percentile %.1f "
                    "us, 99.9th %.1f us, worst %.1f us (%d reports)\n",
                    meanUs, at(0.5), at(0.99), at(0.999), costs.back(), kCount);
    }

    // The broker.
    int port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    QFile conf(dir.filePath(QStringLiteral("mosquitto.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\nlog_dest none\n"
                              "max_queued_messages 1000000\n")
                   .arg(port)
                   .toUtf8());
    conf.close();
    QProcess broker;
    broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
    broker.waitForStarted();
    for (int i = 0; i < 100; ++i) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        if (s.waitForConnected(100))
            break;
        QThread::msleep(50);
    }
    const BrokerAddress address = parseBrokerUrl(QStringLiteral("mqtt://127.0.0.1:%1").arg(port));

    // The same probe with nothing else running in this process: what the
    // machine alone does to a 1 ms timer, to read the figures below against.
    {
        double worst = 0;
        int64_t ticks = 0;
        int64_t over5ms = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double ms = sinceTick.nsecsElapsed() / 1e6 - 1.0;
            worst = std::max(worst, ms);
            ++ticks;
            over5ms += ms > 5.0 ? 1 : 0;
            sinceTick.restart();
        });
        probe.start(1);
        QTimer::singleShot(15000, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        std::printf("idle probe (15 s): longest stall %.2f ms, %lld of %lld ticks late by over 5 "
                    "ms\n",
                    worst, qlonglong(over5ms), qlonglong(ticks));
    }

    // 2. A subscriber at `rate` messages a second for `seconds` seconds.
    {
        const QString db = dir.filePath(QStringLiteral("collect.sqlite"));
        Subscriber::Options o;
        o.broker = address;
        o.databasePath = db;
        Subscriber subscriber(o);
        subscriber.start();
        while (!subscriber.status().connected)
            QThread::msleep(10);
        std::atomic<bool> done{false};
        std::atomic<int64_t> sent{0};
        std::thread sender([&] {
            MqttClient client(address, QStringLiteral("load-sender"), {});
            if (!client.connect(5000)) {
                std::printf("sender: %s\n", qPrintable(client.error()));
                done = true;
                return;
            }
            ReportSender who{QStringLiteral("K1XYZ"), QStringLiteral("FN42aa"),
                             QStringLiteral("load"), QStringLiteral("1")};
            const int64_t first = QDateTime::currentSecsSinceEpoch() / 10 * 10 - 86400 * 30;
            const auto start = std::chrono::steady_clock::now();
            const int64_t total = int64_t(rate) * seconds;
            for (int64_t i = 0; i < total; ++i) {
                const SlotReport r = reportAt(first + 10 * i, int(i));
                int mid = 0;
                client.publish(reportTopic({}, r, who.locator), reportPayload(r, who), 1, &mid);
                sent = i + 1;
                const auto due = start + std::chrono::microseconds(i * 1000000 / rate);
                while (std::chrono::steady_clock::now() < due)
                    client.loop(1);
            }
            for (int i = 0; i < 200; ++i)
                client.loop(10);
            done = true;
        });
        // The owning thread's event loop, probed every millisecond.
        double worstStallMs = 0;
        int64_t ticks = 0;
        int64_t over5ms = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double ms = sinceTick.nsecsElapsed() / 1e6;
            worstStallMs = std::max(worstStallMs, ms - 1.0);
            ++ticks;
            over5ms += ms - 1.0 > 5.0 ? 1 : 0;
            sinceTick.restart();
        });
        probe.start(1);
        QElapsedTimer clock;
        clock.start();
        QTimer report;
        QObject::connect(&report, &QTimer::timeout, [&] {
            const Subscriber::Status s = subscriber.status();
            std::printf("  %3lld s: sent %lld, received %lld, stored %lld, queued %d, RSS %ld kB\n",
                        clock.elapsed() / 1000, qlonglong(sent.load()), qlonglong(s.received),
                        qlonglong(s.stored), s.queued, residentKb());
            std::fflush(stdout);
            if (done && s.stored + s.duplicates >= sent)
                QCoreApplication::quit();
        });
        report.start(10000);
        QTimer finish;
        QObject::connect(&finish, &QTimer::timeout, [&] {
            const Subscriber::Status s = subscriber.status();
            if (done && s.stored + s.duplicates >= sent)
                QCoreApplication::quit();
        });
        finish.start(100);
        QCoreApplication::exec();
        sender.join();
        subscriber.stop();
        const Subscriber::Status s = subscriber.status();
        std::printf("subscriber: %lld sent at %d/s, %lld received, %lld stored, %lld flooded; "
                    "event loop's longest stall %.2f ms, %lld of %lld ticks late by over 5 ms; "
                    "RSS %ld kB\n",
                    qlonglong(sent.load()), rate, qlonglong(s.received), qlonglong(s.stored),
                    qlonglong(s.flooded), worstStallMs, qlonglong(over5ms), qlonglong(ticks),
                    residentKb());
    }

    // 3. The history's storing rate for network reports, in batches of 5000.
    {
        SqliteHistoryStore store(dir.filePath(QStringLiteral("rate.sqlite")));
        store.open();
        std::vector<NetworkReport> batch;
        const int64_t first = 1780000000;
        QElapsedTimer timer;
        timer.start();
        int64_t stored = 0;
        for (int b = 0; b < 40; ++b) {
            batch.clear();
            for (int i = 0; i < 5000; ++i) {
                SlotReport r = reportAt(first + 10 * (b * 5000 + i), i);
                r.station = QStringLiteral("ST%1").arg(i % 1000);
                batch.push_back({r, QStringLiteral("FN42aa")});
            }
            int added = 0;
            store.addNetwork(batch, &added);
            stored += added;
        }
        std::printf("history: %lld network reports stored in batches of 5000 at %.0f a second\n",
                    qlonglong(stored), stored / (timer.nsecsElapsed() / 1e9));
    }
    broker.terminate();
    broker.waitForFinished();
    return 0;
}

// The publisher against a real broker: every report waiting in the history
// arrives, in slot order, and is marked; through a broker stopped and started
// again; over TLS; and a broker that refuses or cannot be reached is said.

#include "Publisher.h"
#include "MosquittoBroker.h"
#include "SqliteHistoryStore.h"
#include "UtcText.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <set>

using namespace beacons;
using namespace beacons::test;

namespace {

const int64_t kStart = parseUtc(QStringLiteral("2026-06-01T12:00:00Z")).seconds;

ReportSender sender() {
    ReportSender s;
    s.station = QStringLiteral("DL1ABC");
    s.locator = QStringLiteral("JN58td");
    s.programVersion = QStringLiteral("1.0");
    return s;
}

// Reports of starts first .. first + count - 1, each heard on one band.
std::vector<SlotReport> reports(int first, int count) {
    std::vector<SlotReport> out;
    for (int i = first; i < first + count; ++i) {
        SlotReport r;
        r.slotStartUtc = kStart + 10 * i;
        r.band = i % kBandCount;
        r.beacon = i % kBeaconCount;
        r.source = ReportSource::WavFile;
        r.heard[0] = true;
        r.snrDashDb[0] = -10.0 + i % 7;
        out.push_back(r);
    }
    return out;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The slot starts of the messages received, checked against the schema.
std::vector<int64_t> slotsOf(const QList<QByteArray>& lines) {
    std::vector<int64_t> starts;
    for (const QByteArray& line : lines) {
        const qsizetype space = line.indexOf(' ');
        const ReceivedReport got = readReportMessage(QStringLiteral("beacons"), line.left(space),
                                                     line.mid(space + 1), kStart + 3600);
        EXPECT_TRUE(got.ok()) << messageFaultName(got.fault) << " " << line.toStdString();
        EXPECT_EQ(got.report.station, QStringLiteral("DL1ABC"));
        starts.push_back(got.report.slotStartUtc);
    }
    return starts;
}

class PublisherTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString db() const { return dir.filePath(QStringLiteral("history.sqlite")); }
    void store(const std::vector<SlotReport>& rs) {
        SqliteHistoryStore history(db());
        history.setShareReceived(true);
        ASSERT_TRUE(history.addAll(rs).ok()) << history.error().toStdString();
    }
    int64_t waiting() const {
        return SqliteHistoryStore(db(), SqliteHistoryStore::Access::Read).countWaitingToShare();
    }
    Publisher::Options options(const MosquittoBroker& broker) const {
        Publisher::Options o;
        o.broker = parseBrokerUrl(broker.url());
        o.sender = sender();
        o.databasePath = db();
        o.window = 16; // smaller than the reports sent, so that the window turns over
        o.retryMaxMs = 500;
        return o;
    }
};

} // namespace

TEST_F(PublisherTest, EveryReportArrivesInOrderAndWaitsThroughABrokerRestart) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.ok());
    MessageSink sink(broker, QStringLiteral("beacons/v1/#"));
    store(reports(0, 60));
    Publisher publisher(options(broker));
    publisher.start();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << waiting();
    std::vector<int64_t> starts = slotsOf(sink.lines(60));
    ASSERT_EQ(starts.size(), 60u);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(starts[size_t(i)], kStart + 10 * i) << "in slot order, once each";
    EXPECT_EQ(publisher.status().acknowledged, 60);

    // The broker goes away: new reports wait in the history, and the status says why.
    broker.stop();
    store(reports(60, 40));
    publisher.notify();
    ASSERT_TRUE(waitFor([&] {
        const Publisher::Status s = publisher.status();
        return !s.connected && !s.lastError.isEmpty() && s.failedConnections > 0;
    }));
    EXPECT_EQ(waiting(), 40);
    // Back again: they go out, and every one arrives.
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << waiting();
    starts = slotsOf(sink.lines(100));
    const std::set<int64_t> distinct(starts.begin(), starts.end());
    EXPECT_EQ(distinct.size(), 100u);
    EXPECT_EQ(*distinct.rbegin(), kStart + 10 * 99);
}

TEST_F(PublisherTest, ReportsGoOutOverTlsWithTheCaGivenAndAWrongPasswordIsSaid) {
    MosquittoBroker broker(MosquittoBroker::Security::Tls);
    ASSERT_TRUE(broker.ok());
    MessageSink sink(broker, QStringLiteral("beacons/v1/#"));
    store(reports(0, 3));
    {
        // The system's CA store does not know the test's CA: refused, nothing marked.
        Publisher untrusting(options(broker));
        untrusting.start();
        ASSERT_TRUE(waitFor([&] { return !untrusting.status().lastError.isEmpty(); }));
        EXPECT_TRUE(untrusting.status().lastError.contains(QLatin1String("TLS")))
            << untrusting.status().lastError.toStdString();
        EXPECT_EQ(waiting(), 3);
    }
    {
        Publisher::Options o = options(broker);
        o.broker.caFile = broker.caFile();
        o.broker.password = QStringLiteral("wrong");
        Publisher refused(o);
        refused.start();
        ASSERT_TRUE(waitFor([&] { return !refused.status().lastError.isEmpty(); }));
        EXPECT_TRUE(refused.status().lastError.contains(QLatin1String("refused")))
            << refused.status().lastError.toStdString();
        EXPECT_EQ(waiting(), 3);
    }
    Publisher::Options o = options(broker);
    o.broker.caFile = broker.caFile();
    Publisher publisher(o);
    publisher.start();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }))
        << publisher.status().lastError.toStdString();
    EXPECT_EQ(slotsOf(sink.lines(3)).size(), 3u);
}

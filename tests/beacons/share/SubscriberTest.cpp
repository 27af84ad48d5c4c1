// The subscriber against a real broker, fed by mosquitto_pub: other stations'
// reports are stored once each, this station's own and every bad message are
// dropped and counted, and a flood is dropped rather than held in memory.

#include "Subscriber.h"
#include "MosquittoBroker.h"
#include "SqliteHistoryStore.h"
#include "UtcText.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

using namespace beacons;
using namespace beacons::test;

namespace {

const int64_t kNow = parseUtc(QStringLiteral("2026-06-01T12:00:00Z")).seconds;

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

SlotReport report(int slot, int band = 0) {
    SlotReport r;
    r.slotStartUtc = kNow - 600 + 10 * slot;
    r.band = band;
    r.beacon = slot % kBeaconCount;
    r.heard = {true, true, false, false};
    r.snrDashDb = {12.0, 2.0, SlotReport::kNone, SlotReport::kNone};
    return r;
}

struct Message {
    QByteArray topic;
    QByteArray payload;
};

Message from(const char* station, const SlotReport& r, const char* locator = "FN42aa") {
    ReportSender s;
    s.station = QString::fromLatin1(station);
    s.locator = QString::fromLatin1(locator);
    s.programVersion = QStringLiteral("1.0");
    return {reportTopic(QStringLiteral("beacons"), r, s.locator), reportPayload(r, s)};
}

// Sends messages one line each through one mosquitto_pub (-l), at QoS 1.
void publish(const MosquittoBroker& broker, const QByteArray& topic,
             const QList<QByteArray>& payloads) {
    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"),
              broker.clientOptions() + QStringList{QStringLiteral("-t"), QString::fromUtf8(topic),
                                                   QStringLiteral("-q"), QStringLiteral("1"),
                                                   QStringLiteral("-l")});
    ASSERT_TRUE(pub.waitForStarted(5000));
    for (const QByteArray& p : payloads)
        pub.write(p + '\n');
    pub.closeWriteChannel();
    ASSERT_TRUE(pub.waitForFinished(60000));
    ASSERT_EQ(pub.exitCode(), 0) << pub.readAllStandardError().toStdString();
}

// One message as it is, payload from a file (-f): any bytes, any size.
void publishFile(const MosquittoBroker& broker, const QTemporaryDir& dir, const Message& m) {
    const QString path = dir.filePath(QStringLiteral("payload"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(m.payload);
    f.close();
    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"),
              broker.clientOptions() + QStringList{QStringLiteral("-t"), QString::fromUtf8(m.topic),
                                                   QStringLiteral("-q"), QStringLiteral("1"),
                                                   QStringLiteral("-f"), path});
    ASSERT_TRUE(pub.waitForFinished(30000));
    ASSERT_EQ(pub.exitCode(), 0) << pub.readAllStandardError().toStdString();
}

class SubscriberTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString db() const { return dir.filePath(QStringLiteral("history.sqlite")); }
    Subscriber::Options options(const MosquittoBroker& broker) const {
        Subscriber::Options o;
        o.broker = parseBrokerUrl(broker.url());
        o.ownStation = QStringLiteral("DL1ABC");
        o.databasePath = db();
        o.nowUtc = [] { return kNow; };
        return o;
    }
};

} // namespace

TEST_F(SubscriberTest, StoresOtherStationsOnceAndDropsAndCountsEveryBadMessage) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.ok());
    Subscriber subscriber(options(broker));
    subscriber.start();
    ASSERT_TRUE(waitFor([&] { return subscriber.status().connected; }))
        << subscriber.status().lastError.toStdString();

    const Message good1 = from("K1XYZ", report(0));
    const Message good2 = from("K1XYZ", report(1, 3));
    const Message good3 = from("VK2AB/P", report(0), "QF56od");
    QByteArray v2 = good1.payload;
    v2.replace("\"v\":1", "\"v\":2");
    QByteArray loud = good1.payload;
    loud.replace("\"snr_db\":[12.0", "\"snr_db\":[95.0");
    QByteArray noBand = good1.payload;
    noBand.replace("\"band_mhz\":14,", "");
    QByteArray band7 = good1.payload;
    band7.replace("\"band_mhz\":14", "\"band_mhz\":7");
    QByteArray heardText = good1.payload;
    heardText.replace("\"heard\":[true", "\"heard\":[\"yes\"");
    SlotReport ahead = report(0);
    ahead.slotStartUtc = kNow + 2 * 86400;
    QByteArray huge = good1.payload;
    huge.insert(1, "\"pad\":\"" + QByteArray(70000, 'x') + "\",");
    QByteArray sqlish = good1.payload;
    sqlish.replace("K1XYZ", "K1'); DROP TABLE report;--");

    // Good ones, a copy, this station's own coming back, and the bad ones.
    publish(broker, good1.topic, {good1.payload, good1.payload});
    publish(broker, good2.topic, {good2.payload});
    publish(broker, good3.topic, {good3.payload});
    const Message own = from("DL1ABC", report(2));
    publish(broker, own.topic, {own.payload});
    publish(broker, good1.topic,
            {"not json", "{\"v\":1", v2, loud, noBand, band7, heardText, sqlish});
    publish(broker, from("K1XYZ", ahead).topic, {from("K1XYZ", ahead).payload});
    publish(broker, "beacons/v1/14/4U1UN/XX00", {good2.payload}); // topic disagrees
    publishFile(broker, dir, {good1.topic, huge});
    publishFile(broker, dir, {good1.topic, QByteArray("\x00\xff\xfe", 3)});

    const int sent = 2 + 1 + 1 + 1 + 8 + 1 + 1 + 1 + 1;
    ASSERT_TRUE(waitFor([&] { return subscriber.status().received == sent; }))
        << subscriber.status().received;
    subscriber.stop();
    const Subscriber::Status s = subscriber.status();
    EXPECT_EQ(s.stored, 3);
    EXPECT_EQ(s.duplicates, 1);
    EXPECT_EQ(s.ownDropped, 1);
    EXPECT_EQ(s.flooded, 0);
    const struct {
        MessageFault fault;
        int count;
    } refused[] = {
        {MessageFault::NotJson, 3},    {MessageFault::UnknownVersion, 1},
        {MessageFault::OutOfRange, 3}, {MessageFault::MissingField, 1},
        {MessageFault::WrongType, 1},  {MessageFault::InFuture, 1},
        {MessageFault::WrongTopic, 1}, {MessageFault::TooLarge, 1},
    };
    for (const auto& row : refused)
        EXPECT_EQ(s.refused[size_t(row.fault)], row.count) << messageFaultName(row.fault);
    EXPECT_EQ(s.refusedTotal(), 12);

    SqliteHistoryStore history(db(), SqliteHistoryStore::Access::Read);
    EXPECT_EQ(history.countNetwork(), 3);
    EXPECT_EQ(history.count(Reception::Received), 0);
    const auto heard = history.stationsHeard(0, report(0).beacon, kNow - 3600, kNow);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].station, QStringLiteral("K1XYZ"));
    EXPECT_EQ(heard[0].level, 1);
    EXPECT_EQ(heard[1].station, QStringLiteral("VK2AB/P"));
    EXPECT_EQ(heard[1].locator, QStringLiteral("QF56od"));
}

TEST_F(SubscriberTest, AFloodWhileTheDiskIsHeldIsDroppedNotHeldAndTheRestIsStored) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.ok());
    {
        SqliteHistoryStore history(db());
        ASSERT_TRUE(history.open().ok());
    }
    Subscriber::Options o = options(broker);
    o.maxQueued = 200;
    Subscriber subscriber(o);
    subscriber.start();
    ASSERT_TRUE(waitFor([&] { return subscriber.status().connected; }));

    // Another program holds the history's write lock while the flood comes.
    QSqlDatabase lock =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
    lock.setDatabaseName(db());
    ASSERT_TRUE(lock.open());
    QSqlQuery(lock).exec(QStringLiteral("BEGIN IMMEDIATE"));
    // Good reports of one beacon and band (one topic), each of another slot.
    QList<QByteArray> flood;
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        SlotReport r = report(0);
        r.slotStartUtc = kNow - 10 * (i + 1);
        flood << from("K1XYZ", r).payload;
    }
    publish(broker, from("K1XYZ", report(0)).topic, flood);
    ASSERT_TRUE(waitFor([&] { return subscriber.status().received == count; }));
    int most = 0;
    for (int i = 0; i < 20; ++i) {
        most = std::max(most, subscriber.status().queued);
        QThread::msleep(10);
    }
    EXPECT_LE(most, o.maxQueued);
    QSqlQuery(lock).exec(QStringLiteral("ROLLBACK"));
    lock.close();
    lock = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("lock"));

    subscriber.stop();
    const Subscriber::Status s = subscriber.status();
    EXPECT_GT(s.flooded, 0);
    EXPECT_EQ(s.notStored, 0) << s.lastError.toStdString();
    // Nothing accepted was lost on the way: stored, a copy, or dropped in the flood.
    const int64_t accepted = s.received - s.refusedTotal() - s.ownDropped;
    EXPECT_EQ(s.stored + s.duplicates + s.flooded, accepted);
    EXPECT_EQ(SqliteHistoryStore(db(), SqliteHistoryStore::Access::Read).countNetwork(), s.stored);
}

// The history database on real files: what goes in comes out at its stored
// precision, simulated reception stays apart, the queries the views need.

#include "DataFolder.h"
#include "HistoryCsv.h"
#include "HistoryRecorder.h"
#include "HistorySchema.h"
#include "HistoryTestSupport.h"
#include "SqliteHistoryStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <vector>

using namespace beacons;
using namespace beacons::test;

namespace {

std::vector<SlotReport> readAllReports(const HistoryStore& store, ReportQuery query = {}) {
    std::vector<SlotReport> out;
    EXPECT_TRUE(store.forEachReport(query, [&](const SlotReport& r) {
        out.push_back(r);
        return true;
    })) << store.error().toStdString();
    return out;
}

// Equal at the precision the history keeps: NaN matches NaN.
void expectSameValue(double expected, double actual, const char* what) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << " should be empty, is " << actual;
    else
        EXPECT_DOUBLE_EQ(actual, expected) << what;
}

void expectSameReport(const SlotReport& expected, const SlotReport& actual) {
    EXPECT_EQ(actual.slotStartUtc, expected.slotStartUtc);
    EXPECT_EQ(actual.band, expected.band);
    EXPECT_EQ(actual.beacon, expected.beacon);
    EXPECT_EQ(actual.source, expected.source);
    EXPECT_EQ(actual.sourceName, expected.sourceName);
    expectSameValue(expected.frequencyHz, actual.frequencyHz, "frequency");
    expectSameValue(expected.offsetMs, actual.offsetMs, "offset");
    expectSameValue(expected.snrCallDb, actual.snrCallDb, "callsign SNR");
    for (int d = 0; d < kDashCount; ++d) {
        expectSameValue(expected.snrDashDb[size_t(d)], actual.snrDashDb[size_t(d)], "dash SNR");
        EXPECT_EQ(actual.heard[size_t(d)], expected.heard[size_t(d)]) << "dash " << d;
    }
    EXPECT_EQ(actual.station, expected.station);
    EXPECT_EQ(actual.stackVisits, expected.stackVisits);
    expectSameValue(expected.stackSnr100wDb, actual.stackSnr100wDb, "stacked SNR");
    EXPECT_EQ(actual.stackHeard100w, expected.stackHeard100w);
}

struct RoundTripRow {
    const char* name;
    SlotReport in;
    SlotReport out; // as read back: rounded to tenths of dB and Hz, whole ms
};

std::vector<RoundTripRow> roundTripRows() {
    std::vector<RoundTripRow> rows;
    const int64_t t = utc("2026-01-01T12:00:00Z");
    {
        SlotReport r = heardReport(t, 0, 0, 3, 21.0);
        r.sourceName = QStringLiteral("USB Audio CODEC Analog Stereo");
        r.frequencyHz = 801.24;
        r.offsetMs = -118.6;
        r.snrCallDb = 23.45;
        r.snrDashDb = {21.04, 11.06, 0.95, -9.5};
        SlotReport out = r;
        out.frequencyHz = 801.2;
        out.offsetMs = -119;
        out.snrCallDb = 23.5;
        out.snrDashDb = {21.0, 11.1, 1.0, -9.5};
        rows.push_back({"every_field_heard_to_0.1W", r, out});
    }
    {
        SlotReport r;
        r.slotStartUtc = t + 10;
        r.band = 4;
        r.beacon = beaconAt(t + 10, 4);
        rows.push_back({"nothing_found_all_empty", r, r});
    }
    {
        SlotReport r = heardReport(t + 20, 2, beaconAt(t + 20, 2), 1, -12.0, ReportSource::WavFile);
        r.sourceName = QStringLiteral("/home/ann/Aufnahmen/bäcons, 14 MHz.wav");
        r.snrDashDb[1] = SlotReport::kNone; // heard, but no estimate
        r.snrDashDb[2] = -30.04;            // estimated, not heard
        r.snrCallDb = -0.04;
        SlotReport out = r;
        out.snrDashDb[2] = -30.0;
        out.snrCallDb = -0.0;
        rows.push_back({"recording_nan_and_not_heard_estimates", r, out});
    }
    {
        SlotReport r = heardReport(t + 30, 1, beaconAt(t + 30, 1), 0, 3.0);
        r.heard = {false, true, false, true}; // dashes heard out of sequence are kept as heard
        r.snrDashDb = {std::numeric_limits<double>::infinity(), 5.0, SlotReport::kNone, 1.0};
        SlotReport out = r;
        out.snrDashDb[0] = SlotReport::kNone; // no finite estimate
        rows.push_back({"heard_out_of_sequence_and_infinity", r, out});
    }
    {
        SlotReport r = heardReport(t + 50, 0, beaconAt(t + 50, 0), -1, 0.0);
        r.stackVisits = 5;
        r.stackSnr100wDb = -4.06;
        r.stackHeard100w = true;
        SlotReport out = r;
        out.stackSnr100wDb = -4.1;
        rows.push_back({"found_over_several_visits", r, out});
    }
    {
        SlotReport r = heardReport(t + 40, 3, beaconAt(t + 40, 3), 2, 8.0);
        r.slotStartUtc = utc("2040-06-01T00:00:40Z"); // beyond 32-bit seconds
        r.beacon = beaconAt(r.slotStartUtc, 3);
        rows.push_back({"after_2038", r, r});
    }
    return rows;
}

class HistoryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("history.sqlite")); }
};

} // namespace

TEST_F(HistoryStoreTest, EveryFieldComesBackAtItsStoredPrecision) {
    const auto rows = roundTripRows();
    {
        SqliteHistoryStore store(path());
        ASSERT_TRUE(store.open().ok()) << store.error().toStdString();
        for (const auto& row : rows)
            ASSERT_TRUE(store.add(row.in).ok()) << row.name << ": " << store.error().toStdString();
    }
    // Read back through a second connection, as the views do.
    SqliteHistoryStore reader(path(), SqliteHistoryStore::Access::Read);
    const auto back = readAllReports(reader);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        expectSameReport(rows[i].out, back[i]);
    }
}

TEST_F(HistoryStoreTest, SimulatedAndReceivedNeverMix) {
    const int64_t t = utc("2026-03-01T08:00:00Z");
    SqliteHistoryStore store(path());
    const SlotReport real = heardReport(t, 0, beaconAt(t, 0), 1, 10.0);
    const SlotReport wav =
        heardReport(t + 10, 0, beaconAt(t + 10, 0), 0, 4.0, ReportSource::WavFile);
    // The simulated receiver heard the same slot, and a newer one.
    const SlotReport sim = heardReport(t, 0, beaconAt(t, 0), 3, 30.0, ReportSource::Simulated);
    const SlotReport simLater =
        heardReport(t + 180, 0, beaconAt(t, 0), 3, 30.0, ReportSource::Simulated);
    for (const SlotReport& r : {real, wav, sim, simLater})
        ASSERT_TRUE(store.add(r).ok());

    ReportQuery query; // received by default
    auto received = readAllReports(store, query);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].source, ReportSource::SoundCard);
    EXPECT_EQ(received[1].source, ReportSource::WavFile);
    query.reception = Reception::Simulated;
    auto simulated = readAllReports(store, query);
    ASSERT_EQ(simulated.size(), 2u);
    for (const auto& r : simulated)
        EXPECT_TRUE(r.isSimulated());

    const LastVisits realVisits = store.lastVisits(Reception::Received);
    ASSERT_TRUE(realVisits[0][size_t(real.beacon)]);
    EXPECT_EQ(realVisits[0][size_t(real.beacon)]->slotStartUtc, t);
    EXPECT_EQ(realVisits[0][size_t(real.beacon)]->levelHeard(), 1);
    const LastVisits simVisits = store.lastVisits(Reception::Simulated);
    EXPECT_EQ(simVisits[0][size_t(real.beacon)]->slotStartUtc, t + 180);
    EXPECT_FALSE(simVisits[0][size_t(wav.beacon)]);

    EXPECT_EQ(store.count(Reception::Received), 2);
    EXPECT_EQ(store.count(Reception::Simulated), 2);
}

// A recording played as the window's input stamped its slots with the time it
// was played and was shown and kept as if received then.
TEST_F(HistoryStoreTest, ARecordingPlayedAsTheInputIsKeptApartFromReception) {
    const int64_t t = utc("2026-03-01T08:00:00Z");
    SqliteHistoryStore store(path());
    const SlotReport real = heardReport(t, 0, beaconAt(t, 0), 1, 10.0);
    const SlotReport played =
        heardReport(t + 10, 0, beaconAt(t + 10, 0), 2, 20.0, ReportSource::Playback);
    EXPECT_EQ(receptionOf(played), Reception::Simulated);
    EXPECT_FALSE(played.isReceived());
    ASSERT_TRUE(store.add(real).ok());
    ASSERT_TRUE(store.add(played).ok());

    EXPECT_EQ(store.count(Reception::Received), 1);
    EXPECT_FALSE(store.lastVisits(Reception::Received)[0][size_t(played.beacon)]);
    ReportQuery query;
    query.reception = Reception::Simulated;
    const auto apart = readAllReports(store, query);
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_EQ(apart[0].source, ReportSource::Playback);
    EXPECT_EQ(apart[0].levelHeard(), 2);
    EXPECT_TRUE(historyCsvLine(apart[0]).contains(",played,"));
}

TEST_F(HistoryStoreTest, QueriesTakeTheirRangeFromIncludedToExcluded) {
    SqliteHistoryStore store(path());
    const int64_t t0 = utc("2026-05-05T00:00:00Z");
    // Two hours of scanning all five bands, one cycle each in turn.
    std::vector<SlotReport> reports;
    for (int64_t t = t0; t < t0 + 7200; t += 10) {
        const int band = int((t - t0) / 180 % 5);
        reports.push_back(heardReport(t, band, beaconAt(t, band), int(t / 10 % 5) - 1, 5.0));
    }
    ASSERT_TRUE(store.addAll(reports).ok());

    struct Row {
        const char* name;
        int64_t from, to;
        int band;
        size_t expected;
    };
    const Row rows[] = {
        {"everything", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), -1,
         720},
        {"first_hour", t0, t0 + 3600, -1, 360},
        {"from_is_included", t0 + 3590, t0 + 3600, -1, 1},
        {"to_is_excluded", t0 + 3590, t0 + 3590, -1, 0},
        {"reversed", t0 + 3600, t0, -1, 0},
        {"one_band", t0, t0 + 7200, 2, 144},
        {"one_band_one_cycle", t0 + 360, t0 + 540, 2, 18},
        {"band_not_watched_then", t0, t0 + 360, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReportQuery q;
        q.fromUtc = row.from;
        q.toUtc = row.to;
        q.band = row.band;
        const auto got = readAllReports(store, q);
        EXPECT_EQ(got.size(), row.expected);
        for (size_t i = 1; i < got.size(); ++i)
            EXPECT_LT(got[i - 1].slotStartUtc, got[i].slotStartUtc);
        for (const auto& r : got) {
            EXPECT_GE(r.slotStartUtc, row.from);
            EXPECT_LT(r.slotStartUtc, row.to);
            if (row.band >= 0) {
                EXPECT_EQ(r.band, row.band);
            }
        }
    }
    // Stopping the visit early stops the reading.
    int seen = 0;
    EXPECT_TRUE(store.forEachReport({}, [&](const SlotReport&) { return ++seen < 5; }));
    EXPECT_EQ(seen, 5);
}

TEST_F(HistoryStoreTest, LastVisitIsTheNewestReportOfEachBeaconOnEachBand) {
    SqliteHistoryStore store(path());
    const int64_t t0 = utc("2026-05-05T00:00:00Z");
    // Band 0 for three cycles, then band 3 for one cycle and a part.
    std::vector<SlotReport> reports;
    for (int64_t t = t0; t < t0 + 3 * 180; t += 10)
        reports.push_back(heardReport(t, 0, beaconAt(t, 0), int((t - t0) / 180), 1.0));
    for (int64_t t = t0 + 540; t < t0 + 540 + 250; t += 10)
        reports.push_back(heardReport(t, 3, beaconAt(t, 3), -1, 0.0));
    ASSERT_TRUE(store.addAll(reports).ok());

    const LastVisits visits = store.lastVisits(Reception::Received);
    for (int beacon = 0; beacon < kBeaconCount; ++beacon) {
        SCOPED_TRACE(beacon);
        ASSERT_TRUE(visits[0][size_t(beacon)]);
        EXPECT_GE(visits[0][size_t(beacon)]->slotStartUtc, t0 + 360);
        EXPECT_EQ(visits[0][size_t(beacon)]->levelHeard(), 2); // the third cycle
        ASSERT_TRUE(visits[3][size_t(beacon)]);
        EXPECT_EQ(visits[3][size_t(beacon)]->band, 3);
        EXPECT_EQ(visits[3][size_t(beacon)]->beacon, beacon);
        EXPECT_FALSE(visits[1][size_t(beacon)]);
    }
    // The part cycle visited seven beacons a second time.
    int twice = 0;
    for (int beacon = 0; beacon < kBeaconCount; ++beacon)
        twice += visits[3][size_t(beacon)]->slotStartUtc >= t0 + 720 ? 1 : 0;
    EXPECT_EQ(twice, 7);
}

TEST_F(HistoryStoreTest, TheSameSlotAgainReplacesTheReportAndInvalidOnesAreRefused) {
    SqliteHistoryStore store(path());
    const int64_t t = utc("2026-05-05T00:00:00Z");
    ASSERT_TRUE(store.add(heardReport(t, 0, 0, 0, 1.0)).ok());
    ASSERT_TRUE(store.add(heardReport(t, 0, 0, 2, 9.0)).ok()); // the recording analysed again
    // The same slot from a recording is a report of its own.
    ASSERT_TRUE(store.add(heardReport(t, 0, 0, -1, 0.0, ReportSource::WavFile)).ok());
    auto got = readAllReports(store);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].levelHeard(), 2);
    EXPECT_EQ(got[1].source, ReportSource::WavFile);

    SlotReport bad = heardReport(t + 10, 5, 0, 0, 1.0);
    EXPECT_EQ(store.add(bad).outcome, StoreOutcome::Invalid);
    bad.band = 0;
    bad.beacon = 18;
    EXPECT_EQ(store.add(bad).outcome, StoreOutcome::Invalid);
    bad.beacon = 1;
    bad.source = ReportSource(7);
    EXPECT_EQ(store.add(bad).outcome, StoreOutcome::Invalid);
    // A batch with one invalid report stores none of it.
    EXPECT_EQ(store.addAll({heardReport(t + 10, 0, 1, 0, 1.0), bad}).outcome,
              StoreOutcome::Invalid);
    EXPECT_EQ(readAllReports(store).size(), 2u);
}

TEST_F(HistoryStoreTest, AReaderOfAMissingFileSeesAnEmptyHistoryAndCreatesNothing) {
    SqliteHistoryStore reader(path(), SqliteHistoryStore::Access::Read);
    EXPECT_TRUE(reader.open().ok());
    EXPECT_TRUE(readAllReports(reader).empty());
    EXPECT_EQ(reader.count(Reception::Received), 0);
    EXPECT_FALSE(reader.lastVisits(Reception::Received)[0][0]);
    EXPECT_EQ(reader.add(heardReport(0, 0, 0, 0, 1.0)).outcome, StoreOutcome::Invalid);
    EXPECT_FALSE(QFileInfo::exists(path()));

    // Once the writer has made the file, the same reader finds what it holds.
    SqliteHistoryStore writer(path());
    ASSERT_TRUE(writer.add(heardReport(0, 0, 0, 0, 1.0)).ok());
    EXPECT_EQ(readAllReports(reader).size(), 1u);
}

TEST_F(HistoryStoreTest, AReaderFollowsTheFileWhenItIsReplaced) {
    SqliteHistoryStore writer(path());
    ASSERT_TRUE(writer.add(heardReport(0, 0, 0, 0, 1.0)).ok());
    SqliteHistoryStore reader(path(), SqliteHistoryStore::Access::Read);
    ASSERT_EQ(readAllReports(reader).size(), 1u);

    // What the writer does with a damaged file: keep it under another name, start anew.
    writer.close();
    ASSERT_TRUE(QFile::rename(path(), path() + QStringLiteral(".old")));
    SqliteHistoryStore fresh(path());
    ASSERT_TRUE(fresh.add(heardReport(10, 0, 1, 0, 1.0)).ok());
    ASSERT_TRUE(fresh.add(heardReport(20, 0, 2, 0, 1.0)).ok());

    const auto got = readAllReports(reader);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].slotStartUtc, 10);
}

TEST_F(HistoryStoreTest, ANewFileIsTheNewestVersionInWriteAheadLogMode) {
    {
        SqliteHistoryStore store(dir.filePath(QStringLiteral("new/sub/history.sqlite")));
        ASSERT_TRUE(store.open().ok()) << store.error().toStdString();
    }
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("new/sub/history.sqlite"))));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
    db.setDatabaseName(dir.filePath(QStringLiteral("new/sub/history.sqlite")));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 2);
        EXPECT_EQ(historySchemaVersion(), 2);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
        // Besides the primary key, only an index of the reports waiting for
        // the broker: no other index costs space per report.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT group_concat(sql) FROM sqlite_schema WHERE "
                                          "type = 'index' AND tbl_name = 'report'")) &&
                    q.next());
        EXPECT_EQ(q.value(0).toString(),
                  QStringLiteral("CREATE INDEX report_unshared ON report (utc, band, beacon, "
                                 "source) WHERE shared = 0"));
        // The views' queries seek in the primary key instead of scanning the table.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "EXPLAIN QUERY PLAN SELECT * FROM report WHERE source = 0 AND band = 1 AND "
            "beacon = 2 ORDER BY utc DESC LIMIT 1")));
        QString plan;
        while (q.next())
            plan += q.value(3).toString() + QLatin1Char('\n');
        EXPECT_TRUE(plan.contains(QStringLiteral("PRIMARY KEY (source=? AND band=? AND beacon=?)")))
            << plan.toStdString();
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
        // A band's timeline in the order the reports are kept: no sorting at all.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "EXPLAIN QUERY PLAN SELECT * FROM report WHERE source IN (0,1) AND band IN (2) AND "
            "beacon IN (0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17) AND utc >= 5 AND utc < 9 "
            "ORDER BY source, band, beacon, utc")));
        plan.clear();
        while (q.next())
            plan += q.value(3).toString() + QLatin1Char('\n');
        EXPECT_TRUE(plan.contains(QStringLiteral("utc>? AND utc<?"))) << plan.toStdString();
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
}

TEST_F(HistoryStoreTest, OtherStationsReportsAreKeptApartOncePerStationSlotBandAndBeacon) {
    const int64_t t = utc("2026-01-01T12:00:00Z");
    const int beacon = beaconAt(t, 0);
    const auto from = [&](const char* station, int level, double snr, int64_t at = 0,
                          ReportSource source = ReportSource::SoundCard) {
        SlotReport r =
            heardReport(at ? at : t, 0, at ? beaconAt(at, 0) : beacon, level, snr, source);
        r.station = QString::fromLatin1(station);
        return r;
    };
    SqliteHistoryStore store(path());
    const SlotReport own = heardReport(t, 0, beacon, 0, 3.0);
    ASSERT_TRUE(store.add(own).ok());
    int added = -1;
    ASSERT_TRUE(store
                    .addNetwork({{from("DL1ABC", 2, 10.0), QStringLiteral("JN58td")},
                                 {from("K1XYZ", 0, -5.0), QStringLiteral("FN42aa")},
                                 {from("DL1ABC", 3, 20.0, t + 180), QString()}},
                                &added)
                    .ok())
        << store.error().toStdString();
    EXPECT_EQ(added, 3);
    // Copies (a message sent twice, or another source for the same slot) are dropped:
    // the first report stays.
    ASSERT_TRUE(store
                    .addNetwork({{from("DL1ABC", 0, -20.0), QStringLiteral("JN58td")},
                                 {from("K1XYZ", 1, 0.0, 0, ReportSource::WavFile),
                                  QStringLiteral("FN42ab")}},
                                &added)
                    .ok());
    EXPECT_EQ(added, 0);
    // Not from the network: the simulated receiver's or a played recording's.
    for (ReportSource s : {ReportSource::Simulated, ReportSource::Playback})
        EXPECT_EQ(store.addNetwork({{from("K1XYZ", 0, 1.0, t + 10, s), {}}}).outcome,
                  StoreOutcome::Invalid);

    EXPECT_EQ(store.count(Reception::Received), 1);
    EXPECT_EQ(store.countNetwork(), 3);
    const auto mine = readAllReports(store);
    ASSERT_EQ(mine.size(), 1u);
    expectSameReport(own, mine[0]);
    EXPECT_EQ(store.lastVisits(Reception::Received)[0][size_t(beacon)]->station, QString());

    ReportQuery query;
    query.stations = Stations::Others;
    const auto others = readAllReports(store, query);
    ASSERT_EQ(others.size(), 3u);
    expectSameReport(from("DL1ABC", 2, 10.0), others[0]);
    expectSameReport(from("K1XYZ", 0, -5.0), others[1]);
    expectSameReport(from("DL1ABC", 3, 20.0, t + 180), others[2]);
    query.stations = Stations::All;
    query.toUtc = t + 180;
    const auto all = readAllReports(store, query);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].station, QString());
    query.reception = Reception::Simulated;
    EXPECT_TRUE(readAllReports(store, query).empty());

    // Who heard the beacon, with the best level and the locator last sent.
    const auto heard = store.stationsHeard(0, beacon, t - 900, t + 10);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].station, QStringLiteral("DL1ABC"));
    EXPECT_EQ(heard[0].locator, QStringLiteral("JN58td"));
    EXPECT_EQ(heard[0].level, 2);
    EXPECT_EQ(heard[1].station, QStringLiteral("K1XYZ"));
    EXPECT_EQ(heard[1].locator, QStringLiteral("FN42ab"));
    EXPECT_EQ(heard[1].level, 0);
    EXPECT_EQ(heard[1].lastUtc, t);
}

TEST_F(HistoryStoreTest, ReceivedReportsWaitForTheBrokerAcrossRestartsInSlotOrder) {
    const int64_t t = utc("2026-01-01T12:00:00Z");
    {
        SqliteHistoryStore store(path());
        store.add(heardReport(t - 10, 0, 0, 0, 1.0)); // before sharing was on: never sent
        store.setShareReceived(true);
        ASSERT_TRUE(store
                        .addAll({heardReport(t + 10, 1, 1, 0, 1.0),
                                 heardReport(t, 2, 2, 0, 1.0, ReportSource::WavFile),
                                 heardReport(t, 1, 3, 0, 1.0),
                                 heardReport(t, 0, 4, 0, 1.0, ReportSource::Simulated),
                                 heardReport(t, 3, 5, 0, 1.0, ReportSource::Playback)})
                        .ok());
        SlotReport other = heardReport(t, 4, 6, 0, 1.0);
        other.station = QStringLiteral("K1XYZ");
        ASSERT_TRUE(store.add(other).ok());
        EXPECT_EQ(store.countWaitingToShare(), 3);
    }
    // After a restart, the same reports still wait, oldest slot first, then by band.
    SqliteHistoryStore store(path());
    std::vector<SlotReport> waiting = store.waitingToShare(10);
    ASSERT_EQ(waiting.size(), 3u);
    EXPECT_EQ(waiting[0].band, 1);
    EXPECT_EQ(waiting[0].slotStartUtc, t);
    EXPECT_EQ(waiting[1].band, 2);
    EXPECT_EQ(waiting[1].source, ReportSource::WavFile);
    EXPECT_EQ(waiting[2].slotStartUtc, t + 10);
    EXPECT_EQ(store.waitingToShare(1).size(), 1u);
    ASSERT_TRUE(store.markShared({waiting[0], waiting[1]}).ok());
    waiting = store.waitingToShare(10);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].slotStartUtc, t + 10);
    // With sharing off, new reports are not marked; marked ones keep waiting.
    ASSERT_TRUE(store.add(heardReport(t + 20, 0, 7, 0, 1.0)).ok());
    EXPECT_EQ(store.countWaitingToShare(), 1);
    ASSERT_TRUE(store.markShared(waiting).ok());
    EXPECT_EQ(store.countWaitingToShare(), 0);
    EXPECT_EQ(store.count(Reception::Received), 5);
}

TEST(HistoryLocation, TheDefaultFolderIsInTheUsersDataFolder) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(userDataFolder(), home.filePath(QStringLiteral(".local/share/Beacons")));
    // The names the program gives itself do not move the folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Beacons"));
    QCoreApplication::setApplicationName(QStringLiteral("Beacons"));
    EXPECT_EQ(userDataFolder(), home.filePath(QStringLiteral(".local/share/Beacons")));

    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    const QString path = userDataFolder() + QStringLiteral("/history.sqlite");
    EXPECT_EQ(path, home.filePath(QStringLiteral("data/Beacons/history.sqlite")));
    {
        // The first report creates the folder and the file.
        HistoryRecorder recorder(path);
        recorder.record(heardReport(0, 0, 0, 0, 1.0));
        recorder.waitUntilWritten();
    }
    SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
    EXPECT_EQ(reader.count(Reception::Received), 1);

    qputenv("HOME", oldHome);
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

// The CSV export: the exact columns scripts rely on, golden lines, ranges, and
// a file that appears complete or not at all.

#include "HistoryCsv.h"
#include "HistoryTestSupport.h"
#include "SqliteHistoryStore.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

using namespace beacons;
using namespace beacons::test;

namespace {

struct LineRow {
    const char* name;
    SlotReport report;
    const char* line;
};

std::vector<LineRow> lineRows() {
    std::vector<LineRow> rows;
    const int64_t noon = utc("2026-01-01T12:00:00Z");
    {
        SlotReport r = heardReport(noon, 0, 0, 3, 0.0);
        r.frequencyHz = 801.24;
        r.offsetMs = -118.6;
        r.snrCallDb = 23.45;
        r.snrDashDb = {21.04, 11.06, 0.95, -9.5};
        rows.push_back({"heard_down_to_0.1w", r,
                        "2026-01-01T12:00:00Z,14,4U1UN,soundcard,801.2,-119,23.5,21.0,11.1,1.0,"
                        "-9.5,1,1,1,1,0.1,,,,"});
    }
    {
        SlotReport r;
        r.slotStartUtc = noon;
        r.band = 4;
        r.beacon = 14;
        rows.push_back({"nothing_found_empty_fields", r,
                        "2026-01-01T12:00:00Z,28,CS3B,soundcard,,,,,,,,0,0,0,0,0,,,,"});
    }
    {
        SlotReport r = heardReport(noon + 130, 2, 11, 1, 12.25, ReportSource::WavFile);
        r.sourceName = QStringLiteral("/tmp/with, comma \"and quote\".wav"); // never exported
        r.frequencyHz = 799.0;
        r.offsetMs = 0.4;
        r.snrCallDb = -0.25;
        r.snrDashDb[2] = -20.04; // estimated, not heard
        rows.push_back(
            {"recording_heard_down_to_10w", r,
             "2026-01-01T12:02:10Z,21,5Z4B,wav,799.0,0,-0.3,12.3,2.3,-20.0,,1,1,0,0,10,,,,"});
    }
    {
        SlotReport r = heardReport(noon + 10, 1, 0, 0, -17.5, ReportSource::Simulated);
        r.offsetMs = 1000;
        rows.push_back(
            {"simulated_100w_only", r,
             "2026-01-01T12:00:10Z,18,4U1UN,simulated,800.0,1000,-16.5,-17.5,,,,1,0,0,0,100,,,,"});
    }
    {
        SlotReport r = heardReport(noon + 170, 3, 16, 2, 4.0);
        rows.push_back(
            {"heard_down_to_1w", r,
             "2026-01-01T12:02:50Z,24,OA4B,soundcard,800.0,20,5.0,4.0,-6.0,-16.0,,1,1,1,0,1,,,,"});
    }
    {
        SlotReport r = heardReport(noon, 0, 0, -1, 0.0);
        r.heard = {false, true, false, true}; // not in sequence from 100 W: level none
        r.snrDashDb = {-0.04, 3.0, SlotReport::kNone, 1.0};
        rows.push_back({"dashes_out_of_sequence_and_no_negative_zero", r,
                        "2026-01-01T12:00:00Z,14,4U1UN,soundcard,,,,0.0,3.0,,1.0,0,1,0,1,0,,,,"});
    }
    {
        // Another station's report (its messages carry no stacking).
        SlotReport r = heardReport(noon + 20, 1, 2, 0, -8.04);
        r.station = QStringLiteral("DL1ABC/P");
        rows.push_back({"other_station", r,
                        "2026-01-01T12:00:20Z,18,W6WX,soundcard,800.0,20,-7.0,-8.0,,,,1,0,0,0,100,"
                        "DL1ABC/P,,,"});
    }
    {
        // Found over several visits together.
        SlotReport r = heardReport(noon + 30, 1, 3, -1, 0.0);
        r.stackVisits = 4;
        r.stackSnr100wDb = -2.25;
        r.stackHeard100w = true;
        rows.push_back(
            {"stacked", r, "2026-01-01T12:00:30Z,18,KH6WO,soundcard,,,,,,,,0,0,0,0,0,,4,-2.3,1"});
    }
    {
        // Visits combined, but no estimate of the 100 W dash over them (after the
        // range the export below asks for).
        SlotReport r = heardReport(noon + 600, 1, 3, -1, 0.0);
        r.stackVisits = 2;
        rows.push_back({"stacked_without_estimate", r,
                        "2026-01-01T12:10:00Z,18,KH6WO,soundcard,,,,,,,,0,0,0,0,0,,2,,0"});
    }
    return rows;
}

class HistoryCsvTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString db() const { return dir.filePath(QStringLiteral("history.sqlite")); }
    QString csv() const { return dir.filePath(QStringLiteral("out/history.csv")); }
    void SetUp() override { QDir().mkpath(dir.filePath(QStringLiteral("out"))); }
    // Files in the output folder: nothing but what the test expects may be there.
    QStringList outputFolder() const {
        return QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
    }
};

} // namespace

TEST(HistoryCsv, HeaderIsExactlyTheColumnsScriptsRelyOn) {
    EXPECT_EQ(historyCsvHeader(),
              QByteArray("utc,band_mhz,beacon,source,frequency_hz,offset_ms,snr_call_db,"
                         "snr_100w_db,snr_10w_db,snr_1w_db,snr_01w_db,heard_100w,heard_10w,"
                         "heard_1w,heard_01w,level_w,station,stack_visits,stack_snr_100w_db,"
                         "stack_heard_100w\n"));
}

TEST(HistoryCsv, GoldenLines) {
    for (const LineRow& row : lineRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(historyCsvLine(row.report), QByteArray(row.line) + '\n');
        // Every line has as many fields as the header.
        EXPECT_EQ(historyCsvLine(row.report).count(','), historyCsvHeader().count(','));
    }
}

TEST_F(HistoryCsvTest, ExportWritesTheRangeInTimeOrderAndStoredLinesMatchLiveOnes) {
    const int64_t noon = utc("2026-01-01T12:00:00Z");
    {
        SqliteHistoryStore store(db());
        // Stored out of order: the export sorts by time, then band.
        for (const LineRow& row : lineRows())
            ASSERT_TRUE(store.add(row.report).ok());
        ASSERT_TRUE(store.add(heardReport(noon + 180, 0, 0, 0, 1.0)).ok()); // just past the range
        ASSERT_TRUE(store.add(heardReport(noon - 10, 0, 17, 0, 1.0)).ok()); // just before it
    }
    const ExportResult result =
        exportHistoryCsv(db(), noon, noon + 180, Reception::Received, csv());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.reports, 5);
    const auto rows = lineRows();
    // Row 5 took the place of the first (same slot, band and source); a
    // stored report's line is the same as the live report's. Another
    // station's report (row 6) only when asked for.
    const QByteArray expected = historyCsvHeader() + rows[5].line + '\n' + rows[1].line + '\n' +
                                rows[7].line + '\n' + rows[2].line + '\n' + rows[4].line + '\n';
    EXPECT_EQ(readAll(csv()), expected);
    EXPECT_EQ(outputFolder(), QStringList{QStringLiteral("history.csv")});
    const ExportResult all = exportHistoryCsv(db(), noon, noon + 180, Reception::Received, csv(),
                                              nullptr, {}, Stations::All);
    ASSERT_TRUE(all.ok) << all.error.toStdString();
    EXPECT_EQ(readAll(csv()).toStdString(),
              (historyCsvHeader() + rows[5].line + '\n' + rows[1].line + '\n' + rows[6].line +
               '\n' + rows[7].line + '\n' + rows[2].line + '\n' + rows[4].line + '\n')
                  .toStdString());

    // Simulated reports only when asked, and then only they.
    const ExportResult simulated =
        exportHistoryCsv(db(), noon, noon + 180, Reception::Simulated, csv());
    ASSERT_TRUE(simulated.ok);
    EXPECT_EQ(readAll(csv()), historyCsvHeader() + rows[3].line + '\n');

    // An empty range still writes the header: scripts find the columns.
    const ExportResult none =
        exportHistoryCsv(db(), noon + 5, noon + 5, Reception::Received, csv());
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.reports, 0);
    EXPECT_EQ(readAll(csv()), historyCsvHeader());
}

TEST_F(HistoryCsvTest, FailuresSayWhyAndLeaveNothingHalfWritten) {
    {
        SqliteHistoryStore store(db());
        ASSERT_TRUE(store.add(heardReport(0, 0, 0, 0, 1.0)).ok());
    }
    const QByteArray previous("an earlier export, kept until a new one is complete\n");
    struct Row {
        const char* name;
        QString database;
        QString output;
        const char* errorContains;
    };
    const QString garbage = dir.filePath(QStringLiteral("garbage.sqlite"));
    ASSERT_TRUE(writeFile(garbage, QByteArray(8192, 'g')));
    const Row rows[] = {
        {"missing_database", dir.filePath(QStringLiteral("none.sqlite")), csv(),
         "no history database"},
        {"database_is_a_folder", dir.path(), csv(), "no history database"},
        {"damaged_database", garbage, csv(), "cannot be read"},
        {"output_folder_missing", db(), dir.filePath(QStringLiteral("nowhere/x.csv")),
         "cannot be written"},
        {"output_is_a_folder", db(), dir.filePath(QStringLiteral("out")), "cannot be written"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(writeFile(csv(), previous));
        const ExportResult r =
            exportHistoryCsv(row.database, 0, 1000, Reception::Received, row.output);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reports, 0);
        EXPECT_TRUE(r.error.contains(QLatin1String(row.errorContains))) << r.error.toStdString();
        EXPECT_EQ(readAll(csv()), previous);
        EXPECT_EQ(outputFolder(), QStringList{QStringLiteral("history.csv")});
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.sqlite"))));
    }
}

TEST_F(HistoryCsvTest, ACancelledExportLeavesNothing) {
    {
        SqliteHistoryStore store(db());
        std::vector<SlotReport> many;
        for (int i = 0; i < 500; ++i)
            many.push_back(heardReport(i * 10, 0, i % 18, 0, 1.0));
        ASSERT_TRUE(store.addAll(many).ok());
    }
    SqliteHistoryStore store(db(), SqliteHistoryStore::Access::Read);
    std::atomic<bool> cancel{false};
    int seen = 0;
    // A store that asks to cancel half-way, as the dialog does when it closes.
    struct Cancelling : HistoryStore {
        const HistoryStore& inner;
        std::atomic<bool>& cancel;
        int& seen;
        Cancelling(const HistoryStore& i, std::atomic<bool>& c, int& s)
            : inner(i), cancel(c), seen(s) {}
        StoreResult add(const SlotReport&) override { return {}; }
        bool forEachReport(const ReportQuery& q,
                           const std::function<bool(const SlotReport&)>& visit) const override {
            return inner.forEachReport(q, [&](const SlotReport& r) {
                if (++seen == 250)
                    cancel = true;
                return visit(r);
            });
        }
        LastVisits lastVisits(Reception r) const override { return inner.lastVisits(r); }
        QString error() const override { return inner.error(); }
    } cancelling(store, cancel, seen);
    const ExportResult r = exportHistoryCsv(cancelling, ReportQuery{}, csv(), &cancel);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("cancelled")));
    EXPECT_LT(seen, 500);
    EXPECT_TRUE(outputFolder().isEmpty());
}

// The history's costs against their goals:
//   - storing one report (a transaction of its own): 1 ms or less, on a fresh
//     file and on a year's history;
//   - handing a report to the recorder (what the scan's thread pays): far less;
//   - opening the Propagation tab over a year of reports (about 3.15 million:
//     one report per ten-second slot, all five bands scanned in turn): 300 ms
//     or less, for each of the timeline's spans;
//   - bytes on disk per report: 120 or less (counter bytes_per_report);
//   - the Propagation tab's hours view over a year of reports: 500 ms or less
//     for 7, 30 and 90 days (the grouped query, and going through every
//     report instead, for comparison); a cell's median SNR, read when pointed
//     at, far less.
// The year is generated once into BEACONS_BENCH_HISTORY (default: a file in
// the build folder) and reused; generating takes a minute or so.
//
// Run: QT_QPA_PLATFORM=offscreen ./history_bench

#include "HistoryCsv.h"
#include "HistoryRecorder.h"
#include "PropagationTab.h"
#include "SqliteHistoryStore.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <random>

using namespace beacons;

namespace {

constexpr int64_t kYearEnd = 1797724800; // 2026-12-20T00:00:00Z, a cycle boundary
constexpr int64_t kYearSeconds = 365 * 86400;
constexpr int64_t kYearReports = kYearSeconds / kSecondsPerSlot; // 3 153 600

// A report as live monitoring would make it: the bands scanned in turn a cycle
// each (bands 5: all of them; 1: 14 MHz only), heard more by day than by night,
// SNR estimates where a carrier was found.
SlotReport generatedReport(int64_t t, std::mt19937& random, int bands = kBandCount) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int band = int(t / kSecondsPerCycle % bands);
    SlotReport r;
    r.slotStartUtc = t;
    r.band = band;
    r.beacon = (int(t / kSecondsPerSlot % kBeaconCount) + 17 * band) % kBeaconCount;
    r.sourceName = QStringLiteral("USB Audio CODEC Analog Stereo");
    const double daylight = std::cos(double(t % 86400) / 86400.0 * 2.0 * 3.14159265358979);
    const double snr = -30.0 + 40.0 * uniform(random) + 10.0 * daylight - 3.0 * band;
    if (snr > -28.0) {
        r.frequencyHz = 800.0 + (uniform(random) - 0.5) * 20.0;
        r.offsetMs = (uniform(random) - 0.5) * 300.0;
        r.snrCallDb = snr + 1.0;
        for (int d = 0; d < kDashCount; ++d) {
            r.snrDashDb[size_t(d)] = snr - 10.0 * d;
            r.heard[size_t(d)] = snr - 10.0 * d > -24.0;
        }
    }
    return r;
}

QString yearPath(int bands) {
    QString folder = qEnvironmentVariable("BEACONS_BENCH_HISTORY");
    if (folder.isEmpty())
        folder = QStringLiteral(BEACONS_BENCH_DIR);
    return QStringLiteral("%1/history-year-%2-bands.sqlite").arg(folder).arg(bands);
}

// Folds the write-ahead log into the file so that its size is the history's.
void checkpoint(const QString& path) {
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ckpt"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ckpt"));
}

// The year's history, generated in time order as monitoring would have stored
// it, with all five bands scanned (bands 5) or 14 MHz watched alone (bands 1).
QString yearHistory(int bands = kBandCount) {
    static std::map<int, QString> made;
    if (made.count(bands))
        return made[bands];
    const QString path = [bands] {
        const QString p = yearPath(bands);
        {
            SqliteHistoryStore reader(p, SqliteHistoryStore::Access::Read);
            if (reader.count(Reception::Received) == kYearReports)
                return p;
        }
        QFile::remove(p);
        std::cerr << "generating a year of reports into " << p.toStdString() << " ...\n";
        SqliteHistoryStore store(p);
        std::mt19937 random(2026);
        std::vector<SlotReport> batch;
        for (int64_t t = kYearEnd - kYearSeconds; t < kYearEnd; t += kSecondsPerSlot) {
            batch.push_back(generatedReport(t, random, bands));
            if (batch.size() == 20000) {
                if (!store.addAll(batch).ok())
                    std::cerr << store.error().toStdString() << '\n';
                batch.clear();
            }
        }
        store.addAll(batch);
        store.close();
        checkpoint(p);
        return p;
    }();
    made[bands] = path;
    return path;
}

void storeOneReport(benchmark::State& state, SqliteHistoryStore& store, int64_t from) {
    std::mt19937 random(7);
    int64_t t = from;
    for (auto _ : state) {
        const StoreResult r = store.add(generatedReport(t, random));
        if (!r.ok()) {
            state.SkipWithError(r.error.toStdString().c_str());
            break;
        }
        t += kSecondsPerSlot;
    }
}

void BM_StoreOneReport_FreshFile(benchmark::State& state) {
    QTemporaryDir dir;
    SqliteHistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
    store.open();
    storeOneReport(state, store, kYearEnd);
}
BENCHMARK(BM_StoreOneReport_FreshFile)->Unit(benchmark::kMicrosecond);

void BM_StoreOneReport_YearFile(benchmark::State& state) {
    // On a copy: the year stays as generated.
    QTemporaryDir dir(QFileInfo(yearHistory()).absolutePath() + QStringLiteral("/copy-XXXXXX"));
    const QString copy = dir.filePath(QStringLiteral("history.sqlite"));
    QFile::copy(yearHistory(), copy);
    SqliteHistoryStore store(copy);
    store.open();
    storeOneReport(state, store, kYearEnd);
}
BENCHMARK(BM_StoreOneReport_YearFile)->Unit(benchmark::kMicrosecond);

// What the caller of record() pays; the recorder's thread stores behind it.
void BM_RecorderRecordCall(benchmark::State& state) {
    QTemporaryDir dir;
    HistoryRecorder recorder(dir.filePath(QStringLiteral("history.sqlite")));
    std::mt19937 random(7);
    int64_t t = kYearEnd;
    int64_t n = 0;
    for (auto _ : state) {
        recorder.record(generatedReport(t, random));
        t += kSecondsPerSlot;
        if (++n % 2000 == 0) { // keep the queue short, outside the timing
            state.PauseTiming();
            recorder.waitUntilWritten();
            state.ResumeTiming();
        }
    }
    recorder.waitUntilWritten();
    if (recorder.notStored() != 0)
        state.SkipWithError("reports were not stored");
}
BENCHMARK(BM_RecorderRecordCall)->Unit(benchmark::kMicrosecond);

// Constructing the tab, showing it (which reads the history) and painting it,
// over a year; args: the timeline's span (0: 3 h, 1: 24 h, 2: 7 days), the
// bands scanned (5, or 1: a band watched alone gives its timeline five times
// the reports).
void BM_OpenPropagationTab(benchmark::State& state) {
    const QString path = yearHistory(int(state.range(1)));
    SettableClock clock(QDateTime::fromSecsSinceEpoch(kYearEnd - 95, Qt::UTC));
    for (auto _ : state) {
        // A new connection each time, as a freshly started program has.
        SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
        PropagationTab tab(reader, clock);
        tab.cmbSpan->setCurrentIndex(int(state.range(0)));
        tab.resize(885, 528);
        tab.show();
        const QImage picture = tab.grab().toImage();
        benchmark::DoNotOptimize(picture.constBits());
        if (!tab.isLoaded() || tab.model().timeline(0).empty())
            state.SkipWithError("the history was not read");
    }
    state.counters["timeline_reports"] = 0;
    SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
    PropagationModel model;
    PropagationModel::Selection s;
    s.spanSeconds = state.range(0) == 0 ? 3 * 3600 : state.range(0) == 1 ? 86400 : 7 * 86400;
    model.load(reader, s, kYearEnd - 95);
    size_t n = 0;
    for (int b = 0; b < kBeaconCount; ++b)
        n += model.timeline(b).size();
    state.counters["timeline_reports"] = double(n);
}
BENCHMARK(BM_OpenPropagationTab)
    ->ArgsProduct({{0, 1, 2}, {5, 1}})
    ->ArgNames({"span", "bands"})
    ->Unit(benchmark::kMillisecond);

// The hours of the day of one band (21 MHz) over the last 7, 30 or 90 days of
// the year; arg 1: 0 the database's grouped query, 1 going through every report.
void BM_HoursOfDay(benchmark::State& state) {
    const QString path = yearHistory();
    const int64_t days = state.range(0);
    int64_t visits = 0;
    for (auto _ : state) {
        // A new connection each time, as when the view is first opened.
        SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
        HoursTable table;
        const HoursQuery q{2, kYearEnd - days * 86400, kYearEnd, Reception::Received};
        const bool read = state.range(1) == 0 ? reader.hoursOfDay(q, table)
                                              : reader.HistoryStore::hoursOfDay(q, table);
        if (!read)
            state.SkipWithError("the history was not read");
        visits = 0;
        for (const auto& row : table)
            for (const HourCell& c : row)
                visits += c.visits;
    }
    state.counters["visits"] = double(visits);
}
BENCHMARK(BM_HoursOfDay)
    ->ArgsProduct({{7, 30, 90}, {0, 1}})
    ->ArgNames({"days", "scan"})
    ->Unit(benchmark::kMillisecond);

// The median SNR of one cell (VK6RBP at 06 UTC on 21 MHz) over 90 days.
void BM_HoursCellMedian(benchmark::State& state) {
    const QString path = yearHistory();
    SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
    const HoursQuery q{2, kYearEnd - 90 * 86400, kYearEnd, Reception::Received};
    double median = 0;
    for (auto _ : state)
        median = reader.medianSnr100w(q, 5, 6);
    state.counters["median_db"] = median;
}
BENCHMARK(BM_HoursCellMedian)->Unit(benchmark::kMillisecond);

void BM_BytesPerReport(benchmark::State& state) {
    const QString path = yearHistory();
    for (auto _ : state) {
        SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
        benchmark::DoNotOptimize(reader.count(Reception::Received));
    }
    checkpoint(path);
    const double bytes = double(QFileInfo(path).size());
    state.counters["reports"] = double(kYearReports);
    state.counters["file_MiB"] = bytes / (1024.0 * 1024.0);
    state.counters["bytes_per_report"] = bytes / double(kYearReports);
}
BENCHMARK(BM_BytesPerReport)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole year to CSV (the export dialog's "Everything").
void BM_ExportYearCsv(benchmark::State& state) {
    const QString path = yearHistory();
    QTemporaryDir dir;
    for (auto _ : state) {
        const ExportResult r = exportHistoryCsv(
            path, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
            Reception::Received, dir.filePath(QStringLiteral("year.csv")));
        if (!r.ok || r.reports != kYearReports)
            state.SkipWithError("the export failed");
    }
    state.counters["csv_MiB"] =
        double(QFileInfo(dir.filePath(QStringLiteral("year.csv"))).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportYearCsv)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}

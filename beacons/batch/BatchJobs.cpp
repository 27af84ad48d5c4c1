#include "BatchJobs.h"

#include "BeaconDetector.h"
#include "BeaconTables.h"
#include "DataFolder.h"
#include "HistoryCsv.h"
#include "Recording.h"
#include "SqliteHistoryStore.h"
#include "UtcText.h"

#include <QDir>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>

namespace beacons {

namespace {

constexpr int kDone = 0;
constexpr int kCannotWrite = 1;
constexpr int kBadInput = 2;

// "1 slot", "2 slots".
QString counted(qsizetype count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QString watts(double w) {
    return w >= 1.0 ? QString::number(w, 'f', 0) : QString::number(w, 'f', 1);
}

} // namespace

QString slotSummary(const SlotReport& r) {
    const QString band = QStringLiteral("%1 MHz").arg(bandDialFrequency(int16_t(r.band)) / 1000000);
    const QString call = QString::fromLatin1(kBeacons[size_t(r.beacon)].call);
    QString line =
        QStringLiteral("%1  %2  %3").arg(formatUtc(r.slotStartUtc), band, call.leftJustified(7));
    const int level = r.levelHeard();
    if (level < 0)
        return line + QStringLiteral("  not heard");
    line += QStringLiteral("  heard to %1 W").arg(watts(dashWatts(level))).leftJustified(18);
    if (!std::isnan(r.snrDashDb[0]))
        line += QStringLiteral("  SNR 100 W %1 dB").arg(r.snrDashDb[0], 5, 'f', 1);
    if (!std::isnan(r.frequencyHz))
        line += QStringLiteral("  %1 Hz").arg(r.frequencyHz, 6, 'f', 1);
    if (!std::isnan(r.offsetMs))
        line += QStringLiteral("  %1%2 ms")
                    .arg(r.offsetMs >= 0 ? QStringLiteral("+") : QString())
                    .arg(std::lround(r.offsetMs));
    return line;
}

int runAnalyseJob(const AnalyseJob& job, QTextStream& out, QTextStream& err) {
    const Recording recording = readRecording(job.recording);
    if (!recording.ok()) {
        err << "Beacons: " << recording.error << '\n';
        return kBadInput;
    }
    const std::vector<SlotReport> reports = analyseRecording(
        recording.samples.data(), recording.samples.size(), job.startUtcMs, job.band, job.centreHz,
        ReportSource::WavFile, QFileInfo(job.recording).absoluteFilePath());

    // The CSV is prepared first and kept back until the database has taken the
    // reports, so that a failure of either leaves neither half done.
    std::unique_ptr<QSaveFile> csv;
    if (!job.csvFile.isEmpty()) {
        csv = std::make_unique<QSaveFile>(job.csvFile);
        if (!csv->open(QIODevice::WriteOnly)) {
            err << "Beacons: " << job.csvFile << ": " << csv->errorString() << '\n';
            return kCannotWrite;
        }
        csv->write(historyCsvHeader());
        for (const SlotReport& r : reports)
            csv->write(historyCsvLine(r));
    }
    if (!job.historyFile.isEmpty()) {
        SqliteHistoryStore history(job.historyFile, SqliteHistoryStore::Access::Write);
        StoreResult result = history.open();
        if (result.ok())
            result = history.addAll(reports);
        if (!result.ok()) {
            if (csv)
                csv->cancelWriting();
            // A newer Beacons' history is left as it is: the input cannot be used.
            if (result.outcome == StoreOutcome::NewerVersion) {
                err << "Beacons: " << job.historyFile << ": " << result.error
                    << ". Nothing was written.\n";
                return kBadInput;
            }
            err << "Beacons: " << job.historyFile << ": " << result.error << '\n';
            return kCannotWrite;
        }
    }
    if (csv && !csv->commit()) {
        err << "Beacons: " << job.csvFile << ": " << csv->errorString() << '\n';
        return kCannotWrite;
    }
    for (const SlotReport& r : reports)
        out << slotSummary(r) << '\n';
    int heard = 0;
    for (const SlotReport& r : reports)
        heard += r.heard[0] ? 1 : 0;
    out << QStringLiteral("%1 in %2 s of audio, %3 heard.\n")
               .arg(counted(qsizetype(reports.size()), "slot", "slots"))
               .arg(recording.seconds(), 0, 'f', 1)
               .arg(heard);
    return kDone;
}

int runExportJob(const ExportJob& job, QTextStream& out, QTextStream& err) {
    const QString database = job.historyFile.isEmpty()
                                 ? QDir(userDataFolder()).filePath(QStringLiteral("history.sqlite"))
                                 : job.historyFile;
    const ExportResult result =
        exportHistoryCsv(database, job.fromUtc, job.toUtc,
                         job.simulated ? Reception::Simulated : Reception::Received, job.csvFile);
    if (!result.ok) {
        err << "Beacons: " << result.error << '\n';
        return result.historyUnusable ? kBadInput : kCannotWrite;
    }
    out << QStringLiteral("%1 written to %2.\n")
               .arg(counted(qsizetype(result.reports), "report", "reports"), job.csvFile);
    return kDone;
}

} // namespace beacons

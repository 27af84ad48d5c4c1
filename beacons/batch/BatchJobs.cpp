#include "BatchJobs.h"

#include "BeaconDetector.h"
#include "BeaconTables.h"
#include "DataFolder.h"
#include "HistoryCsv.h"
#include "OutputFile.h"
#include "Recording.h"
#include "SqliteHistoryStore.h"
#include "UtcText.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>
#include <memory>

#include <unistd.h>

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

std::vector<SlotReport> analyseRecording(RecordingReader& reader, int band, int centreHz,
                                         ReportSource source, const QString& sourceName,
                                         const std::function<void(const SlotReport&)>& onReport,
                                         qint64* samples) {
    std::vector<SlotReport> reports;
    BeaconDetector detector([&](const SlotReport& r) {
        reports.push_back(r);
        if (onReport)
            onReport(r);
    });
    detector.setSource(source, sourceName);
    detector.setCentre(centreHz);
    detector.setBand(band);
    detector.setActive(true);
    qint64 count = 0;
    AudioBlock block;
    while (reader.next(block)) {
        detector.feed(block.samples.data(), block.samples.size(), block.firstSampleUtcMs);
        count += qint64(block.samples.size());
    }
    detector.finish();
    if (samples)
        *samples = count;
    return reports;
}

namespace {

QString outputName(const QString& path) {
    return OutputFile::isStandardStream(path) ? QStringLiteral("standard output") : path;
}

// Why the job's files cannot be used together, or empty: an output that is
// the recording itself, or the history database the job also writes, would
// be destroyed by the job.
QString clashingFiles(const AnalyseJob& job) {
    const bool recordingIsStdin = OutputFile::isStandardStream(job.recording);
    const std::optional<FileIdentity> recording =
        recordingIsStdin ? streamIdentity(STDIN_FILENO) : fileIdentity(job.recording);
    const QString recordingName =
        recordingIsStdin ? QStringLiteral("the recording on standard input") : job.recording;
    if (!job.csvFile.isEmpty()) {
        const std::optional<FileIdentity> csv = OutputFile::isStandardStream(job.csvFile)
                                                    ? streamIdentity(STDOUT_FILENO)
                                                    : fileIdentity(job.csvFile);
        if (csv && csv == recording)
            return QStringLiteral("--csv %1 is the recording %2 itself.")
                .arg(outputName(job.csvFile), recordingName);
        if (!job.historyFile.isEmpty() && isHistoryFile(job.csvFile, job.historyFile))
            return QStringLiteral("--csv %1 is the history database %2 itself.")
                .arg(outputName(job.csvFile), job.historyFile);
    }
    if (!job.historyFile.isEmpty()) {
        const std::optional<FileIdentity> history = fileIdentity(job.historyFile);
        if (history && history == recording)
            return QStringLiteral("--history %1 is the recording %2 itself.")
                .arg(job.historyFile, recordingName);
    }
    return QString();
}

} // namespace

int runAnalyseJob(const AnalyseJob& job, QTextStream& out, QTextStream& err) {
    // With the CSV on standard output, what the job says goes with its errors.
    QTextStream& say =
        !job.csvFile.isEmpty() && OutputFile::reachesStandardOutput(job.csvFile) ? err : out;
    if (const QString clash = clashingFiles(job); !clash.isEmpty()) {
        err << "Beacons: " << clash << " Nothing was written.\n";
        return kBadInput;
    }
    WavRecordingReader reader(job.recording, job.startUtcMs);
    const bool opened = reader.open([&] {
        err << "Beacons: waiting for the recording on " << reader.displayName() << "...\n";
        err.flush();
    });
    if (!opened) {
        err << "Beacons: " << reader.error() << '\n';
        return kBadInput;
    }
    const QString sourceName = OutputFile::isStandardStream(job.recording)
                                   ? reader.displayName()
                                   : QFileInfo(job.recording).absoluteFilePath();
    qint64 samples = 0;
    // Each slot is told as soon as it is reported: a long recording, or one
    // still arriving through a pipe, shows its progress.
    const std::vector<SlotReport> reports = analyseRecording(
        reader, job.band, job.centreHz, ReportSource::WavFile, sourceName,
        [&](const SlotReport& r) {
            say << slotSummary(r) << '\n';
            say.flush();
        },
        &samples);
    if (!reader.error().isEmpty()) {
        err << "Beacons: " << reader.error() << '\n';
        return kBadInput;
    }

    // A CSV file is prepared first and kept back until the database has taken
    // the reports, so that a failure of either leaves neither half done. What
    // goes to a pipe or a device cannot be kept back: it is written after the
    // database.
    std::unique_ptr<OutputFile> csv;
    const auto csvFailed = [&] {
        err << "Beacons: " << outputName(job.csvFile) << ": " << csv->errorString() << '\n';
        return kCannotWrite;
    };
    const auto writeCsv = [&] {
        csv->write(historyCsvHeader());
        for (const SlotReport& r : reports)
            csv->write(historyCsvLine(r));
    };
    if (!job.csvFile.isEmpty()) {
        csv = std::make_unique<OutputFile>(job.csvFile);
        if (!csv->open([&] {
                err << "Beacons: waiting for a program to read " << job.csvFile << "...\n";
                err.flush();
            }))
            return csvFailed();
        if (!csv->writesInPlace())
            writeCsv();
    }
    if (!job.historyFile.isEmpty()) {
        SqliteHistoryStore history(job.historyFile, SqliteHistoryStore::Access::Write);
        StoreResult result = history.open();
        if (result.ok())
            result = history.addAll(reports);
        if (!result.ok()) {
            if (csv)
                csv->cancel();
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
    if (csv) {
        if (csv->writesInPlace())
            writeCsv();
        if (!csv->commit())
            return csvFailed();
    }
    int heard = 0;
    for (const SlotReport& r : reports)
        heard += r.heard[0] ? 1 : 0;
    say << QStringLiteral("%1 in %2 s of audio, %3 heard.\n")
               .arg(counted(qsizetype(reports.size()), "slot", "slots"))
               .arg(double(samples) / kAnalyserSampleRateHz, 0, 'f', 1)
               .arg(heard);
    return kDone;
}

int runExportJob(const ExportJob& job, QTextStream& out, QTextStream& err) {
    QTextStream& say = OutputFile::reachesStandardOutput(job.csvFile) ? err : out;
    const QString database = job.historyFile.isEmpty()
                                 ? QDir(userDataFolder()).filePath(QStringLiteral("history.sqlite"))
                                 : job.historyFile;
    const ExportResult result = exportHistoryCsv(
        database, job.fromUtc, job.toUtc,
        job.simulated ? Reception::Simulated : Reception::Received, job.csvFile, nullptr, [&] {
            err << "Beacons: waiting for a program to read " << job.csvFile << "...\n";
            err.flush();
        });
    if (!result.ok) {
        err << "Beacons: " << result.error << '\n';
        return result.inputRefused ? kBadInput : kCannotWrite;
    }
    say << QStringLiteral("%1 written to %2.\n")
               .arg(counted(qsizetype(result.reports), "report", "reports"),
                    outputName(job.csvFile));
    return kDone;
}

} // namespace beacons

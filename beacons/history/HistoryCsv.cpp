#include "HistoryCsv.h"

#include "OutputFile.h"
#include "ReportUnits.h"
#include "SqliteHistoryStore.h"
#include "UtcText.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace beacons {

namespace {

void appendTenths(QByteArray& line, double value) {
    if (const auto tenths = tenthsOf(value))
        line += formatTenths(*tenths);
}

const char* sourceText(ReportSource source) {
    switch (source) {
    case ReportSource::SoundCard:
        return "soundcard";
    case ReportSource::WavFile:
        return "wav";
    case ReportSource::Simulated:
        return "simulated";
    case ReportSource::Playback:
        return "played";
    }
    return "";
}

} // namespace

QByteArray historyCsvHeader() {
    return QByteArrayLiteral("utc,band_mhz,beacon,source,frequency_hz,offset_ms,snr_call_db,"
                             "snr_100w_db,snr_10w_db,snr_1w_db,snr_01w_db,heard_100w,heard_10w,"
                             "heard_1w,heard_01w,level_w,station,stack_visits,stack_snr_100w_db,"
                             "stack_heard_100w\n");
}

QByteArray historyCsvLine(const SlotReport& r) {
    QByteArray line;
    line.reserve(128);
    line += formatUtc(r.slotStartUtc).toLatin1();
    line += ',';
    line += QByteArray::number(bandDialFrequency(int16_t(r.band)) / 1000000);
    line += ',';
    if (r.beacon >= 0 && r.beacon < kBeaconCount)
        line += kBeacons[size_t(r.beacon)].call;
    line += ',';
    line += sourceText(r.source);
    line += ',';
    appendTenths(line, r.frequencyHz);
    line += ',';
    if (const auto ms = wholeOf(r.offsetMs))
        line += QByteArray::number(qlonglong(*ms));
    line += ',';
    appendTenths(line, r.snrCallDb);
    for (double snr : r.snrDashDb) {
        line += ',';
        appendTenths(line, snr);
    }
    for (bool heard : r.heard) {
        line += ',';
        line += heard ? '1' : '0';
    }
    line += ',';
    // 100, 10, 1, 0.1 or 0 written as the shortest decimal.
    line += QByteArray::number(dashWatts(r.levelHeard()), 'g', 3);
    line += ',';
    line += r.station.toLatin1();
    line += ',';
    if (r.stackVisits > 0) {
        line += QByteArray::number(r.stackVisits);
        line += ',';
        appendTenths(line, r.stackSnr100wDb);
        line += ',';
        line += r.stackHeard100w ? '1' : '0';
    } else {
        line += ",,";
    }
    line += '\n';
    return line;
}

ExportResult exportHistoryCsv(const HistoryStore& store, const ReportQuery& query,
                              const QString& csvPath, const std::atomic<bool>* cancel,
                              const std::function<void()>& waitingForReader) {
    ExportResult result;
    OutputFile file(csvPath);
    const auto cannotWrite = [&] {
        return QStringLiteral("%1 cannot be written: %2")
            .arg(QDir::toNativeSeparators(csvPath), file.errorString());
    };
    if (!file.open(waitingForReader, cancel)) {
        result.error = cannotWrite();
        return result;
    }
    bool cancelled = false;
    file.write(historyCsvHeader());
    const bool read = store.forEachReport(query, [&](const SlotReport& report) {
        if (cancel && cancel->load()) {
            cancelled = true;
            return false;
        }
        if (!file.write(historyCsvLine(report)))
            return false;
        ++result.reports;
        return true;
    });
    if (!read || cancelled) {
        file.cancel();
        result.reports = 0;
        if (cancelled) {
            result.error = QStringLiteral("The export was cancelled; nothing was written.");
        } else if (file.errorString().isEmpty()) {
            result.error = QStringLiteral("The history cannot be read: %1").arg(store.error());
            result.inputRefused = true;
        } else {
            result.error = cannotWrite();
        }
        return result;
    }
    if (!file.commit()) {
        result.reports = 0;
        result.error = cannotWrite();
        return result;
    }
    result.ok = true;
    return result;
}

bool isHistoryFile(const QString& path, const QString& databasePath) {
    const std::optional<FileIdentity> id =
        OutputFile::isStandardStream(path) ? streamIdentity(STDOUT_FILENO) : fileIdentity(path);
    if (!id)
        return false;
    for (const char* companion : {"", "-wal", "-shm", "-journal"}) {
        if (fileIdentity(databasePath + QLatin1String(companion)) == id)
            return true;
    }
    return false;
}

ExportResult exportHistoryCsv(const QString& databasePath, int64_t fromUtc, int64_t toUtc,
                              Reception reception, const QString& csvPath,
                              const std::atomic<bool>* cancel,
                              const std::function<void()>& waitingForReader, Stations stations) {
    ExportResult result;
    result.inputRefused = true;
    if (!QFileInfo(databasePath).isFile()) {
        result.error = QStringLiteral("There is no history database at %1.")
                           .arg(QDir::toNativeSeparators(databasePath));
        return result;
    }
    if (isHistoryFile(csvPath, databasePath)) {
        result.error = QStringLiteral("%1 is the history database itself; nothing was written.")
                           .arg(QDir::toNativeSeparators(csvPath));
        return result;
    }
    SqliteHistoryStore store(databasePath, SqliteHistoryStore::Access::Read);
    const StoreResult opened = store.open();
    if (!opened.ok()) {
        result.error = QStringLiteral("The history cannot be read: %1").arg(opened.error);
        return result;
    }
    ReportQuery query;
    query.fromUtc = fromUtc;
    query.toUtc = toUtc;
    query.reception = reception;
    query.stations = stations;
    return exportHistoryCsv(store, query, csvPath, cancel, waitingForReader);
}

} // namespace beacons

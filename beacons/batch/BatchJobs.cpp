#include "BatchJobs.h"

#include "BeaconDetector.h"
#include "BeaconTables.h"
#include "Channelizer.h"
#include "DataFolder.h"
#include "HistoryCsv.h"
#include "IqRecording.h"
#include "OutputFile.h"
#include "Publisher.h"
#include "Recording.h"
#include "SdrSpan.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SharePassword.h"
#include "SqliteHistoryStore.h"
#include "Subscriber.h"
#include "TerminationSignals.h"
#include "UtcText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#include <unistd.h>

namespace beacons {

namespace {

constexpr int kDone = 0;
constexpr int kCannotWrite = 1;
constexpr int kBadInput = 2;
constexpr int kBrokerUnreachable = 3;

// "1 slot", "2 slots".
QString counted(qsizetype count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QString watts(double w) {
    return w >= 1.0 ? QString::number(w, 'f', 0) : QString::number(w, 'f', 1);
}

// The sharing settings of the user's settings file, the broker's URL replaced
// by brokerUrl when given, the password from the URL or the password file.
ShareSettings sharingFor(const QString& brokerUrl, QString* locator) {
    QtSettingsStore settings;
    ShareSettings share = loadShareSettings(settings);
    if (!brokerUrl.isEmpty())
        share.broker = brokerUrl;
    share.password = readSharePasswordFile();
    *locator = settings.value(settings::kProperties, settings::kGrid).trimmed();
    return share;
}

// Sends the reports waiting in the history at databasePath and waits until
// the broker has acknowledged them all. Gives up when it cannot be reached,
// or acknowledges nothing, for timeoutSeconds at a time.
int publishWaiting(const QString& databasePath, bool keptAfter, const ShareSettings& share,
                   const ReportSender& sender, int timeoutSeconds, QTextStream& say,
                   QTextStream& err) {
    const BrokerAddress broker = share.address();
    SqliteHistoryStore history(databasePath, SqliteHistoryStore::Access::Read);
    const int64_t total = history.countWaitingToShare();
    Publisher::Options options;
    options.broker = broker;
    options.sender = sender;
    options.topicPrefix = share.topicPrefix;
    options.databasePath = databasePath;
    options.connectTimeoutMs = std::min(10000, timeoutSeconds * 1000);
    options.retryMaxMs = std::max(250, std::min(2000, timeoutSeconds * 1000 / 4));
    Publisher publisher(options);
    publisher.start();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    int64_t acknowledged = 0;
    bool connected = false;
    for (;;) {
        const int64_t waiting = history.countWaitingToShare();
        if (waiting == 0)
            break;
        const Publisher::Status status = publisher.status();
        if (status.acknowledged > acknowledged || (status.connected && !connected))
            sinceProgress.restart();
        acknowledged = status.acknowledged;
        connected = status.connected;
        if (sinceProgress.elapsed() > timeoutSeconds * 1000LL) {
            publisher.stop();
            const int64_t left = history.countWaitingToShare();
            const QString why =
                status.lastError.isEmpty() ? QStringLiteral("no answer") : status.lastError;
            err << "Beacons: the broker " << broker.display()
                << (connected ? QStringLiteral(" acknowledged nothing for %1 s (%2); ")
                              : QStringLiteral(" could not be reached within %1 s (%2); "))
                       .arg(timeoutSeconds)
                       .arg(why)
                << (keptAfter
                        ? QStringLiteral("%1 wait in %2 and go out with the next --publish.\n")
                              .arg(counted(qsizetype(left), "report", "reports"),
                                   QDir::toNativeSeparators(databasePath))
                        : QStringLiteral("%1 not published.\n")
                              .arg(counted(qsizetype(left), "report", "reports")));
            return kBrokerUnreachable;
        }
        QThread::msleep(50);
    }
    publisher.stop();
    say << QStringLiteral("%1 published to %2 and acknowledged.\n")
               .arg(counted(qsizetype(total), "report", "reports"), broker.display());
    return kDone;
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

std::vector<SlotReport> analyseIqRecording(IqRecordingReader& reader, qint64 startUtcMs,
                                           int centreHz, ReportSource source,
                                           const QString& sourceName,
                                           const std::function<void(const SlotReport&)>& onReport,
                                           qint64* samples) {
    const IqRecordingInfo& info = reader.info();
    const std::vector<int> bands = bandsInSpan(info.rateHz, info.centreHz, centreHz);
    std::vector<SlotReport> reports;
    if (bands.empty())
        return reports;
    std::vector<double> carriers;
    std::vector<std::unique_ptr<BeaconDetector>> detectors;
    for (int band : bands) {
        carriers.push_back(double(bandDialFrequency(int16_t(band))));
        auto detector = std::make_unique<BeaconDetector>([&](const SlotReport& r) {
            reports.push_back(r);
            if (onReport)
                onReport(r);
        });
        detector->setSource(source, sourceName);
        detector->setCentre(centreHz);
        detector->setBand(band);
        detector->setActive(true);
        detectors.push_back(std::move(detector));
    }
    Channelizer channelizer(info.rateHz, info.centreHz, carriers, centreHz);
    // Audio goes to the detectors a second at a time, as a recording of audio
    // does: each block then starts on a whole millisecond.
    constexpr std::size_t kBlock = RecordingReader::kBlockSamples;
    std::vector<std::vector<float>> audio(bands.size());
    qint64 fed = 0; // audio samples given to each detector
    const auto feedWhole = [&](bool ending) {
        while (!audio[0].empty() && (audio[0].size() >= kBlock || ending)) {
            const std::size_t count = std::min(kBlock, audio[0].size());
            const qint64 at = startUtcMs + fed * 1000 / kAnalyserSampleRateHz;
            for (std::size_t i = 0; i < bands.size(); ++i) {
                detectors[i]->feed(audio[i].data(), count, at);
                audio[i].erase(audio[i].begin(), audio[i].begin() + std::ptrdiff_t(count));
            }
            fed += qint64(count);
        }
    };
    std::vector<std::complex<float>> iq;
    const std::size_t chunk = std::max<std::size_t>(channelizer.blockSamples(), 1u << 18);
    while (reader.read(iq, chunk)) {
        channelizer.feed(iq.data(), iq.size(), audio);
        feedWhole(false);
    }
    feedWhole(true);
    for (auto& detector : detectors)
        detector->finish();
    // Bands report their slots as each detector completes them: in time
    // order, band by band within a slot.
    std::stable_sort(reports.begin(), reports.end(), [](const SlotReport& a, const SlotReport& b) {
        return a.slotStartUtc != b.slotStartUtc ? a.slotStartUtc < b.slotStartUtc : a.band < b.band;
    });
    if (samples)
        *samples = fed;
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

// Why an opened I/Q recording cannot be analysed, or empty.
QString iqRefusal(const IqRecordingReader& iq, const AnalyseJob& job) {
    const IqRecordingInfo& info = iq.info();
    if (!Channelizer::rateSupported(info.rateHz))
        return QStringLiteral("a sample rate of %1 Hz; I/Q is read at whole multiples of 250 Hz "
                              "from 32000 Hz.")
            .arg(info.rateHz, 0, 'f', 0);
    if (bandsInSpan(info.rateHz, info.centreHz, job.centreHz).empty())
        return QStringLiteral("its span, %1 to %2 MHz, holds no beacon frequency (14.100, "
                              "18.110, 21.150, 24.930, 28.200 MHz).")
            .arg((info.centreHz - info.rateHz / 2) / 1e6, 0, 'f', 3)
            .arg((info.centreHz + info.rateHz / 2) / 1e6, 0, 'f', 3);
    if (double(info.frames) < info.rateHz * kSecondsPerSlot)
        return QStringLiteral("%1 s of I/Q; a slot needs %2 s.")
            .arg(double(info.frames) / info.rateHz, 0, 'f', 1)
            .arg(kSecondsPerSlot);
    if (!job.hasStart && !info.hasStart)
        return QStringLiteral("the metadata does not say when the recording began "
                              "(core:datetime); give --start.");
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
    const auto tell = [&](const SlotReport& r) {
        say << slotSummary(r) << '\n';
        say.flush();
    };
    std::vector<SlotReport> reports;
    qint64 samples = 0;
    std::size_t bandCount = 1;
    if (job.kind == RecordingKind::Audio) {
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
        // Each slot is told as soon as it is reported: a long recording, or one
        // still arriving through a pipe, shows its progress.
        reports = analyseRecording(reader, job.band, job.centreHz, ReportSource::WavFile,
                                   sourceName, tell, &samples);
        if (!reader.error().isEmpty()) {
            err << "Beacons: " << reader.error() << '\n';
            return kBadInput;
        }
    } else {
        QString why;
        std::unique_ptr<IqRecordingReader> iq;
        if (job.kind == RecordingKind::SigMf) {
            iq = openSigMf(job.recording, &why);
        } else if (job.kind == RecordingKind::WavIq) {
            iq = openWavIq(job.recording, job.iqCentreHz, &why);
        } else {
            IqSampleFormat format = IqSampleFormat::Cs16;
            iqFormatFromName(job.iqFormat, &format);
            iq = openRawIq(job.recording, job.iqCentreHz, job.iqRateHz, format, &why);
        }
        if (!iq) {
            err << "Beacons: " << why << '\n';
            return kBadInput;
        }
        if (const QString refusal = iqRefusal(*iq, job); !refusal.isEmpty()) {
            err << "Beacons: " << iq->info().dataPath << ": " << refusal
                << " Nothing was written.\n";
            return kBadInput;
        }
        const IqRecordingInfo& info = iq->info();
        const std::vector<int> bands = bandsInSpan(info.rateHz, info.centreHz, job.centreHz);
        bandCount = bands.size();
        QStringList names;
        for (int band : bands)
            names << QString::number(bandDialFrequency(int16_t(band)) / 1000000);
        say << QStringLiteral("Bands inside the span: %1 MHz.\n")
                   .arg(names.join(QStringLiteral(", ")));
        reports = analyseIqRecording(*iq, job.hasStart ? job.startUtcMs : info.startUtcMs,
                                     job.centreHz, ReportSource::WavFile,
                                     QFileInfo(info.dataPath).absoluteFilePath(), tell, &samples);
        if (!iq->error().isEmpty()) {
            err << "Beacons: " << iq->error() << " Nothing was written.\n";
            return kBadInput;
        }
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
    // Reports to publish wait in the history, the one given or one of the job's own.
    ShareSettings share;
    ReportSender sender;
    std::unique_ptr<QTemporaryDir> scratch;
    QString historyFile = job.historyFile;
    if (job.publish) {
        share = sharingFor(job.brokerUrl, &sender.locator);
        sender.station = share.callsign;
        sender.programVersion = QCoreApplication::applicationVersion();
        QString refusal;
        if (!share.address().ok)
            refusal = share.address().error;
        else if (!isValidStation(sender.station))
            refusal = QStringLiteral("the station's callsign (%1) is not set or not a callsign; "
                                     "File > Sharing... sets it")
                          .arg(sender.station);
        else if (!isValidLocator(sender.locator))
            refusal = QStringLiteral("the station's locator (%1) is not six characters of a "
                                     "Maidenhead locator; File > Station Setup sets it")
                          .arg(sender.locator);
        if (!refusal.isEmpty()) {
            if (csv)
                csv->cancel();
            err << "Beacons: --publish: " << refusal << ". Nothing was written.\n";
            return kBadInput;
        }
        if (historyFile.isEmpty()) {
            scratch = std::make_unique<QTemporaryDir>();
            historyFile = scratch->filePath(QStringLiteral("history.sqlite"));
        }
    }
    if (!historyFile.isEmpty()) {
        SqliteHistoryStore history(historyFile, SqliteHistoryStore::Access::Write);
        history.setShareReceived(job.publish);
        StoreResult result = history.open();
        if (result.ok())
            result = history.addAll(reports);
        if (!result.ok()) {
            if (csv)
                csv->cancel();
            // A newer Beacons' history is left as it is: the input cannot be used.
            if (result.outcome == StoreOutcome::NewerVersion) {
                err << "Beacons: " << historyFile << ": " << result.error
                    << ". Nothing was written.\n";
                return kBadInput;
            }
            err << "Beacons: " << historyFile << ": " << result.error << '\n';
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
    if (job.kind == RecordingKind::Audio)
        say << QStringLiteral("%1 in %2 s of audio, %3 heard.\n")
                   .arg(counted(qsizetype(reports.size()), "slot", "slots"))
                   .arg(double(samples) / kAnalyserSampleRateHz, 0, 'f', 1)
                   .arg(heard);
    else
        say << QStringLiteral("%1 in %2 s of I/Q on %3, %4 heard.\n")
                   .arg(counted(qsizetype(reports.size()), "slot", "slots"))
                   .arg(double(samples) / kAnalyserSampleRateHz, 0, 'f', 1)
                   .arg(counted(qsizetype(bandCount), "band", "bands"))
                   .arg(heard);
    if (job.publish) {
        say.flush();
        return publishWaiting(historyFile, !job.historyFile.isEmpty(), share, sender,
                              job.timeoutSeconds, say, err);
    }
    return kDone;
}

int runCollectJob(const CollectJob& job, QTextStream& out, QTextStream& err) {
    QString locator;
    const ShareSettings share = sharingFor(job.brokerUrl, &locator);
    const BrokerAddress broker = share.address();
    if (!broker.ok) {
        err << "Beacons: --collect: " << broker.error << ".\n";
        return kBadInput;
    }
    const QString database = job.historyFile.isEmpty()
                                 ? QDir(userDataFolder()).filePath(QStringLiteral("history.sqlite"))
                                 : job.historyFile;
    {
        // The file is made or brought up to date here, so that a history that
        // cannot be used is said at once.
        SqliteHistoryStore history(database, SqliteHistoryStore::Access::Write);
        const StoreResult opened = history.open();
        if (!opened.ok()) {
            err << "Beacons: " << database << ": " << opened.error << '\n';
            return opened.outcome == StoreOutcome::NewerVersion ||
                           opened.outcome == StoreOutcome::Damaged
                       ? kBadInput
                       : kCannotWrite;
        }
    }
    Subscriber::Options options;
    options.broker = broker;
    options.topicPrefix = share.topicPrefix;
    options.databasePath = database;
    Subscriber subscriber(options);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, QCoreApplication::instance(),
                     [] { QCoreApplication::quit(); });
    out << "Beacons: collecting reports from " << broker.display() << " into "
        << QDir::toNativeSeparators(database) << ".\n";
    out.flush();
    subscriber.start();
    // Says when the broker is reached or lost, once each time.
    QTimer watch;
    bool wasConnected = false;
    QString lastError;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        const Subscriber::Status s = subscriber.status();
        if (s.connected != wasConnected) {
            out << (s.connected ? QStringLiteral("Beacons: connected to %1.\n")
                                : QStringLiteral("Beacons: connection to %1 lost.\n"))
                       .arg(broker.display());
            out.flush();
        }
        if (!s.connected && !s.lastError.isEmpty() && s.lastError != lastError) {
            err << "Beacons: " << s.lastError << '\n';
            err.flush();
        }
        wasConnected = s.connected;
        lastError = s.lastError;
    });
    watch.start(200);
    QCoreApplication::exec();
    subscriber.stop();
    const Subscriber::Status s = subscriber.status();
    out << QStringLiteral("Beacons: %1 received, %2 stored, %3 already kept, %4 refused, %5 "
                          "dropped in a flood.\n")
               .arg(counted(qsizetype(s.received), "message", "messages"))
               .arg(s.stored)
               .arg(s.duplicates)
               .arg(s.refusedTotal())
               .arg(s.flooded);
    if (s.notStored > 0) {
        err << "Beacons: " << s.notStored << " reports could not be stored: " << s.lastError
            << '\n';
        return kCannotWrite;
    }
    return kDone;
}

int runExportJob(const ExportJob& job, QTextStream& out, QTextStream& err) {
    QTextStream& say = OutputFile::reachesStandardOutput(job.csvFile) ? err : out;
    const QString database = job.historyFile.isEmpty()
                                 ? QDir(userDataFolder()).filePath(QStringLiteral("history.sqlite"))
                                 : job.historyFile;
    const ExportResult result = exportHistoryCsv(
        database, job.fromUtc, job.toUtc,
        job.simulated ? Reception::Simulated : Reception::Received, job.csvFile, nullptr,
        [&] {
            err << "Beacons: waiting for a program to read " << job.csvFile << "...\n";
            err.flush();
        },
        job.network ? Stations::All : Stations::Own);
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

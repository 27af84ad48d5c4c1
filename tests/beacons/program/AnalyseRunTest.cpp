// Beacons --analyse and --export-history run as a user runs them from a shell,
// on a recording made for the test: which slots are reported, at which level,
// what is written where, and that bad input writes nothing. The same audio fed
// to the detector as live blocks gives the same CSV lines.

#include "BatchJobs.h"
#include "BeaconDetector.h"
#include "BeaconSignalModel.h"
#include "BeaconTables.h"
#include "HistoryCsv.h"
#include "Recording.h"
#include "RunProgram.h"
#include "SqliteHistoryStore.h"
#include "UtcText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace beacons;

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program without a display, with HOME at home.
Outcome runProgram(const QStringList& arguments, const QString& home) {
    const test::ProgramRun run = test::runProgram(arguments, QString(), home);
    return {run.exitCode, QString::fromStdString(run.out), QString::fromStdString(run.err)};
}

// A 16-bit WAV file of samples (interleaved when channels is 2), 8000 Hz mono
// unless asked otherwise.
void writeWav(const QString& path, const std::vector<float>& samples, int rate = 8000,
              int channels = 1) {
    QByteArray data;
    for (float x : samples) {
        const auto v = int16_t(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
        data.append(char(v & 0xff));
        data.append(char((v >> 8) & 0xff));
    }
    auto le = [](uint32_t v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    const auto blockAlign = uint32_t(2 * channels);
    QByteArray file = "RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) +
                      le(1, 2) + le(uint32_t(channels), 2) + le(uint32_t(rate), 4) +
                      le(uint32_t(rate) * blockAlign, 4) + le(blockAlign, 2) + le(16, 2) + "data" +
                      le(uint32_t(data.size()), 4) + data;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
}

QStringList lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a path is: a regular file, a pipe, a character device, or nothing.
char kindOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return '-';
    return S_ISREG(status.st_mode)    ? 'f'
           : S_ISFIFO(status.st_mode) ? 'p'
           : S_ISCHR(status.st_mode)  ? 'c'
                                      : '?';
}

// The program started by the test, with what it is given on standard input
// or where its standard output goes.
struct Started {
    QProcess process;
    explicit Started(const QStringList& arguments, const QString& home,
                     const QString& stdoutFile = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home);
        if (!stdoutFile.isEmpty())
            process.setStandardOutputFile(stdoutFile, QIODevice::Append);
        process.start(QStringLiteral(BEACONS_PROGRAM), arguments);
    }
    // Waits up to a minute; the outcome, -1 for a program that did not end
    // (which is then ended).
    Outcome finish() {
        Outcome o;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        } else if (process.exitStatus() == QProcess::NormalExit) {
            o.exitCode = process.exitCode();
        }
        o.out = QString::fromUtf8(process.readAllStandardOutput());
        o.err = QString::fromUtf8(process.readAllStandardError());
        return o;
    }
    // Waits until standard error holds text (at most 20 s); what it holds.
    QByteArray awaitError(const char* text) {
        QByteArray seen;
        QElapsedTimer timer;
        timer.start();
        process.waitForStarted();
        while (!seen.contains(text) && timer.elapsed() < 20000 &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            seen += process.readAllStandardError();
        }
        return seen;
    }
};

// 12:00:00 UTC on 1 June 2026, the start of a three-minute cycle.
const int64_t kCycleStart = parseUtc(QStringLiteral("2026-06-01T12:00:00Z")).seconds;

// 2 s before slot 0, then nine slots and 2 s more on 14 MHz, 100 W dash at +20 dB
// in 2500 Hz; the receiver hears its band during slots 0 to 5 and is tuned away
// (noise only) during slots 6 to 8.
std::vector<float> recording() {
    BeaconSignalModel::Options options;
    options.fixedLevelDb = BeaconSignalModel::levelDbForSnr2500(20.0);
    BeaconSignalModel model(options);
    const int total = (2 + 90 + 2) * 8000;
    std::vector<float> audio(static_cast<size_t>(total), 0.0f);
    const QDateTime first = QDateTime::fromSecsSinceEpoch(kCycleStart - 2, Qt::UTC).toLocalTime();
    for (int at = 0; at < total; at += 800) {
        const QDateTime t = first.addMSecs(at / 8);
        const double secondsIn = at / 8000.0 - 2.0;
        const int32_t tuned = secondsIn < 59.5 ? 14100000 - 800 : 10000000;
        model.render(audio.data() + at, 800, t, tuned);
    }
    return audio;
}

class AnalyseRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        audio = recording();
        writeWav(dir.filePath("rec.wav"), audio);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    std::vector<float> audio;
};

} // namespace

TEST_F(AnalyseRun, ReportsEverySlotWithItsLevelToCsvAndHistory) {
    const Outcome run = runProgram({"--analyse", path("rec.wav"), "--start", "2026-06-01T11:59:58Z",
                                    "--csv", path("out.csv"), "--history", path("h.sqlite")},
                                   dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList csv = lines(path("out.csv"));
    ASSERT_EQ(csv.size(), 1 + 9) << run.out.toStdString();
    EXPECT_EQ(csv[0].toUtf8() + '\n', historyCsvHeader());
    for (int slot = 0; slot < 9; ++slot) {
        SCOPED_TRACE(slot);
        const QStringList f = csv[slot + 1].split(',');
        ASSERT_EQ(f.size(), 20);
        EXPECT_EQ(f[0], formatUtc(kCycleStart + 10 * slot));
        EXPECT_EQ(f[1], "14");
        EXPECT_EQ(f[2], QString::fromLatin1(kBeacons[size_t(beaconOnAir(slot, 0))].call));
        EXPECT_EQ(f[3], "wav");
        // Heard to the 0.1 W dash while the band was heard; nothing when tuned away.
        EXPECT_EQ(f[15], slot < 6 ? "0.1" : "0");
        // This station's own report, nothing stacked: the last four fields empty.
        EXPECT_EQ(f.mid(16).join(','), ",,,");
    }
    // One summary line per slot and a last line.
    EXPECT_EQ(run.out.count('\n'), 9 + 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("VE8AT")) << run.out.toStdString();

    SqliteHistoryStore history(path("h.sqlite"), SqliteHistoryStore::Access::Read);
    ASSERT_TRUE(history.open().ok());
    EXPECT_EQ(history.count(Reception::Received), 9);

    // The history exported again gives the same lines.
    const Outcome exported =
        runProgram({"--export-history", path("again.csv"), "--history", path("h.sqlite"), "--from",
                    "2026-06-01", "--to", "2026-06-02"},
                   dir.path());
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(lines(path("again.csv")), csv);
}

TEST_F(AnalyseRun, SameReportsAsLiveDetectionOfTheSameAudio) {
    const Outcome run = runProgram(
        {"--analyse", path("rec.wav"), "--start", "2026-06-01T11:59:58Z", "--csv", path("out.csv")},
        dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // Live: the audio as 16-bit samples came back from the file, in blocks as
    // the sound card delivers them, each with the time of its first sample.
    std::vector<float> fromFile(audio.size());
    for (size_t i = 0; i < audio.size(); ++i)
        fromFile[i] = float(std::lround(std::clamp(audio[i], -1.0f, 1.0f) * 32767.0f)) / 32768.0f;
    QStringList live{QString::fromUtf8(historyCsvHeader()).trimmed()};
    BeaconDetector detector(
        [&](const SlotReport& r) { live << QString::fromUtf8(historyCsvLine(r)).trimmed(); });
    detector.setSource(ReportSource::WavFile, path("rec.wav"));
    detector.setCentre(800);
    detector.setBand(0);
    detector.setActive(true);
    const qint64 startMs = (kCycleStart - 2) * 1000;
    for (size_t at = 0; at < fromFile.size(); at += 1024) {
        const size_t n = std::min<size_t>(1024, fromFile.size() - at);
        detector.feed(fromFile.data() + at, n, startMs + qint64(at) / 8);
    }
    detector.finish();
    EXPECT_EQ(lines(path("out.csv")), live);
}

// --start refused a fraction of a second, though a recording may start anywhere. Told
// that it started half a second later than it did, the slots keep their starts and every
// beacon's keying is found half a second late.
TEST_F(AnalyseRun, StartToTheMillisecondShiftsTheKeyingNotTheSlots) {
    QStringList offsets[2];
    QStringList starts[2];
    const char* given[] = {"2026-06-01T11:59:58Z", "2026-06-01T11:59:58.5Z"};
    for (int run = 0; run < 2; ++run) {
        const QString csv = path(run == 0 ? "whole.csv" : "half.csv");
        const Outcome o = runProgram(
            {"--analyse", path("rec.wav"), "--start", given[run], "--csv", csv}, dir.path());
        ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
        for (const QString& line : lines(csv).mid(1)) {
            const QStringList f = line.split(',');
            starts[run] << f[0];
            offsets[run] << f[5];
        }
    }
    EXPECT_EQ(starts[1], starts[0]);
    ASSERT_EQ(offsets[0].size(), 9);
    int compared = 0;
    for (int slot = 0; slot < offsets[0].size(); ++slot) {
        if (offsets[0][slot].isEmpty() || offsets[1][slot].isEmpty())
            continue; // tuned away: no keying found
        EXPECT_NEAR(offsets[1][slot].toInt() - offsets[0][slot].toInt(), 500, 20)
            << starts[0][slot].toStdString();
        ++compared;
    }
    EXPECT_GE(compared, 5);
}

// Where the recording starts and what it holds decide what is reported: a
// recording starting right at a slot start reports that slot, one starting
// a little after it does not; a steady tone with no keying is no beacon.
TEST_F(AnalyseRun, WhatTheRecordingHoldsFromItsFirstSampleIsReported) {
    std::vector<float> tone(40 * 8000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.3 * std::sin(2.0 * M_PI * 800.0 * double(i) / 8000.0));
    writeWav(path("tone.wav"), tone);
    writeWav(path("from0.wav"), std::vector<float>(audio.begin() + 2 * 8000, audio.end()));
    writeWav(path("from50ms.wav"), std::vector<float>(audio.begin() + 2 * 8000 + 400, audio.end()));
    struct Row {
        const char* name;
        const char* file;
        const char* start;
        const char* firstSlot;  // the first slot reported
        const char* firstLevel; // its level in the CSV
        const char* counted;    // what the last line says
        const char* heard;
    };
    const Row rows[] = {
        {"at a slot start", "from0.wav", "2026-06-01T12:00:00Z", "2026-06-01T12:00:00Z", "0.1",
         "9 slots in ", " 6 heard."},
        {"50 ms after a slot start", "from50ms.wav", "2026-06-01T12:00:00.05Z",
         "2026-06-01T12:00:10Z", "0.1", "8 slots in ", " 5 heard."},
        {"steady tone from second 9", "tone.wav", "2026-01-01T00:00:09Z", "2026-01-01T00:00:10Z",
         "0", "4 slots in ", " 0 heard."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome run = runProgram(
            {"--analyse", path(row.file), "--start", row.start, "--csv", path("slots.csv")},
            dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString last = run.out.section('\n', -2, -2);
        EXPECT_TRUE(last.startsWith(QLatin1String(row.counted))) << run.out.toStdString();
        EXPECT_TRUE(last.endsWith(QLatin1String(row.heard))) << run.out.toStdString();
        const QStringList csv = lines(path("slots.csv"));
        ASSERT_GE(csv.size(), 2);
        const QStringList f = csv[1].split(',');
        ASSERT_EQ(f.size(), 20); // the sixteen, then station and the stacked fields
        EXPECT_EQ(f[0], formatUtc(parseUtc(QLatin1String(row.firstSlot)).seconds));
        EXPECT_EQ(f[15], QLatin1String(row.firstLevel));
    }
}

// "1 slots in 11.0 s of audio", "1 reports written": one of anything is singular.
TEST_F(AnalyseRun, OneSlotAndOneReportAreSaidInTheSingular) {
    // One second before slot 0 and the whole of it.
    const std::vector<float> oneSlot(audio.begin() + 1 * 8000, audio.begin() + 12 * 8000);
    writeWav(path("one.wav"), oneSlot);
    const Outcome analysed = runProgram({"--analyse", path("one.wav"), "--start",
                                         "2026-06-01T11:59:59Z", "--history", path("one.sqlite")},
                                        dir.path());
    ASSERT_EQ(analysed.exitCode, 0) << analysed.err.toStdString();
    EXPECT_TRUE(analysed.out.endsWith("\n1 slot in 11.0 s of audio, 1 heard.\n"))
        << analysed.out.toStdString();
    const Outcome exported = runProgram(
        {"--export-history", path("one.csv"), "--history", path("one.sqlite")}, dir.path());
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, QStringLiteral("1 report written to %1.\n").arg(path("one.csv")));
}

// The recording read block by block gives the reports of the same recording
// read whole and handed to the detector at once, at the file's own rate and
// through the resampler.
TEST_F(AnalyseRun, StreamedAnalysisGivesTheReportsOfTheWholeRecording) {
    // The same audio at 16000 Hz in stereo: each sample twice, on both channels.
    std::vector<float> doubled;
    for (float x : audio)
        doubled.insert(doubled.end(), {x, x, x, x});
    writeWav(path("rec16k.wav"), doubled, 16000, 2);
    const qint64 startMs = (kCycleStart - 2) * 1000;
    for (const char* name : {"rec.wav", "rec16k.wav"}) {
        SCOPED_TRACE(name);
        const Recording whole = readRecording(path(name));
        ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
        const std::vector<SlotReport> expected =
            analyseRecording(whole.samples.data(), whole.samples.size(), startMs, 0, 800,
                             ReportSource::WavFile, path(name));
        WavRecordingReader reader(path(name), startMs);
        ASSERT_TRUE(reader.open());
        int told = 0;
        qint64 samples = 0;
        const std::vector<SlotReport> streamed = analyseRecording(
            reader, 0, 800, ReportSource::WavFile, path(name), [&](const SlotReport&) { ++told; },
            &samples);
        EXPECT_TRUE(reader.error().isEmpty()) << reader.error().toStdString();
        EXPECT_EQ(samples, qint64(whole.samples.size()));
        EXPECT_EQ(told, int(streamed.size()));
        ASSERT_EQ(streamed.size(), expected.size());
        ASSERT_EQ(expected.size(), 9u);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(historyCsvLine(streamed[i]), historyCsvLine(expected[i])) << i;
            EXPECT_EQ(streamed[i].sourceName, expected[i].sourceName);
        }
    }
}

TEST_F(AnalyseRun, BadInputEndsWithStatusTwoAndWritesNothing) {
    QFile text(path("notes.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are not samples\n");
    text.close();
    struct Row {
        const char* name;
        QStringList arguments;
        const char* err; // part of what standard error says
    };
    const Row rows[] = {
        {"missing file",
         {"--analyse", path("none.wav"), "--start", "2026-06-01T12:00:00Z"},
         "none.wav"},
        {"not a WAV file",
         {"--analyse", path("notes.wav"), "--start", "2026-06-01T12:00:00Z"},
         "notes.wav"},
        {"time without Z",
         {"--analyse", path("rec.wav"), "--start", "2026-06-01T12:00:00"},
         "--start"},
        {"impossible date",
         {"--analyse", path("rec.wav"), "--start", "2026-02-30T12:00:00Z"},
         "--start"},
        {"no start", {"--analyse", path("rec.wav")}, "--start"},
        {"band", {"--analyse", path("rec.wav"), "--start", "2026-06-01", "--band", "7"}, "--band"},
        {"centre",
         {"--analyse", path("rec.wav"), "--start", "2026-06-01", "--centre", "1200"},
         "--centre"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome run = runProgram(
            row.arguments + QStringList{"--csv", path("bad.csv"), "--history", path("bad.sqlite")},
            dir.path());
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(row.err))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("bad.csv")));
        EXPECT_FALSE(QFile::exists(path("bad.sqlite")));
    }
}

TEST_F(AnalyseRun, ExportReadsTheUsersHistoryByDefault) {
    // The user's history where the program keeps it: ~/.local/share/Beacons.
    const QString home = path("home");
    ASSERT_TRUE(QDir().mkpath(home + "/.local/share/Beacons"));
    ASSERT_EQ(runProgram({"--analyse", path("rec.wav"), "--start", "2026-06-01T11:59:58Z",
                          "--history", home + "/.local/share/Beacons/history.sqlite"},
                         home)
                  .exitCode,
              0);
    const Outcome run = runProgram({"--export-history", path("mine.csv")}, home);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(lines(path("mine.csv")).size(), 1 + 9);
    EXPECT_TRUE(run.out.contains("9 reports")) << run.out.toStdString();
    // The simulated receiver's reports instead: none here, an empty CSV with its header.
    ASSERT_EQ(runProgram({"--export-history", path("sim.csv"), "--simulated"}, home).exitCode, 0);
    EXPECT_EQ(lines(path("sim.csv")).size(), 1);
}

namespace {

// A character device node of the test's own (major 1: 3 null, 7 full) in
// folder, where the system lets the test make one; else the system's own,
// for a user who cannot replace it; empty when neither is safe.
QString deviceNode(const QString& folder, const char* name, unsigned minor) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, minor)) == 0)
        return path;
    if (::geteuid() != 0)
        return QStringLiteral("/dev/") + QString::fromLatin1(name);
    return QString();
}

} // namespace

// Devices, pipes and standard output are written where they are: none of
// them is ever replaced by a plain file, and "-" and /dev/stdout give the CSV
// alone on standard output, the job's own words going to standard error.
TEST_F(AnalyseRun, AnOutputThatIsNoRegularFileIsWrittenInPlaceNeverReplaced) {
    const QStringList analyse{"--analyse", path("rec.wav"), "--start", "2026-06-01T11:59:58Z"};
    ASSERT_EQ(
        runProgram(analyse + QStringList{"--csv", path("plain.csv"), "--history", path("h.sqlite")},
                   dir.path())
            .exitCode,
        0);
    const QStringList exportFrom{"--history", path("h.sqlite"), "--from", "2026-06-01"};
    ASSERT_EQ(
        runProgram(QStringList{"--export-history", path("exported.csv")} + exportFrom, dir.path())
            .exitCode,
        0);
    const QByteArray analysed = readAll(path("plain.csv"));
    const QByteArray exported = readAll(path("exported.csv"));
    ASSERT_EQ(analysed, exported);
    ASSERT_TRUE(analysed.startsWith(historyCsvHeader()));

    const QString null = deviceNode(dir.path(), "null", 3);
    const QString fifo = path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Row {
        const char* name;
        QString output;
        char kind;             // what the output still is afterwards
        bool onStandardOutput; // where the CSV is expected
    };
    const Row rows[] = {
        {"device", null, 'c', false},
        {"pipe with a reader", fifo, 'p', false},
        {"dash", QStringLiteral("-"), '?', true},
        {"/dev/stdout", QStringLiteral("/dev/stdout"), '?', true},
    };
    for (const bool exporting : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(exporting ? "export to " : "analyse to ") + row.name);
            if (row.output.isEmpty()) {
                ADD_FAILURE() << "no device node can be made here";
                continue;
            }
            QProcess reader;
            if (row.kind == 'p')
                reader.start(QStringLiteral("cat"), {fifo});
            const Outcome run =
                exporting ? runProgram(QStringList{"--export-history", row.output} + exportFrom,
                                       dir.path())
                          : runProgram(analyse + QStringList{"--csv", row.output}, dir.path());
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            if (row.kind == 'p') {
                if (!reader.waitForFinished(10000))
                    reader.kill();
                reader.waitForFinished();
                EXPECT_EQ(reader.readAllStandardOutput(), analysed);
            }
            if (row.kind != '?') {
                EXPECT_EQ(kindOf(row.output), row.kind);
            }
            if (row.onStandardOutput) {
                EXPECT_EQ(run.out.toUtf8(), analysed);
                EXPECT_TRUE(run.err.contains(exporting ? "9 reports written to "
                                                       : "9 slots in 94.0 s of audio"))
                    << run.err.toStdString();
            }
        }
    }
    EXPECT_FALSE(QFile::exists(path("-"))) << "a file named '-' was written";
}

TEST_F(AnalyseRun, AWriteErrorOnADeviceEndsWithStatusOne) {
    const QString full = deviceNode(dir.path(), "full", 7);
    if (full.isEmpty())
        GTEST_SKIP() << "no full device can be made here, and the system's is not safe to name";
    ASSERT_EQ(runProgram({"--analyse", path("rec.wav"), "--start", "2026-06-01T11:59:58Z",
                          "--history", path("h.sqlite")},
                         dir.path())
                  .exitCode,
              0);
    const QStringList runs[] = {
        {"--analyse", path("rec.wav"), "--start", "2026-06-01T11:59:58Z", "--csv", full},
        {"--export-history", full, "--history", path("h.sqlite")},
    };
    for (const QStringList& arguments : runs) {
        SCOPED_TRACE(arguments.first().toStdString());
        const Outcome run = runProgram(arguments, dir.path());
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(full)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("No space left on device")) << run.err.toStdString();
        EXPECT_EQ(kindOf(full), 'c');
    }
}

// An output that is one of the job's inputs, under any name, would destroy it:
// refused before anything is read or written.
TEST_F(AnalyseRun, AnOutputThatIsAnInputIsRefusedAndNothingIsWritten) {
    ASSERT_EQ(runProgram({"--analyse", path("rec.wav"), "--start", "2026-06-01T11:59:58Z",
                          "--history", path("h.sqlite")},
                         dir.path())
                  .exitCode,
              0);
    ASSERT_TRUE(QFile::link(path("rec.wav"), path("link.wav")));
    ASSERT_EQ(::link(QFile::encodeName(path("rec.wav")).constData(),
                     QFile::encodeName(path("hard.wav")).constData()),
              0);
    ASSERT_TRUE(QFile::link(path("h.sqlite"), path("h-link.sqlite")));
    const QByteArray recording = readAll(path("rec.wav"));
    const QByteArray history = readAll(path("h.sqlite"));
    const QStringList start{"--start", "2026-06-01T11:59:58Z"};
    struct Row {
        const char* name;
        QStringList arguments;
        QString stdoutFile; // where standard output goes; empty: a pipe to the test
        const char* err;
    };
    const Row rows[] = {
        {"csv is the recording",
         QStringList{"--analyse", path("rec.wav"), "--csv", path("rec.wav")} + start, QString(),
         "is the recording"},
        {"csv is a symbolic link to it",
         QStringList{"--analyse", path("rec.wav"), "--csv", path("link.wav")} + start, QString(),
         "is the recording"},
        {"csv is a hard link to it",
         QStringList{"--analyse", path("rec.wav"), "--csv", path("hard.wav")} + start, QString(),
         "is the recording"},
        {"recording through a link, csv by its name",
         QStringList{"--analyse", path("link.wav"), "--csv", path("rec.wav")} + start, QString(),
         "is the recording"},
        {"standard output appended to the recording",
         QStringList{"--analyse", path("rec.wav"), "--csv", "-"} + start, path("rec.wav"),
         "is the recording"},
        {"history is the recording",
         QStringList{"--analyse", path("rec.wav"), "--history", path("rec.wav")} + start, QString(),
         "is the recording"},
        {"csv is the history",
         QStringList{"--analyse", path("rec.wav"), "--history", path("h.sqlite"), "--csv",
                     path("h-link.sqlite")} +
             start,
         QString(), "is the history database"},
        {"export over the history",
         {"--export-history", path("h.sqlite"), "--history", path("h.sqlite")},
         QString(),
         "is the history database"},
        {"export over a link to the history",
         {"--export-history", path("h-link.sqlite"), "--history", path("h.sqlite")},
         QString(),
         "is the history database"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Started started(row.arguments, dir.path(), row.stdoutFile);
        const Outcome run = started.finish();
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(row.err))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("Nothing was written") ||
                    run.err.contains("nothing was written"))
            << run.err.toStdString();
        EXPECT_EQ(readAll(path("rec.wav")), recording);
        EXPECT_EQ(readAll(path("h.sqlite")), history);
        EXPECT_EQ(kindOf(path("link.wav")), '?'); // still a symbolic link
    }
}

// A recording arriving through a pipe or on standard input is read as a
// stream: the program says what it waits for before it waits, and the
// reports are those of the same recording read from its file.
TEST_F(AnalyseRun, ARecordingThroughAPipeIsAnalysedAsItArrives) {
    const QStringList start{"--start", "2026-06-01T11:59:58Z"};
    ASSERT_EQ(
        runProgram(QStringList{"--analyse", path("rec.wav"), "--csv", path("file.csv")} + start,
                   dir.path())
            .exitCode,
        0);
    const QByteArray fromFile = readAll(path("file.csv"));
    const QString fifo = path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    {
        SCOPED_TRACE("a pipe whose writer comes later");
        Started analyse(QStringList{"--analyse", fifo, "--csv", path("pipe.csv")} + start,
                        dir.path());
        const QByteArray said = analyse.awaitError("waiting for the recording on");
        ASSERT_TRUE(said.contains("waiting for the recording on " + QFile::encodeName(fifo)))
            << said.constData();
        ASSERT_EQ(analyse.process.state(), QProcess::Running);
        QProcess writer;
        writer.setStandardOutputFile(fifo);
        writer.start(QStringLiteral("cat"), {path("rec.wav")});
        const Outcome run = analyse.finish();
        writer.waitForFinished();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(readAll(path("pipe.csv")), fromFile);
    }
    {
        SCOPED_TRACE("standard input");
        Started analyse(QStringList{"--analyse", "-", "--csv", "-"} + start, dir.path());
        analyse.process.write(readAll(path("rec.wav")));
        analyse.process.closeWriteChannel();
        const Outcome run = analyse.finish();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.toUtf8(), fromFile);
    }
    {
        SCOPED_TRACE("a writer that leaves without writing");
        Started analyse(QStringList{"--analyse", fifo} + start, dir.path());
        ASSERT_TRUE(analyse.awaitError("waiting for the recording").contains("waiting"));
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ::close(fd);
        const Outcome run = analyse.finish();
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(fifo + ": too short to be a WAV file"))
            << run.err.toStdString();
    }
}

namespace {

// Runs the program with standard output into outFile and returns its exit
// status and its peak resident memory (kB), as the system accounted it.
std::pair<int, long> runMeasured(const QStringList& arguments, const QString& outFile) {
    std::vector<QByteArray> args{QByteArray(BEACONS_PROGRAM)};
    for (const QString& a : arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                     QFile::encodeName(outFile).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, BEACONS_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {-1, 0};
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return {-1, 0};
    return {WEXITSTATUS(status), usage.ru_maxrss};
}

} // namespace

// Analysis holds a block and the detector's few seconds, never the recording:
// five hours (more than could once be read whole) take no more memory than
// a minute. The file is sparse: hours of silence cost no disk.
TEST_F(AnalyseRun, MemoryStaysFlatWhateverTheRecordingsLength) {
    const QString longFile = path("long.wav");
    {
        QFile f(longFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray head = readAll(path("rec.wav")).left(44);
        ASSERT_EQ(head.mid(36, 4), "data");
        f.write(head.left(40));
        const quint32 bytes = 5u * 3600u * 8000u * 2u; // 5 hours, 16-bit mono
        for (int i = 0; i < 4; ++i)
            f.putChar(char((bytes >> (8 * i)) & 0xff));
        ASSERT_TRUE(f.resize(44 + qint64(bytes)));
    }
    const auto [status, peakKb] =
        runMeasured({"--analyse", longFile, "--start", "2026-06-01T12:00:00Z"}, path("long.out"));
    ASSERT_EQ(status, 0);
    const QByteArray out = readAll(path("long.out"));
    EXPECT_TRUE(out.contains("slots in 18000.0 s of audio, 0 heard."))
        << out.right(200).constData();
    EXPECT_LT(peakKb, 100 * 1024) << "peak resident memory " << peakKb << " kB";
}

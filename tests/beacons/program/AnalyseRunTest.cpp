// Beacons --analyse and --export-history run as a user runs them from a shell,
// on a recording made for the test: which slots are reported, at which level,
// what is written where, and that bad input writes nothing. The same audio fed
// to the detector as live blocks gives the same CSV lines.

#include "BeaconDetector.h"
#include "BeaconSignalModel.h"
#include "BeaconTables.h"
#include "HistoryCsv.h"
#include "RunProgram.h"
#include "SqliteHistoryStore.h"
#include "UtcText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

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

// A 16-bit mono 8000 Hz WAV file of samples.
void writeWav(const QString& path, const std::vector<float>& samples) {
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
    QByteArray file = "RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) +
                      le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) +
                      "data" + le(uint32_t(data.size()), 4) + data;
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
        ASSERT_EQ(f.size(), 16);
        EXPECT_EQ(f[0], formatUtc(kCycleStart + 10 * slot));
        EXPECT_EQ(f[1], "14");
        EXPECT_EQ(f[2], QString::fromLatin1(kBeacons[size_t(beaconOnAir(slot, 0))].call));
        EXPECT_EQ(f[3], "wav");
        // Heard to the 0.1 W dash while the band was heard; nothing when tuned away.
        EXPECT_EQ(f[15], slot < 6 ? "0.1" : "0");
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

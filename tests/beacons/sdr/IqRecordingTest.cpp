// I/Q recordings as files of each kind and sample type, read back and
// analysed through the channelizer and the detector: the same signal gives
// the same reports whatever the file; --analyse refuses what it cannot use
// with status 2 and writes nothing; memory stays flat on a recording of
// several gigabytes.
#include "IqRecording.h"
#include "BatchJobs.h"
#include "BeaconKeying.h"
#include "BeaconSignalModel.h"
#include "BeaconTables.h"
#include "CommandLine.h"
#include "IqScene.h"
#include "SdrSpan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>

#include <sys/resource.h>

using namespace beacons;
using namespace beacons::test;

namespace {

QByteArray wav(const QByteArray& data, const QString& format, quint32 rate, int channels = 2) {
    const int bits = format == "cu8" ? 8 : format == "cs16" ? 16 : 32;
    QByteArray b("RIFF");
    put32(b, quint32(36 + data.size()));
    b.append("WAVEfmt ");
    put32(b, 16);
    put16(b, format == "cf32" ? 3 : 1);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * quint32(channels * bits / 8));
    put16(b, channels * bits / 8);
    put16(b, bits);
    b.append("data");
    put32(b, quint32(data.size()));
    return b + data;
}

QByteArray sigmfMeta(const QString& datatype, double rate, double centre, const QString& datetime) {
    return QStringLiteral(R"({"global": {"core:datatype": "%1", "core:sample_rate": %2,
 "core:version": "1.0.0"},
 "captures": [{"core:sample_start": 0, "core:frequency": %3, "core:datetime": "%4"}],
 "annotations": []})")
        .arg(datatype)
        .arg(rate, 0, 'f', 0)
        .arg(centre, 0, 'f', 0)
        .arg(datetime)
        .toUtf8();
}

struct JobRun {
    int status = -1;
    QString out;
    QString err;
};

// --analyse as the program reads and runs it.
JobRun analyse(const QStringList& arguments) {
    CommandLine line(QStringLiteral("Beacons"), QStringLiteral("test"));
    JobRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    const CommandLineRequest request = line.choose(
        QStringList{QStringLiteral("Beacons"), QStringLiteral("--analyse")} + arguments);
    if (request != CommandLineRequest::Analyse) {
        run.err = line.errorText();
        run.status = kUsageExitCode;
        return run;
    }
    run.status = runAnalyseJob(line.analyseJob(), out, err);
    out.flush();
    err.flush();
    return run;
}

QStringList csvLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class IqRecordings : public ::testing::Test {
protected:
    static void SetUpTestSuite() { signal_ = new auto(scene(kRate, kCentre, kSeconds)); }
    static void TearDownTestSuite() { delete signal_; }
    QString path(const QString& name) const { return dir_.filePath(name); }
    static std::vector<std::complex<float>>* signal_;
    QTemporaryDir dir_;
};
std::vector<std::complex<float>>* IqRecordings::signal_ = nullptr;

} // namespace

TEST_F(IqRecordings, EveryKindAndSampleTypeGivesTheSameReports) {
    const std::vector<std::pair<QString, QStringList>> runs = [&] {
        std::vector<std::pair<QString, QStringList>> r;
        const QString centre = QString::number(kCentre, 'f', 0);
        const QString rate = QString::number(kRate, 'f', 0);
        for (const char* datatype : {"ci8", "cu8", "ci16_le", "cf32_le"}) {
            const QString stem = path(QStringLiteral("rec-%1").arg(datatype));
            const QString format = QString::fromLatin1(datatype)
                                       .replace(QLatin1String("ci"), QLatin1String("cs"))
                                       .remove(QLatin1String("_le"));
            write(stem + ".sigmf-data", samples(*signal_, format));
            write(stem + ".sigmf-meta", sigmfMeta(QString::fromLatin1(datatype), kRate, kCentre,
                                                  QStringLiteral("2026-06-01T11:59:58.000000Z")));
            // Either file's name will do; the metadata's start is used.
            r.push_back({QStringLiteral("SigMF %1").arg(datatype),
                         {stem + (r.size() % 2 ? ".sigmf-data" : ".sigmf-meta")}});
        }
        for (const char* format : {"cu8", "cs16", "cf32"}) {
            const QString file = path(QStringLiteral("rec-%1.wav").arg(format));
            write(file, wav(samples(*signal_, format), format, quint32(kRate)));
            r.push_back({QStringLiteral("WAV %1").arg(format),
                         {file, "--iq-centre", centre, "--start", kStartText}});
        }
        for (const char* format : {"cs8", "cs16", "cf32"}) {
            const QString file = path(QStringLiteral("rec.%1").arg(format));
            write(file, samples(*signal_, format));
            r.push_back({QStringLiteral("raw %1").arg(format),
                         {file, "--iq-centre", centre, "--rate", rate, "--iq-format", format,
                          "--start", kStartText}});
        }
        return r;
    }();

    std::vector<QStringList> reference;
    for (const auto& [name, arguments] : runs) {
        SCOPED_TRACE(name.toStdString());
        const QString csv = path(QStringLiteral("out.csv"));
        QFile::remove(csv);
        const JobRun run = analyse(arguments + QStringList{"--csv", csv});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("Bands inside the span: 14 MHz.")) << run.out.toStdString();
        const QStringList lines = csvLines(csv);
        ASSERT_EQ(lines.size(), 4) << run.out.toStdString(); // header, three slots
        // The fields that say what was heard, when and where, without the
        // source's name (the file).
        std::vector<QStringList> rows;
        for (const QString& line : lines.mid(1))
            rows.push_back(line.split(QLatin1Char(',')));
        if (reference.empty()) {
            reference = rows;
            const QStringList header = lines.first().split(QLatin1Char(','));
            // Every slot heard at 100 W at about the SNR, frequency and offset sent.
            for (const QStringList& row : rows) {
                const auto field = [&](const char* column) {
                    const qsizetype at = header.indexOf(QLatin1String(column));
                    EXPECT_GE(at, 0) << column;
                    return at < 0 ? QString() : row.at(at);
                };
                EXPECT_NEAR(field("snr_100w_db").toDouble(), kSnrDb, 1.5)
                    << row.join(',').toStdString();
                EXPECT_NEAR(field("frequency_hz").toDouble(), 800 + kCarrierOffsetHz, 1.0);
                EXPECT_NEAR(field("offset_ms").toDouble(), kTimeOffsetMs, 3.0);
            }
            continue;
        }
        ASSERT_EQ(rows.size(), reference.size());
        const QStringList header = lines.first().split(QLatin1Char(','));
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (int c = 0; c < header.size(); ++c) {
                if (header[c].contains("source"))
                    continue;
                bool number = false;
                const double a = rows[i][c].toDouble(&number);
                if (number && header[c].endsWith("_db"))
                    EXPECT_NEAR(a, reference[i][c].toDouble(), 0.5) << header[c].toStdString();
                else if (number && header[c].endsWith("_ms"))
                    EXPECT_NEAR(a, reference[i][c].toDouble(), 1.0) << header[c].toStdString();
                else if (number && header[c].endsWith("_hz"))
                    EXPECT_NEAR(a, reference[i][c].toDouble(), 0.3) << header[c].toStdString();
                else
                    EXPECT_EQ(rows[i][c], reference[i][c]) << header[c].toStdString();
            }
    }
}

TEST_F(IqRecordings, WhatCannotBeUsedEndsWithStatusTwoAndWritesNothing) {
    const QByteArray data = samples(*signal_, "cs16");
    write(path("ok.sigmf-data"), data);
    write(path("ok.raw"), data);
    write(path("short.raw"), data.left(int(kRate * 4 * 9))); // 9 s
    write(path("mono.wav"), wav(data, "cs16", quint32(kRate), 1));
    const auto meta = [&](const char* name, const QByteArray& text) {
        write(path(QStringLiteral("%1.sigmf-meta").arg(name)), text);
        QFile::copy(path("ok.sigmf-data"), path(QStringLiteral("%1.sigmf-data").arg(name)));
        return path(QStringLiteral("%1.sigmf-meta").arg(name));
    };
    const QString good = QStringLiteral("2026-06-01T11:59:58Z");
    const QString centre = QString::number(kCentre, 'f', 0);
    struct Case {
        QStringList arguments;
        const char* said; // in what the program says
    };
    const Case cases[] = {
        {{meta("notjson", "{\"global\": ")}, "not JSON"},
        {{meta("type", sigmfMeta("ri16_le", kRate, kCentre, good))}, "core:datatype ri16_le"},
        {{meta("norate", sigmfMeta("ci16_le", 0, kCentre, good))}, "core:sample_rate"},
        {{meta("nofreq", R"({"global": {"core:datatype": "ci16_le", "core:sample_rate": 64000},
                            "captures": [{}]})")},
         "core:frequency"},
        {{meta("badtime", sigmfMeta("ci16_le", kRate, kCentre, "yesterday"))}, "core:datetime"},
        {{meta("notime", R"({"global": {"core:datatype": "ci16_le", "core:sample_rate": 64000},
                            "captures": [{"core:frequency": 14106000}]})")},
         "give --start"},
        {{meta("retuned", R"({"global": {"core:datatype": "ci16_le", "core:sample_rate": 64000},
            "captures": [{"core:frequency": 14106000, "core:datetime": "2026-06-01T11:59:58Z"},
                         {"core:sample_start": 64000, "core:frequency": 18116000}]})")},
         "frequency changes"},
        {{meta("nobeacon", sigmfMeta("ci16_le", kRate, 16.0e6, good))},
         "holds no beacon frequency"},
        {{path("missing.sigmf-meta")}, "cannot be opened"},
        {{path("short.raw"), "--iq-centre", centre, "--rate", "64000", "--iq-format", "cs16",
          "--start", good},
         "a slot needs 10 s"},
        {{path("ok.raw"), "--iq-centre", centre, "--rate", "64100", "--iq-format", "cs16",
          "--start", good},
         "whole multiples of 250 Hz"},
        {{path("ok.raw"), "--iq-centre", centre, "--rate", "64000", "--iq-format", "cs12",
          "--start", good},
         "--iq-format"},
        {{path("ok.raw"), "--iq-centre", centre, "--rate", "64000", "--start", good},
         "both --rate and --iq-format"},
        {{path("ok.raw"), "--iq-centre", centre, "--rate", "64000", "--iq-format", "cs16"},
         "needs --start"},
        {{path("ok.raw"), "--iq-centre", centre, "--rate", "64000", "--iq-format", "cs16",
          "--start", good, "--band", "14"},
         "--band does not go"},
        {{path("ok.sigmf-data"), "--iq-centre", centre}, "does not go with a SigMF"},
        {{path("mono.wav"), "--iq-centre", centre, "--start", good}, "one channel"},
        {{"-", "--iq-centre", centre, "--start", good}, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const QString csv = path("out.csv");
        const JobRun run =
            analyse(c.arguments + QStringList{"--csv", csv, "--history", path("h.sqlite")});
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.said))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(csv));
        EXPECT_FALSE(QFile::exists(path("h.sqlite")));
    }
}

// A raw recording of 3 GB (sparse: silence costs no disk) is read a block at
// a time: the process's peak resident memory stays far below the recording.
TEST(IqRecordingMemory, SeveralGigabytesAreStreamed) {
    QTemporaryDir dir;
    const QString file = dir.filePath("long.cf32");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(3) << 30));
    }
    const JobRun run = analyse({file, "--iq-centre", "14101200", "--rate", "2000000", "--iq-format",
                                "cf32", "--start", "2026-06-01T12:00:00Z"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("in 201.3 s of I/Q on 1 band"))
        << run.out.right(300).toStdString();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 200 * 1024) << "peak resident memory " << usage.ru_maxrss << " kB";
}

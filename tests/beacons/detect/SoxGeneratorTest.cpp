// The detector on audio it did not make: a beacon's turn keyed with sox from
// Morse written out here by hand (54 ms elements, a 7-element gap, four 1 s
// dashes 3 elements apart at 0, -10, -20 and -30 dB), mixed with sox's white
// noise into a 16-bit WAV file, read back and analysed as a recording.
//
// The carrier is 500 Hz: a whole number of cycles in every element, gap and
// dash (27 per element, 500 per dash), so the segments join without a phase
// step, as a transmitter's carrier would. Carrier offsets come from the
// analyser centre. The true SNR is measured on the files sox wrote.
#include "BeaconDetector.h"
#include "DetectTestSupport.h"
#include "WavFileSource.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace beacons;
using namespace beacons::test;

namespace {

constexpr double kElement = 0.054;

struct SoxRow {
    const char* name;
    int beacon;        // on band 0 it keys in slot `beacon`
    const char* morse; // its callsign, letters separated by blanks
    double snrDb;      // NaN: no tone at all
    int centreHz;      // carrier 500 Hz
    double lateS;      // keying this much after the slot start
    double tremoloHz;  // 0: steady; else amplitude fading at this rate, 70 % deep
};

class Sox {
public:
    explicit Sox(const QString& dir) : dir_(dir) {}
    bool ok() const { return ok_; }
    QString error() const { return error_; }

    // Runs sox with these arguments (no shell); the output file is the last.
    void run(const QStringList& args) {
        if (!ok_)
            return;
        QProcess p;
        p.setWorkingDirectory(dir_);
        // -R: repeatable noise and dither.
        p.start(QStringLiteral("sox"), QStringList{QStringLiteral("-R")} + args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            ok_ = false;
            error_ = QStringLiteral("sox %1: %2")
                         .arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
        }
    }
    // A float WAV of `seconds` holding a 500 Hz sine of amplitude `a`, or
    // silence for a = 0.
    QString segment(double seconds, double a) {
        const QString name =
            QStringLiteral("seg_%1_%2.wav").arg(seconds, 0, 'f', 6).arg(a, 0, 'g', 12);
        QStringList args{QStringLiteral("-n"),
                         QStringLiteral("-r"),
                         QStringLiteral("8000"),
                         QStringLiteral("-c"),
                         QStringLiteral("1"),
                         QStringLiteral("-e"),
                         QStringLiteral("floating-point"),
                         QStringLiteral("-b"),
                         QStringLiteral("32"),
                         name};
        if (a > 0.0)
            args << QStringLiteral("synth") << QString::number(seconds, 'f', 6)
                 << QStringLiteral("sine") << QStringLiteral("500") << QStringLiteral("vol")
                 << QString::number(a, 'g', 12);
        else
            args << QStringLiteral("trim") << QStringLiteral("0")
                 << QString::number(seconds, 'f', 6);
        run(args);
        return name;
    }

private:
    QString dir_;
    bool ok_ = true;
    QString error_;
};

double meanSquare(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i)
        s += double(x[i]) * x[i];
    return s / double(to - from);
}

} // namespace

TEST(SoxGenerator, TheDetectorFindsABeaconKeyedAndMixedBySox) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        GTEST_SKIP() << "sox is not installed";
    const double none = std::nan("");
    const SoxRow rows[] = {
        {"centred_0_db", 2, ".-- -.... .-- -..-", 0.0, 500, 0.0, 0.0},
        {"weak_30_hz_above_late", 6, ".--- .- ..--- .. --. -.--", -18.0, 470, 0.6, 0.0},
        {"45_hz_below_early", 9, "....- ... --... -...", -10.0, 545, -0.8, 0.0},
        {"fading", 13, "--- .... ..--- -...", 0.0, 520, 0.25, 0.3},
        {"noise_only", 2, "", none, 500, 0.0, 0.0},
    };
    for (const SoxRow& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        Sox sox(dir.path());
        const bool tone = !std::isnan(row.snrDb);
        // Noise first: the tone's amplitude follows from its measured power.
        sox.run({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                 QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-e"),
                 QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
                 QStringLiteral("noise.wav"), QStringLiteral("synth"), QStringLiteral("13"),
                 QStringLiteral("whitenoise"), QStringLiteral("vol"), QStringLiteral("0.08")});
        WavAudio noise;
        QString error;
        ASSERT_TRUE(readWavFile(dir.filePath(QStringLiteral("noise.wav")), &noise, &error))
            << sox.error().toStdString();
        const double noisePower = meanSquare(noise.mono, 0, noise.mono.size());
        // SNR in 2500 Hz = (A^2 / 2) / (noise power x 2500 / 4000).
        const double amplitude =
            tone ? std::sqrt(2.0 * noisePower * 0.625 * std::pow(10.0, row.snrDb / 10.0)) : 0.0;
        // The file starts 2 s before the slot and lasts 13 s.
        const double lead = 2.0 + row.lateS;
        QStringList parts{sox.segment(lead, 0.0)};
        double t = lead;
        if (tone) {
            const QString dot = sox.segment(kElement, amplitude);
            const QString dash = sox.segment(3 * kElement, amplitude);
            const QString gap1 = sox.segment(kElement, 0.0);
            const QString gap3 = sox.segment(3 * kElement, 0.0);
            const QString gap7 = sox.segment(7 * kElement, 0.0);
            const QString text = QString::fromLatin1(row.morse);
            for (int i = 0; i < text.size(); ++i) {
                const QChar c = text[i];
                if (c == ' ') {
                    parts << gap3;
                    t += 3 * kElement;
                    continue;
                }
                parts << (c == '.' ? dot : dash);
                t += (c == '.' ? 1 : 3) * kElement;
                if (i + 1 < text.size() && text[i + 1] != ' ') {
                    parts << gap1;
                    t += kElement;
                }
            }
            parts << gap7;
            t += 7 * kElement;
            for (int d = 0; d < 4; ++d) {
                if (d > 0) {
                    parts << gap3;
                    t += 3 * kElement;
                }
                parts << sox.segment(1.0, amplitude * std::pow(10.0, -0.5 * d));
                t += 1.0;
            }
        }
        parts << sox.segment(13.0 - t, 0.0);
        QStringList keyed = parts;
        keyed << QStringLiteral("tone.wav");
        if (row.tremoloHz > 0.0)
            keyed << QStringLiteral("tremolo") << QString::number(row.tremoloHz)
                  << QStringLiteral("70");
        sox.run(keyed);
        sox.run({QStringLiteral("-m"), QStringLiteral("-v"), QStringLiteral("1"),
                 QStringLiteral("tone.wav"), QStringLiteral("-v"), QStringLiteral("1"),
                 QStringLiteral("noise.wav"), QStringLiteral("-e"),
                 QStringLiteral("signed-integer"), QStringLiteral("-b"), QStringLiteral("16"),
                 QStringLiteral("mix.wav")});
        ASSERT_TRUE(sox.ok()) << sox.error().toStdString();

        WavAudio mix, toneOnly;
        ASSERT_TRUE(readWavFile(dir.filePath(QStringLiteral("mix.wav")), &mix, &error))
            << error.toStdString();
        ASSERT_TRUE(readWavFile(dir.filePath(QStringLiteral("tone.wav")), &toneOnly, &error));
        ASSERT_EQ(mix.sampleRate, 8000);
        ASSERT_EQ(mix.bitsPerSample, 16);
        ASSERT_EQ(mix.mono.size(), std::size_t(13 * 8000));

        // The slot of the beacon on 14 MHz, the file starting 2 s before it.
        const qint64 slotMs = kCycleStartMs + qint64(row.beacon) * 10000;
        const std::vector<SlotReport> reports =
            analyseRecording(mix.mono.data(), mix.mono.size(), slotMs - 2000, 0, row.centreHz,
                             ReportSource::WavFile, dir.filePath(QStringLiteral("mix.wav")));
        ASSERT_EQ(reports.size(), 1u);
        const SlotReport& r = reports[0];
        EXPECT_EQ(r.slotStartUtc * 1000, slotMs);
        EXPECT_EQ(r.beacon, row.beacon);
        EXPECT_EQ(r.source, ReportSource::WavFile);
        if (!tone) {
            EXPECT_FALSE(r.heard[0]);
            EXPECT_TRUE(std::isnan(r.frequencyHz));
            continue;
        }
        ASSERT_TRUE(r.heard[0]);
        EXPECT_NEAR(r.frequencyHz, 500.0, 0.3);
        EXPECT_NEAR(r.offsetMs, row.lateS * 1000.0, 15.0);
        if (row.tremoloHz > 0.0)
            continue; // the level moves by design
        // True SNR in 2500 Hz from what sox wrote: the 100 W dash's power over
        // the noise in 2500 Hz.
        const std::size_t dash = std::size_t(std::lround((t - 4.0 - 3 * 3 * kElement) * 8000));
        const double carrier = meanSquare(toneOnly.mono, dash + 80, dash + 7920);
        const double snr = 10 * std::log10(carrier / (noisePower * 2500.0 / 4000.0));
        EXPECT_NEAR(snr, row.snrDb, 0.5) << "the generator's own level";
        EXPECT_NEAR(r.snrDashDb[0], snr, row.snrDb < -15 ? 2.5 : 1.0);
        EXPECT_NEAR(r.snrCallDb, snr, row.snrDb < -15 ? 2.5 : 1.0);
        if (row.snrDb >= 0.0) {
            EXPECT_NEAR(r.snrDashDb[1], snr - 10.0, 1.0);
            EXPECT_GE(r.levelHeard(), 2);
        }
    }
}

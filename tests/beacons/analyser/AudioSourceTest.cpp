// The audio sources: the factory's choices, WAV reading and paced playback.
#include "AudioSource.h"
#include "Clock.h"
#include "Pacer.h"
#include "SettingsStore.h"
#include "SimulatedReceiver.h"
#include "SoundCardSource.h"
#include "TestSupport.h"
#include "WavFileSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace beacons;
using namespace beacons::test;

TEST(AudioSourceFactory, NoAudioInputAtAllMeansTheSimulatedReceiver) {
    SettableClock clock;
    for (const QString& choice : {QString(), QStringLiteral("USB Audio CODEC Analog Mono")}) {
        auto s = makeAudioSource(choice, clock, QStringList());
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->isSimulated()) << choice.toStdString();
        EXPECT_EQ(s->description(), QStringLiteral("Simulated receiver"));
    }
}

TEST(AudioSourceFactory, StoredChoicesPickTheirSource) {
    SettableClock clock;
    const QStringList inputs{QStringLiteral("Built-in Audio"), QStringLiteral("USB Audio CODEC")};
    auto def = makeAudioSource(QString(), clock, inputs);
    ASSERT_TRUE(dynamic_cast<SoundCardSource*>(def.get()));
    EXPECT_TRUE(static_cast<SoundCardSource*>(def.get())->deviceName().isEmpty());
    EXPECT_FALSE(def->isSimulated());

    auto usb = makeAudioSource(QStringLiteral("USB Audio CODEC"), clock, inputs);
    ASSERT_TRUE(dynamic_cast<SoundCardSource*>(usb.get()));
    EXPECT_EQ(static_cast<SoundCardSource*>(usb.get())->deviceName(), "USB Audio CODEC");

    auto sim = makeAudioSource(QStringLiteral("simulated receiver"), clock, inputs);
    EXPECT_TRUE(sim->isSimulated());

    auto wav = makeAudioSource(QStringLiteral("WAV file:/tmp/x.wav"), clock, inputs);
    ASSERT_TRUE(dynamic_cast<WavFileSource*>(wav.get()));
    EXPECT_EQ(static_cast<WavFileSource*>(wav.get())->path(), "/tmp/x.wav");
    EXPECT_FALSE(wav->isSimulated());
}

TEST(AudioSourceFactory, ChoiceIsReadAndStoredUnderAudioInputInProperties) {
    MemorySettingsStore store;
    EXPECT_EQ(storedAudioInput(&store), QString());
    EXPECT_EQ(storedAudioInput(nullptr), QString());
    store.setValue("properties", "audioinput", "Line In");
    EXPECT_EQ(storedAudioInput(&store), "Line In");
    storeAudioInput(&store, "Simulated receiver");
    EXPECT_EQ(store.value("Properties", "AudioInput"), "Simulated receiver");
    EXPECT_EQ(store.keys("Properties").size(), 1);
}

TEST(SoundCardSource, AMissingDeviceFailsToStart) {
    SoundCardSource s(QStringLiteral("No Such Input 7f3a"));
    EXPECT_FALSE(s.start());
    EXPECT_FALSE(s.isRunning());
    EXPECT_FALSE(s.errorString().isEmpty());
}

namespace {

QByteArray le16(int v) {
    QByteArray b;
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
    return b;
}

} // namespace

TEST(WavReading, SixteenBitMonoAndStereoAtAnyRate) {
    // Stereo at 44100 Hz: left a tone, right its negative plus 0.2: mixes to 0.1.
    std::vector<float> inter;
    for (int i = 0; i < 4410; ++i) {
        const float s = float(0.5 * std::sin(2 * kPi * 1000 * i / 44100.0));
        inter.push_back(s);
        inter.push_back(0.2f - s);
    }
    WavAudio w;
    QString error;
    ASSERT_TRUE(parseWav(wav16(inter, 44100, 2), &w, &error)) << error.toStdString();
    EXPECT_EQ(w.sampleRate, 44100);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bitsPerSample, 16);
    ASSERT_EQ(w.mono.size(), 4410u);
    for (float s : w.mono)
        EXPECT_NEAR(s, 0.1, 1e-4);

    ASSERT_TRUE(parseWav(wav16(tone(800, 1000, 0.5), 8000, 1), &w, &error));
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.mono.size(), 800u);
}

TEST(WavReading, FloatIsReadAfterExtraChunksAndLongHeadersWhileOtherFilesAreRefusedSayingWhy) {
    const auto floatHeader = [](quint32 fmtSize) {
        return QByteArray("RIFF") + le32(0) + "WAVE" + "fmt " + le32(fmtSize) + le16(3) + le16(1) +
               le32(8000) + le32(32000) + le16(4) + le16(32);
    };
    const float v[2] = {0.25f, -0.5f};
    const QByteArray samples(reinterpret_cast<const char*>(v), 8);
    // Regression: a LIST chunk before the samples and the 18-byte float
    // header sox writes were refused for not being the 44-byte layout.
    struct Read {
        const char* name;
        QByteArray bytes;
    };
    const Read read[] = {
        {"plain_44_byte_layout", floatHeader(16) + "data" + le32(8) + samples},
        {"list_chunk_of_odd_size_before_the_samples", floatHeader(16) + "LIST" + le32(3) +
                                                          QByteArray("abc") + QByteArray(1, '\0') +
                                                          "data" + le32(8) + samples},
        {"eighteen_byte_format_chunk_and_fact",
         floatHeader(18) + le16(0) + "fact" + le32(4) + le32(2) + "data" + le32(8) + samples},
    };
    WavAudio w;
    QString error;
    for (const Read& row : read) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(parseWav(row.bytes, &w, &error)) << error.toStdString();
        EXPECT_TRUE(w.isFloat);
        ASSERT_EQ(w.mono.size(), 2u);
        EXPECT_FLOAT_EQ(w.mono[0], 0.25f);
        EXPECT_FLOAT_EQ(w.mono[1], -0.5f);
    }

    struct Row {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Row rows[] = {
        {"six_channels", wav16(std::vector<float>(60, 0.0f), 8000, 6), "6 channels"},
        {"not_a_wave_file", QByteArray("RIFF") + le32(100) + "AVI " + QByteArray(100, '\0'),
         "not a WAV file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(parseWav(row.bytes, &w, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(row.reason))) << error.toStdString();
    }
}

TEST(WavReading, BrokenFilesAreRefusedWithoutCrashing) {
    const QByteArray good = wav16(tone(100, 1000, 0.5), 8000, 1);
    WavAudio w;
    QString error;
    EXPECT_FALSE(parseWav(QByteArray(), &w, &error));
    EXPECT_FALSE(parseWav("RIFF", &w, &error));
    EXPECT_FALSE(parseWav(QByteArray(200, 'x'), &w, &error));
    EXPECT_FALSE(error.isEmpty());
    // Every truncation of a good file: refused or read, never a crash.
    for (int n = 0; n < good.size(); ++n)
        parseWav(good.left(n), &w, &error);
    // A data chunk claiming more than the file holds reads what is there.
    QByteArray lying = good;
    lying.replace(40, 4, le32(0x7fffffff));
    ASSERT_TRUE(parseWav(lying, &w, &error));
    EXPECT_EQ(w.mono.size(), 100u);
    // Absurd format fields.
    QByteArray zeroChannels = good;
    zeroChannels.replace(22, 2, le16(0));
    EXPECT_FALSE(parseWav(zeroChannels, &w, &error));
    QByteArray adpcm = good;
    adpcm.replace(20, 2, le16(2));
    EXPECT_FALSE(parseWav(adpcm, &w, &error));
    QByteArray zeroRate = good;
    zeroRate.replace(24, 4, le32(0));
    EXPECT_FALSE(parseWav(zeroRate, &w, &error));
    EXPECT_FALSE(readWavFile(QStringLiteral("/nonexistent/x.wav"), &w, &error));
}

TEST(WavFileSource, PlaysAsPacedAndLoops) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    // 0.3 s at 16000 Hz: converted to 8000 Hz, looped.
    ASSERT_TRUE(writeFile(path, wav16(tone(4800, 1000, 0.5, 16000), 16000, 1)));
    SteppedPacing pacing;
    WavFileSource s(path, pacing.factory()());
    ASSERT_TRUE(s.load());
    EXPECT_NEAR(double(s.samples().size()), 2400.0, 80.0);
    qint64 got = 0;
    QObject::connect(&s, &AudioSource::samplesReady,
                     [&](const QVector<float>& b) { got += b.size(); });
    ASSERT_TRUE(s.start());
    EXPECT_TRUE(s.isRunning());
    pacing.advance(1000);
    s.stop();
    // One second paced: exactly 8000 samples, far more than the file.
    EXPECT_EQ(got, 8000);
    pacing.advance(500);
    EXPECT_EQ(got, 8000); // nothing after stop()
}

TEST(WavFileSource, StopsAtTheEndWhenNotLooping) {
    QTemporaryDir dir;
    const QString path = dir.filePath("short.wav");
    ASSERT_TRUE(writeFile(path, wav16(tone(1600, 1000, 0.5), 8000, 1))); // 0.2 s
    SteppedPacing pacing;
    WavFileSource s(path, pacing.factory()());
    s.setLooping(false);
    qint64 got = 0;
    QString reason;
    QObject::connect(&s, &AudioSource::samplesReady,
                     [&](const QVector<float>& b) { got += b.size(); });
    QObject::connect(&s, &AudioSource::stoppedByItself, [&](const QString& r) { reason = r; });
    ASSERT_TRUE(s.start());
    pacing.advance(800);
    EXPECT_FALSE(s.isRunning());
    EXPECT_EQ(got, 1600);
    EXPECT_EQ(reason, "end of file");
}

TEST(WavFileSource, AMissingOrBrokenFileDoesNotStart) {
    WavFileSource missing(QStringLiteral("/nonexistent/none.wav"));
    EXPECT_FALSE(missing.start());
    EXPECT_FALSE(missing.errorString().isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath("junk.wav");
    ASSERT_TRUE(writeFile(path, QByteArray(1000, '\x55')));
    WavFileSource junk(path);
    EXPECT_FALSE(junk.start());
}

TEST(SimulatedReceiver, DeliversEightThousandSamplesASecondAsPacedEndingNowByTheClock) {
    SettableClock clock;
    SteppedPacing pacing;
    SimulatedReceiver s(clock, BeaconSignalModel::Options(), pacing.factory()());
    EXPECT_TRUE(s.isSimulated());
    EXPECT_EQ(s.tunedFrequency(), 14100000 - 800);
    qint64 got = 0;
    int blocks = 0;
    qint64 lastFirstMs = 0;
    qint64 lastCount = 0;
    QObject::connect(&s, &AudioSource::samplesReady, [&](const QVector<float>& b, qint64 firstMs) {
        got += b.size();
        lastCount = b.size();
        lastFirstMs = firstMs;
        ++blocks;
    });
    ASSERT_TRUE(s.start());
    for (int i = 0; i < 10; ++i) {
        clock.advanceMs(100);
        pacing.advance(100);
    }
    EXPECT_EQ(got, 8000);
    EXPECT_EQ(blocks, 10); // a block every 100 ms
    // The last block's last sample is now by the clock.
    EXPECT_EQ(lastFirstMs + (lastCount - 1) * 1000 / 8000, clock.now().toMSecsSinceEpoch());
    // After a busy spell the source makes up at most 2 s and skips the rest.
    pacing.stall(5000);
    pacing.advance(1);
    EXPECT_EQ(got, 8000 + kMaxCatchUpSamples);
    s.stop();
    const qint64 atStop = got;
    pacing.advance(500);
    EXPECT_EQ(got, atStop); // nothing after stop()
}

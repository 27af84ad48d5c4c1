// The real capture path: a tone played into a PulseAudio null sink reaches
// the receiver through QAudioSource and shows at its bin. Run by
// pulse_capture_test.sh, which starts a PulseAudio daemon of its own, makes
// the sink's monitor (remapped as an ordinary source) the default input and
// passes the tone file and sink name in the environment.
#include "AudioSource.h"
#include "Clock.h"
#include "Receiver.h"
#include "SettingsStore.h"
#include "SoundCardSource.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <array>

using namespace beacons;
using namespace beacons::test;

namespace {

struct Env {
    QString toneWav = qEnvironmentVariable("BEACONS_TONE_WAV");
    int toneHz = qEnvironmentVariableIntValue("BEACONS_TONE_HZ");
    QString sink = qEnvironmentVariable("BEACONS_SINK");
    QString input = qEnvironmentVariable("BEACONS_INPUT");
};

// Starts capture, waits for the first samples, plays the tone and waits for
// it at its bin. Returns the bins seen last.
void captureTone(Receiver& w, const Env& env, const char* label) {
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> eventTimes;
    QObject::connect(&w, &Receiver::SpectrumUpdate, [&] { eventTimes.push_back(clock.elapsed()); });
    w.SetFFTMode(0, -1, 0);
    bool started = w.StartSoundCard(-1, 1);
    if (!started) {
        // Qt 6.4's PulseAudio client sometimes loses its server connection between
        // two captures ("Connection terminated") and lists no inputs until it has
        // reconnected; give it that time once.
        std::printf("%s: first start failed (%s); waiting for the input list\n", label,
                    receiverCaption(w.state()).text.toStdString().c_str());
        spin(5000, [&] { return availableAudioInputs().contains(env.input); });
        started = w.StartSoundCard(-1, 1);
    }
    ASSERT_TRUE(started) << label << ": " << receiverCaption(w.state()).text.toStdString();
    w.setAFCLimit(0);
    w.setRXSearchRange(0);
    AudioSource* src = w.audioSource();
    ASSERT_TRUE(src);
    spin(20000, [&] { return src->samplesDelivered() > 0; });
    ASSERT_GT(src->samplesDelivered(), 0u) << label << ": no samples within 20 s";
    const qint64 firstSamplesMs = clock.elapsed();
    auto* card = dynamic_cast<SoundCardSource*>(src);
    ASSERT_TRUE(card);
    const QAudioFormat f = card->captureFormat();
    std::printf("%s: %s, capturing %d Hz %d ch format %d; first samples after %lld ms\n", label,
                src->description().toStdString().c_str(), f.sampleRate(), f.channelCount(),
                int(f.sampleFormat()), firstSamplesMs);

    // Before the tone: nothing at its bin.
    const int bin = int(std::lround(env.toneHz / 3.90625));
    spin(1000);
    std::array<int32_t, 1025> bins{};
    w.GetSpectrumBins(bins.data(), 0, 1024);
    EXPECT_LT(bins[static_cast<std::size_t>(bin)], 100) << label << ": tone bin before the tone";

    QProcess play;
    play.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + env.sink, env.toneWav});
    ASSERT_TRUE(play.waitForStarted(5000)) << label << ": paplay did not start";
    const qint64 playStart = clock.elapsed();
    bool seen = false;
    spin(15000, [&] {
        w.GetSpectrumBins(bins.data(), 0, 1024);
        seen = argmax(bins, 1, 1023) == bin && bins[static_cast<std::size_t>(bin)] >= 150;
        return seen;
    });
    const qint64 seenAfter = clock.elapsed() - playStart;
    // Events from the real device during the tone: at least 7 a second.
    const qint64 countFrom = clock.elapsed();
    spin(2000);
    const auto events = std::count_if(eventTimes.begin(), eventTimes.end(),
                                      [&](qint64 t) { return t >= countFrom; });
    w.GetSpectrumBins(bins.data(), 0, 1024);
    std::printf("%s: tone %d Hz at bin %d: %s after %lld ms; bin value %d, neighbours %d %d; "
                "%ld events in 2 s; %lld readyRead blocks\n",
                label, env.toneHz, bin, seen ? "seen" : "NOT seen", seenAfter,
                bins[static_cast<std::size_t>(bin)], bins[static_cast<std::size_t>(bin - 1)],
                bins[static_cast<std::size_t>(bin + 1)], long(events), card->readyReadCount());
    EXPECT_TRUE(seen) << label;
    EXPECT_EQ(argmax(bins, 1, 1023), bin) << label;
    EXPECT_GE(events, 14) << label;
    play.kill();
    play.waitForFinished(3000);
    w.StopSoundCard();
}

} // namespace

TEST(RealCapture, PulseAudioServesTheTestInput) {
    const Env env;
    if (env.toneWav.isEmpty())
        GTEST_SKIP() << "run by pulse_capture_test.sh";
    const QStringList inputs = availableAudioInputs();
    std::printf("audio inputs: %s; default: %s\n", inputs.join(", ").toStdString().c_str(),
                defaultAudioInput().toStdString().c_str());
    EXPECT_TRUE(inputs.contains(env.input));
    EXPECT_EQ(defaultAudioInput(), env.input);
}

TEST(RealCapture, ToneReachesItsBinFromTheDefaultInputAt8000Hz) {
    const Env env;
    if (env.toneWav.isEmpty())
        GTEST_SKIP() << "run by pulse_capture_test.sh";
    MemorySettingsStore store; // no "AudioInput": the system's default input
    SettableClock clock;
    Receiver w(&store, clock);
    ASSERT_FALSE(w.isSimulated());
    captureTone(w, env, "default input");
}

TEST(RealCapture, ToneReachesItsBinFromTheInputChosenByNameCapturedAt48000Hz) {
    const Env env;
    if (env.toneWav.isEmpty())
        GTEST_SKIP() << "run by pulse_capture_test.sh";
    MemorySettingsStore store;
    store.setValue("Properties", "AudioInput", env.input);
    SettableClock clock;
    Receiver w(&store, clock);
    auto* card = dynamic_cast<SoundCardSource*>(w.audioSource());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->deviceName(), env.input);
    // Capture at 48000 Hz so the component's own anti-alias resampler runs.
    card->setCaptureRate(48000);
    captureTone(w, env, "named input at 48000 Hz");
    EXPECT_EQ(card->captureFormat().sampleRate(), 48000);
}

namespace {

// Runs pactl against the test's own PulseAudio daemon; its output, trimmed.
QString pactl(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

} // namespace

// A chosen input that was missing stopped all events until another input was
// chosen. Now the simulated receiver stands in until the input appears (the
// machine's list of inputs changes), and again when it goes away.
TEST(RealCapture, AMissingInputIsStoodInForUntilItAppears) {
    const Env env;
    if (env.toneWav.isEmpty())
        GTEST_SKIP() << "run by pulse_capture_test.sh";
    const QString late = QStringLiteral("BeaconsLateInput");
    MemorySettingsStore store;
    store.setValue("Properties", "AudioInput", late);
    SettableClock clock;
    Receiver w(&store, clock);
    int events = 0;
    QObject::connect(&w, &Receiver::SpectrumUpdate, [&] { ++events; });
    int changes = 0;
    QObject::connect(&w, &Receiver::sourceChanged, [&] { ++changes; });

    EXPECT_FALSE(w.StartSoundCard(-1, 1));
    EXPECT_TRUE(w.isStandingIn());
    EXPECT_TRUE(w.isSimulated());
    EXPECT_EQ(w.standInReason(), "Audio input \"BeaconsLateInput\" is missing");
    spin(1500, [&] { return events >= 3; });
    EXPECT_GE(events, 3) << "the scheduler's events stopped";

    // The input appears.
    const QString module =
        pactl({"load-module", "module-remap-source", "source_name=beacons_late",
               "master=" + env.sink + ".monitor", "source_properties=device.description=" + late});
    ASSERT_FALSE(module.isEmpty()) << "pactl could not add the input";
    spin(15000, [&] { return !w.isStandingIn(); });
    EXPECT_FALSE(w.isStandingIn()) << receiverCaption(w.state()).text.toStdString();
    EXPECT_EQ(w.sourceKind(), ReportSource::SoundCard);
    EXPECT_EQ(w.sourceName(), late);
    EXPECT_TRUE(w.isCapturing());
    // A new capture stream's first samples can take seconds on a busy machine.
    events = 0;
    spin(20000, [&] { return events >= 5; });
    EXPECT_GE(events, 5);

    // And goes away again.
    pactl({"unload-module", module});
    spin(15000, [&] { return w.isStandingIn(); });
    EXPECT_TRUE(w.isStandingIn());
    EXPECT_TRUE(w.isSimulated());
    events = 0;
    spin(5000, [&] { return events >= 5; });
    EXPECT_GE(events, 5);
    w.StopSoundCard();

    EXPECT_GE(changes, 2);
    EXPECT_EQ(store.value("Properties", "AudioInput"), late) << "the stand-in was stored";
}

// The receiver as the window uses it, stepped through time instead of waiting
// for it: operations, spectra, bins, the simulated receiver by the clock, the
// input policy (stand-in, failures, switching) and what it publishes.
#include "Receiver.h"

#include "AudioSource.h"
#include "BeaconKeying.h"
#include "BeaconTables.h"
#include "Clock.h"
#include "SettingsStore.h"
#include "SignalAnalyser.h"
#include "SimulatedReceiver.h"
#include "SoundCardSource.h"
#include "TestSupport.h"
#include "WavFileSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace beacons;
using namespace beacons::test;

namespace {

// A receiver on a settable clock whose self-paced sources are stepped.
struct Stepped {
    MemorySettingsStore store;
    SettableClock clock;
    SteppedPacing pacing;
    std::unique_ptr<Receiver> r;
    explicit Stepped(const QString& choice = QStringLiteral("Simulated receiver")) {
        store.setValue("Properties", "AudioInput", choice);
        r = std::make_unique<Receiver>(&store, clock, pacing.factory());
    }
    void run(qint64 ms) { runFor(clock, pacing, ms); }
};

// The start-up calls of the main window.
bool startLikeTheMainWindow(Receiver& r) {
    r.SetFFTMode(0, -1, 0);
    const bool ok = r.StartSoundCard(-1, 1);
    r.setAFCLimit(0);
    r.setRXSearchRange(0);
    return ok;
}

} // namespace

TEST(Receiver, DefaultsAndPlainOperations) {
    Stepped s;
    Receiver& r = *s.r;
    EXPECT_EQ(r.AnalyzerCenterFreq(), 800);
    EXPECT_TRUE(r.SetFFTMode(0, -1, 0));
    r.setAFCLimit(0);
    r.setRXSearchRange(0);
    EXPECT_EQ(r.AFCLimit(), 0);
    EXPECT_EQ(r.RXSearchRange(), 0);
    r.setAnalyzerCenterFreq(1000);
    EXPECT_EQ(r.AnalyzerCenterFreq(), 1000);
    EXPECT_FALSE(r.isCapturing());
}

// The first spectrum needs 2048 samples, each further one 800 more: 2.5 s of
// audio give exactly 23, each announced with the analyser centre.
TEST(Receiver, TenSpectraASecondFromTheSimulatedReceiverWithoutWaiting) {
    Stepped s;
    Receiver& r = *s.r;
    int spectra = 0;
    int32_t lastFreq = -1;
    QObject::connect(&r, &Receiver::SpectrumUpdate, [&](int32_t f, int32_t unused) {
        ++spectra;
        lastFreq = f;
        EXPECT_EQ(unused, 0);
    });
    ASSERT_TRUE(startLikeTheMainWindow(r));
    EXPECT_TRUE(r.isSimulated());
    s.run(2500);
    EXPECT_EQ(spectra, (20000 - 2048) / 800 + 1);
    EXPECT_EQ(r.spectrumCount(), spectra);
    EXPECT_EQ(lastFreq, 800);
    r.StopSoundCard();
    const int atStop = spectra;
    s.run(1000);
    EXPECT_EQ(spectra, atStop); // StopSoundCard: spectra stop
    EXPECT_EQ(s.pacing.activeCount(), 0);
}

TEST(Receiver, AWavFileIsPlayedAndItsTonePeaksAtItsBin) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tone1000.wav");
    // 2 s at 22050 Hz, stereo, a tone 25 dB above the bin noise: mixed,
    // resampled and looped.
    std::vector<float> inter;
    std::vector<float> left = noise(44100, 0.05 * std::sqrt(22050.0 / 8000.0), 5);
    addTone(left, 1000.0, carrierAmplitude(25.0, 0.05), 22050);
    for (float v : left) {
        inter.push_back(v);
        inter.push_back(v);
    }
    ASSERT_TRUE(writeFile(path, wav16(inter, 22050, 2)));
    Stepped s("WAV file:" + path);
    Receiver& r = *s.r;
    ASSERT_TRUE(dynamic_cast<WavFileSource*>(r.audioSource()));
    EXPECT_FALSE(r.isSimulated());
    EXPECT_EQ(receiverCaption(r.state()).text, "WAV file tone1000.wav");
    int spectra = 0;
    QObject::connect(&r, &Receiver::SpectrumUpdate, [&] { ++spectra; });
    ASSERT_TRUE(startLikeTheMainWindow(r));
    s.run(3000); // past the end of the file: it loops
    std::array<int32_t, 1025> bins{};
    r.GetSpectrumBins(bins.data(), 0, 1024);
    r.StopSoundCard();
    EXPECT_EQ(spectra, (24000 - 2048) / 800 + 1);
    EXPECT_EQ(argmax(bins, 1, 1023), 256);
    EXPECT_GE(bins[256], 150);
}

TEST(Receiver, GetSpectrumBinsFillsOnlyLowerToUpper) {
    Stepped s;
    Receiver& r = *s.r;
    ASSERT_TRUE(r.StartSoundCard(-1, 1));
    s.run(600);
    ASSERT_GE(r.spectrumCount(), 3);
    std::array<int32_t, 1025> bins;
    bins.fill(-7);
    EXPECT_TRUE(r.GetSpectrumBins(bins.data(), 179, 230));
    for (int i = 0; i < 1025; ++i) {
        if (i >= 179 && i <= 230) {
            EXPECT_GE(bins[i], 0) << i;
            EXPECT_LE(bins[i], 255) << i;
        } else {
            EXPECT_EQ(bins[i], -7) << i;
        }
    }
    // Clamped to 0..1024.
    bins.fill(-7);
    r.GetSpectrumBins(bins.data(), -50, 5000);
    for (int i = 0; i < 1025; ++i)
        EXPECT_NE(bins[i], -7) << i;
    // Lower above upper: nothing.
    bins.fill(-7);
    r.GetSpectrumBins(bins.data(), 300, 200);
    for (int i = 0; i < 1025; ++i)
        EXPECT_EQ(bins[i], -7) << i;
    // A single bin, and the edges.
    r.GetSpectrumBins(bins.data(), 1024, 1024);
    EXPECT_NE(bins[1024], -7);
    EXPECT_EQ(bins[1023], -7);
    EXPECT_FALSE(r.GetSpectrumBins(nullptr, 0, 10));
    EXPECT_EQ(r.bins()[1024], bins[1024]);
}

TEST(Receiver, TheSimulatedReceiverPutsTheDashAtTheCentreAndSilenceInSecondNine) {
    Stepped s;
    Receiver& r = *s.r;
    // A slot on band 0 whose beacon is heard well at this date.
    auto* sim = dynamic_cast<SimulatedReceiver*>(r.audioSource());
    ASSERT_TRUE(sim);
    const QDateTime cycle(QDate(2024, 6, 1), QTime(12, 0));
    int slot = -1;
    for (int k = 0; k < 18 && slot < 0; ++k) {
        const double level = sim->model().levelDb(beaconOnAir(k, 0), 0,
                                                  cycle.addSecs(10 * k + 3).toMSecsSinceEpoch());
        if (!std::isnan(level) && level > 24)
            slot = k;
    }
    ASSERT_GE(slot, 0);
    r.setReceiverFrequency(14100000 - 800); // what the main window asks for first
    ASSERT_TRUE(startLikeTheMainWindow(r));

    // The bins once the analyser's 656 ms of history hold only the audio
    // from 1.2 s before secondInSlot to secondInSlot.
    auto listenAt = [&](double secondInSlot) {
        s.clock.set(cycle.addMSecs(qint64((slot * 10 + secondInSlot - 1.2) * 1000)));
        s.run(1200);
        std::array<int32_t, 1025> bins{};
        r.GetSpectrumBins(bins.data(), 0, 1024);
        return bins;
    };
    // The middle of the 100 W dash and of the 10 W dash.
    const int beacon = beaconOnAir(slot, 0);
    auto bins = listenAt(keying::dashStart(beacon, 0) + 0.6);
    EXPECT_EQ(argmax(bins, 1, 1023), 205);
    EXPECT_GE(bins[205], 140);
    bins = listenAt(keying::dashStart(beacon, 1) + 0.6);
    EXPECT_EQ(argmax(bins, 1, 1023), 205);
    EXPECT_GE(bins[205], 100);
    // Second 9: nothing at the centre.
    bins = listenAt(9.9);
    EXPECT_LE(bins[205], 55);
    EXPECT_LT(*std::max_element(bins.begin() + 180, bins.begin() + 231), 100);
    // Retuned to another band's beacon frequency less 1000 Hz: carrier at bin 256.
    r.setReceiverFrequency(21150000 - 1000);
    const int beacon21 = beaconOnAir(slot, 2);
    const double level21 =
        sim->model().levelDb(beacon21, 2, cycle.addSecs(slot * 10 + 3).toMSecsSinceEpoch());
    bins = listenAt(keying::dashStart(beacon21, 0) + 0.6);
    if (!std::isnan(level21) && level21 > 15)
        EXPECT_EQ(argmax(bins, 1, 1023), 256);
    else
        EXPECT_LT(bins[256], 100);
}

// Each block goes out with the time of its first sample, before the analyser
// takes it: a second analyser fed only with those blocks computes the same
// spectra, each ready when the receiver announces it, and the blocks' times
// follow one another without a gap, on the clock.
TEST(Receiver, SamplesAreExactlyTheAudioBehindEachSpectrumWithTheirTimes) {
    Stepped s;
    Receiver& r = *s.r;
    SignalAnalyser mirror;
    std::vector<SignalAnalyser::Bins> mirrored;
    qint64 fed = 0;
    qint64 nextMs = -1;
    int gaps = 0;
    QObject::connect(&r, &Receiver::samples, [&](const QVector<float>& block, qint64 firstMs) {
        if (nextMs >= 0 && std::llabs(firstMs - nextMs) > 1)
            ++gaps;
        nextMs = firstMs + qint64(block.size()) / 8;
        fed += block.size();
        mirror.feed(block.constData(), std::size_t(block.size()),
                    [&] { mirrored.push_back(mirror.bins()); });
    });
    int spectra = 0;
    int differing = 0;
    QObject::connect(&r, &Receiver::SpectrumUpdate, [&] {
        ++spectra;
        if (mirrored.size() < std::size_t(spectra) ||
            mirrored[std::size_t(spectra - 1)] != r.bins())
            ++differing;
    });
    ASSERT_TRUE(r.StartSoundCard(-1, 1));
    const qint64 startMs = s.clock.now().toMSecsSinceEpoch();
    s.run(3000);
    ASSERT_GE(spectra, 25);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(gaps, 0);
    EXPECT_NEAR(double(nextMs), double(startMs + 3000), 2.0); // the last block ends now
    EXPECT_EQ(quint64(fed), r.audioSource()->samplesDelivered());
    // Nothing is fed once capture is stopped.
    r.StopSoundCard();
    const qint64 atStop = fed;
    s.run(500);
    EXPECT_EQ(fed, atStop);
}

TEST(Receiver, TheSimulatedReceiverIsClearlyLabelled) {
    Stepped s;
    EXPECT_TRUE(s.r->isSimulated());
    const ReceiverCaption caption = receiverCaption(s.r->state());
    EXPECT_EQ(caption.text, "SIMULATED RECEIVER - not real signals");
    EXPECT_EQ(caption.look, CaptionLook::Simulated);
    EXPECT_TRUE(caption.bold);
}

TEST(Receiver, OnAMachineWithoutAudioInputTheDefaultIsTheSimulatedReceiver) {
    // The real query: this holds on any machine. Without inputs (CI) the
    // default choice is the simulated receiver and it starts.
    MemorySettingsStore store;
    SettableClock clock;
    SteppedPacing pacing;
    Receiver r(&store, clock, pacing.factory());
    int failures = 0;
    QObject::connect(&r, &Receiver::failed, [&] { ++failures; });
    if (availableAudioInputs().isEmpty()) {
        EXPECT_TRUE(r.isSimulated());
        // The system's default input was chosen and there is none: the
        // simulated receiver stands in for it, and capture runs.
        EXPECT_FALSE(r.StartSoundCard(-1, 1));
        EXPECT_TRUE(r.isStandingIn());
        EXPECT_TRUE(r.isCapturing());
        EXPECT_EQ(r.standInReason(), "No audio input is present");
        // No fault of the user's: the plain simulated look, and no failure told.
        EXPECT_EQ(receiverCaption(r.state()).look, CaptionLook::Simulated);
        EXPECT_EQ(failures, 0);
        r.StopSoundCard();
    } else {
        EXPECT_FALSE(r.isSimulated());
    }
}

// A chosen audio input that was missing stopped the spectra, and with them
// the clock and the schedule, until another input was chosen.
TEST(Receiver, AMissingChosenInputNoLongerStopsTheSpectraAndIsToldOnce) {
    Stepped s;
    Receiver& r = *s.r;
    r.setAudioSource(std::make_unique<SoundCardSource>("No Such Input 7f3a"));
    int spectra = 0;
    QObject::connect(&r, &Receiver::SpectrumUpdate, [&] { ++spectra; });
    QStringList failures;
    QObject::connect(&r, &Receiver::failed, [&](const QString& text) { failures << text; });
    EXPECT_FALSE(startLikeTheMainWindow(r)); // the chosen input does not run...
    EXPECT_TRUE(r.isCapturing());            // ...the simulated receiver does
    EXPECT_TRUE(r.isSimulated());
    EXPECT_TRUE(r.isStandingIn());
    EXPECT_EQ(r.standInReason(), "Audio input \"No Such Input 7f3a\" is missing");
    const ReceiverCaption caption = receiverCaption(r.state());
    EXPECT_TRUE(caption.text.startsWith("Audio input \"No Such Input 7f3a\" is missing."));
    EXPECT_TRUE(caption.text.contains("SIMULATED RECEIVER"));
    EXPECT_EQ(caption.look, CaptionLook::Warning);
    EXPECT_EQ(failures, QStringList{"Audio input \"No Such Input 7f3a\" is missing"});
    s.run(1000);
    EXPECT_GE(spectra, 8);
    // Looked for again when the inputs change: still missing, told once only.
    r.recheckAudioInputs();
    EXPECT_EQ(failures.size(), 1);
    // Picking a working input ends the stand-in.
    EXPECT_TRUE(r.selectAudioInput("Simulated receiver"));
    EXPECT_TRUE(r.isCapturing());
    EXPECT_FALSE(r.isStandingIn());
    EXPECT_EQ(receiverCaption(r.state()).text, "SIMULATED RECEIVER - not real signals");
    const int before = spectra;
    s.run(500);
    EXPECT_GT(spectra, before);
    r.StopSoundCard();
    EXPECT_FALSE(r.isCapturing());
    // After StopSoundCard a new choice does not start capture by itself.
    EXPECT_TRUE(r.selectAudioInput("Simulated receiver"));
    EXPECT_FALSE(r.isCapturing());
}

TEST(Receiver, SelectingAnInputStoresItAndRestartsCapture) {
    Stepped s;
    Receiver& r = *s.r;
    ASSERT_TRUE(r.StartSoundCard(-1, 1));
    QTemporaryDir dir;
    const QString path = dir.filePath("n.wav");
    ASSERT_TRUE(writeFile(path, wav16(noise(8000, 0.1, 3), 8000, 1)));
    std::vector<ReceiverState> states;
    QObject::connect(&r, &Receiver::stateChanged,
                     [&](const ReceiverState& state) { states.push_back(state); });
    EXPECT_TRUE(r.selectAudioInput("WAV file:" + path));
    EXPECT_EQ(s.store.value("Properties", "AudioInput"), "WAV file:" + path);
    EXPECT_TRUE(r.isCapturing());
    EXPECT_FALSE(r.isSimulated());
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(states.back().capturing);
    EXPECT_EQ(states.back().kind, ReportSource::Playback);
    const qint64 before = r.spectrumCount();
    s.run(1000);
    EXPECT_GE(r.spectrumCount(), before + 7);
    EXPECT_TRUE(r.selectAudioInput("Simulated receiver"));
    EXPECT_TRUE(r.isSimulated());
    EXPECT_TRUE(states.back().simulated);
}

TEST(Receiver, StoppingOrSwitchingFromInsideTheSpectrumHandlerIsSafe) {
    Stepped s;
    Receiver& r = *s.r;
    int spectra = 0;
    QObject::connect(&r, &Receiver::SpectrumUpdate, [&] {
        ++spectra;
        if (spectra == 2)
            r.selectAudioInput("Simulated receiver"); // replaces the sender
        if (spectra == 4)
            r.StopSoundCard();
    });
    ASSERT_TRUE(r.StartSoundCard(-1, 1));
    s.run(2000);
    EXPECT_EQ(spectra, 4);
}

TEST(Receiver, TheSourceKindAndNameFollowTheInputAndItsStandIn) {
    Stepped s;
    Receiver& r = *s.r;
    struct Change {
        ReportSource kind;
        QString name;
        bool standingIn;
    };
    std::vector<Change> changes;
    QObject::connect(&r, &Receiver::sourceChanged, [&](ReportSource kind, const QString& name) {
        changes.push_back({kind, name, r.isStandingIn()});
    });
    int spectra = 0;
    QObject::connect(&r, &Receiver::SpectrumUpdate, [&] { ++spectra; });
    ASSERT_TRUE(r.StartSoundCard(-1, 1));
    EXPECT_EQ(r.sourceKind(), ReportSource::Simulated);
    EXPECT_EQ(r.sourceName(), "Simulated receiver");

    // A recording that is not there yet: the simulated receiver stands in.
    QTemporaryDir dir;
    const QString path = dir.filePath("late.wav");
    const QString choice = "WAV file:" + path;
    EXPECT_FALSE(r.selectAudioInput(choice));
    EXPECT_TRUE(r.isStandingIn());
    EXPECT_EQ(r.sourceKind(), ReportSource::Simulated);
    const QString caption = receiverCaption(r.state()).text;
    EXPECT_TRUE(caption.startsWith("WAV file " + path + ": cannot be opened ("));
    EXPECT_TRUE(
        caption.endsWith("SIMULATED RECEIVER until another input is chosen - not real signals"));
    spectra = 0;
    s.run(600);
    EXPECT_GE(spectra, 3);

    // It appears: the next look at the inputs takes it.
    ASSERT_TRUE(writeFile(path, wav16(noise(8000, 0.1, 4), 8000, 1)));
    r.recheckAudioInputs();
    EXPECT_FALSE(r.isStandingIn());
    EXPECT_TRUE(r.isCapturing());
    EXPECT_EQ(r.sourceKind(), ReportSource::Playback);
    EXPECT_EQ(r.sourceName(), path);
    EXPECT_EQ(receiverCaption(r.state()).text, "WAV file late.wav");
    spectra = 0;
    s.run(600);
    EXPECT_GE(spectra, 3);
    r.StopSoundCard();

    // The stored choice was the user's throughout, never the stand-in.
    EXPECT_EQ(s.store.value("Properties", "AudioInput"), choice);
    EXPECT_EQ(r.audioInputChoice(), choice);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].kind, ReportSource::Simulated);
    EXPECT_EQ(changes[0].name, "Simulated receiver");
    EXPECT_TRUE(changes[0].standingIn);
    EXPECT_EQ(changes[1].kind, ReportSource::Playback);
    EXPECT_EQ(changes[1].name, path);
    EXPECT_FALSE(changes[1].standingIn);
}

TEST(Receiver, AnInputThatStopsByItselfIsStoodInForAndTold) {
    Stepped s;
    Receiver& r = *s.r;
    QTemporaryDir dir;
    const QString path = dir.filePath("short.wav");
    ASSERT_TRUE(writeFile(path, wav16(noise(2400, 0.1, 6), 8000, 1))); // 0.3 s
    auto source = std::make_unique<WavFileSource>(path, s.pacing.factory()());
    source->setLooping(false);
    r.setAudioSource(std::move(source));
    QStringList failures;
    QObject::connect(&r, &Receiver::failed, [&](const QString& text) { failures << text; });
    ASSERT_TRUE(r.StartSoundCard(-1, 1));
    EXPECT_EQ(r.sourceKind(), ReportSource::Playback);
    s.run(500);
    ASSERT_TRUE(r.isStandingIn());
    EXPECT_TRUE(r.isCapturing());
    EXPECT_EQ(r.standInReason(), "WAV file short.wav stopped (end of file)");
    EXPECT_EQ(failures, QStringList{"WAV file short.wav stopped (end of file)"});
    int spectra = 0;
    QObject::connect(&r, &Receiver::SpectrumUpdate, [&] { ++spectra; });
    s.run(600);
    EXPECT_GE(spectra, 3);
}

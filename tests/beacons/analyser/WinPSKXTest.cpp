// The component as the main window uses it: operations, events in real time,
// bins, palettes, the input caption, and the simulated receiver by the clock.
#include "WinPSKX.h"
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

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace beacons;
using namespace beacons::test;

namespace {

struct Simulated {
    MemorySettingsStore store;
    SettableClock clock;
    std::unique_ptr<WinPSKX> w;
    Simulated() {
        store.setValue("Properties", "AudioInput", "Simulated receiver");
        w = std::make_unique<WinPSKX>(&store, &clock);
    }
};

// The start-up calls of the main window.
bool startLikeTheMainWindow(WinPSKX& w) {
    w.SetFFTMode(0, -1, 0);
    const bool ok = w.StartSoundCard(-1, 1);
    w.setAFCLimit(0);
    w.setRXSearchRange(0);
    return ok;
}

} // namespace

TEST(WinPSKX, DefaultsAndPlainOperations) {
    Simulated s;
    WinPSKX& w = *s.w;
    EXPECT_EQ(w.AnalyzerCenterFreq(), 800);
    EXPECT_EQ(w.property("AnalyzerCenterFreq").toInt(), 800);
    EXPECT_TRUE(w.SetFFTMode(0, -1, 0));
    w.setAFCLimit(0);
    w.setRXSearchRange(0);
    EXPECT_EQ(w.AFCLimit(), 0);
    EXPECT_EQ(w.RXSearchRange(), 0);
    w.setAnalyzerCenterFreq(1000);
    EXPECT_EQ(w.AnalyzerCenterFreq(), 1000);
    w.setToolTipText("Centre 1000 Hz");
    EXPECT_EQ(w.ToolTipText(), "Centre 1000 Hz");
    EXPECT_EQ(w.toolTip(), "Centre 1000 Hz");
    w.SetDisplaySpan(750, 1250);
    EXPECT_EQ(w.displayImage().width(), 129); // bins 192..320
}

TEST(WinPSKX, EventsKeepComingAtLeastSevenASecondFromTheSimulatedReceiver) {
    Simulated s;
    WinPSKX& w = *s.w;
    std::vector<qint64> times;
    QElapsedTimer t;
    t.start();
    int32_t lastFreq = -1;
    QObject::connect(&w, &WinPSKX::SpectrumUpdate, [&](int32_t f, int32_t unused) {
        times.push_back(t.elapsed());
        lastFreq = f;
        EXPECT_EQ(unused, 0);
    });
    ASSERT_TRUE(startLikeTheMainWindow(w));
    EXPECT_TRUE(w.isSimulated());
    spin(2500);
    w.StopSoundCard();
    // Count the events of the last two seconds (the first needs 256 ms of audio).
    const auto inLastTwo = std::count_if(times.begin(), times.end(),
                                         [&](qint64 ms) { return ms >= 500 && ms < 2500; });
    std::printf(
        "simulated receiver: %zu events in 2.5 s, %ld in the last 2 s, first after %lld ms\n",
        times.size(), long(inLastTwo), times.empty() ? -1LL : times.front());
    EXPECT_GE(inLastTwo, 14);
    EXPECT_EQ(lastFreq, 800);
    // And no gap longer than 500 ms between events (100 ms nominal).
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_LE(times[i] - times[i - 1], 500) << "gap before event " << i;
    const std::size_t atStop = times.size();
    spin(300);
    EXPECT_EQ(times.size(), atStop); // StopSoundCard: events stop
}

TEST(WinPSKX, EventsKeepComingFromAWavFileAndItsTonePeaksAtItsBin) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tone1000.wav");
    // 2 s at 22050 Hz, stereo, a tone 25 dB above the bin noise: the component
    // mixes, resamples and loops.
    std::vector<float> inter;
    std::vector<float> left = noise(44100, 0.05 * std::sqrt(22050.0 / 8000.0), 5);
    addTone(left, 1000.0, carrierAmplitude(25.0, 0.05), 22050);
    for (float v : left) {
        inter.push_back(v);
        inter.push_back(v);
    }
    ASSERT_TRUE(writeFile(path, wav16(inter, 22050, 2)));
    MemorySettingsStore store;
    store.setValue("Properties", "AudioInput", "WAV file:" + path);
    WinPSKX w(&store, nullptr);
    ASSERT_TRUE(dynamic_cast<WavFileSource*>(w.audioSource()));
    EXPECT_FALSE(w.isSimulated());
    EXPECT_TRUE(w.inputCaption().contains("tone1000.wav"));
    int events = 0;
    QObject::connect(&w, &WinPSKX::SpectrumUpdate, [&] { ++events; });
    ASSERT_TRUE(startLikeTheMainWindow(w));
    spin(2000);
    std::array<int32_t, 1025> bins{};
    w.GetSpectrumBins(bins.data(), 0, 1024);
    w.StopSoundCard();
    std::printf("WAV file: %d events in 2 s\n", events);
    EXPECT_GE(events, 14);
    EXPECT_EQ(argmax(bins, 1, 1023), 256);
    EXPECT_GE(bins[256], 150);
}

TEST(WinPSKX, GetSpectrumBinsFillsOnlyLowerToUpper) {
    Simulated s;
    WinPSKX& w = *s.w;
    ASSERT_TRUE(w.StartSoundCard(-1, 1));
    spin(3000, [&] { return w.spectrumCount() >= 3; });
    ASSERT_GE(w.spectrumCount(), 3);
    std::array<int32_t, 1025> bins;
    bins.fill(-7);
    EXPECT_TRUE(w.GetSpectrumBins(bins.data(), 179, 230));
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
    w.GetSpectrumBins(bins.data(), -50, 5000);
    for (int i = 0; i < 1025; ++i)
        EXPECT_NE(bins[i], -7) << i;
    // Lower above upper: nothing.
    bins.fill(-7);
    w.GetSpectrumBins(bins.data(), 300, 200);
    for (int i = 0; i < 1025; ++i)
        EXPECT_EQ(bins[i], -7) << i;
    // A single bin, and the edges.
    w.GetSpectrumBins(bins.data(), 1024, 1024);
    EXPECT_NE(bins[1024], -7);
    EXPECT_EQ(bins[1023], -7);
    EXPECT_FALSE(w.GetSpectrumBins(nullptr, 0, 10));
    w.StopSoundCard();
}

TEST(WinPSKX, SimulatedReceiverOnASettableClockPutsTheDashAtTheCentreAndSilenceInSecondNine) {
    Simulated s;
    WinPSKX& w = *s.w;
    // A slot on band 0 whose beacon is heard well at this date.
    auto* sim = dynamic_cast<SimulatedReceiver*>(w.audioSource());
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
    std::printf("slot %d: %s on 14.100 MHz\n", slot, kBeacons[beaconOnAir(slot, 0)].call);
    w.setReceiverFrequency(14100000 - 800); // what the main window asks for first
    ASSERT_TRUE(startLikeTheMainWindow(w));

    auto listenAt = [&](double secondInSlot) {
        s.clock.set(cycle.addMSecs(qint64((slot * 10 + secondInSlot) * 1000)));
        const qint64 start = w.spectrumCount();
        // Enough real time for the analyser's 656 ms of history to hold only this.
        spin(4000, [&] { return w.spectrumCount() >= start + 12; });
        std::array<int32_t, 1025> bins{};
        w.GetSpectrumBins(bins.data(), 0, 1024);
        return bins;
    };
    // The middle of the 100 W dash and of the 10 W dash.
    const int beacon = beaconOnAir(slot, 0);
    auto bins = listenAt(keying::dashStart(beacon, 0) + 0.5);
    EXPECT_EQ(argmax(bins, 1, 1023), 205);
    EXPECT_GE(bins[205], 140);
    bins = listenAt(keying::dashStart(beacon, 1) + 0.5);
    EXPECT_EQ(argmax(bins, 1, 1023), 205);
    EXPECT_GE(bins[205], 100);
    // Second 9: nothing at the centre.
    bins = listenAt(9.5);
    EXPECT_LE(bins[205], 55);
    EXPECT_LT(*std::max_element(bins.begin() + 180, bins.begin() + 231), 100);
    // Retuned to another band's beacon frequency less 1000 Hz: carrier at bin 256.
    w.setReceiverFrequency(21150000 - 1000);
    const int beacon21 = beaconOnAir(slot, 2);
    const double level21 = sim->model().levelDb(beacon21, 2, s.clock.now().toMSecsSinceEpoch());
    bins = listenAt(keying::dashStart(beacon21, 0) + 0.5);
    if (!std::isnan(level21) && level21 > 15)
        EXPECT_EQ(argmax(bins, 1, 1023), 256);
    else
        EXPECT_LT(bins[256], 100);
    w.StopSoundCard();
}

TEST(WinPSKX, TheSimulatedReceiverIsClearlyLabelled) {
    Simulated s;
    EXPECT_TRUE(s.w->isSimulated());
    auto* label = s.w->findChild<QLabel*>("lblAudioInput");
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().contains("SIMULATED RECEIVER"));
    EXPECT_EQ(s.w->inputCaption(), label->text());
}

TEST(WinPSKX, OnAMachineWithoutAudioInputTheDefaultIsTheSimulatedReceiver) {
    // The real query: this holds on any machine. Without inputs (CI) the
    // default choice is the simulated receiver and it starts.
    MemorySettingsStore store;
    SettableClock clock;
    WinPSKX w(&store, &clock);
    if (availableAudioInputs().isEmpty()) {
        EXPECT_TRUE(w.isSimulated());
        // The system's default input was chosen and there is none: the
        // simulated receiver stands in for it, and capture runs.
        EXPECT_FALSE(w.StartSoundCard(-1, 1));
        EXPECT_TRUE(w.isStandingIn());
        EXPECT_TRUE(w.isCapturing());
        EXPECT_EQ(w.standInReason(), "No audio input is present");
        w.StopSoundCard();
    } else {
        EXPECT_FALSE(w.isSimulated());
    }
}

// A chosen audio input that was missing stopped the events, and with them
// the clock and the schedule, until another input was chosen.
TEST(WinPSKX, AMissingChosenInputNoLongerStopsTheEvents) {
    Simulated s;
    WinPSKX& w = *s.w;
    w.setAudioSource(std::make_unique<SoundCardSource>("No Such Input 7f3a"));
    int events = 0;
    QObject::connect(&w, &WinPSKX::SpectrumUpdate, [&] { ++events; });
    EXPECT_FALSE(startLikeTheMainWindow(w)); // the chosen input does not run...
    EXPECT_TRUE(w.isCapturing());            // ...the simulated receiver does
    EXPECT_TRUE(w.isSimulated());
    EXPECT_TRUE(w.isStandingIn());
    EXPECT_EQ(w.standInReason(), "Audio input \"No Such Input 7f3a\" is missing");
    EXPECT_TRUE(w.inputCaption().startsWith("Audio input \"No Such Input 7f3a\" is missing."));
    EXPECT_TRUE(w.inputCaption().contains("SIMULATED RECEIVER"));
    spin(1500, [&] { return events >= 3; });
    EXPECT_GE(events, 3);
    // Picking a working input ends the stand-in.
    EXPECT_TRUE(w.selectAudioInput("Simulated receiver"));
    EXPECT_TRUE(w.isCapturing());
    EXPECT_FALSE(w.isStandingIn());
    EXPECT_EQ(w.inputCaption(), "SIMULATED RECEIVER - not real signals");
    const int before = events;
    spin(1000, [&] { return events > before; });
    EXPECT_GT(events, before);
    w.StopSoundCard();
    EXPECT_FALSE(w.isCapturing());
    // After StopSoundCard a new choice does not start capture by itself.
    EXPECT_TRUE(w.selectAudioInput("Simulated receiver"));
    EXPECT_FALSE(w.isCapturing());
}

TEST(WinPSKX, SelectingAnInputStoresItAndRestartsCapture) {
    Simulated s;
    WinPSKX& w = *s.w;
    ASSERT_TRUE(w.StartSoundCard(-1, 1));
    QTemporaryDir dir;
    const QString path = dir.filePath("n.wav");
    ASSERT_TRUE(writeFile(path, wav16(noise(8000, 0.1, 3), 8000, 1)));
    EXPECT_TRUE(w.selectAudioInput("WAV file:" + path));
    EXPECT_EQ(s.store.value("Properties", "AudioInput"), "WAV file:" + path);
    EXPECT_TRUE(w.isCapturing());
    EXPECT_FALSE(w.isSimulated());
    const qint64 before = w.spectrumCount();
    spin(1000);
    EXPECT_GT(w.spectrumCount(), before + 5);
    EXPECT_TRUE(w.selectAudioInput("Simulated receiver"));
    EXPECT_TRUE(w.isSimulated());
    EXPECT_TRUE(w.inputCaption().contains("SIMULATED"));
    w.StopSoundCard();
}

TEST(WinPSKX, StoppingOrSwitchingFromInsideTheEventIsSafe) {
    Simulated s;
    WinPSKX& w = *s.w;
    int events = 0;
    QObject::connect(&w, &WinPSKX::SpectrumUpdate, [&] {
        ++events;
        if (events == 2)
            w.selectAudioInput("Simulated receiver"); // replaces the sender
        if (events == 4)
            w.StopSoundCard();
    });
    ASSERT_TRUE(w.StartSoundCard(-1, 1));
    spin(1500);
    EXPECT_EQ(events, 4);
}

TEST(WinPSKX, PalettesLoadRobustly) {
    Simulated s;
    WinPSKX& w = *s.w;
    QTemporaryDir dir;
    // Built-in map first.
    EXPECT_EQ(w.displayColor(0), qRgb(0, 0, 0));
    EXPECT_EQ(w.displayColor(50), qRgb(0, 0, 0));
    EXPECT_EQ(w.displayColor(51), qRgb(0, 0, 255));
    EXPECT_EQ(w.displayColor(100), qRgb(227, 17, 251));
    EXPECT_EQ(w.displayColor(110), qRgb(45, 253, 15));
    EXPECT_EQ(w.displayColor(120), qRgb(251, 40, 17));
    EXPECT_EQ(w.displayColor(255), qRgb(248, 253, 53));
    EXPECT_EQ(w.displayColor(256), qRgb(0, 0, 255));
    // A full palette, "r g b" per line.
    QByteArray full;
    for (int i = 0; i < 256; ++i)
        full += QByteArray::number(i) + " " + QByteArray::number(255 - i) + " 7\n";
    const QString fullPath = dir.filePath("full.pal");
    ASSERT_TRUE(writeFile(fullPath, full));
    w.LoadPaletteFile(fullPath);
    EXPECT_EQ(w.displayColor(0), qRgb(0, 255, 7));
    EXPECT_EQ(w.displayColor(200), qRgb(200, 55, 7));
    EXPECT_EQ(w.displayColor(255), qRgb(255, 0, 7));
    // The waterfalls' rules: 256 is the never-loaded entry, anything outside blue.
    EXPECT_EQ(w.displayColor(256), qRgb(0, 0, 0));
    EXPECT_EQ(w.displayColor(-5), qRgb(0, 0, 255));
    // Ten groups, commas: entries 10..255 keep the older colours.
    const QString shortPath = dir.filePath("short.pal");
    ASSERT_TRUE(writeFile(
        shortPath, "1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n9,9,9\n"));
    w.LoadPaletteFile(shortPath);
    EXPECT_EQ(w.displayColor(0), qRgb(1, 2, 3));
    EXPECT_EQ(w.displayColor(9), qRgb(9, 9, 9));
    EXPECT_EQ(w.displayColor(10), qRgb(10, 245, 7));
    // A fault after a group keeps what came before it.
    const QString laterFaultPath = dir.filePath("later.pal");
    ASSERT_TRUE(writeFile(laterFaultPath, "4 5 6\n5 5 five\n6 6 6\n"));
    w.LoadPaletteFile(laterFaultPath);
    EXPECT_EQ(w.displayColor(0), qRgb(4, 5, 6));
    EXPECT_EQ(w.displayColor(1), qRgb(1, 2, 3)); // the half group "5 5" is not used
    // A number above 255 in the first group, bytes that are no numbers, a
    // missing file, an empty name: the built-in map.
    const QString oddPath = dir.filePath("odd.pal");
    ASSERT_TRUE(writeFile(oddPath, "999 -4 12.6\n5 5 five\n6 6 6\n"));
    w.LoadPaletteFile(oddPath);
    EXPECT_EQ(w.displayColor(100), qRgb(227, 17, 251));
    const QString junkPath = dir.filePath("junk.pal");
    ASSERT_TRUE(writeFile(junkPath, QByteArray("\x00\xff\x10garbage", 11)));
    w.LoadPaletteFile(fullPath);
    w.LoadPaletteFile(junkPath);
    EXPECT_EQ(w.displayColor(100), qRgb(227, 17, 251));
    w.LoadPaletteFile(fullPath);
    w.LoadPaletteFile(dir.filePath("missing.pal"));
    EXPECT_EQ(w.displayColor(100), qRgb(227, 17, 251));
    w.LoadPaletteFile(fullPath);
    w.LoadPaletteFile(QString());
    EXPECT_EQ(w.displayColor(100), qRgb(227, 17, 251));
    // A directory, a huge file: no crash.
    w.LoadPaletteFile(dir.path());
    const QString hugePath = dir.filePath("huge.pal");
    ASSERT_TRUE(writeFile(hugePath, QByteArray(4 << 20, '1')));
    w.LoadPaletteFile(hugePath);
}

TEST(WinPSKX, TheDisplayPaintsTheSpanInThePalette) {
    Simulated s;
    WinPSKX& w = *s.w;
    w.resize(300, 120);
    w.show();
    w.setReceiverFrequency(14100000 - 800);
    ASSERT_TRUE(w.StartSoundCard(-1, 1));
    spin(1500);
    const QImage img = w.displayImage();
    EXPECT_EQ(img.width(), 129); // 550..1050 Hz: bins 141..269
    EXPECT_EQ(img.height(), 120);
    // The top row is painted from the latest bins in the built-in map.
    std::array<int32_t, 1025> bins{};
    w.GetSpectrumBins(bins.data(), 0, 1024);
    for (int x = 0; x < img.width(); ++x)
        EXPECT_EQ(img.pixel(x, 0) & 0xffffff, w.displayColor(bins[141 + x]) & 0xffffff) << x;
    const QPixmap shot = w.grab();
    EXPECT_EQ(shot.size(), QSize(300, 120));
    w.StopSoundCard();
}

TEST(WinPSKX, SamplesFedAreExactlyTheAudioBehindEachSpectrum) {
    Simulated s;
    WinPSKX& w = *s.w;
    // A second analyser fed only with what samplesFed carries must compute the
    // same spectra, and have each one ready when the component announces it.
    SignalAnalyser mirror;
    std::vector<SignalAnalyser::Bins> mirrored;
    qint64 fed = 0;
    QObject::connect(&w, &WinPSKX::samplesFed, [&](const QVector<float>& block) {
        fed += block.size();
        mirror.feed(block.constData(), std::size_t(block.size()),
                    [&] { mirrored.push_back(mirror.bins()); });
    });
    int events = 0;
    int differing = 0;
    QObject::connect(&w, &WinPSKX::SpectrumUpdate, [&] {
        ++events;
        SignalAnalyser::Bins bins{};
        w.GetSpectrumBins(bins.data(), 0, kSpectrumBins - 1);
        if (mirrored.size() < std::size_t(events) || mirrored[std::size_t(events - 1)] != bins)
            ++differing;
    });
    ASSERT_TRUE(w.StartSoundCard(-1, 1));
    spin(3000, [&] { return events >= 8; });
    w.StopSoundCard();
    ASSERT_GE(events, 8);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(quint64(fed), w.audioSource()->samplesDelivered());
    // Nothing is fed once capture is stopped.
    const qint64 atStop = fed;
    spin(300);
    EXPECT_EQ(fed, atStop);
}

TEST(WinPSKX, TheSourceKindAndNameFollowTheInputAndItsStandIn) {
    Simulated s;
    WinPSKX& w = *s.w;
    struct Change {
        ReportSource kind;
        QString name;
        bool standingIn;
    };
    std::vector<Change> changes;
    QObject::connect(&w, &WinPSKX::sourceChanged, [&](ReportSource kind, const QString& name) {
        changes.push_back({kind, name, w.isStandingIn()});
    });
    int events = 0;
    QObject::connect(&w, &WinPSKX::SpectrumUpdate, [&] { ++events; });
    ASSERT_TRUE(w.StartSoundCard(-1, 1));
    EXPECT_EQ(w.sourceKind(), ReportSource::Simulated);
    EXPECT_EQ(w.sourceName(), "Simulated receiver");

    // A recording that is not there yet: the simulated receiver stands in.
    QTemporaryDir dir;
    const QString path = dir.filePath("late.wav");
    const QString choice = "WAV file:" + path;
    EXPECT_FALSE(w.selectAudioInput(choice));
    EXPECT_TRUE(w.isStandingIn());
    EXPECT_EQ(w.sourceKind(), ReportSource::Simulated);
    EXPECT_TRUE(w.inputCaption().startsWith("WAV file " + path + ": cannot be opened ("));
    EXPECT_TRUE(w.inputCaption().endsWith(
        "SIMULATED RECEIVER until another input is chosen - not real signals"));
    events = 0;
    spin(1500, [&] { return events >= 3; });
    EXPECT_GE(events, 3);

    // It appears: the next look at the inputs takes it.
    ASSERT_TRUE(writeFile(path, wav16(noise(8000, 0.1, 4), 8000, 1)));
    w.recheckAudioInputs();
    EXPECT_FALSE(w.isStandingIn());
    EXPECT_TRUE(w.isCapturing());
    EXPECT_EQ(w.sourceKind(), ReportSource::WavFile);
    EXPECT_EQ(w.sourceName(), path);
    EXPECT_EQ(w.inputCaption(), "WAV file late.wav");
    events = 0;
    spin(1500, [&] { return events >= 3; });
    EXPECT_GE(events, 3);
    w.StopSoundCard();

    // The stored choice was the user's throughout, never the stand-in.
    EXPECT_EQ(s.store.value("Properties", "AudioInput"), choice);
    EXPECT_EQ(w.audioInputChoice(), choice);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].kind, ReportSource::Simulated);
    EXPECT_EQ(changes[0].name, "Simulated receiver");
    EXPECT_TRUE(changes[0].standingIn);
    EXPECT_EQ(changes[1].kind, ReportSource::WavFile);
    EXPECT_EQ(changes[1].name, path);
    EXPECT_FALSE(changes[1].standingIn);
}

TEST(WinPSKX, AnInputThatStopsByItselfIsStoodInFor) {
    Simulated s;
    WinPSKX& w = *s.w;
    QTemporaryDir dir;
    const QString path = dir.filePath("short.wav");
    ASSERT_TRUE(writeFile(path, wav16(noise(2400, 0.1, 6), 8000, 1))); // 0.3 s
    auto source = std::make_unique<WavFileSource>(path);
    source->setLooping(false);
    w.setAudioSource(std::move(source));
    ASSERT_TRUE(w.StartSoundCard(-1, 1));
    EXPECT_EQ(w.sourceKind(), ReportSource::WavFile);
    spin(3000, [&] { return w.isStandingIn(); });
    ASSERT_TRUE(w.isStandingIn());
    EXPECT_TRUE(w.isCapturing());
    EXPECT_EQ(w.standInReason(), "WAV file short.wav stopped (end of file)");
    int events = 0;
    QObject::connect(&w, &WinPSKX::SpectrumUpdate, [&] { ++events; });
    spin(1500, [&] { return events >= 3; });
    EXPECT_GE(events, 3);
    w.StopSoundCard();
}

TEST(WinPSKX, TheBannerOfAMissingInputFitsTheComponent) {
    struct Row {
        const char* name;
        QSize size;
        QString choice;
        bool endShown; // the caption is shown to its end (a long word may be cut in its middle)
    };
    const QString longPath = "WAV file:/home/operator/recordings/" + QString(60, QLatin1Char('x')) +
                             "/beacons-2024-06-01.wav";
    const Row rows[] = {
        {"world_tab_spot", QSize(568, 128), "USB Audio CODEC Analog Stereo", true},
        {"world_tab_spot_long_path", QSize(568, 128), longPath, true},
        {"narrow", QSize(180, 60), "USB Audio CODEC Analog Stereo", false},
        {"one_line_high", QSize(400, 24), "USB Audio CODEC Analog Stereo", false},
    };
    const QString shots = qEnvironmentVariable("BEACONS_SCREENSHOT_DIR");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemorySettingsStore store;
        store.setValue("Properties", "AudioInput", row.choice);
        SettableClock clock;
        WinPSKX w(&store, &clock);
        w.resize(row.size);
        w.show();
        w.StartSoundCard(-1, 1);
        ASSERT_TRUE(w.isStandingIn());
        auto* label = w.findChild<QLabel*>("lblAudioInput");
        ASSERT_TRUE(label);
        // The label lies inside the component, and its text, wrapped in the
        // label's font, inside the label.
        EXPECT_TRUE(w.rect().contains(label->geometry()))
            << label->geometry().width() << "x" << label->geometry().height();
        const QRect inside = label->contentsRect();
        const QRect need = QFontMetrics(label->font())
                               .boundingRect(QRect(0, 0, inside.width(), 1 << 20), Qt::TextWordWrap,
                                             label->text());
        EXPECT_LE(need.width(), inside.width());
        EXPECT_LE(need.height(), inside.height());
        EXPECT_TRUE(label->font().bold());
        const std::string shown = label->text().toStdString();
        EXPECT_EQ(label->text().left(8), w.inputCaption().left(8)) << shown;
        if (row.endShown) {
            EXPECT_TRUE(label->text().endsWith("- not real signals")) << shown;
            if (row.choice.startsWith("WAV"))
                EXPECT_TRUE(label->text().contains("/beacons-2024-06-01.wav: cannot be opened"))
                    << shown;
            else
                EXPECT_EQ(label->text(), w.inputCaption());
        } else {
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << shown;
        }
        // Drawn in the warning colour.
        const QImage shot = w.grab().toImage();
        const QRgb banner = shot.pixel(label->geometry().left() + 1, label->geometry().top() + 1);
        EXPECT_GT(qRed(banner), 150);
        EXPECT_LT(qGreen(banner), 40);
        if (!shots.isEmpty())
            shot.save(QDir(shots).filePath(QString::fromLatin1(row.name) + ".png"));
        w.StopSoundCard();
    }
}

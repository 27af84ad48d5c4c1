// Several sound card inputs at once, through the real capture path: five
// receivers, one per band, on three inputs of a PulseAudio daemon of the
// test's own (the left and the right channel of two stereo inputs, and a mono
// one). Each input is played what a radio on its bands would hear at that
// very moment; every band's reports come out right, at once, each from its
// own channel. Run by pulse_bands_test.sh, which starts the daemon and passes
// the sinks and inputs in the environment.
#include "AudioSource.h"
#include "BeaconSignalModel.h"
#include "BeaconTables.h"
#include "Clock.h"
#include "ReceiverSet.h"
#include "SlotMonitor.h"
#include "SoundCardSource.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <memory>
#include <vector>

using namespace beacons;
using namespace beacons::test;

namespace {

constexpr int kRate = 8000;
constexpr int kCentreHz = 800;

// Interleaved 16-bit PCM of one or two channels.
QByteArray stereoWav(const std::vector<float>& left, const std::vector<float>* right) {
    std::vector<float> frames;
    for (std::size_t i = 0; i < left.size(); ++i) {
        frames.push_back(left[i]);
        if (right)
            frames.push_back((*right)[i]);
    }
    return wav16(frames, kRate, right ? 2 : 1);
}

} // namespace

TEST(BandsCapture, FiveReceiversOnThreeInputsHearTheirOwnBandsAtOnce) {
    const QString sinkAB = qEnvironmentVariable("BEACONS_SINK_AB");
    const QString sinkCD = qEnvironmentVariable("BEACONS_SINK_CD");
    const QString sinkE = qEnvironmentVariable("BEACONS_SINK_E");
    const QString inputAB = qEnvironmentVariable("BEACONS_INPUT_AB");
    const QString inputCD = qEnvironmentVariable("BEACONS_INPUT_CD");
    const QString inputE = qEnvironmentVariable("BEACONS_INPUT_E");
    if (sinkAB.isEmpty())
        GTEST_SKIP() << "run by pulse_bands_test.sh";
    spin(10000, [&] {
        const QStringList inputs = availableAudioInputs();
        return inputs.contains(inputAB) && inputs.contains(inputCD) && inputs.contains(inputE);
    });
    ASSERT_TRUE(availableAudioInputs().contains(inputE))
        << availableAudioInputs().join(", ").toStdString();

    SystemClock clock;
    ReceiverSet set(nullptr, clock);
    ReceiverPlan plan;
    plan.mode = ReceiverMode::PerBand;
    plan.bandInputs = {soundCardChoiceText(inputAB, SoundCardSource::kLeftChannel),
                       soundCardChoiceText(inputAB, SoundCardSource::kRightChannel),
                       soundCardChoiceText(inputCD, SoundCardSource::kLeftChannel),
                       soundCardChoiceText(inputCD, SoundCardSource::kRightChannel), inputE};
    set.setAudioCentre(kCentreHz);
    set.apply(plan, false);
    std::vector<SlotReport> reports;
    std::vector<std::unique_ptr<SlotMonitor>> monitors;
    for (int k = 0; k < kBandCount; ++k) {
        Receiver* r = set.receiverOfBand(k);
        ASSERT_NE(r, nullptr);
        auto monitor = std::make_unique<SlotMonitor>();
        monitor->setBand(k);
        monitor->setCentre(kCentreHz);
        monitor->setSource(ReportSource::SoundCard, r->sourceName());
        QObject::connect(r, &Receiver::samples, monitor.get(), &SlotMonitor::feed);
        QObject::connect(monitor.get(), &SlotMonitor::reported,
                         [&](const SlotReport& report) { reports.push_back(report); });
        monitors.push_back(std::move(monitor));
    }
    set.start();
    for (int k = 0; k < kBandCount; ++k) {
        const Receiver* r = set.receiverOfBand(k);
        EXPECT_TRUE(r->isCapturing()) << "band " << k << ": " << r->state().failure.toStdString();
        EXPECT_FALSE(r->isSimulated()) << "band " << k;
    }
    spin(10000, [&] {
        for (int k = 0; k < kBandCount; ++k)
            if (!set.receiverOfBand(k)->audioSource() ||
                set.receiverOfBand(k)->audioSource()->samplesDelivered() == 0)
                return false;
        return true;
    });

    // What each band's radio hears from a second before the next slot that is
    // at least 3 s away to 22 s later: the beacons on the air then, at a fixed
    // level, each band in its own channel.
    const qint64 nowMs = clock.now().toMSecsSinceEpoch();
    const qint64 slotMs = (nowMs + 4000) / 10000 * 10000 + 10000;
    const qint64 playFromMs = slotMs - 1000;
    const int count = 23 * kRate;
    BeaconSignalModel::Options options;
    options.fixedLevelDb = 20.0;
    std::array<std::vector<float>, kBandCount> audio;
    for (int k = 0; k < kBandCount; ++k) {
        BeaconSignalModel model(options);
        audio[size_t(k)].resize(size_t(count));
        model.render(audio[size_t(k)].data(), count,
                     QDateTime::fromMSecsSinceEpoch(playFromMs, Qt::UTC),
                     bandDialFrequency(int16_t(k)) - kCentreHz);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("ab.wav"), stereoWav(audio[0], &audio[1])));
    ASSERT_TRUE(writeFile(dir.filePath("cd.wav"), stereoWav(audio[2], &audio[3])));
    ASSERT_TRUE(writeFile(dir.filePath("e.wav"), stereoWav(audio[4], nullptr)));

    spin(int(playFromMs - clock.now().toMSecsSinceEpoch()));
    std::vector<std::unique_ptr<QProcess>> players;
    for (const auto& [sink, file] :
         {std::pair{sinkAB, QStringLiteral("ab.wav")}, std::pair{sinkCD, QStringLiteral("cd.wav")},
          std::pair{sinkE, QStringLiteral("e.wav")}}) {
        auto play = std::make_unique<QProcess>();
        play->start(QStringLiteral("paplay"),
                    {QStringLiteral("--device=") + sink, dir.filePath(file)});
        ASSERT_TRUE(play->waitForStarted(5000));
        players.push_back(std::move(play));
    }
    // Both whole slots reported on every band (about 1.1 s after each ends).
    spin(int(slotMs + 24000 - clock.now().toMSecsSinceEpoch()), [&] {
        int done = 0;
        for (const SlotReport& r : reports)
            done += r.slotStartUtc * 1000 == slotMs + 10000 ? 1 : 0;
        return done >= kBandCount;
    });
    for (auto& play : players) {
        play->kill();
        play->waitForFinished(3000);
    }
    set.stop();

    for (const qint64 slot : {slotMs, slotMs + 10000}) {
        for (int k = 0; k < kBandCount; ++k) {
            SCOPED_TRACE(::testing::Message() << "band " << k << " slot " << slot / 1000);
            const auto found =
                std::find_if(reports.begin(), reports.end(), [&](const SlotReport& r) {
                    return r.band == k && r.slotStartUtc * 1000 == slot;
                });
            ASSERT_NE(found, reports.end());
            EXPECT_EQ(found->beacon, beaconOnAir(int(slot / 1000 % 180 / 10), k));
            EXPECT_TRUE(found->heard[0]);
            EXPECT_EQ(found->source, ReportSource::SoundCard);
            // Within the capture path's own delay of the keying's time.
            EXPECT_LT(std::abs(found->offsetMs), 400.0);
            std::printf("band %d %s: heard to level %d, 100 W %.1f dB, offset %+.0f ms\n", k,
                        kBeacons[size_t(found->beacon)].call, found->levelHeard(),
                        found->snrDashDb[0], found->offsetMs);
        }
    }
}

// The sound server going away under five running receivers (killed, as when
// it crashes): every band says its input stopped, none falls back to the
// simulated receiver, and nothing crashes. The audio stream's own device is
// deleted by the audio library as the stream fails; it used to be touched
// again as the receiver stopped its source.
TEST(BandsCapture, TheSoundServerGoingAwayStopsEveryBandWithoutACrash) {
    const QString inputAB = qEnvironmentVariable("BEACONS_INPUT_AB");
    const QString inputCD = qEnvironmentVariable("BEACONS_INPUT_CD");
    const QString inputE = qEnvironmentVariable("BEACONS_INPUT_E");
    const qint64 server = qEnvironmentVariable("BEACONS_PULSE_PID").toLongLong();
    if (inputAB.isEmpty() || server <= 0)
        GTEST_SKIP() << "run by pulse_bands_test.sh";
    spin(10000, [&] { return availableAudioInputs().contains(inputE); });
    ASSERT_TRUE(availableAudioInputs().contains(inputE));

    SystemClock clock;
    ReceiverSet set(nullptr, clock);
    ReceiverPlan plan;
    plan.mode = ReceiverMode::PerBand;
    plan.bandInputs = {soundCardChoiceText(inputAB, SoundCardSource::kLeftChannel),
                       soundCardChoiceText(inputAB, SoundCardSource::kRightChannel),
                       soundCardChoiceText(inputCD, SoundCardSource::kLeftChannel),
                       soundCardChoiceText(inputCD, SoundCardSource::kRightChannel), inputE};
    set.apply(plan, false);
    set.start();
    auto delivered = [&](int k) {
        const AudioSource* source = set.receiverOfBand(k)->audioSource();
        return source ? source->samplesDelivered() : quint64(0);
    };
    spin(10000, [&] {
        for (int k = 0; k < kBandCount; ++k)
            if (delivered(k) == 0)
                return false;
        return true;
    });
    for (int k = 0; k < kBandCount; ++k)
        ASSERT_GT(delivered(k), 0u) << "band " << k;

    ASSERT_EQ(::kill(pid_t(server), SIGKILL), 0);
    spin(10000, [&] {
        for (int k = 0; k < kBandCount; ++k)
            if (set.receiverOfBand(k)->isCapturing())
                return false;
        return true;
    });
    spin(500); // what the audio library still posts is handled
    for (int k = 0; k < kBandCount; ++k) {
        const Receiver* r = set.receiverOfBand(k);
        EXPECT_FALSE(r->isCapturing()) << "band " << k;
        EXPECT_FALSE(r->isSimulated()) << "band " << k;
        EXPECT_FALSE(r->state().failure.isEmpty()) << "band " << k;
    }
    set.stop();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

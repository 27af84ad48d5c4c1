// The live SDR path through a real SoapySDR module of the tests' own
// (TestSdrModule.cpp, found through SOAPY_SDR_PLUGIN_PATH) that streams a
// generated I/Q file in real time: the reports of the live audio agree with
// the analysis of the same file; a device that stalls, or is unplugged, is
// said and taken up again when it returns.
#include "SdrStream.h"
#include "BatchJobs.h"
#include "BeaconDetector.h"
#include "Clock.h"
#include "IqRecording.h"
#include "IqScene.h"
#include "Receiver.h"
#include "ReceiverSet.h"
#include "SdrInput.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace beacons;
using namespace beacons::test;

namespace {

using SteadyClock = std::chrono::steady_clock;

// What the stream said and gave, gathered from its thread.
struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> states;
    std::vector<std::pair<std::vector<float>, std::int64_t>> blocks; // band 0's
    std::int64_t audioMs = 0;                                        // audio of band 0 received, ms

    // Waits up to seconds for pred (called under the lock).
    template <typename Pred> bool waitFor(double seconds, Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), pred);
    }
    bool said(const std::string& start) {
        for (const std::string& s : states)
            if (s.rfind(start, 0) == 0)
                return true;
        return false;
    }
};

class SdrStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath("scene.cs16");
    }
    // Streams the file through the module; times by a clock that reads the
    // scene's start when the clock starts (t0_).
    std::unique_ptr<SdrStream> open(Heard& heard, double centre = 0.0) {
        SdrSettings settings;
        settings.deviceArgs = "driver=beaconstest,rate=64000,file=" + file_.toStdString();
        settings.rateHz = kRate;
        settings.centreHz = centre;
        // Modules are loaded before the clock starts, so that opening the
        // device takes no time the clock would count.
        EXPECT_EQ(findSdrDevices(settings.deviceArgs).size(), 1u);
        t0_ = SteadyClock::now();
        const auto t0 = t0_;
        auto stream = std::make_unique<SdrStream>(
            settings,
            [t0] {
                return kStartUtcMs + std::chrono::duration_cast<std::chrono::milliseconds>(
                                         SteadyClock::now() - t0)
                                         .count();
            },
            [&heard](int band, std::vector<float> samples, std::int64_t firstUtcMs) {
                std::lock_guard<std::mutex> lock(heard.mutex);
                if (band != 0)
                    return;
                heard.audioMs += std::int64_t(samples.size()) / 8;
                heard.blocks.emplace_back(std::move(samples), firstUtcMs);
                heard.changed.notify_all();
            },
            [&heard](bool, const std::string& text) {
                std::lock_guard<std::mutex> lock(heard.mutex);
                heard.states.push_back(text);
                heard.changed.notify_all();
            });
        stream->start();
        return stream;
    }
    void marker(const char* suffix, bool on) {
        QFile f(file_ + suffix);
        if (on)
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        else
            ASSERT_TRUE(f.remove());
    }
    // When, by that clock, the device took its first sample (the module
    // says so in a file beside the samples).
    qint64 deviceStartUtcMs() const {
        QFile f(file_ + ".started");
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const SteadyClock::time_point started{
            std::chrono::nanoseconds(f.readAll().trimmed().toLongLong())};
        return kStartUtcMs +
               std::chrono::duration_cast<std::chrono::milliseconds>(started - t0_).count();
    }
    QTemporaryDir dir_;
    QString file_;
    SteadyClock::time_point t0_;
};

} // namespace

TEST_F(SdrStreamTest, LiveReportsAgreeWithTheAnalysisOfTheSameIq) {
    constexpr double seconds = 24.0; // 2 s, two slots, 2 s
    const double centre = bestCentreHz(kRate, 800);
    write(file_, samples(scene(kRate, centre, seconds), "cs16"));
    Heard heard;
    auto stream = open(heard);
    EXPECT_DOUBLE_EQ(stream->centreHz(), centre);
    EXPECT_EQ(stream->bands(), std::vector<int>{0});
    ASSERT_TRUE(heard.waitFor(seconds + 10, [&] { return heard.audioMs >= 23500; }))
        << heard.audioMs;
    stream->stop();

    std::vector<SlotReport> live;
    BeaconDetector detector([&](const SlotReport& r) { live.push_back(r); });
    detector.setSource(ReportSource::SoundCard, QStringLiteral("SDR"));
    detector.setCentre(800);
    detector.setBand(0);
    detector.setActive(true);
    for (const auto& [block, at] : heard.blocks)
        detector.feed(block.data(), block.size(), at);
    detector.finish();

    QString why;
    auto reader = openRawIq(file_, centre, kRate, IqSampleFormat::Cs16, &why);
    ASSERT_TRUE(reader) << why.toStdString();
    // The device's samples begin when its stream started, a little after
    // the clock did: the recording analysed from that moment.
    const qint64 start = deviceStartUtcMs();
    ASSERT_GE(start, kStartUtcMs);
    const std::vector<SlotReport> analysed =
        analyseIqRecording(*reader, start, 800, ReportSource::WavFile, file_, {});
    ASSERT_EQ(analysed.size(), 2u);
    ASSERT_EQ(live.size(), analysed.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(live[i].slotStartUtc, analysed[i].slotStartUtc);
        EXPECT_EQ(live[i].beacon, analysed[i].beacon);
        EXPECT_EQ(live[i].heard, analysed[i].heard);
        EXPECT_TRUE(live[i].heard[0]);
        EXPECT_NEAR(live[i].snrDashDb[0], analysed[i].snrDashDb[0], 1.0);
        EXPECT_NEAR(live[i].offsetMs, analysed[i].offsetMs, 5.0);
        RecordProperty("slot" + std::to_string(i),
                       QStringLiteral("SNR %1/%2 dB, offset %3/%4 ms (live/recording)")
                           .arg(live[i].snrDashDb[0], 0, 'f', 2)
                           .arg(analysed[i].snrDashDb[0], 0, 'f', 2)
                           .arg(live[i].offsetMs, 0, 'f', 2)
                           .arg(analysed[i].offsetMs, 0, 'f', 2)
                           .toStdString());
        EXPECT_NEAR(live[i].frequencyHz, analysed[i].frequencyHz, 0.5);
    }
}

TEST_F(SdrStreamTest, AStalledOrUnpluggedDeviceIsSaidAndTakenUpAgain) {
    write(file_, samples(scene(kRate, bestCentreHz(kRate, 800), 30.0), "cs16"));
    struct Case {
        const char* marker;
        const char* said; // what the stream says while the marker is there
    };
    for (const Case& c : {Case{".stalled", "stopped delivering"}, Case{".unplugged", "failed"}}) {
        SCOPED_TRACE(c.marker);
        Heard heard;
        auto stream = open(heard);
        ASSERT_TRUE(heard.waitFor(5, [&] { return heard.audioMs >= 1000; }));
        marker(c.marker, true);
        ASSERT_TRUE(
            heard.waitFor(SdrStream::kStallMs / 1000.0 + 3, [&] { return heard.said(c.said); }));
        if (std::string(c.marker) == ".unplugged")
            // Opened again and again while it is away.
            EXPECT_TRUE(heard.waitFor(SdrStream::kRetryMs / 1000.0 + 3,
                                      [&] { return heard.said("cannot be opened"); }));
        std::int64_t before = 0;
        {
            std::lock_guard<std::mutex> lock(heard.mutex);
            before = heard.audioMs;
            heard.states.clear();
        }
        marker(c.marker, false);
        EXPECT_TRUE(heard.waitFor(SdrStream::kRetryMs / 1000.0 + 3, [&] {
            return heard.said("delivering") && heard.audioMs >= before + 500;
        }));
        stream->stop();
    }
}

// The SDR as band inputs of the receiver set, as the window sets it up: the
// band inside the span hears its channel, the one outside says so; a stall
// is said on the band and the channel is taken again when the device
// delivers.
TEST_F(SdrStreamTest, BandReceiversTakeTheirChannelsAndComeBackAfterAStall) {
    write(file_, samples(scene(kRate, bestCentreHz(kRate, 800), 40.0), "cs16"));
    MemorySettingsStore store;
    store.setValue("Properties", "SdrDevice",
                   QStringLiteral("driver=beaconstest,rate=64000,file=%1").arg(file_));
    store.setValue("Properties", "SdrRate", "64000");
    SystemClock clock;
    ReceiverSet set(&store, clock);
    set.setBandSourceFactory(sdrBandSources(&store, [] { return 800; }));
    ReceiverPlan plan;
    plan.mode = ReceiverMode::PerBand;
    plan.bandInputs = {"SDR", "SDR", "None", "None", "None"};
    set.apply(plan);
    set.start();
    const auto spin = [](int ms, const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && !done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    Receiver* inside = set.receiverOfBand(0);
    Receiver* outside = set.receiverOfBand(1);
    ASSERT_TRUE(inside && outside);
    ASSERT_TRUE(spin(8000, [&] { return inside->isCapturing() && inside->spectrumCount() > 3; }))
        << inside->state().failure.toStdString();
    EXPECT_FALSE(outside->isCapturing());
    EXPECT_TRUE(outside->state().failure.contains("does not hold 18 MHz"))
        << outside->state().failure.toStdString();

    QStringList failures;
    QObject::connect(inside, &Receiver::failed, [&](const QString& t) { failures << t; });
    marker(".stalled", true);
    ASSERT_TRUE(spin(SdrStream::kStallMs + 3000, [&] { return !inside->isCapturing(); }));
    EXPECT_TRUE(inside->state().failure.contains("stopped delivering"))
        << inside->state().failure.toStdString();
    EXPECT_FALSE(inside->isSimulated());
    EXPECT_EQ(failures.size(), 1);
    marker(".stalled", false);
    const int before = inside->spectrumCount();
    EXPECT_TRUE(spin(Receiver::kInputPollMs + 4000, [&] {
        return inside->isCapturing() && inside->spectrumCount() > before + 3;
    })) << inside->state().failure.toStdString();
    set.stop();
}

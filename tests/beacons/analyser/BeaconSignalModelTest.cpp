// The simulated receiver's signal: keying of a slot, levels, tuning, and what
// the analyser makes of it.
#include "BeaconSignalModel.h"
#include "BeaconTables.h"
#include "SignalAnalyser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace beacons;
using namespace beacons::test;

namespace {

// A local time `secondInCycle` seconds into a three-minute cycle (12:00:00 starts one).
QDateTime cycleTime(double secondInCycle) {
    const QDateTime start(QDate(2024, 6, 1), QTime(12, 0));
    return start.addMSecs(qint64(std::llround(secondInCycle * 1000)));
}

// Scaled bins after listening `seconds` ending at `end` with the receiver tuned to `tunedHz`.
SignalAnalyser::Bins listen(BeaconSignalModel& m, const QDateTime& end, double seconds,
                            int32_t tunedHz) {
    const int n = int(seconds * 8000);
    std::vector<float> x(static_cast<std::size_t>(n));
    m.render(x.data(), n, end.addMSecs(-qint64(seconds * 1000)), tunedHz);
    SignalAnalyser a;
    a.feed(x.data(), x.size());
    return a.bins();
}

} // namespace

TEST(BeaconSignalModel, TuningPicksTheBandAndTheAudioFrequency) {
    double audio = 0;
    EXPECT_EQ(BeaconSignalModel::bandHeard(14100000 - 800, &audio), 0);
    EXPECT_DOUBLE_EQ(audio, 800.0);
    EXPECT_EQ(BeaconSignalModel::bandHeard(28200000 - 1000, &audio), 4);
    EXPECT_DOUBLE_EQ(audio, 1000.0);
    EXPECT_EQ(BeaconSignalModel::bandHeard(14100000 + 100), -1); // beacon below the dial: not heard
    EXPECT_EQ(BeaconSignalModel::bandHeard(10000000), -1);       // WWV
    EXPECT_EQ(BeaconSignalModel::bandHeard(0), -1);
}

TEST(BeaconSignalModel, LevelsAreDeterministicAndSomeBeaconsAreNotHeard) {
    BeaconSignalModel a, b;
    int notHeard = 0;
    const qint64 t = cycleTime(0).toMSecsSinceEpoch();
    for (int beacon = 0; beacon < kBeaconCount; ++beacon)
        for (int band = 0; band < kBandCount; ++band) {
            const double la = a.levelDb(beacon, band, t);
            const double lb = b.levelDb(beacon, band, t);
            if (std::isnan(la)) {
                EXPECT_TRUE(std::isnan(lb));
                ++notHeard;
                continue;
            }
            EXPECT_DOUBLE_EQ(la, lb);
            EXPECT_GT(la, -10.0);
            EXPECT_LT(la, 50.0);
            // Fading is slow: over a one-second dash the level moves less
            // than 1 dB, but over an hour it moves by more than 5 dB.
            EXPECT_LT(std::abs(a.levelDb(beacon, band, t + 1000) - la), 1.0);
            double lo = la, hi = la;
            for (int m = 0; m < 60; ++m) {
                const double l = a.levelDb(beacon, band, t + m * 60000);
                lo = std::min(lo, l);
                hi = std::max(hi, l);
            }
            EXPECT_GT(hi - lo, 5.0);
        }
    EXPECT_GE(notHeard, 9); // about a quarter of 90
    EXPECT_LE(notHeard, 40);
}

TEST(BeaconSignalModel, OnAirBeaconsCarrierSitsAtTheAudioCentreInTheDashSeconds) {
    // Find a slot on band 0 whose beacon is heard well; tuned 14100000 - 800,
    // its carrier is at 800 Hz, bin 205.
    BeaconSignalModel m;
    int slot = -1;
    for (int s = 0; s < 18 && slot < 0; ++s) {
        const double level =
            m.levelDb(beaconOnAir(s, 0), 0, cycleTime(s * 10 + 3).toMSecsSinceEpoch());
        if (!std::isnan(level) && level > 24)
            slot = s;
    }
    ASSERT_GE(slot, 0);
    const int32_t tuned = 14100000 - 800;
    // 100 W dash: listen from 0.05 s after its start to 0.05 s before its end.
    const double dashEnd = keying::dashStart(beaconOnAir(slot, 0), 0) + 0.95;
    SignalAnalyser::Bins bins = listen(m, cycleTime(slot * 10 + dashEnd), 0.9, tuned);
    EXPECT_GE(bins[205], bins[204]);
    EXPECT_GE(bins[205], bins[206]);
    EXPECT_EQ(argmax(bins, 1, 1023) / 3, 205 / 3); // at 255 the peak may be flat
    EXPECT_GE(bins[205], 140);
    // Second 9: nothing but noise.
    bins = listen(m, cycleTime(slot * 10 + 9.99), 0.95, tuned);
    EXPECT_LE(bins[205], 60);
    EXPECT_LE(bins[204], 60);
    EXPECT_LE(bins[206], 60);
    // Tuned 200 Hz higher, the carrier moves to 600 Hz (bin 154).
    bins = listen(m, cycleTime(slot * 10 + dashEnd), 0.9, tuned + 200);
    EXPECT_GE(bins[154], 140);
    EXPECT_LE(bins[205], 60);
    // Off the beacon bands: noise only.
    bins = listen(m, cycleTime(slot * 10 + dashEnd), 0.9, 10000000);
    EXPECT_LT(*std::max_element(bins.begin() + 2, bins.end() - 2), 100);
}

TEST(BeaconSignalModel, AFixedLevelMakesEveryBeaconHeard) {
    BeaconSignalModel::Options o;
    o.fixedLevelDb = 20;
    BeaconSignalModel m(o);
    for (int s = 0; s < 18; ++s) {
        const double dashEnd = keying::dashStart(beaconOnAir(s, 1), 0) + 0.95;
        const SignalAnalyser::Bins bins =
            listen(m, cycleTime(s * 10 + dashEnd), 0.9, 18110000 - 800);
        EXPECT_GE(bins[205], 120) << "slot " << s;
    }
}

namespace {

// Amplitude and phase (radians) of the `hz` component of x, by projection on
// a sine and a cosine; x is taken to start at phase 0 of both.
double toneAmplitude(const std::vector<float>& x, double hz) {
    double s = 0, c = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double arg = 2.0 * kPi * hz * double(i) / 8000.0;
        s += x[i] * std::sin(arg);
        c += x[i] * std::cos(arg);
    }
    return 2.0 * std::hypot(s, c) / double(x.size());
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(to - from));
}

} // namespace

TEST(BeaconSignalModel, RendersTheKeyingTableOnTheClock) {
    BeaconSignalModel::Options o;
    o.fixedLevelDb = 80.0; // even the 0.1 W dash stands far above the noise
    BeaconSignalModel m(o);
    const double amplitude = BeaconSignalModel::carrierAmplitude(80.0, o.noiseRms);
    for (int slot : {2, 6}) { // W6WX and JA2IGY on 14 MHz
        const int beacon = beaconOnAir(slot, 0);
        SCOPED_TRACE(kBeacons[static_cast<std::size_t>(beacon)].call);
        std::vector<float> x(80000);
        m.render(x.data(), int(x.size()), cycleTime(slot * 10), 14100000 - 800);
        const auto& keys = keying::intervals(beacon);
        auto sample = [](double t) { return std::size_t(std::llround(t * 8000)); };
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const KeyInterval& k = keys[i];
            const double want = amplitude * keying::stepAmplitude(k.powerStep) / std::sqrt(2.0);
            EXPECT_NEAR(rms(x, sample(k.start + 0.006), sample(k.end)), want, 0.03 * want) << i;
            const double gapEnd = i + 1 < keys.size() ? keys[i + 1].start : 10.0;
            EXPECT_LT(rms(x, sample(k.end + 0.006), sample(gapEnd)), 0.06) << i;
        }
    }
}

TEST(BeaconSignalModel, LevelsGivenAsSnrIn2500HzAreWhatTheCarrierMeasures) {
    for (double snr : {-20.0, 0.0, 10.0}) {
        SCOPED_TRACE(snr);
        BeaconSignalModel::Options o;
        o.fixedLevelDb = BeaconSignalModel::levelDbForSnr2500(snr);
        BeaconSignalModel m(o);
        EXPECT_NEAR(BeaconSignalModel::snr2500ForLevelDb(o.fixedLevelDb), snr, 1e-12);
        // The whole 100 W dash of W6WX (slot 2 on 14 MHz), carrier at 800 Hz.
        const double start = keying::dashStart(2, 0);
        std::vector<float> x(8000);
        m.render(x.data(), 8000, cycleTime(20 + start), 14100000 - 800);
        const double a = toneAmplitude(x, 800.0);
        const double measured = 10 * std::log10(a * a / 2 / (o.noiseRms * o.noiseRms * 0.625));
        EXPECT_NEAR(measured, snr, snr < -10 ? 1.5 : 0.3);
    }
}

TEST(BeaconSignalModel, FadingMovesTheLevelFromSlotToSlotAroundTheSameMean) {
    auto dashAmplitudes = [](double spreadHz) {
        BeaconSignalModel::Options o;
        o.fixedLevelDb = 40.0;
        o.fadingSpreadHz = spreadHz;
        BeaconSignalModel m(o);
        std::vector<double> out;
        for (int n = 0; n < 36; ++n) { // two cycles on 14 MHz
            const int slot = n % 18;
            const double start = keying::dashStart(beaconOnAir(slot, 0), 0);
            std::vector<float> x(4000); // the middle half-second of the dash
            m.render(x.data(), 4000, cycleTime(n * 10 + start + 0.25), 14100000 - 800);
            out.push_back(toneAmplitude(x, 800.0));
        }
        return out;
    };
    const std::vector<double> steady = dashAmplitudes(0.0);
    const std::vector<double> faded = dashAmplitudes(0.3);
    double steadyPower = 0, fadedPower = 0, lo = 1e9, hi = 0;
    for (std::size_t i = 0; i < steady.size(); ++i) {
        steadyPower += steady[i] * steady[i];
        fadedPower += faded[i] * faded[i];
        lo = std::min(lo, faded[i]);
        hi = std::max(hi, faded[i]);
    }
    EXPECT_NEAR(*std::min_element(steady.begin(), steady.end()),
                *std::max_element(steady.begin(), steady.end()), 0.05 * steady[0]);
    EXPECT_GT(20 * std::log10(hi / lo), 10.0) << "a Rayleigh channel fades deeply";
    EXPECT_NEAR(10 * std::log10(fadedPower / steadyPower), 0.0, 2.5);
}

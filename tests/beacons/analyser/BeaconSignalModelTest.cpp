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

TEST(BeaconSignalModel, EveryBeaconsHighPowerDashCoversSecondThreeAndSecondNineIsSilent) {
    for (int b = 0; b < kBeaconCount; ++b) {
        const auto& keys = BeaconSignalModel::keying(b);
        ASSERT_EQ(keys.size() >= 5, true);
        // The last four intervals are the dashes.
        const auto* dash = &keys[keys.size() - 4];
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(dash[d].powerStep, d);
            EXPECT_DOUBLE_EQ(dash[d].end - dash[d].start, 1.0);
        }
        EXPECT_LE(dash[0].start, 3.0) << kBeacons[b].call;
        EXPECT_GE(dash[0].end, 4.0) << kBeacons[b].call;
        // The callsign ends before the first dash, with a letter gap.
        const auto& lastElement = keys[keys.size() - 5];
        EXPECT_LE(lastElement.end + 3 * BeaconSignalModel::callsignElementSeconds(b),
                  dash[0].start + 1e-9)
            << kBeacons[b].call;
        EXPECT_DOUBLE_EQ(keys.front().start, 0.0);
        for (double t = 3.006; t < 4.0; t += 0.01) // full 100 W through second 3
            EXPECT_DOUBLE_EQ(BeaconSignalModel::envelope(b, t), 1.0)
                << kBeacons[b].call << " " << t;
        for (double t = 7.7; t < 10.0; t += 0.01)
            EXPECT_EQ(BeaconSignalModel::envelope(b, t), 0.0) << kBeacons[b].call << " " << t;
    }
}

TEST(BeaconSignalModel, DashesStepDownTenDb) {
    const double mid[4] = {3.5, 4.7, 5.9, 7.1};
    for (int d = 0; d < 4; ++d)
        EXPECT_NEAR(20 * std::log10(BeaconSignalModel::envelope(0, mid[d])), -10.0 * d, 1e-9);
}

TEST(BeaconSignalModel, CallsignsAreMorseAt22WpmWhereTheyFit) {
    EXPECT_NEAR(BeaconSignalModel::kElementSeconds, 0.0545, 0.0005);
    // "VE8AT": ...- . ---.. .- -  -> 4 + 1 + 5 + 2 + 1 = 13 elements at 22 wpm.
    const int ve8at = 1;
    EXPECT_DOUBLE_EQ(BeaconSignalModel::callsignElementSeconds(ve8at),
                     BeaconSignalModel::kElementSeconds);
    EXPECT_EQ(BeaconSignalModel::keying(ve8at).size(), 13u + 4u);
    const auto& k = BeaconSignalModel::keying(ve8at);
    const double e = BeaconSignalModel::kElementSeconds;
    EXPECT_NEAR(k[0].end - k[0].start, e, 1e-12);     // V: dot
    EXPECT_NEAR(k[3].end - k[3].start, 3 * e, 1e-12); // V: dash
    EXPECT_NEAR(k[4].start - k[3].end, 3 * e, 1e-12); // letter gap
    // The longest callsign, JA2IGY, is keyed faster so that it fits.
    EXPECT_LT(BeaconSignalModel::callsignElementSeconds(6), BeaconSignalModel::kElementSeconds);
    EXPECT_GT(BeaconSignalModel::callsignElementSeconds(6), 0.039);
}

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
    // 100 W dash: listen 3.05..3.95 s into the slot.
    SignalAnalyser::Bins bins = listen(m, cycleTime(slot * 10 + 3.95), 0.9, tuned);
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
    bins = listen(m, cycleTime(slot * 10 + 3.95), 0.9, tuned + 200);
    EXPECT_GE(bins[154], 140);
    EXPECT_LE(bins[205], 60);
    // Off the beacon bands: noise only.
    bins = listen(m, cycleTime(slot * 10 + 3.95), 0.9, 10000000);
    EXPECT_LT(*std::max_element(bins.begin() + 2, bins.end() - 2), 100);
}

TEST(BeaconSignalModel, AFixedLevelMakesEveryBeaconHeard) {
    BeaconSignalModel::Options o;
    o.fixedLevelDb = 20;
    BeaconSignalModel m(o);
    for (int s = 0; s < 18; ++s) {
        const SignalAnalyser::Bins bins = listen(m, cycleTime(s * 10 + 3.95), 0.9, 18110000 - 800);
        EXPECT_GE(bins[205], 120) << "slot " << s;
    }
}

// The keying table: callsign timing, the dashes after a word gap, the power
// steps and the ramps, against element counts worked out by hand.
#include "BeaconKeying.h"
#include "BeaconTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace beacons;

namespace {

int beaconIndex(const char* call) {
    for (int b = 0; b < kBeaconCount; ++b)
        if (std::strcmp(kBeacons[static_cast<std::size_t>(b)].call, call) == 0)
            return b;
    return -1;
}

struct CallRow {
    const char* call;
    int keyedElements; // dots and dashes of the callsign
    int callUnits;     // length of the callsign in elements, gaps within it included
};

// W6WX: W .-- 9, 6 -.... 11, W 9, X -..- 11, three letter gaps 9: 49 units.
// JA2IGY: J 13, A 5, 2 ..--- 15, I 3, G 9, Y 13, five letter gaps 15: 73 units.
// 4S7B: 4 ....- 11, S 5, 7 --... 13, B 9, three letter gaps 9: 47 units.
// RR9O: R 7, R 7, 9 ----. 17, O 11, three letter gaps 9: 51 units.
// VE8AT: V ...- 9, E 1, 8 ---.. 15, A 5, T 3, four letter gaps 12: 45 units.
const CallRow kCallRows[] = {
    {"W6WX", 15, 49}, {"JA2IGY", 20, 73}, {"4S7B", 17, 47}, {"RR9O", 14, 51}, {"VE8AT", 13, 45},
};

} // namespace

TEST(BeaconKeying, FirstDashFollowsTheCallsignAfterAWordGap) {
    for (const CallRow& row : kCallRows) {
        SCOPED_TRACE(row.call);
        const int b = beaconIndex(row.call);
        ASSERT_GE(b, 0);
        const auto& keys = keying::intervals(b);
        ASSERT_EQ(keys.size(), std::size_t(row.keyedElements + 4));
        const auto& lastElement = keys[keys.size() - 5];
        EXPECT_NEAR(lastElement.end, row.callUnits * 0.054, 1e-9);
        EXPECT_NEAR(keying::dashStart(b, 0), (row.callUnits + 7) * 0.054, 1e-9);
    }
    // The extremes of the network: the earliest first dash (VE8AT and OA4B)
    // and the latest, JA2IGY's, whose last dash ends 8.806 s into the slot.
    for (int b = 0; b < kBeaconCount; ++b) {
        EXPECT_GE(keying::dashStart(b, 0), 2.808 - 1e-9) << kBeacons[std::size_t(b)].call;
        EXPECT_LE(keying::keyingEnd(b), 8.806 + 1e-9) << kBeacons[std::size_t(b)].call;
    }
    EXPECT_NEAR(keying::dashStart(beaconIndex("OA4B"), 0), 2.808, 1e-9);
    EXPECT_NEAR(keying::dashStart(beaconIndex("JA2IGY"), 0), 4.320, 1e-9);
    EXPECT_NEAR(keying::keyingEnd(beaconIndex("JA2IGY")), 8.806, 1e-9);
}

TEST(BeaconKeying, EveryTurnIsCallsignThenFourOneSecondDashesAtFallingPower) {
    for (int b = 0; b < kBeaconCount; ++b) {
        SCOPED_TRACE(kBeacons[static_cast<std::size_t>(b)].call);
        const auto& keys = keying::intervals(b);
        ASSERT_GE(keys.size(), 5u);
        EXPECT_DOUBLE_EQ(keys.front().start, 0.0);
        const std::size_t firstDash = keys.size() - 4;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const KeyInterval& k = keys[i];
            const double length = k.end - k.start;
            if (i < firstDash) {
                EXPECT_EQ(k.dash, -1);
                EXPECT_EQ(k.powerStep, 0);
                // A dot or a Morse dash; after it a gap of 1, 3 or 7 elements.
                EXPECT_TRUE(std::abs(length - 0.054) < 1e-9 || std::abs(length - 0.162) < 1e-9)
                    << length;
                const double gap = keys[i + 1].start - k.end;
                const double want = i + 1 == firstDash ? 0.378 : gap < 0.1 ? 0.054 : 0.162;
                EXPECT_NEAR(gap, want, 1e-9);
            } else {
                const int d = int(i - firstDash);
                EXPECT_EQ(k.dash, d);
                EXPECT_EQ(k.powerStep, d);
                EXPECT_NEAR(length, 1.0, 1e-12);
                if (d > 0) {
                    EXPECT_NEAR(k.start - keys[i - 1].end, 0.162, 1e-9);
                }
                const double middle = 0.5 * (k.start + k.end);
                EXPECT_NEAR(20 * std::log10(keying::envelope(b, middle)), -10.0 * d, 1e-9);
            }
        }
        // Second 9 is silent for every beacon, and nothing is keyed before 0.
        for (double t = 9.0; t < 10.0; t += 0.01)
            EXPECT_EQ(keying::envelope(b, t), 0.0) << t;
        EXPECT_EQ(keying::envelope(b, -0.001), 0.0);
    }
}

TEST(BeaconKeying, EdgesAreFiveMillisecondRaisedCosineRamps) {
    const int b = beaconIndex("W6WX");
    const KeyInterval first = keying::intervals(b).front();
    EXPECT_EQ(keying::envelope(b, first.start), 0.0);
    EXPECT_NEAR(keying::envelope(b, first.start + 0.0025), 0.5, 1e-9);
    EXPECT_NEAR(keying::envelope(b, first.start + 0.005), 1.0, 1e-9);
    EXPECT_NEAR(keying::envelope(b, first.end), 1.0, 1e-9);
    EXPECT_NEAR(keying::envelope(b, first.end + 0.0025), 0.5, 1e-9);
    EXPECT_EQ(keying::envelope(b, first.end + 0.005), 0.0);
}

TEST(BeaconKeying, IndexesOutsideTheTablesGiveNothing) {
    EXPECT_TRUE(keying::intervals(-1).empty());
    EXPECT_TRUE(keying::intervals(kBeaconCount).empty());
    EXPECT_EQ(keying::envelope(kBeaconCount, 3.5), 0.0);
    EXPECT_TRUE(std::isnan(keying::dashStart(0, 4)));
    EXPECT_TRUE(std::isnan(keying::dashStart(-1, 0)));
    EXPECT_TRUE(std::isnan(keying::keyingEnd(18)));
    EXPECT_EQ(keying::stepAmplitude(4), 0.0);
    EXPECT_EQ(keying::stepAmplitude(-1), 0.0);
}

#include "BeaconTables.h"

#include <gtest/gtest.h>

#include <set>

using namespace beacons;

namespace {

struct ScheduleRow {
    const char* name;
    int minute, second, band;
    int secondInSlot, slot, beacon, waterfall;
    const char* call;
};

const ScheduleRow kScheduleRows[] = {
    {"first_slot_band0", 0, 5, 0, 5, 0, 0, 0, "4U1UN"},
    {"first_slot_band1", 0, 5, 1, 5, 0, 17, 18, "YV5B"},
    {"first_slot_band4", 0, 5, 4, 5, 0, 14, 72, "CS3B"},
    {"second_slot_band1", 0, 15, 1, 5, 1, 0, 19, "4U1UN"},
    {"mid_cycle_band0", 34, 56, 0, 6, 11, 11, 11, "5Z4B"},
    {"mid_cycle_band2", 34, 56, 2, 6, 11, 9, 47, "4S7B"},
    {"mid_cycle_band4", 34, 56, 4, 6, 11, 7, 83, "RR9O"},
    {"last_second_of_day", 59, 59, 0, 9, 17, 17, 17, "YV5B"},
    {"end_of_cycle", 2, 59, 0, 9, 17, 17, 17, "YV5B"},
    {"cycle_restarts", 3, 0, 0, 0, 0, 0, 0, "4U1UN"},
};

} // namespace

TEST(Schedule, WorkedExamples) {
    for (const auto& row : kScheduleRows) {
        SCOPED_TRACE(row.name);
        const SlotPosition pos = slotPosition(row.minute, row.second);
        EXPECT_EQ(pos.secondInSlot, row.secondInSlot);
        EXPECT_EQ(pos.slot, row.slot);
        const int beacon = beaconOnAir(pos.slot, row.band);
        EXPECT_EQ(beacon, row.beacon);
        EXPECT_STREQ(kBeacons[beacon].call, row.call);
        EXPECT_EQ(waterfallOfSlot(pos.slot, row.band), row.waterfall);
        EXPECT_EQ(waterfallOf(beacon, row.band), row.waterfall);
    }
}

TEST(Schedule, LastSlotHandsOverToNextBandExceptFromTheTop) {
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(beaconOnAir(17, k), beaconOnAir(0, k + 1)) << "band " << k;
    EXPECT_EQ(beaconOnAir(17, 4), 13);
    EXPECT_NE(beaconOnAir(17, 4), beaconOnAir(0, 0));
}

TEST(Waterfalls, EachBandIsAPermutationOfItsEighteenNumbers) {
    for (int k = 0; k < kBandCount; ++k) {
        std::set<int> seen;
        for (int b = 0; b < kBeaconCount; ++b) {
            const int w = waterfallOf(b, k);
            EXPECT_GE(w, 18 * k);
            EXPECT_LE(w, 18 * k + 17);
            seen.insert(w);
        }
        EXPECT_EQ(seen.size(), 18u) << "band " << k;
    }
}

TEST(Waterfalls, WrapAroundColumnsAndTable) {
    EXPECT_EQ(waterfallOf(14, 4), 72);
    EXPECT_EQ(waterfallOf(15, 3), 54);
    EXPECT_EQ(waterfallOf(16, 2), 36);
    EXPECT_EQ(waterfallOf(17, 1), 18);
    EXPECT_EQ(waterfallOf(0, 4), 76);

    BeaconTables t;
    t.fill();
    EXPECT_EQ(t.beaconCall[4], "ZL6B");
    EXPECT_EQ(t.beaconGrid[4], "QE88tw");
    EXPECT_EQ(t.beaconMapX[4], 8040);
    EXPECT_EQ(t.beaconMapY[1], 165);
    EXPECT_EQ(t.waterfallOf[17][1], 18);
    EXPECT_EQ(t.beaconDistKm[0], 0);
}

TEST(Bands, TableAndIndexesOutsideIt) {
    const int32_t dial[] = {14100000, 18110000, 21150000, 24930000, 28200000};
    const char* names[] = {"14MHz", "18MHz", "21MHz", "24MHz", "28MHz"};
    for (int16_t k = 0; k < 5; ++k) {
        EXPECT_EQ(bandDialFrequency(k), dial[k]);
        EXPECT_EQ(bandName(k), names[k]);
    }
    EXPECT_EQ(bandCheckCaption(0), "14 Mhz");
    EXPECT_EQ(bandTabCaption(0), "14 MHz");
    for (int16_t bad : {int16_t(5), int16_t(-1), int16_t(32767), int16_t(-32768)}) {
        EXPECT_EQ(bandDialFrequency(bad), 0) << bad;
        EXPECT_TRUE(bandName(bad).isEmpty()) << bad;
    }
}

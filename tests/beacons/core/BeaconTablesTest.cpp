#include "BeaconTables.h"

#include <gtest/gtest.h>

#include <cmath>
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

// Where each beacon stands, as the beacon network publishes it (degrees, north
// and east positive).
struct Site {
    const char* call;
    const char* place;
    double latitude, longitude;
};

const Site kSites[] = {
    {"4U1UN", "New York", 40.75, -73.97},       {"VE8AT", "Eureka", 79.99, -85.93},
    {"W6WX", "Mt Umunhum", 37.16, -121.90},     {"KH6WO", "Oahu", 21.64, -157.92},
    {"ZL6B", "Masterton", -41.07, 175.65},      {"VK6RBP", "Rolystone", -32.10, 116.05},
    {"JA2IGY", "Mt Asama, Mie", 34.45, 136.78}, {"RR9O", "Novosibirsk", 54.98, 82.90},
    {"VR2HK", "Hong Kong", 22.27, 114.15},      {"4S7B", "Colombo", 6.90, 79.87},
    {"ZS6DN", "Pretoria", -25.90, 28.27},       {"5Z4B", "Kilifi", -3.63, 39.85},
    {"4X6TU", "Tel Aviv", 32.05, 34.78},        {"OH2B", "Lohja", 60.30, 24.00},
    {"CS3B", "Madeira", 32.80, -17.00},         {"LU4AA", "Buenos Aires", -34.62, -58.37},
    {"OA4B", "Lima", -12.07, -76.95},           {"YV5B", "Caracas", 10.50, -66.90},
};

// The centre of a six-character locator's subsquare, worked out here apart from
// the signal library so that the check does not share its arithmetic.
std::pair<double, double> locatorCentre(const char* grid) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    const double longitude = (upper(grid[0]) - 'A') * 20.0 - 180.0 + (grid[2] - '0') * 2.0 +
                             (upper(grid[4]) - 'A') * 5.0 / 60.0 + 2.5 / 60.0;
    const double latitude = (upper(grid[1]) - 'A') * 10.0 - 90.0 + (grid[3] - '0') * 1.0 +
                            (upper(grid[5]) - 'A') * 2.5 / 60.0 + 1.25 / 60.0;
    return {latitude, longitude};
}

// Great-circle distance in km on a sphere of the Earth's mean radius.
double distanceKm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kRadiusKm = 6371.0;
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double h = std::pow(std::sin((lat2 - lat1) * kRad / 2), 2) +
                     std::cos(lat1 * kRad) * std::cos(lat2 * kRad) *
                         std::pow(std::sin((lon2 - lon1) * kRad / 2), 2);
    return 2 * kRadiusKm * std::asin(std::sqrt(h));
}

} // namespace

// A wrong field or square letter puts a beacon thousands of kilometres away (ZS6DN
// once stood in the Indian Ocean, JA2IGY in China, ZL6B in the Tasman Sea) and
// turns the bearing a rotator is sent to. The bound lets through a subsquare a
// few hundred kilometres off, as YV5B's table locator FK90bk is (about 550 km
// east of Caracas, a bearing error of a few degrees), and catches every error of
// a field or a square.
TEST(Beacons, EachLocatorLiesAtItsPublishedSite) {
    constexpr double kBoundKm = 600.0;
    ASSERT_EQ(std::size(kSites), size_t(kBeaconCount));
    for (int b = 0; b < kBeaconCount; ++b) {
        const Site& site = kSites[b];
        SCOPED_TRACE(site.call);
        ASSERT_STREQ(kBeacons[b].call, site.call);
        const auto [latitude, longitude] = locatorCentre(kBeacons[b].grid);
        EXPECT_LT(distanceKm(latitude, longitude, site.latitude, site.longitude), kBoundKm)
            << kBeacons[b].grid << " is not at " << site.place;
    }
}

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
    EXPECT_EQ(t.beaconGrid[4], "RE78tw");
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

// The map's hit test, the five-band display's caption and sources, and the
// committed map picture under the beacon markers.

#include "WorldMapCode.h"
#include "BeaconTables.h"

#include <QImage>
#include <gtest/gtest.h>

namespace beacons {
namespace {

BeaconTables filledTables() {
    BeaconTables tables;
    tables.fill();
    return tables;
}

constexpr int kTwipsPerPixel = 15;
// picWorld is 8535 x 4600 twips.
constexpr int16_t kBoxWidth = 8535;
constexpr int16_t kBoxHeight = 4600;

TEST(BeaconHitTest, SquareOfTwiceTheHalfSizeCutToTheBox) {
    struct Row {
        const char* name;
        int16_t beaconX, beaconY, clickX, clickY, boxWidth, boxHeight;
        bool hit;
    };
    const Row rows[] = {
        {"centre", 2115, 1710, 2115, 1710, kBoxWidth, kBoxHeight, true},
        {"200 left", 2115, 1710, 1915, 1710, kBoxWidth, kBoxHeight, true},
        {"200 right", 2115, 1710, 2315, 1710, kBoxWidth, kBoxHeight, true},
        {"200 above", 2115, 1710, 2115, 1510, kBoxWidth, kBoxHeight, true},
        {"200 below", 2115, 1710, 2115, 1910, kBoxWidth, kBoxHeight, true},
        {"corner", 2115, 1710, 2315, 1910, kBoxWidth, kBoxHeight, true},
        {"201 left", 2115, 1710, 1914, 1710, kBoxWidth, kBoxHeight, false},
        {"201 right", 2115, 1710, 2316, 1710, kBoxWidth, kBoxHeight, false},
        {"201 above", 2115, 1710, 2115, 1509, kBoxWidth, kBoxHeight, false},
        {"201 below", 2115, 1710, 2115, 1911, kBoxWidth, kBoxHeight, false},
        {"VE8AT top edge", 2235, 165, 2235, 0, kBoxWidth, kBoxHeight, true},
        {"VE8AT above the box", 2235, 165, 2235, -1, kBoxWidth, kBoxHeight, false},
        {"VE8AT 200 below", 2235, 165, 2235, 365, kBoxWidth, kBoxHeight, true},
        {"VE8AT 201 below", 2235, 165, 2235, 366, kBoxWidth, kBoxHeight, false},
        {"cut at the right edge", 8500, 1000, 8600, 1000, kBoxWidth, kBoxHeight, false},
        {"cut at the bottom edge", 1000, 4500, 1000, 4601, kBoxWidth, kBoxHeight, false},
        {"no wrap near the 16-bit limit", 32700, 1000, 32750, 1000, 32767, kBoxHeight, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(beaconHit(200, r.beaconX, r.beaconY, r.clickX, r.clickY, r.boxWidth, r.boxHeight),
                  r.hit)
            << r.name;
}

TEST(BeaconAtPressTest, FindsEachBeaconAtItsMarker) {
    const BeaconTables tables = filledTables();
    for (int i = 0; i < kBeaconCount; ++i)
        EXPECT_EQ(beaconAtPress(tables, kBeacons[i].mapX, kBeacons[i].mapY, kBoxWidth, kBoxHeight),
                  i)
            << kBeacons[i].call;
}

TEST(BeaconAtPressTest, PressBetweenBeaconsOrRoundedOutsideFindsNone) {
    const BeaconTables tables = filledTables();
    struct Row {
        const char* name;
        double x, y;
        int beacon;
    };
    // 4U1UN sits at (2115, 1710); its square spans x 1915..2315.
    const Row rows[] = {
        {"mid Atlantic", 3000.0, 3000.0, -1},
        {"top left corner", 0.0, 0.0, -1},
        {"2314.5 rounds to 2314, inside", 2314.5, 1710.0, 0},
        {"2315.5 rounds to 2316, outside", 2315.5, 1710.0, -1},
        {"1914.5 rounds to 1914, outside", 1914.5, 1710.0, -1},
        {"1915.5 rounds to 1916, inside", 1915.5, 1710.0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(beaconAtPress(tables, r.x, r.y, kBoxWidth, kBoxHeight), r.beacon) << r.name;
}

TEST(WorldByCallCaptionTest, CallDistanceAndBearingByteForByte) {
    BeaconTables tables = filledTables();
    tables.beaconDistKm[0] = 4112;
    tables.beaconBearingSP[0] = 69;
    EXPECT_EQ(worldByCallCaption(tables, 0).toLatin1(),
              QByteArray("4U1UN    Dist: 4112 km    Bearing: 69 deg"));
    // Before any usable locator: zeros, each still with its leading blank.
    EXPECT_EQ(worldByCallCaption(tables, 17).toLatin1(),
              QByteArray("YV5B    Dist: 0 km    Bearing: 0 deg"));
}

TEST(WaterfallsForWorldDisplayTest, ClearedBandsKeepTheirDisplay) {
    const BeaconTables tables = filledTables();
    struct Row {
        const char* name;
        int beacon;
        std::array<int, kBandCount> boxes;
        std::array<int, kBandCount> sources;
    };
    const Row rows[] = {
        {"YV5B on 14 and 18 MHz only", 17, {1, 1, 0, 0, 0}, {17, 18, -1, -1, -1}},
        {"grey counts as enabled", 0, {2, 0, 0, 0, 1}, {0, -1, -1, -1, 76}},
        {"all bands", 14, {1, 1, 1, 1, 1}, {14, 33, 52, 71, 72}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(waterfallsForWorldDisplay(tables, r.beacon, r.boxes), r.sources) << r.name;
}

// The scan scheduler paints an old marker over in the sea colour for KH6WO,
// 4S7B and CS3B and in the land colour for every other beacon; the map must
// show exactly that colour under each marker, or painted-over markers leave
// spots.
TEST(WorldMapPictureTest, TwoColoursAndTheSchedulersColourUnderEveryMarker) {
    QImage map(QStringLiteral(BEACONS_WORLDMAP_PNG));
    ASSERT_FALSE(map.isNull());
    ASSERT_EQ(map.size(), QSize(560, 288));
    map = map.convertToFormat(QImage::Format_ARGB32);

    const QRgb land = qRgba(0, 51, 0, 255);
    for (int y = 0; y < map.height(); ++y) {
        for (int x = 0; x < map.width(); ++x) {
            const QRgb p = map.pixel(x, y);
            ASSERT_TRUE(p == land || qAlpha(p) == 0) << "pixel " << x << "," << y;
        }
    }

    // The marker is a disc of 40 twips radius with a one-pixel outline: every
    // pixel whose centre lies within that much of the marker's position.
    const double reach = 40.0 / kTwipsPerPixel + 0.5;
    for (int i = 0; i < kBeaconCount; ++i) {
        const bool sea = i == 3 || i == 9 || i == 14;
        const double cx = double(kBeacons[i].mapX) / kTwipsPerPixel;
        const double cy = double(kBeacons[i].mapY) / kTwipsPerPixel;
        for (int y = int(cy - reach) - 1; y <= int(cy + reach) + 1; ++y) {
            for (int x = int(cx - reach) - 1; x <= int(cx + reach) + 1; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if (!map.valid(x, y) || dx * dx + dy * dy > reach * reach)
                    continue;
                EXPECT_EQ(qAlpha(map.pixel(x, y)) == 0, sea)
                    << kBeacons[i].call << " at pixel " << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace beacons

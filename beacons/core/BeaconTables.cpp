#include "BeaconTables.h"

namespace beacons {

// Map positions are in twips (15 per pixel) on the 560 x 288 pixel world map.
// Each locator is the subsquare of the beacon's published site: ZL6B Masterton
// (41.07 S 175.65 E), JA2IGY Mt. Asama, Mie (34.45 N 136.78 E) and ZS6DN
// Pretoria (25.90 S 28.27 E) among them. A wrong field or square letter moves a
// beacon by thousands of kilometres and turns its bearing, so a rotator would
// point the wrong way; the table tests hold every locator to its site.
const std::array<BeaconInfo, kBeaconCount> kBeacons = {{
    {"4U1UN", "FN30as", 2115, 1710},
    {"VE8AT", "EQ79ax", 2235, 165},
    {"W6WX", "CM97bd", 1080, 1770},
    {"KH6WO", "BL11ap", 165, 2280},
    {"ZL6B", "RE78tw", 8040, 3855},
    {"VK6RBP", "OF87av", 6810, 3465},
    {"JA2IGY", "PM84jk", 7245, 1860},
    {"RR9O", "NO14kx", 5925, 990},
    {"VR2HK", "OL72cg", 6660, 2145},
    {"4S7B", "MJ96wv", 5865, 2580},
    {"ZS6DN", "KG44dc", 4530, 3345},
    {"5Z4B", "KI96wj", 4845, 2730},
    {"4X6TU", "KM72ab", 4815, 1935},
    {"OH2B", "KP20bn", 4545, 1020},
    {"CS3B", "IM12or", 3570, 1980},
    {"LU4AA", "GF05ti", 2355, 3705},
    {"OA4B", "FH17mw", 2190, 3000},
    {"YV5B", "FK90bk", 2355, 2595},
}};

namespace {

struct BandInfo {
    int32_t dialHz;
    const char* name;
    const char* tabCaption;
    const char* checkCaption;
};

constexpr BandInfo kBands[kBandCount] = {
    {14100000, "14MHz", "14 MHz", "14 Mhz"}, {18110000, "18MHz", "18 MHz", "18 MHz"},
    {21150000, "21MHz", "21 MHz", "21 MHz"}, {24930000, "24MHz", "24 MHz", "24 MHz"},
    {28200000, "28MHz", "28 MHz", "28 MHz"},
};

bool validBand(int band) {
    return band >= 0 && band < kBandCount;
}

} // namespace

int32_t bandDialFrequency(int16_t band) {
    return validBand(band) ? kBands[band].dialHz : 0;
}

int bandHeardAt(int32_t hz, int32_t centreHz) {
    for (int16_t k = 0; k < kBandCount; ++k) {
        if (int64_t(hz) + centreHz == bandDialFrequency(k))
            return k;
    }
    return -1;
}

QString bandName(int16_t band) {
    return validBand(band) ? QString::fromLatin1(kBands[band].name) : QString();
}

QString bandTabCaption(int16_t band) {
    return validBand(band) ? QString::fromLatin1(kBands[band].tabCaption) : QString();
}

QString bandCheckCaption(int16_t band) {
    return validBand(band) ? QString::fromLatin1(kBands[band].checkCaption) : QString();
}

int16_t waterfallOf(int beacon, int band) {
    return static_cast<int16_t>(kBeaconCount * band + (beacon + band) % kBeaconCount);
}

SlotPosition slotPosition(int minute, int second) {
    return {second % 10, 6 * (minute % 3) + second / 10};
}

int beaconOnAir(int slot, int band) {
    return (slot + 17 * band) % kBeaconCount;
}

int waterfallOfSlot(int slot, int band) {
    return slot + kBeaconCount * band;
}

void BeaconTables::fill() {
    for (int b = 0; b < kBeaconCount; ++b) {
        beaconCall[b] = QString::fromLatin1(kBeacons[b].call);
        beaconMapX[b] = kBeacons[b].mapX;
        beaconMapY[b] = kBeacons[b].mapY;
        beaconGrid[b] = QString::fromLatin1(kBeacons[b].grid);
        for (int k = 0; k < kBandCount; ++k)
            waterfallOf[b][k] = beacons::waterfallOf(b, k);
    }
}

std::array<double, kBeaconCount> pathDelaysSeconds(const BeaconTables& tables) {
    std::array<double, kBeaconCount> seconds{};
    for (int b = 0; b < kBeaconCount; ++b)
        seconds[size_t(b)] = double(tables.beaconDistKm[size_t(b)]) / kLightKmPerSecond;
    return seconds;
}

} // namespace beacons

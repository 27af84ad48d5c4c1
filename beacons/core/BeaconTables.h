#pragma once
// The fixed description of the NCDXF/IARU HF beacon network: eighteen beacons
// taking ten-second turns on five bands, the numbering of the 90 waterfalls
// (one per beacon and band) and the arithmetic that turns a clock reading into
// a slot and a slot and band into the beacon on the air.

#include <QString>
#include <array>
#include <cstdint>

namespace beacons {

constexpr int kBeaconCount = 18;
constexpr int kBandCount = 5;
constexpr int kWaterfallCount = kBeaconCount * kBandCount; // 90
// Each beacon sends for ten seconds; all eighteen take three minutes, the cycle.
constexpr int kSecondsPerSlot = 10;
constexpr int kSecondsPerCycle = kSecondsPerSlot * kBeaconCount; // 180

// One beacon's fixed data.
struct BeaconInfo {
    const char* call; // callsign
    const char* grid; // six-character Maidenhead locator, e.g. "FN30as"
    int16_t mapX;     // marker position on the 560 x 288 pixel world map, twips from the left
    int16_t mapY;     // marker position, twips from the top
};

// The eighteen beacons in the order in which they take their turns (index 0 to 17).
extern const std::array<BeaconInfo, kBeaconCount> kBeacons;

// Dial (carrier) frequency of band 0 to 4 in Hz; 0 for any other index.
int32_t bandDialFrequency(int16_t band);
// The band 0..4 whose carrier a receiver tuned to hz (Hz, dial frequency less
// the analyser centre) hears at audio frequency centreHz; -1 when none does
// (a time station, a frequency off the beacons').
int bandHeardAt(int32_t hz, int32_t centreHz);
// Band name such as "14MHz"; empty text for an index outside 0 to 4.
QString bandName(int16_t band);
// Caption of the band's tab and of its World-tab column, e.g. "14 MHz".
QString bandTabCaption(int16_t band);
// Caption of the band's scan check box ("14 Mhz" for band 0, as the box has always read).
QString bandCheckCaption(int16_t band);

// Waterfall number (0 to 89) showing beacon 0..17 on band 0..4: 18*band + (beacon+band) mod 18.
int16_t waterfallOf(int beacon, int band);
// The band 0..4 that waterfall 0..89 belongs to; -1 for any other number.
inline int bandOfWaterfall(int waterfall) {
    return waterfall >= 0 && waterfall < kWaterfallCount ? waterfall / kBeaconCount : -1;
}

// Where a clock reading stands in the three-minute cycle.
struct SlotPosition {
    int secondInSlot; // 0 to 9
    int slot;         // 0 to 17; slot 0 begins at every minute divisible by three
};
// minute 0..59, second 0..59 of the local clock.
SlotPosition slotPosition(int minute, int second);
// Beacon (0..17) on the air on band 0..4 during slot 0..17: (slot + 17*band) mod 18.
int beaconOnAir(int slot, int band);
// Waterfall (0..89) of the beacon on the air during slot 0..17 on band 0..4: slot + 18*band.
int waterfallOfSlot(int slot, int band);

// The per-beacon tables the main window fills at start-up and keeps for its life.
struct BeaconTables {
    std::array<QString, kBeaconCount> beaconCall;
    std::array<QString, kBeaconCount> beaconGrid;
    std::array<int16_t, kBeaconCount> beaconMapX{};
    std::array<int16_t, kBeaconCount> beaconMapY{};
    std::array<std::array<int16_t, kBandCount>, kBeaconCount> waterfallOf{};
    // Filled from the home locator: kilometres, miles, short- and long-path bearing (degrees).
    std::array<int16_t, kBeaconCount> beaconDistKm{};
    std::array<int16_t, kBeaconCount> beaconDistMi{};
    std::array<int16_t, kBeaconCount> beaconBearingSP{};
    std::array<int16_t, kBeaconCount> beaconBearingLP{};

    // Copies callsign, locator, map position and waterfall numbers of every beacon.
    void fill();
};

// How long each beacon's signal takes to reach the station along the short
// path, seconds: beaconDistKm over the speed of light (299792.458 km/s).
constexpr double kLightKmPerSecond = 299792.458;
std::array<double, kBeaconCount> pathDelaysSeconds(const BeaconTables& tables);

} // namespace beacons

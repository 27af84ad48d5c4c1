#pragma once
// The World tab's map logic without widgets: which beacon a press on the map
// hits, the caption of the five-band display for a beacon, and which waterfalls
// a pick copies into that display.
//
// Positions and sizes are in twips (1/1440 inch; 15 twips per pixel at the
// design resolution), measured from the map box's top left corner.

#include "BeaconTables.h"

#include <QString>
#include <array>
#include <cstdint>

namespace beacons {

// Half the side of the square around a beacon's marker that a press must hit.
constexpr int16_t kBeaconHitHalfSize = 200; // twips

// True when (clickX, clickY) lies in the square of side 2 * halfSize around
// (beaconX, beaconY), all bounds inclusive, with the square cut to the box
// 0..boxWidth x 0..boxHeight. All arguments in twips.
bool beaconHit(int16_t halfSize, int16_t beaconX, int16_t beaconY, int16_t clickX, int16_t clickY,
               int16_t boxWidth, int16_t boxHeight);

// The first beacon, in table order, whose marker square (kBeaconHitHalfSize)
// contains the press at (x, y), or -1 when none does. The press position and the
// box's current size are in twips and are rounded to whole twips (halves to
// even) first.
int beaconAtPress(const BeaconTables& tables, double x, double y, double boxWidth,
                  double boxHeight);

// Caption of fraWorldByCallDisplay after beacon 0..17 was picked, e.g.
// "4U1UN    Dist: 4112 km    Bearing: 69 deg": callsign, four blanks, "Dist:",
// the distance in km, " km    Bearing:", the short-path bearing, " deg", each
// number with its leading blank (or minus sign).
QString worldByCallCaption(const BeaconTables& tables, int beacon);

// The waterfall (0..89) that picking beacon 0..17 copies into each band's
// display picWorldSpectrumDisplay(0..4), or -1 for a band whose scan box
// chkBandScanEnable is cleared (value 0; 1 ticked and 2 grey count as enabled):
// that display keeps what it showed.
std::array<int, kBandCount>
waterfallsForWorldDisplay(const BeaconTables& tables, int beacon,
                          const std::array<int, kBandCount>& bandBoxValues);

} // namespace beacons

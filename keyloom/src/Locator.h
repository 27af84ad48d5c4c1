// Maidenhead locators and great-circle paths between them: the arithmetic
// behind LOC2BEARING. Every constant and the order of every operation are
// part of the contract: results are defined to the last bit, so that every
// build gives the same numbers. Do not rearrange the arithmetic.
#ifndef KEYLOOM_LOCATOR_H
#define KEYLOOM_LOCATOR_H

#include <cstdint>

namespace keyloom {

// A place on the sphere. Both angles in radians, east and north positive.
struct GeoPoint {
    double longitude; // -pi to pi
    double latitude;  // -pi/2 to pi/2
};

// Distance and initial bearing of a great-circle path.
struct GreatCirclePath {
    double distanceKm; // 0 to about 20000
    double bearingDeg; // clockwise from true north, 0 to 360 (see greatCircle)
};

// Converts a six-character Maidenhead locator (field a-r, square 0-9,
// subsquare a-x, letters case blind) to the centre of its subsquare.
// Only the first six characters count; none after a NUL, and none after the
// sixth, is read. Returns false, leaving point untouched, for a null pointer,
// a string shorter than six characters or any character out of its range.
bool locatorToPoint(const char* locator, GeoPoint& point);

// Great-circle distance from one place to another on a sphere whose degree
// of arc is 111.1451 - 0.56 x cos(lat1 + lat2) km long, and the initial
// bearing towards the second place. The bearing is 0 when the places are
// less than 0.1 km apart and when they are antipodal (no direction exists);
// both values are always finite. A path due north over the pole whose
// longitude difference rounds to just below -pi comes out as exactly 360.
GreatCirclePath greatCircle(const GeoPoint& from, const GeoPoint& to);

// The whole LOC2BEARING contract: returns 0 and writes both outputs when
// both locators are valid, else 1 (from invalid) + 2 (to invalid) and leaves
// the outputs untouched. Both locators are always checked. A null output
// gives RIFF_INVALID_CALL (4) before the locators are looked at.
std::int16_t locatorBearing(const char* fromLocator, const char* toLocator, double* distanceKm,
                            double* bearingDeg);

} // namespace keyloom

#endif

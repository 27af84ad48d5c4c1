#include "Locator.h"

#include "keyloom.h"

#include <cmath>

namespace keyloom {

namespace {

constexpr double degreesToRadians = 0.017453292519943295; // pi / 180
constexpr double radiansToDegrees = 57.29577951308232;    // 180 / pi
constexpr double halfPi = 1.5707963267948966;
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

// Half a subsquare, moving its south-west corner to its centre: half of 2.5'
// of latitude (1/48 degree) and half of 5' of longitude (1/24 degree).
constexpr double halfSubsquareLatDeg = 0.020833333333333332;
constexpr double halfSubsquareLonDeg = 0.041666666666666664;

// Length of one degree of arc, km: 111.1451 - 0.56 x cos(lat1 + lat2), so
// 110.5851 km when the latitudes add up to 0 and 111.7051 km at 180 degrees.
constexpr double meanDegreeKm = 111.1451;
constexpr double degreeKmSwing = 0.56;

// Paths shorter than this have no meaningful direction.
constexpr double minBearingDistanceKm = 0.1;

// Every great circle through a place reaches its antipode, so no bearing
// exists there. Rounding leaves the cosine of the central angle of two
// antipodal subsquare centres up to 2.2e-16 above -1, while the nearest
// pair of centres that are not antipodal (next to the poles) stays 1.4e-13
// above it; this limit (the far end within about 1e-7 rad, under a metre, of
// the antipode) tells the two apart.
constexpr double antipodalCosLimit = -1.0 + 1e-14;

bool inRange(unsigned char c, char first, char last) {
    return c >= static_cast<unsigned char>(first) && c <= static_cast<unsigned char>(last);
}

unsigned char lowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

} // namespace

bool locatorToPoint(const char* locator, GeoPoint& point) {
    if (locator == nullptr) {
        return false;
    }
    // Characters are read one at a time and checked at once, so that nothing
    // past a terminator (which fails every check) is ever touched.
    static constexpr char first[6] = {'a', 'a', '0', '0', 'a', 'a'};
    static constexpr char last[6] = {'r', 'r', '9', '9', 'x', 'x'};
    int c[6];
    for (int i = 0; i < 6; ++i) {
        const unsigned char ch = lowerAscii(static_cast<unsigned char>(locator[i]));
        if (!inRange(ch, first[i], last[i])) {
            return false;
        }
        c[i] = ch;
    }

    // Whole degrees in integer arithmetic, the subsquare part as a double,
    // added in this order.
    const int latWhole = ((c[1] - 'a') * 10 - 90) + (c[3] - '0');
    const int lonWhole = ((c[0] - 'a') * 20 - 180) + 2 * (c[2] - '0');
    const double latDeg = latWhole + ((c[5] - 'a') / 24.0 + halfSubsquareLatDeg);
    const double lonDeg = lonWhole + ((c[4] - 'a') / 12.0 + halfSubsquareLonDeg);

    point.longitude = lonDeg * degreesToRadians;
    point.latitude = latDeg * degreesToRadians;
    return true;
}

GreatCirclePath greatCircle(const GeoPoint& from, const GeoPoint& to) {
    const double lat1 = from.latitude;
    const double lat2 = to.latitude;
    const double deltaLon = to.longitude - from.longitude;

    const double kmPerRadian =
        (degreeKmSwing * std::sin(lat2 + lat1 - halfPi) + meanDegreeKm) * radiansToDegrees;

    // Rounding can push the cosine of the central angle a hair past +-1 (the
    // same place twice, or antipodal places), where acos has no value.
    const double rawCosA =
        std::cos(deltaLon) * (std::cos(lat1) * std::cos(lat2)) + std::sin(lat1) * std::sin(lat2);
    const double cosA = rawCosA > 1.0 ? 1.0 : (rawCosA < -1.0 ? -1.0 : rawCosA);

    GreatCirclePath path{std::acos(cosA) * kmPerRadian, 0.0};
    if (!(path.distanceKm >= minBearingDistanceKm) || cosA <= antipodalCosLimit) {
        return path;
    }

    // x is cos(lat1) times the northward component, so its sign tells
    // whether the path leaves northward; y/x then gives the angle.
    const double y = std::sin(deltaLon) * std::cos(lat1) * std::cos(lat2);
    const double x = std::sin(lat2) - std::sin(lat1) * cosA;
    double theta = std::atan(y / x);
    if (x < 0) {
        theta -= pi;
    }
    if (theta < 0) {
        theta += twoPi;
    }
    path.bearingDeg = theta * radiansToDegrees;
    return path;
}

std::int16_t locatorBearing(const char* fromLocator, const char* toLocator, double* distanceKm,
                            double* bearingDeg) {
    if (distanceKm == nullptr || bearingDeg == nullptr) {
        return RIFF_INVALID_CALL;
    }
    GeoPoint from{};
    GeoPoint to{};
    const bool fromValid = locatorToPoint(fromLocator, from);
    const bool toValid = locatorToPoint(toLocator, to);
    const std::int16_t result = static_cast<std::int16_t>((fromValid ? 0 : 1) + (toValid ? 0 : 2));
    if (result != 0) {
        return result;
    }
    const GreatCirclePath path = greatCircle(from, to);
    *distanceKm = path.distanceKm;
    *bearingDeg = path.bearingDeg;
    return 0;
}

} // namespace keyloom

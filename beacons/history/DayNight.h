#pragma once
// Day and night on the Earth: where the sun stands overhead, how high it is
// seen from any place, the twilight band between day and night (the grey
// line), whether a path lies in daylight, in darkness or across the grey line,
// and where a place falls on the World tab's map picture. No widgets.

#include "BeaconTables.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace beacons {

struct GeoPoint {
    double latDeg = 0; // north positive
    double lonDeg = 0; // east positive
};

// The centre of a Maidenhead locator of 4 or 6 characters (either case);
// empty for anything else.
std::optional<GeoPoint> locatorCentre(const QString& locator);

// The point where the sun stands in the zenith: its apparent declination and
// the longitude where it is local apparent noon.
struct SunPosition {
    double declinationDeg = 0;
    double subsolarLonDeg = 0; // -180..180
};
// From the astronomy library (the sun's coordinates carried from J2000 to the
// date, and apparent sidereal time) at utcSeconds since 1970.
SunPosition sunPosition(int64_t utcSeconds);

// The sun's altitude above the horizon at place, degrees (geometric, centre of
// the disc, no refraction).
double sunElevationDeg(const SunPosition& sun, GeoPoint place);

// The grey line: from sunset (altitude 0) to the end of civil twilight.
constexpr double kTwilightDepthDeg = 6.0;

enum class Daylight { Day, Twilight, Night };
Daylight daylightAt(double sunElevationDeg);

// The latitude of the terminator (altitude 0) at a longitude, degrees; at the
// equinoxes, where it runs along meridians, the pole of the lit side.
double terminatorLatitude(const SunPosition& sun, double lonDeg);

// A path from one place to another along the short great circle.
enum class PathLight {
    Daylight, // every point in sunlight
    Darkness, // every point darker than the grey line
    GreyLine, // in or across the twilight band
};
PathLight pathLight(const SunPosition& sun, GeoPoint from, GeoPoint to);
// "in daylight", "in darkness", "crosses the grey line".
QString pathLightText(PathLight light);

// The World tab's map picture (560 x 288 pixels, a cylindrical projection of
// the Miller kind, its left edge at about 166.5 W): pixel positions, pixel
// centres at +0.5, to and from the Earth.
struct MapProjection {
    static double xOf(double lonDeg);
    static double yOf(double latDeg);
    static double lonAt(double x);
    static double latAt(double y);
};

// For the report line: the short path from the station (homeLocator) to the
// beacon at the middle of the slot of slotStartUtc in words (pathLightText);
// empty when the locator is unusable.
QString pathAtVisitText(int beacon, int64_t slotStartUtc, const QString& homeLocator);

// Who is on the air now and next on each band, and how long until the change.
struct NowAndNext {
    std::array<int, kBandCount> now{};  // beacon 0..17
    std::array<int, kBandCount> next{}; // beacon 0..17 in the following slot
    int64_t msToChange = 0;             // 1..10000
};
// utcMs: milliseconds since 1970 UTC (slots start at every ten seconds of UTC).
NowAndNext nowAndNext(int64_t utcMs);

} // namespace beacons

#include "DayNight.h"

#include <libnova/julian_day.h>
#include <libnova/precession.h>
#include <libnova/sidereal_time.h>
#include <libnova/solar.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace beacons {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
constexpr double kUnixEpochJd = 2440587.5;

double wrap180(double deg) {
    deg = std::fmod(deg + 180.0, 360.0);
    if (deg < 0)
        deg += 360.0;
    return deg - 180.0;
}

using Vec = std::array<double, 3>;

Vec unitVector(GeoPoint p) {
    const double lat = p.latDeg * kRad;
    const double lon = p.lonDeg * kRad;
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

GeoPoint pointOf(const Vec& v) {
    const double horizontal = std::hypot(v[0], v[1]);
    return {std::atan2(v[2], horizontal) / kRad, std::atan2(v[1], v[0]) / kRad};
}

// The map picture's projection, fitted to the beacons' places on it.
constexpr double kMapXAtGreenwich = 263.41;
constexpr double kMapPixelsPerDegreeLon = 1.58245;
constexpr double kMapYAtEquator = 182.47;
constexpr double kMapPixelsPerMillerDegree = 1.65534;

} // namespace

std::optional<GeoPoint> locatorCentre(const QString& locator) {
    const QString l = locator.trimmed().toUpper();
    if (l.size() != 4 && l.size() != 6)
        return std::nullopt;
    const auto in = [&](int i, char first, char last) {
        return l[i].unicode() >= first && l[i].unicode() <= last;
    };
    if (!in(0, 'A', 'R') || !in(1, 'A', 'R') || !in(2, '0', '9') || !in(3, '0', '9'))
        return std::nullopt;
    double lon = (l[0].unicode() - 'A') * 20.0 - 180.0 + (l[2].unicode() - '0') * 2.0;
    double lat = (l[1].unicode() - 'A') * 10.0 - 90.0 + (l[3].unicode() - '0') * 1.0;
    if (l.size() == 6) {
        if (!in(4, 'A', 'X') || !in(5, 'A', 'X'))
            return std::nullopt;
        lon += (l[4].unicode() - 'A') * (5.0 / 60.0) + 2.5 / 60.0;
        lat += (l[5].unicode() - 'A') * (2.5 / 60.0) + 1.25 / 60.0;
    } else {
        lon += 1.0;
        lat += 0.5;
    }
    return GeoPoint{lat, lon};
}

SunPosition sunPosition(int64_t utcSeconds) {
    const double jd = kUnixEpochJd + double(utcSeconds) / 86400.0;
    // The library gives the sun's place referred to the equinox of J2000;
    // the sidereal time is of the date, so the place is carried to the date.
    ln_equ_posn j2000{};
    ln_get_solar_equ_coords(jd, &j2000);
    ln_equ_posn equ{};
    ln_get_equ_prec(&j2000, jd, &equ);
    const double siderealDeg = ln_get_apparent_sidereal_time(jd) * 15.0;
    return {equ.dec, wrap180(equ.ra - siderealDeg)};
}

double sunElevationDeg(const SunPosition& sun, GeoPoint place) {
    const double lat = place.latDeg * kRad;
    const double dec = sun.declinationDeg * kRad;
    const double hourAngle = (place.lonDeg - sun.subsolarLonDeg) * kRad;
    const double s =
        std::sin(lat) * std::sin(dec) + std::cos(lat) * std::cos(dec) * std::cos(hourAngle);
    return std::asin(std::clamp(s, -1.0, 1.0)) / kRad;
}

Daylight daylightAt(double elevationDeg) {
    if (elevationDeg >= 0)
        return Daylight::Day;
    return elevationDeg >= -kTwilightDepthDeg ? Daylight::Twilight : Daylight::Night;
}

double terminatorLatitude(const SunPosition& sun, double lonDeg) {
    const double dec = sun.declinationDeg * kRad;
    const double hourAngle = (lonDeg - sun.subsolarLonDeg) * kRad;
    const double s = std::sin(dec);
    if (std::abs(s) < 1e-12)
        return std::cos(hourAngle) >= 0 ? 90.0 : -90.0;
    return std::atan(-std::cos(hourAngle) * std::cos(dec) / s) / kRad;
}

PathLight pathLight(const SunPosition& sun, GeoPoint from, GeoPoint to) {
    const Vec a = unitVector(from);
    const Vec b = unitVector(to);
    const double dot = std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0);
    const double angle = std::acos(dot);
    // About one point every 100 km of the longest paths.
    constexpr int kSteps = 200;
    bool allDay = true;
    bool allNight = true;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        Vec p;
        if (angle < 1e-9) {
            p = a;
        } else {
            const double wa = std::sin((1 - t) * angle) / std::sin(angle);
            const double wb = std::sin(t * angle) / std::sin(angle);
            for (int k = 0; k < 3; ++k)
                p[size_t(k)] = wa * a[size_t(k)] + wb * b[size_t(k)];
        }
        const Daylight d = daylightAt(sunElevationDeg(sun, pointOf(p)));
        allDay = allDay && d == Daylight::Day;
        allNight = allNight && d == Daylight::Night;
        if (!allDay && !allNight)
            return PathLight::GreyLine;
    }
    return allDay ? PathLight::Daylight : PathLight::Darkness;
}

QString pathLightText(PathLight light) {
    switch (light) {
    case PathLight::Daylight:
        return QStringLiteral("in daylight");
    case PathLight::Darkness:
        return QStringLiteral("in darkness");
    case PathLight::GreyLine:
        break;
    }
    return QStringLiteral("crosses the grey line");
}

double MapProjection::xOf(double lonDeg) {
    return kMapXAtGreenwich + kMapPixelsPerDegreeLon * lonDeg;
}

double MapProjection::yOf(double latDeg) {
    const double lat = std::clamp(latDeg, -89.0, 89.0) * kRad;
    const double miller = 1.25 * std::log(std::tan(kPi / 4 + 0.4 * lat)) / kRad;
    return kMapYAtEquator - kMapPixelsPerMillerDegree * miller;
}

double MapProjection::lonAt(double x) {
    return wrap180((x - kMapXAtGreenwich) / kMapPixelsPerDegreeLon);
}

double MapProjection::latAt(double y) {
    const double miller = (kMapYAtEquator - y) / kMapPixelsPerMillerDegree * kRad;
    return (2.5 * std::atan(std::exp(0.8 * miller)) - 0.625 * kPi) / kRad;
}

QString pathAtVisitText(int beacon, int64_t slotStartUtc, const QString& homeLocator) {
    const auto home = locatorCentre(homeLocator);
    const auto far = beacon >= 0 && beacon < kBeaconCount
                         ? locatorCentre(QString::fromLatin1(kBeacons[size_t(beacon)].grid))
                         : std::nullopt;
    if (!home || !far)
        return QString();
    const SunPosition sun = sunPosition(slotStartUtc + kSecondsPerSlot / 2);
    return pathLightText(pathLight(sun, *home, *far));
}

NowAndNext nowAndNext(int64_t utcMs) {
    constexpr int64_t kSlotMs = kSecondsPerSlot * 1000;
    int64_t slotNumber = utcMs / kSlotMs;
    if (utcMs % kSlotMs < 0)
        --slotNumber;
    const int slot = int(((slotNumber % kBeaconCount) + kBeaconCount) % kBeaconCount);
    NowAndNext n;
    for (int k = 0; k < kBandCount; ++k) {
        n.now[size_t(k)] = beaconOnAir(slot, k);
        n.next[size_t(k)] = beaconOnAir((slot + 1) % kBeaconCount, k);
    }
    n.msToChange = (slotNumber + 1) * kSlotMs - utcMs;
    return n;
}

} // namespace beacons

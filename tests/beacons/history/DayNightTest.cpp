// Day and night: the sun's place against the astronomy library's own
// horizontal coordinates and against known dates, the grey line, paths and
// the map's projection.
#include "DayNight.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <libnova/julian_day.h>
#include <libnova/precession.h>
#include <libnova/solar.h>
#include <libnova/transform.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

using namespace beacons;

namespace {

int64_t utc(const char* iso) {
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    EXPECT_TRUE(t.isValid()) << iso;
    return t.toSecsSinceEpoch();
}

// The sun's altitude at a place as the library works it out from its
// equatorial coordinates (of the date) and the place (east longitudes positive).
double libraryAltitude(int64_t utcSeconds, GeoPoint place) {
    const double jd = 2440587.5 + double(utcSeconds) / 86400.0;
    ln_equ_posn j2000{};
    ln_get_solar_equ_coords(jd, &j2000);
    ln_equ_posn equ{};
    ln_get_equ_prec(&j2000, jd, &equ);
    ln_lnlat_posn observer{place.lonDeg, place.latDeg};
    ln_hrz_posn hrz{};
    ln_get_hrz_from_equ(&equ, &observer, jd, &hrz);
    return hrz.alt;
}

const char* const kDates[] = {
    "2026-01-01T00:00:00Z", "2026-02-11T06:30:00Z", "2026-03-20T14:46:00Z", "2026-05-05T18:15:00Z",
    "2026-06-21T08:24:00Z", "2026-08-12T03:00:00Z", "2026-09-23T00:05:00Z", "2026-11-03T12:00:00Z",
    "2026-12-16T21:00:00Z", "2031-07-04T15:45:00Z",
};

} // namespace

// The grey line drawn on the map is the terminator worked out here; along it
// the library must see the sun on the horizon, and anywhere else at the
// altitude worked out here, at each of ten dates through the year.
TEST(DayNight, TerminatorAndAltitudesAgreeWithTheLibraryToATenthOfADegree) {
    double worstTerminator = 0;
    double worstAltitude = 0;
    for (const char* date : kDates) {
        SCOPED_TRACE(date);
        const int64_t t = utc(date);
        const SunPosition sun = sunPosition(t);
        for (int lon = -180; lon < 180; lon += 10) {
            const GeoPoint onLine{terminatorLatitude(sun, lon), double(lon)};
            worstTerminator = std::max(worstTerminator, std::abs(libraryAltitude(t, onLine)));
            for (int lat = -80; lat <= 80; lat += 20) {
                const GeoPoint place{double(lat), double(lon)};
                worstAltitude = std::max(worstAltitude, std::abs(sunElevationDeg(sun, place) -
                                                                 libraryAltitude(t, place)));
            }
        }
    }
    std::printf("worst sun altitude on the grey line %.4f deg, elsewhere off by %.4f deg\n",
                worstTerminator, worstAltitude);
    EXPECT_LT(worstTerminator, 0.1);
    EXPECT_LT(worstAltitude, 0.1);
}

// Known places of the sun: declination at the 2026 equinoxes and solstices,
// and the longitude of local noon at 12:00 UTC where the equation of time is
// large (3 November: the sun 16.5 min ahead of the clock, so noon has passed
// Greenwich; 11 February: 14.2 min behind).
TEST(DayNight, SunStandsWhereTheAlmanacPutsIt) {
    const struct {
        const char* when;
        double declination;
        double subsolarLon; // NaN: not checked
    } cases[] = {
        {"2026-03-20T14:46:00Z", 0.0, NAN},   {"2026-06-21T08:24:00Z", 23.436, NAN},
        {"2026-09-23T00:05:00Z", 0.0, NAN},   {"2026-12-21T20:50:00Z", -23.436, NAN},
        {"2026-11-03T12:00:00Z", NAN, -4.12}, {"2026-02-11T12:00:00Z", NAN, 3.56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const SunPosition sun = sunPosition(utc(c.when));
        if (!std::isnan(c.declination)) {
            EXPECT_NEAR(sun.declinationDeg, c.declination, 0.05);
        }
        if (!std::isnan(c.subsolarLon)) {
            EXPECT_NEAR(sun.subsolarLonDeg, c.subsolarLon, 0.05);
        }
    }
}

TEST(DayNight, PathsLieInDaylightDarknessOrAcrossTheGreyLine) {
    const SunPosition sun{0.0, 0.0}; // equinox, noon at Greenwich: terminators at 90 E and 90 W
    const struct {
        const char* what;
        GeoPoint from, to;
        PathLight light;
    } cases[] = {
        {"both ends and the path in the sun", {0, 10}, {20, 40}, PathLight::Daylight},
        {"round the midnight side", {0, 170}, {10, -170}, PathLight::Darkness},
        {"over the terminator at 90 E", {0, 60}, {0, 120}, PathLight::GreyLine},
        {"inside the twilight band", {10, 93}, {-10, 93}, PathLight::GreyLine},
        // Both ends lit: the short path runs through noon, the long one would
        // have crossed the night.
        {"short path, not the long one", {0, -80}, {0, 80}, PathLight::Daylight},
        {"one place", {40, -170}, {40, -170}, PathLight::Darkness},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathLight(sun, c.from, c.to), c.light) << c.what;
    EXPECT_EQ(daylightAt(0.0), Daylight::Day);
    EXPECT_EQ(daylightAt(-kTwilightDepthDeg), Daylight::Twilight);
    EXPECT_EQ(daylightAt(-kTwilightDepthDeg - 0.01), Daylight::Night);
}

TEST(DayNight, LocatorsGiveTheCentreOfTheirSquare) {
    const struct {
        const char* locator;
        bool valid;
        double lat, lon;
    } cases[] = {
        {"JJ00aa", true, 1.25 / 60, 2.5 / 60},
        {"fn30AS", true, 40.0 + 18 * 2.5 / 60 + 1.25 / 60, -74.0 + 2.5 / 60},
        {"RE78tw", true, -42.0 + 22 * 2.5 / 60 + 1.25 / 60, 174.0 + 19 * 5.0 / 60 + 2.5 / 60},
        {"FN30", true, 40.5, -73.0},
        {"SN30aa", false, 0, 0},
        {"FN3", false, 0, 0},
        {"FN30ay", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locator);
        const auto p = locatorCentre(QString::fromLatin1(c.locator));
        ASSERT_EQ(p.has_value(), c.valid);
        if (p) {
            EXPECT_NEAR(p->latDeg, c.lat, 1e-9);
            EXPECT_NEAR(p->lonDeg, c.lon, 1e-9);
        }
    }
}

// The map picture: land the picture shows at known places, and the way back.
TEST(DayNight, MapProjectionPlacesCoastsWhereThePictureHasThem) {
    const struct {
        const char* what;
        GeoPoint place;
        double x, y; // pixel of the picture, read off it
    } cases[] = {
        {"Cape Agulhas", {-34.8, 20.0}, 294, 240},
        {"Cap Vert", {14.7, -17.5}, 238, 158},
        {"Cape Farewell", {59.8, -43.9}, 193, 67},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MapProjection::xOf(c.place.lonDeg), c.x, 4) << c.what;
        EXPECT_NEAR(MapProjection::yOf(c.place.latDeg), c.y, 4) << c.what;
        EXPECT_NEAR(MapProjection::lonAt(MapProjection::xOf(c.place.lonDeg)), c.place.lonDeg, 1e-9);
        EXPECT_NEAR(MapProjection::latAt(MapProjection::yOf(c.place.latDeg)), c.place.latDeg, 1e-9);
    }
}

TEST(NowAndNext, EachBandsBeaconNowNextAndTheTimeLeft) {
    const struct {
        const char* when;
        int msIntoSecond;
        std::array<int, kBandCount> now, next;
        int64_t msToChange;
    } cases[] = {
        {"2026-12-16T12:00:00Z", 0, {0, 17, 16, 15, 14}, {1, 0, 17, 16, 15}, 10000},
        {"2026-12-16T12:00:03Z", 250, {0, 17, 16, 15, 14}, {1, 0, 17, 16, 15}, 6750},
        // The last slot of the cycle: next is the first again.
        {"2026-12-16T12:02:59Z", 999, {17, 16, 15, 14, 13}, {0, 17, 16, 15, 14}, 1},
        {"2026-12-16T12:04:10Z", 0, {7, 6, 5, 4, 3}, {8, 7, 6, 5, 4}, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const NowAndNext n = nowAndNext(utc(c.when) * 1000 + c.msIntoSecond);
        EXPECT_EQ(n.now, c.now);
        EXPECT_EQ(n.next, c.next);
        EXPECT_EQ(n.msToChange, c.msToChange);
    }
}

TEST(DayNight, ReportLineSaysHowThePathLayAtTheVisit) {
    const struct {
        const char* home;
        int beacon;
        const char* slotStart;
        const char* text;
    } cases[] = {
        {"FN20xr", 0, "2026-06-21T17:00:00Z", "in daylight"},           // 4U1UN, New York noon
        {"FN20xr", 0, "2026-06-21T05:00:00Z", "in darkness"},           // one in the morning
        {"JO65ha", 5, "2026-12-16T12:00:00Z", "crosses the grey line"}, // VK6RBP at dusk
        {"JO65", 5, "2026-12-16T12:00:00Z", "crosses the grey line"},
        {"", 0, "2026-06-21T17:00:00Z", ""},
        {"JO65ha", 18, "2026-06-21T17:00:00Z", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathAtVisitText(c.beacon, utc(c.slotStart), QString::fromLatin1(c.home)),
                  QString::fromLatin1(c.text))
            << c.home << " " << c.beacon << " " << c.slotStart;
}

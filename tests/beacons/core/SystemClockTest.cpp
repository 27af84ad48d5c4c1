// The system clock reads the same local time as Qt's own local time in time
// zones of whole hours, of quarter hours and with summer time, although it
// looks the zone's offset up only once a minute.
#include "Clock.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace beacons;

TEST(SystemClock, ReadsLocalTimeInEveryKindOfZone) {
    const QByteArray saved = qgetenv("TZ");
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kathmandu", "Australia/Adelaide"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        tzset();
        const SystemClock clock; // a new clock knows no offset yet
        for (int reading = 0; reading < 3; ++reading) {
            const QDateTime qt = QDateTime::currentDateTime();
            const QDateTime ours = clock.now();
            EXPECT_LE(std::llabs(ours.toMSecsSinceEpoch() - qt.toMSecsSinceEpoch()), 50);
            EXPECT_EQ(ours.offsetFromUtc(), qt.offsetFromUtc());
            EXPECT_EQ(ours.date(), qt.date());
            EXPECT_LE(std::abs(ours.time().msecsTo(qt.time())), 50);
        }
    }
    if (saved.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

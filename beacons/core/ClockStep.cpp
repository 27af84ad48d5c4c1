#include "ClockStep.h"

#include <QTimeZone>
#include <cmath>
#include <cstdlib>

#ifndef BEACONS_BUILD_TIME_UTC
#error "BEACONS_BUILD_TIME_UTC (seconds since 1970 UTC) must be given by the build"
#endif

namespace beacons {

ClockStepCheck checkClockStep(const QDateTime& received, const QDateTime& now,
                              const QDateTime& earliest) {
    ClockStepCheck check;
    if (!received.isValid())
        return check;
    check.offsetMs = now.msecsTo(received);
    if (received < earliest)
        check.decision = ClockStepDecision::Refuse;
    else if (std::llabs(check.offsetMs) > kLargestUnconfirmedStepMs)
        check.decision = ClockStepDecision::Confirm;
    else
        check.decision = ClockStepDecision::Apply;
    return check;
}

QString clockOffsetText(int64_t offsetMs) {
    // nearbyint rounds halves to even in the default rounding mode.
    const auto seconds =
        static_cast<int64_t>(std::nearbyint(static_cast<double>(offsetMs) / 1000.0));
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    int64_t rest = std::llabs(seconds);
    const int64_t days = rest / 86400;
    rest %= 86400;
    const int64_t hours = rest / 3600;
    rest %= 3600;
    const int64_t minutes = rest / 60;
    const int64_t secs = rest % 60;
    const auto two = [](int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (days > 0)
        return QStringLiteral("%1%2 d %3 h %4 min %5 s")
            .arg(sign)
            .arg(days)
            .arg(hours)
            .arg(two(minutes), two(secs));
    if (hours > 0)
        return QStringLiteral("%1%2 h %3 min %4 s")
            .arg(sign)
            .arg(hours)
            .arg(two(minutes), two(secs));
    if (minutes > 0)
        return QStringLiteral("%1%2 min %3 s").arg(sign).arg(minutes).arg(two(secs));
    return QStringLiteral("%1%2 s").arg(sign).arg(secs);
}

QDateTime programBuildTime() {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(BEACONS_BUILD_TIME_UTC),
                                         QTimeZone::utc());
}

} // namespace beacons

#include "UtcText.h"

#include <cstdio>

namespace beacons {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The number of `count` decimal digits at text[pos], or -1 when any is not a digit.
int digitsAt(const QString& text, int pos, int count) {
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = pos; i < pos + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

UtcParseResult refusal(const QString& text, const QString& why, SecondFraction fraction) {
    UtcParseResult result;
    result.error =
        QStringLiteral("\"%1\" is not a UTC time: %2. Write it as %3.")
            .arg(text, why,
                 fraction == SecondFraction::Allowed
                     ? QStringLiteral("2026-01-01T12:00:00Z, 2026-01-01T12:00:00.5Z, "
                                      "2026-01-01T12:00Z or 2026-01-01")
                     : QStringLiteral("2026-01-01T12:00:00Z, 2026-01-01T12:00Z or 2026-01-01"));
    return result;
}

} // namespace

int64_t daysFromCivil(int year, int month, int day) {
    // Count from 1 March so that the leap day ends the year; eras of 400 years
    // (146097 days) keep the arithmetic exact for years before 1970 too.
    const int64_t y = int64_t(year) - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468; // 719468: days from 0000-03-01 to 1970-01-01
}

UtcParseResult parseUtc(const QString& input, SecondFraction fraction) {
    const QString text = input.trimmed();
    const auto refuse = [&text, fraction](const QString& why) {
        return refusal(text, why, fraction);
    };
    if (text.isEmpty())
        return refuse(QStringLiteral("the text is empty"));
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || text.size() < 10 || text.at(4) != QLatin1Char('-') ||
        text.at(7) != QLatin1Char('-'))
        return refuse(QStringLiteral("the date is not year-month-day"));
    if (year < 1)
        return refuse(QStringLiteral("there is no year 0"));
    if (month < 1 || month > 12)
        return refuse(QStringLiteral("month %1 is not 1 to 12").arg(month));
    if (day < 1 || day > daysInMonth(year, month))
        return refuse(QStringLiteral("%1-%2 has no day %3")
                          .arg(year, 4, 10, QLatin1Char('0'))
                          .arg(month, 2, 10, QLatin1Char('0'))
                          .arg(day));

    int hour = 0, minute = 0, second = 0;
    int milliseconds = 0; // the fraction of the second, rounded
    if (text.size() > 10) {
        const QChar sep = text.at(10).toUpper();
        if (sep != QLatin1Char('T') && sep != QLatin1Char(' '))
            return refuse(QStringLiteral("the date must be followed by T and a time"));
        hour = digitsAt(text, 11, 2);
        minute = digitsAt(text, 14, 2);
        if (hour < 0 || minute < 0 || text.size() < 16 || text.at(13) != QLatin1Char(':'))
            return refuse(QStringLiteral("the time is not hours:minutes"));
        int pos = 16;
        if (pos < text.size() && text.at(pos) == QLatin1Char(':')) {
            second = digitsAt(text, pos + 1, 2);
            if (second < 0)
                return refuse(QStringLiteral("the seconds are not two digits"));
            pos += 3;
            if (pos < text.size() && text.at(pos) == QLatin1Char('.')) {
                if (fraction == SecondFraction::Refused)
                    return refuse(QStringLiteral("fractions of a second are not taken here"));
                const int first = ++pos;
                while (pos < text.size() && text.at(pos) >= QLatin1Char('0') &&
                       text.at(pos) <= QLatin1Char('9'))
                    ++pos;
                if (pos == first)
                    return refuse(QStringLiteral("the decimal point must be followed by digits"));
                // Three digits for the milliseconds, the fourth rounds them.
                const QString digits = text.mid(first, pos - first) + QStringLiteral("0000");
                milliseconds = digitsAt(digits, 0, 3) + (digitsAt(digits, 3, 1) >= 5 ? 1 : 0);
            }
        }
        if (pos == text.size())
            return refuse(QStringLiteral("the time must end in Z (UTC), not local time"));
        if (text.at(pos).toUpper() != QLatin1Char('Z') || pos + 1 != text.size())
            return refuse(QStringLiteral("only Z (UTC) may follow the time"));
        if (hour > 23)
            return refuse(QStringLiteral("hour %1 is not 0 to 23").arg(hour));
        if (minute > 59)
            return refuse(QStringLiteral("minute %1 is not 0 to 59").arg(minute));
        if (second > 59)
            return refuse(QStringLiteral("second %1 is not 0 to 59").arg(second));
    }

    UtcParseResult result;
    result.ok = true;
    const int64_t whole =
        daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    // 999.5 ms and up round to the next second.
    result.milliseconds = whole * 1000 + milliseconds;
    result.seconds = whole + (milliseconds >= 1000 ? 1 : 0);
    return result;
}

QString formatUtc(int64_t seconds) {
    int64_t days = seconds / kSecondsPerDay;
    int64_t rest = seconds % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    // The inverse of daysFromCivil.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));

    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day,
                  int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
    return QString::fromLatin1(buffer);
}

} // namespace beacons
